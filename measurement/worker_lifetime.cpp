#include "measurement/worker_lifetime.h"

#include "measurement/curve_batches.h"
#include "measurement/worker_channel.h"

namespace {

// Written by the UI thread before the worker is created, read by it.
std::atomic<unsigned> chosenPort{0};
std::atomic<uint32_t> chosenRate{0};

}  // namespace

void publishLineChoice(unsigned portIndex, uint32_t baudRate) {
    chosenPort.store(portIndex);
    chosenRate.store(baudRate);
}

LineChoice lineChoice() {
    return {chosenPort.load(), chosenRate.load()};
}

void announceWorkerEnd() {
    SetTimer(mainDialog, kWorkerEndTimer, 0, nullptr);
}

void armKillableStretches(DWORD workerThreadId) {
    countStretchesOf(workerThreadId);
    resetCurveBatches();
}
