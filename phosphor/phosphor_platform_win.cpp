#include "phosphor/phosphor_platform.h"

#include <windows.h>

#include <malloc.h>

namespace {

int64_t performanceCounter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void* alignedAllocate(size_t bytes) {
    return _aligned_malloc(bytes, 64);
}

void alignedRelease(void* block) {
    _aligned_free(block);
}

}  // namespace

PhosphorPlatform defaultPhosphorPlatform() {
    return {performanceCounter, alignedAllocate, alignedRelease, OutputDebugStringA, queryCpuid};
}

int64_t defaultCounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

PhosphorPlatform phosphorPlatform = defaultPhosphorPlatform();
