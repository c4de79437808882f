#include "plot/axis_fitting.h"

#include <cmath>
#include <limits>

#include "plot/data_source.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/trace.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

int dimensionOf(const Axis& axis) {
    return axis.vertical() ? 1 : 0;
}

// The plot around one axis, as an update asks for it.
class PlotSurroundings : public AxisSurroundings {
  public:
    PlotSurroundings(PlotControl& plot, const Axis& axis)
        : plot_(plot), axis_(axis), dc_(plot.dcCache) {}

    AxisFrame frame() const override { return axisFrame(plot_, axis_); }
    float finestResolution() const override {
        float best = kInf;
        for (const Trace* t : plot_.traces) {
            const DataSource* s = t->drawnAgainst(&axis_) ? t->source(dimensionOf(axis_)) : nullptr;
            if (!s)
                continue;
            float r = s->resolution();
            if (std::isfinite(r) && r < best)
                best = r;
        }
        return std::isfinite(best) ? best : 0.0f;
    }
    bool anyHitTestTrace() const override {
        for (const Trace* t : plot_.traces) {
            if (t->drawnAgainst(&axis_) && (t->d.flags & TF_HITTEST))
                return true;
        }
        return false;
    }
    void raiseInsets(int32_t insets[4]) override {
        HDC dc = measuringDc();
        for (Trace* t : plot_.traces) {
            if (t->drawnAgainst(&axis_))
                traceInsets(*t, dc, insets);
        }
    }
    HDC measuringDc() override { return dc_.get(); }

  private:
    PlotControl& plot_;
    const Axis& axis_;
    LazyCachedDc dc_;
};

// Points computed on the scale before would be drawn where the values no
// longer are: every trace of the axis is computed again and its cell drawn.
void recomputeTraces(PlotControl& plot, const Axis& axis) {
    for (Trace* t : plot.traces) {
        if (!t->drawnAgainst(&axis))
            continue;
        t->d.flags |= TF_POINTS_DIRTY;
        invalidateCell(plot, 2 * t->d.xCell + 1, 2 * t->d.yCell + 1);
    }
}

AxisChange refit(PlotControl& plot, Axis& axis) {
    AxisChange change;
    {
        PlotSurroundings around(plot, axis);
        change = refitAxis(axis, around);
    }
    if (change.ticksRenewed)
        plot.stripCheckDue = true;
    if (change.scaleMoved)
        recomputeTraces(plot, axis);
    invalidateAxisArea(plot, axis);
    return change;
}

}  // namespace

AxisExtent dataExtent(PlotControl& plot, const Axis& axis) {
    AxisExtent traces = {kInf, -kInf};
    int k = dimensionOf(axis);
    for (Trace* t : plot.traces) {
        if (!t->drawnAgainst(&axis))
            continue;
        const float* r = traceRange(*t, k);
        if (std::isfinite(r[0]) && !(r[0] >= traces.min))
            traces.min = r[0];
        if (std::isfinite(r[1]) && r[1] > traces.max)
            traces.max = r[1];
    }
    return dataExtent(axis, traces);
}

void updateAxis(PlotControl& plot, Axis& axis) {
    refit(plot, axis);
    restartCountdown(axis);
}

void fitAxisToCell(PlotControl& plot, Axis& axis) {
    // Every paint's strip check measures all axes; if that restarted their
    // countdowns, one busy axis would hold off the compression of the rest.
    if (refit(plot, axis).moved)
        restartCountdown(axis);
}

bool autoExpand(PlotControl& plot, Axis& axis) {
    if (isVerticalDigital(axis.flags()) || !(axis.flags() & AXF_AUTO_EXPAND))
        return false;
    if (!takeExpansion(axis, dataExtent(plot, axis)))
        return false;
    updateAxis(plot, axis);
    return true;
}

void autoRange(PlotControl& plot, Axis& axis) {
    if (isVerticalDigital(axis.flags()))
        return;
    if (!(axis.flags() & (AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS)))
        return;
    if (takeRange(axis, dataExtent(plot, axis)))
        updateAxis(plot, axis);
}

void setAxisLimits(PlotControl& plot, Axis& axis, float min, float max) {
    takeLimits(axis, min, max);
    updateAxis(plot, axis);
}

int32_t measureAxis(PlotControl& plot, Axis& axis, int32_t out[4]) {
    fitAxisToCell(plot, axis);
    CachedDc dc(plot.dcCache);
    return axis.measure(out, axisFrame(plot, axis), dc.dc());
}
