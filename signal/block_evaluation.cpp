#include "signal/block_evaluation.h"

#include <windows.h>

#include <atomic>
#include <new>

#include "resources/resource_ids.h"
#include "sensor/sensor_protocol.h"
#include "shell/app_state.h"
#include "shell/log_pane.h"
#include "shell/worker_control.h"
#include "signal/reference_signal.h"
#include "signal/dsp.h"

namespace {

// The plot control's private messages for new trace data and for repainting.
constexpr UINT kPlotSetData = 1045;
constexpr UINT kPlotInvalidate = 1042;

constexpr uint32_t kPlotInterval = 50;
constexpr uint32_t kShortestRateWindow = 200;
constexpr uint32_t kLongestRateWindow = 1000;

// Set by tests before a measurement runs, read by the worker.
std::atomic<BlockFetch> blockFetch{nullptr};
std::atomic<TickSource> tickSource{nullptr};

// Touched by the worker alone; kept across measurement runs.
FloatArray blackman_window;
uint32_t last_plot_tick = 0;
uint32_t rate_window_start = 0;
uint32_t rate_block_count = 0;

bool fetchBlock(ComplexArray& block) {
    BlockFetch fetch = blockFetch.load();
    return fetch ? fetch(block, 1) : fetchResultData(block, 1);
}

uint32_t tickNow() {
    TickSource tick = tickSource.load();
    return tick ? tick() : GetTickCount();
}

// The dialog answers on its own thread; while the worker waits for it, it
// may be killed without harm.
bool isChecked(int id) {
    KillableStretch killable;
    return IsDlgButtonChecked(mainDialog, id) == BST_CHECKED;
}

// The control takes the array over once the message is in its queue; a post
// that fails leaves it with us.
void postTraceData(HWND plot, int trace, float* values, size_t count) {
    const WPARAM packed = (static_cast<WPARAM>(trace & 0xFFFF) << 16) | (count & 0xFFFF);
    if (!PostMessageW(plot, kPlotSetData, packed, reinterpret_cast<LPARAM>(values))) {
        delete[] values;
    }
}

// Null while "&Visualisierung" is off or the control is missing, so that
// nothing is allocated for a plot that will not show it.
HWND visiblePlot() {
    if (!isChecked(IDC_VISUAL))
        return nullptr;
    return GetDlgItem(mainDialog, IDC_PLOT_IQ);
}

void windowBlock(ComplexArray& block) {
    if (!make_blackman(blackman_window, static_cast<int>(block.size()))) {
        logLine("get_measurement: Kein Speicher f\xFCr das Fenster!");
        return;
    }
    apply_cyclic_real(block, scale_by, blackman_window);
}

void countBlockRate() {
    ++rate_block_count;
    const uint32_t now = tickNow();
    const uint32_t elapsed = now - rate_window_start;
    if (elapsed < kShortestRateWindow)
        return;
    // A longer window spans a pause or the start and would show a wrong rate.
    if (elapsed <= kLongestRateWindow) {
        KillableStretch killable;
        SetDlgItemInt(mainDialog, IDC_RATE,
                      static_cast<UINT>(MulDiv(static_cast<int>(rate_block_count), 1000,
                                               static_cast<int>(elapsed))),
                      FALSE);
    }
    rate_block_count = 0;
    rate_window_start = now;
}

}  // namespace

void set_block_fetch(BlockFetch fetch) {
    blockFetch = fetch;
}
void set_tick_source(TickSource tick) {
    tickSource = tick;
}

void reset_block_evaluation() {
    blackman_window.release();
    last_plot_tick = 0;
    rate_window_start = 0;
    rate_block_count = 0;
}

bool get_measurement(ComplexArray& block) {
    ComplexArray fetched;
    if (!fetchBlock(fetched)) {
        logLine("get_measurement: Fehler!");
        return false;
    }
    if (fetched.empty()) {
        logLine("get_measurement: Keine Daten!");
        return false;
    }
    block.swap(fetched);
    // Fixed order: the reference sees the raw block, and the window touches
    // neither the reference nor the subtraction.
    capture_reference(block);
    if (isChecked(IDC_SUBTRACT))
        subtract_reference(block);
    if (isChecked(IDC_WINDOWING))
        windowBlock(block);
    const uint32_t now = tickNow();
    if (now - last_plot_tick >= kPlotInterval) {
        post_iq(block);
        last_plot_tick = now;
    }
    countBlockRate();
    return true;
}

void post_iq(const ComplexArray& block) {
    HWND plot = visiblePlot();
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
    PostMessageW(plot, kPlotInvalidate, 0, 3);
}

void post_curve(const FloatArray& values, int trace) {
    HWND plot = visiblePlot();
    if (!plot)
        return;
    const size_t n = values.size();
    float* copy = new (std::nothrow) float[n];
    if (!copy)
        return;
    for (size_t k = 0; k < n; ++k)
        copy[k] = values[k];
    postTraceData(plot, trace, copy, n);
    PostMessageW(plot, kPlotInvalidate, 0, static_cast<LPARAM>(1u << (trace & 31)));
}
