#include "phosphor/phosphor_platform.h"

#include <windows.h>

#include <malloc.h>

#include "common/performance_clock.h"

namespace {

void* alignedAllocate(size_t bytes) {
    return _aligned_malloc(bytes, 64);
}

void alignedRelease(void* block) {
    _aligned_free(block);
}

void* reserveAddressSpace(size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

// VirtualAlloc widens the range to whole pages itself and leaves the contents
// of pages that are committed already.
bool commitRange(void* reservation, size_t from, size_t to) {
    return VirtualAlloc(static_cast<char*>(reservation) + from, to - from, MEM_COMMIT,
                        PAGE_READWRITE) != nullptr;
}

void releaseAddressSpace(void* reservation, size_t) {
    VirtualFree(reservation, 0, MEM_RELEASE);
}

}  // namespace

PhosphorPlatform defaultPhosphorPlatform() {
    return {counterTicks,       alignedAllocate,     alignedRelease,     reserveAddressSpace,
            commitRange,        releaseAddressSpace, OutputDebugStringA, queryCpuid};
}

int64_t defaultCounterFrequency() {
    return counterTicksPerSecond();
}

PhosphorPlatform phosphorPlatform = defaultPhosphorPlatform();
