#include <climits>
#include <cstring>
#include <cwchar>
#include <new>

#include "common/timeline.h"
#include "plot/axes/axis.h"
#include "plot/axis_fitting.h"
#include "plot/axes/owned_text.h"
#include "plot/config_parser.h"
#include "plot/data_source.h"
#include "plot/paint_pacing.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/plot_repaint.h"
#include "plot/plot_traces.h"
#include "plot/trace.h"

namespace {

bool writable(TraceDescriptor* d) {
    return d && !IsBadWritePtr(d, sizeof(TraceDescriptor));
}

// Index of the descriptor made absolute, -1 when there is no such trace.
int lookUpIndex(PlotControl& plot, TraceDescriptor* d) {
    int count = static_cast<int>(plot.traces.size());
    if (d->traceIndex < 0)
        d->traceIndex = static_cast<int8_t>(d->traceIndex + count);
    int index = static_cast<uint8_t>(d->traceIndex);
    return index < count ? index : -1;
}

void invalidateTraceCell(PlotControl& plot, const Trace& t) {
    holdCurveCell(plot, 2 * t.d.xCell + 1, 2 * t.d.yCell + 1);
}

class PlotConfigTarget : public ConfigTarget {
  public:
    explicit PlotConfigTarget(PlotControl& plot) : plot_(plot) {}
    int axisCount() const override { return static_cast<int>(plot_.axes.size()); }
    const wchar_t* axisName(int i) const override {
        return plot_.axes[static_cast<size_t>(i)]->settings.name.c_str();
    }
    bool makeAxis(AxisTemplate& t) override { return createAxis(plot_, t) != nullptr; }
    bool makeTrace(TraceDescriptor& d) override { return insertTrace(plot_, d); }
    void setText(const wchar_t* run, size_t length) override {
        wchar_t* text = new (std::nothrow) wchar_t[length + 1];
        if (!text)
            return;
        std::wmemcpy(text, run, length);
        text[length] = 0;
        DefWindowProcW(plot_.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        delete[] text;
    }

  private:
    PlotControl& plot_;
};

}  // namespace

void applyConfigText(PlotControl& plot, const wchar_t* text) {
    PlotConfigTarget target(plot);
    parseConfigText(target, text);
}

LRESULT addTrace(PlotControl& plot, TraceDescriptor* d) {
    if (!writable(d))
        return -3;
    return insertTrace(plot, *d) ? 0 : -1;
}

LRESULT getTrace(PlotControl& plot, TraceDescriptor* d) {
    if (!writable(d))
        return -3;
    int index = lookUpIndex(plot, d);
    if (index < 0)
        return -2;
    Trace& t = *plot.traces[static_cast<size_t>(index)];
    DataSource* x = d->xSource;
    DataSource* y = d->ySource;
    d->xSource = t.d.xSource;
    d->ySource = t.d.ySource;
    t.d.xSource = x;
    t.d.ySource = y;
    std::memcpy(&d->reserved16, &t.d.reserved16, 9);
    // The stored index may be stale after insertions; report where it is now.
    d->traceIndex = static_cast<int8_t>(index);
    d->lineColour = t.d.lineColour;
    d->fillColour = t.d.fillColour;
    d->markerColour = t.d.markerColour;
    d->markerChar = t.d.markerChar;
    d->flags = t.d.flags;
    delete[] d->name;
    d->name = duplicateText(t.d.name);
    delete[] d->markerFont.face;
    d->markerFont.face = duplicateText(t.d.markerFont.face);
    d->markerFont.height = t.d.markerFont.height;
    d->markerFont.style = t.d.markerFont.style;
    d->markerFont.escapement = t.d.markerFont.escapement;
    return 0;
}

LRESULT hasTrace(PlotControl& plot, TraceDescriptor* d) {
    if (!writable(d))
        return -3;
    return lookUpIndex(plot, d) < 0 ? -2 : -1;
}

LRESULT deleteTrace(PlotControl& plot, WPARAM wParam) {
    long long count = static_cast<long long>(plot.traces.size());
    long long index = static_cast<long long>(static_cast<INT_PTR>(wParam));
    if (index < 0)
        index += count;
    if (index < 0 || index >= count)
        return -2;
    removeTrace(plot, static_cast<size_t>(index));
    return 0;
}

// The measurement posts several curves per block, each with its own repaint
// request. While more of them wait in the queue, painting now would only be
// painted over again: the last request of the burst paints for all of them.
static bool moreCurvesQueued(HWND window) {
    MSG msg;
    return PeekMessageW(&msg, window, PXM_INVALIDATE, PXM_SETDATA,
                        PM_NOREMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE) != 0;
}

LRESULT invalidateTraces(PlotControl& plot, LPARAM lParam) {
    PW_TIMELINE_SPAN("plot repaint request");
    unsigned long long mask = static_cast<unsigned long long>(lParam);
    for (size_t i = 0; i < plot.traces.size(); ++i) {
        if (mask != 0 && (i >= 64 || !((mask >> i) & 1)))
            continue;
        Trace& t = *plot.traces[i];
        t.d.flags |= TF_XRANGE_DIRTY | TF_YRANGE_DIRTY | TF_POINTS_DIRTY;
        // The traces of a cell share it; the server is asked once.
        invalidateTraceCell(plot, t);
    }
    if (!moreCurvesQueued(plot.window))
        requestPacedPaint(plot);
    return 0;
}

LRESULT setTraceData(PlotControl& plot, WPARAM wParam, LPARAM lParam, bool posted) {
    PW_TIMELINE_SPAN("plot data");
    size_t index = (wParam >> 16) & 0xFFFF;
    uint32_t n = static_cast<uint32_t>(wParam & 0xFFFF);
    float* values = reinterpret_cast<float*>(lParam);
    if (index >= plot.traces.size()) {
        // Nobody else would ever free a posted array.
        if (posted)
            delete[] values;
        return -1;
    }
    Trace& t = *plot.traces[index];
    if (t.d.xSource && t.d.xSource->count() != n)
        destroySource(t.d.xSource);
    if (!t.d.xSource)
        t.d.xSource = new (std::nothrow) IndexSource(n);
    ArraySource* y = new (std::nothrow) ArraySource(n, values);
    if (!y)
        delete[] values;
    destroySource(t.d.ySource);
    t.d.ySource = y;
    invalidateTraceCell(plot, t);
    return 0;
}

LRESULT getTraceValue(PlotControl& plot, WPARAM point, LPARAM traceAndDimension) {
    const size_t index = static_cast<size_t>(traceAndDimension & 0xFF);
    if (index >= plot.traces.size())
        return -2;
    const DataSource* source = plot.traces[index]->source((traceAndDimension >> 8) & 1);
    if (!source || point >= source->count())
        return -2;
    float value = 0.0f;
    readValues(*source, static_cast<uint32_t>(point), 1, &value);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<LRESULT>(bits);
}

LRESULT getAxisFlags(PlotControl& plot, WPARAM index) {
    if (index >= plot.axes.size())
        return -2;
    return static_cast<LRESULT>(plot.axes[index]->flags());
}

LRESULT setAxisFlags(PlotControl& plot, WPARAM index, LPARAM flags) {
    if (index >= plot.axes.size())
        return -2;
    Axis& a = *plot.axes[index];
    const uint32_t kept = a.settings.flags & ~PXM_RANGE_OPTIONS;
    a.settings.flags = kept | (static_cast<uint32_t>(flags) & PXM_RANGE_OPTIONS);
    // What the data fill under the new options, now rather than a second on.
    for (Trace* t : plot.traces) {
        if (t->drawnAgainst(&a))
            t->d.flags |= TF_XRANGE_DIRTY | TF_YRANGE_DIRTY | TF_POINTS_DIRTY;
    }
    autoRange(plot, a);
    // Labels of another range may need other strips, narrower ones too.
    plot.flags |= PF_REBUILD;
    InvalidateRect(plot.window, nullptr, FALSE);
    return 0;
}
