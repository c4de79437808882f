#include "measurement/curve_batches.h"

#include <atomic>

#include "measurement/dialog_wire.h"

namespace {

// Batches of curves the worker has posted to IDC_PLOT_IQ that the dialog's
// thread has not handled yet. A worker faster than the painting would
// otherwise let the queue and the arrays in it grow without end.
constexpr int kMaxBatchesWaiting = 8;
std::atomic<int> batchesWaiting{0};
std::atomic<uint32_t> batchesLeftOut{0};

}  // namespace

bool plotQueueHasRoom() {
    if (onDialogThread() || batchesWaiting.load() < kMaxBatchesWaiting)
        return true;
    batchesLeftOut.fetch_add(1);
    return false;
}

uint32_t curveBatchesLeftOut() {
    return batchesLeftOut.load();
}

void endCurveBatch() {
    if (onDialogThread())
        return;
    batchesWaiting.fetch_add(1);
    if (!PostMessageW(mainDialog, kCurveBatchMessage, 0, 0))
        batchesWaiting.fetch_sub(1);
}

void takeCurveBatch() {
    // Markers of an earlier worker may arrive after the count was reset.
    int waiting = batchesWaiting.load();
    while (waiting > 0 && !batchesWaiting.compare_exchange_weak(waiting, waiting - 1)) {
    }
}

void resetCurveBatches() {
    batchesWaiting.store(0);
}
