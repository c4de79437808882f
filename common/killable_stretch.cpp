#include "common/killable_stretch.h"

#include <atomic>

namespace {

// Written by the UI thread before the worker is created, read by it.
std::atomic<DWORD> workerId{0};
std::atomic<uint32_t> killPoint{0};

}  // namespace

void countStretchesOf(DWORD workerThreadId) {
    killPoint.store(0);
    workerId.store(workerThreadId);
}

uint32_t killableStretchCount() {
    return killPoint.load();
}

KillableStretch::KillableStretch() : counted_(GetCurrentThreadId() == workerId.load()) {
    if (counted_)
        killPoint.fetch_add(1);
}

KillableStretch::~KillableStretch() {
    if (counted_)
        killPoint.fetch_add(1);
}
