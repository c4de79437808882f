// Native stand-ins for the Windows services, for the tests and the benchmark.
#include "phosphor/phosphor_platform.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void* alignedAllocate(size_t bytes) {
    // aligned_alloc wants a whole number of alignment units.
    return std::aligned_alloc(64, (bytes + 63) & ~static_cast<size_t>(63));
}

// The kernel guards whole pages only; under AddressSanitizer the bytes past
// what was asked for are marked too, so that a read past the curve is seen
// even inside its last page.
void markUnusable(void* start, size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(start, bytes);
#else
    (void)start;
    (void)bytes;
#endif
}

void markUsable(void* start, size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#else
    (void)start;
    (void)bytes;
#endif
}

size_t pageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Private and inaccessible, so that the kernel charges nothing until a
// commit makes pages writable.
void* reserveAddressSpace(size_t bytes) {
    void* start = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    markUnusable(start, bytes);
    return start;
}

bool commitRange(void* reservation, size_t from, size_t to) {
    char* base = static_cast<char*>(reservation);
    size_t first = from & ~(pageSize() - 1);
    size_t end = (to + pageSize() - 1) & ~(pageSize() - 1);
    if (mprotect(base + first, end - first, PROT_READ | PROT_WRITE) != 0)
        return false;
    markUsable(base + from, to - from);
    return true;
}

void releaseAddressSpace(void* reservation, size_t bytes) {
    markUsable(reservation, bytes);
    munmap(reservation, bytes);
}

void writeStdout(const char* text) {
    std::fputs(text, stdout);
}

}  // namespace

PhosphorPlatform defaultPhosphorPlatform() {
    return {steadyNanoseconds, alignedAllocate,     std::free,   reserveAddressSpace,
            commitRange,       releaseAddressSpace, writeStdout, queryCpuid};
}

int64_t defaultCounterFrequency() {
    return 1000000000;
}

PhosphorPlatform phosphorPlatform = defaultPhosphorPlatform();
