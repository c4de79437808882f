#include "measurement/block_evaluation.h"

#include <windows.h>

#include <atomic>
#include <new>

#include "common/log_line.h"
#include "common/timeline.h"
#include "measurement/dialog_controls.h"
#include "measurement/curve_batches.h"
#include "plot/plot_messages.h"
#include "sensor/sensor_protocol.h"
#include "signal/block_conditioning.h"
#include "signal/block_pass.h"
#include "measurement/reference_signal.h"

namespace {

constexpr uint32_t kPlotInterval = 50;
constexpr uint32_t kShortestRateWindow = 200;
constexpr uint32_t kLongestRateWindow = 1000;

// Set by tests before a measurement runs, read by the worker.
std::atomic<BlockFetch> blockFetch{nullptr};
std::atomic<TickSource> tickSource{nullptr};
std::atomic<BlockTap> blockTap{nullptr};

// Touched by the worker alone; kept across measurement runs.
FloatArray blackmanWindow;
uint32_t lastPlotTick = 0;
uint32_t rateWindowStart = 0;
uint32_t rateBlockCount = 0;

bool fetchBlock(ComplexArray& block) {
    PW_TIMELINE_SPAN("fetch");
    BlockFetch fetch = blockFetch.load();
    return fetch ? fetch(block, 1) : fetchResultData(block, 1);
}

uint32_t tickNow() {
    TickSource tick = tickSource.load();
    return tick ? tick() : GetTickCount();
}

// The control takes the array over once the message is in its queue; a post
// that fails leaves it with us.
void postTraceData(HWND plot, int trace, float* values, size_t count) {
    const WPARAM packed = (static_cast<WPARAM>(trace & 0xFFFF) << 16) | (count & 0xFFFF);
    if (!PostMessageW(plot, PXM_SETDATA, packed, reinterpret_cast<LPARAM>(values))) {
        delete[] values;
    }
}

// Null while "&Visualisierung" is off or the control is missing, so that
// nothing is allocated for a plot that will not show it.
HWND visiblePlot(const CheckBoxes& boxes) {
    return boxes.visual ? iqPlot() : nullptr;
}

void countBlockRate() {
    ++rateBlockCount;
    const uint32_t now = tickNow();
    const uint32_t elapsed = now - rateWindowStart;
    if (elapsed < kShortestRateWindow)
        return;
    // A longer window spans a pause or the start and would show a wrong rate.
    if (elapsed <= kLongestRateWindow) {
        showBlockRate(static_cast<unsigned>(
            MulDiv(static_cast<int>(rateBlockCount), 1000, static_cast<int>(elapsed))));
    }
    rateBlockCount = 0;
    rateWindowStart = now;
}

// Read while the block's answer is on its way (its request went out as the
// previous block came in), and before the dialog's thread starts painting
// the previous pass's curves, which it would otherwise finish first.
bool fetchMeasurement(ComplexArray& block, CheckBoxes& boxes) {
    PW_TIMELINE_SPAN("measurement");
    const CheckBoxes current = readCheckBoxes();
    ComplexArray fetched;
    BlockTap tap = blockTap.load();
    if (!fetchBlock(fetched)) {
        if (tap)
            tap(current, fetched, false);
        logLine("%s", kFetchFailedText);
        return false;
    }
    if (tap)
        tap(current, fetched, true);
    if (fetched.empty()) {
        logLine("%s", kNoDataText);
        return false;
    }
    block.swap(fetched);
    boxes = current;
    return true;
}

// The program's side of a pass: its lines go to the log, a completed capture
// unchecks "Merken", and the conditioned block feeds the plot and the rate.
class DialogPass final : public PassObserver {
  public:
    explicit DialogPass(const CheckBoxes& boxes) : boxes_(boxes) {}

    void line(const char* text) override { logLine("%s", text); }
    void captureCompleted() override { uncheckRemember(); }
    void conditioned(const ComplexArray& block) override {
        const uint32_t now = tickNow();
        // Behind a busy dialog the curves wait for the next block with room.
        if (now - lastPlotTick >= kPlotInterval && (!boxes_.visual || plotQueueHasRoom())) {
            postIq(block, boxes_);
            if (boxes_.visual)
                endCurveBatch();
            lastPlotTick = now;
        }
        countBlockRate();
    }

  private:
    const CheckBoxes& boxes_;
};

}  // namespace

void setBlockFetch(BlockFetch fetch) {
    blockFetch = fetch;
}
uint32_t measurementTick() {
    return tickNow();
}
void setTickSource(TickSource tick) {
    tickSource = tick;
}
void setBlockTap(BlockTap tap) {
    blockTap = tap;
}

void resetBlockEvaluation() {
    blackmanWindow.release();
    lastPlotTick = 0;
    rateWindowStart = 0;
    rateBlockCount = 0;
}

bool getMeasurement(ComplexArray& block) {
    CheckBoxes boxes;
    return getMeasurement(block, boxes);
}

bool getMeasurement(ComplexArray& block, CheckBoxes& boxes) {
    if (!fetchMeasurement(block, boxes))
        return false;
    DialogPass pass(boxes);
    conditionPass(block, boxes, referenceState(), blackmanWindow, pass);
    return true;
}

bool evaluateMeasurement(ComplexArray& block,
                         CheckBoxes& boxes,
                         PhaseGates& gates,
                         BlockAnalysis& analysis) {
    if (!fetchMeasurement(block, boxes))
        return false;
    PW_TIMELINE_SPAN("pass");
    DialogPass pass(boxes);
    runBlockPass(block, boxes, referenceState(), blackmanWindow, gates, pass, analysis);
    return true;
}

void postIq(const ComplexArray& block, const CheckBoxes& boxes) {
    HWND plot = visiblePlot(boxes);
    if (!plot)
        return;
    const size_t n = block.size();
    float* i = new (std::nothrow) float[n];
    float* q = new (std::nothrow) float[n];
    if (!i || !q) {
        delete[] i;
        delete[] q;
        return;
    }
    for (size_t k = 0; k < n; ++k) {
        i[k] = block[k].re;
        q[k] = block[k].im;
    }
    postTraceData(plot, 0, i, n);
    postTraceData(plot, 1, q, n);
    PostMessageW(plot, PXM_INVALIDATE, 0, 3);
}

uint32_t postCurveData(const FloatArray& values, int trace, const CheckBoxes& boxes) {
    HWND plot = visiblePlot(boxes);
    if (!plot)
        return 0;
    const size_t n = values.size();
    float* copy = new (std::nothrow) float[n];
    if (!copy)
        return 0;
    for (size_t k = 0; k < n; ++k)
        copy[k] = values[k];
    postTraceData(plot, trace, copy, n);
    return 1u << (trace & 31);
}

void postRepaint(uint32_t mask, const CheckBoxes& boxes) {
    HWND plot = mask ? visiblePlot(boxes) : nullptr;
    if (plot)
        PostMessageW(plot, PXM_INVALIDATE, 0, static_cast<LPARAM>(mask));
}
