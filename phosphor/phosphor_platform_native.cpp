// Native stand-ins for the Windows services, for the tests and the benchmark.
#include "phosphor/phosphor_platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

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

void writeStdout(const char* text) {
    std::fputs(text, stdout);
}

}  // namespace

PhosphorPlatform defaultPhosphorPlatform() {
    return {steadyNanoseconds, alignedAllocate, std::free, writeStdout, queryCpuid};
}

int64_t defaultCounterFrequency() {
    return 1000000000;
}

PhosphorPlatform phosphorPlatform = defaultPhosphorPlatform();
