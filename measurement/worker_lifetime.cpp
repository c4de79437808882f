#include "measurement/worker_lifetime.h"

#include "measurement/curve_batches.h"
#include "measurement/dialog_wire.h"

void announceWorkerEnd() {
    SetTimer(mainDialog, kWorkerEndTimer, 0, nullptr);
}

void armKillableStretches(DWORD workerThreadId) {
    countStretchesOf(workerThreadId);
    resetCurveBatches();
}
