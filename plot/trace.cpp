#include "plot/trace.h"

#include <cstring>
#include <new>

#include "plot/axes/axis.h"
#include "plot/axes/owned_text.h"
#include "plot/data_source.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"

Trace::Trace(TraceDescriptor& from) {
    std::memcpy(&d, &from, sizeof(d));
    from.xSource = nullptr;
    from.ySource = nullptr;
    d.name = duplicateText(from.name);
    d.markerFont.face = duplicateText(from.markerFont.face);
    d.flags |= TF_CREATED;
}

Trace::~Trace() {
    delete[] d.name;
    delete[] d.markerFont.face;
    destroySource(d.ySource);
    destroySource(d.xSource);
}

const float* traceRange(Trace& trace, int k) {
    uint32_t dirty = k ? TF_YRANGE_DIRTY : TF_XRANGE_DIRTY;
    float* cached = k ? trace.yRange : trace.xRange;
    DataSource* source = trace.source(k);
    if ((trace.d.flags & dirty) && source && source->valueRange(cached))
        trace.d.flags &= ~dirty;
    return cached;
}

namespace {

Axis* findOrCreateAxis(PlotControl& plot, Trace& trace, int k) {
    AxisTemplate t;
    t.flags = k ? (AXF_VERTICAL | AXF_MIN_AT_FAR_END) : AXF_FAR_SIDE;
    t.index = k ? trace.d.yAxisIndex : trace.d.xAxisIndex;
    t.cell = k ? trace.d.yCell : trace.d.xCell;
    if (DataSource* s = trace.source(k)) {
        t.name.assign(s->name());
        t.unit.assign(s->unit());
        t.minSpan = s->resolution();
    }
    if (!isVerticalDigital(t.flags)) {
        for (Axis* a : plot.axes) {
            if (matchesTemplate(*a, t))
                return a;
        }
    }
    return createAxis(plot, t);
}

}  // namespace

bool attachTrace(PlotControl& plot, Trace& trace) {
    for (int k = 0; k < 2; ++k) {
        Axis* axis = findOrCreateAxis(plot, trace, k);
        if (!axis)
            return false;
        axis->settings.flags |= 3u << AXF_STEP_SERIES_SHIFT;
        (k ? trace.yAxis : trace.xAxis) = axis;
        (k ? trace.d.yCell : trace.d.xCell) = axis->settings.cell;
        (k ? trace.d.yAxisIndex : trace.d.xAxisIndex) = axis->settings.index;
    }
    return true;
}

bool insertTrace(PlotControl& plot, TraceDescriptor& d) {
    int count = static_cast<int>(plot.traces.size());
    int index = d.traceIndex;
    if (index < 0 || index > count) {
        index = count;
        d.traceIndex = static_cast<int8_t>(count);
    }
    Trace* trace = new (std::nothrow) Trace(d);
    if (!trace)
        return false;
    if (!trace->d.name || !trace->d.markerFont.face || !attachTrace(plot, *trace) ||
        !plot.traces.insert(static_cast<size_t>(index), trace)) {
        delete trace;
        return false;
    }
    // The highlight names traces by index; the later ones just moved up.
    if (plot.hit.trace >= index)
        plot.hit.active = 0;
    return true;
}

void removeTrace(PlotControl& plot, size_t index) {
    delete plot.traces[index];
    plot.traces.erase(index);
    // The highlight names traces by index; it would point at a neighbour now.
    plot.hit.active = 0;
}

void traceInsets(Trace& t, HDC dc, int32_t insets[4]) {
    int32_t w = t.d.lineWidth == 0 ? 1 : t.d.lineWidth;
    int32_t a = w / 2, b = w - a;
    auto raise = [&](int slot, int32_t v) {
        if (v > insets[slot])
            insets[slot] = v;
    };
    raise(kInsetLeft, a);
    raise(kInsetTop, a);
    raise(kInsetRight, b);
    raise(kInsetBottom, b);
    if (!t.d.markerChar || !dc)
        return;
    // Measured in the font the marker is drawn in.
    if (!t.markerFont)
        t.markerFont.reset(createFontFromDesc(t.d.markerFont));
    ScopedSelect font(dc, t.markerFont.get());
    wchar_t ch = static_cast<wchar_t>(t.d.markerChar);
    SIZE s;
    if (GetTextExtentPoint32W(dc, &ch, 1, &s)) {
        raise(kInsetLeft, s.cx / 2);
        raise(kInsetTop, s.cy / 2);
        raise(kInsetRight, s.cx - s.cx / 2);
        raise(kInsetBottom, s.cy - s.cy / 2);
    }
}
