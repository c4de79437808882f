#include <cmath>
#include <limits>

#include "plot/axes/axis.h"
#include "plot/axes/pixel_rounding.h"
#include "plot/axes/tick_engine.h"
#include "plot/data_source.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/trace.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

int nearestCount(float quotient) {
    return nearestPixel(static_cast<double>(quotient));
}

int dimensionOf(const Axis& axis) {
    return axis.vertical() ? 1 : 0;
}

// Step 1 of an update: true when an end of the range was set.
bool applyPendingRange(Axis& a) {
    float oldMin = a.rangeMin, oldMax = a.rangeMax;
    if (a.pendingMax - a.pendingMin > 0.0f) {
        a.rangeMin = kInf;
        a.rangeMax = -kInf;
    }
    bool changed = false;
    if (std::isfinite(a.pendingMin) && !(a.pendingMin >= a.rangeMin)) {
        a.rangeMin = a.pendingMin;
        changed = true;
    }
    if (std::isfinite(a.pendingMax) && a.pendingMax > a.rangeMax) {
        a.rangeMax = a.pendingMax;
        changed = true;
    }
    // A half-finite pending range must not leave an infinite end behind.
    if (!std::isfinite(a.rangeMin) || !std::isfinite(a.rangeMax)) {
        a.rangeMin = oldMin;
        a.rangeMax = oldMax;
    }
    return changed;
}

float smallestResolution(const Axis& a) {
    float best = kInf;
    for (const Trace* t : a.traces) {
        const DataSource* s = t->source(dimensionOf(a));
        if (!s)
            continue;
        float r = s->resolution();
        if (std::isfinite(r) && r < best)
            best = r;
    }
    return std::isfinite(best) ? best : 0.0f;
}

bool anyHitTestTrace(const Axis& a) {
    for (const Trace* t : a.traces) {
        if (t->d.flags & TF_HITTEST)
            return true;
    }
    return false;
}

// The tick pitch of a horizontal axis: its widest label on a trial set.
int32_t horizontalPitch(Axis& a, HDC dc) {
    float keepMin = a.rangeMin, keepMax = a.rangeMax;
    generateLinearTicks(a, a.flags(), 20);
    // The trial must neither move the range nor be printed in a stale format.
    a.rangeMin = keepMin;
    a.rangeMax = keepMax;
    buildLabelFormat(a);
    ScopedSelect font(dc, a.labelFont.get());
    int32_t widest = 0;
    for (AxisTick& t : a.ticks) {
        layoutTick(t);
        int32_t w = t.labelRect.right - t.labelRect.left;
        if (w > widest)
            widest = w;
    }
    return widest + 2 * a.labelGap;
}

void regenerateTicks(Axis& a, HDC dc) {
    int32_t length = axisLength(a);
    float usable = static_cast<float>(length - a.endTrim);
    a.minStep = smallestResolution(a);
    if (a.flags() & AXF_LOG) {
        generateLogTicks(a, a.flags(), nearestCount(usable / (a.labelPitch + a.labelGap)));
        return;
    }
    if (!isHorizontalTime(a.flags()) && !anyHitTestTrace(a)) {
        TickRange r = {a.rangeMin, a.rangeMax, a.minStep};
        widenToMinimumStep(r, nearestCount(usable / a.minStepPitch));
        a.rangeMin = r.rangeMin;
        a.rangeMax = r.rangeMax;
    }
    int32_t pitch = a.vertical() ? a.labelPitch + a.labelGap : horizontalPitch(a, dc);
    if (pitch < 1)
        pitch = 1;
    generateLinearTicks(a, a.flags(), nearestCount(usable / static_cast<float>(pitch)));
}

void fitInsets(Axis& a) {
    for (int32_t& i : a.insets)
        i = 0;
    a.insets[a.vertical() ? kInsetBottom : kInsetRight] = 1;
    for (Trace* t : a.traces)
        traceInsets(*t, a.insets);
    if (a.vertical()) {
        a.insets[kInsetLeft] = a.insets[kInsetRight] = 0;
    } else {
        a.insets[kInsetTop] = a.insets[kInsetBottom] = 0;
    }
}

bool fitTransform(Axis& a) {
    int32_t length = axisLength(a);
    int32_t nearEnd = a.insets[a.vertical() ? kInsetTop : kInsetLeft];
    int32_t farEnd = length - a.insets[a.vertical() ? kInsetBottom : kInsetRight];
    bool minFar = (a.flags() & AXF_MIN_AT_FAR_END) != 0;
    float lo = a.rangeMin, hi = a.rangeMax;
    if (a.flags() & AXF_ZERO_CENTRED) {
        if (lo > -hi) {
            lo = -hi;
        } else if (hi < -lo) {
            hi = -lo;
        }
    }
    int32_t p0 = minFar ? farEnd : nearEnd, p1 = minFar ? nearEnd : farEnd;
    a.transform->setup(lo, hi, p0, p1);
    // A resize or a direction change moves every tick even when the range
    // stays; labels must not remain at their old places.
    invalidateTickLayout(a);
    AxisScale now = {lo, hi, p0, p1};
    bool moved = !(now == a.scale);
    a.scale = now;
    return moved;
}

// Points computed on the scale before would be drawn where the values no
// longer are: every trace of the axis is computed again and its cell drawn.
void recomputeTraces(Axis& a) {
    for (Trace* t : a.traces) {
        t->d.flags |= TF_POINTS_DIRTY;
        invalidateCell(*a.plot, 2 * t->d.xCell + 1, 2 * t->d.yCell + 1);
    }
}

// Steps 1 to 7 of an update; true when the range ended elsewhere or the
// axis had no ticks before.
bool refreshAxis(Axis& a) {
    float oldMin = a.rangeMin, oldMax = a.rangeMax;
    bool hadTicks = !a.ticks.empty();
    bool changed = applyPendingRange(a);
    if (changed || a.ticks.empty()) {
        HDC dc = acquireDc(a.plot);
        if (!isVerticalDigital(a.flags()))
            regenerateTicks(a, dc);
        a.plot->stripCheckDue = true;
        fitInsets(a);
        if (dc)
            releaseDc(a.plot);
    }
    if (fitTransform(a))
        recomputeTraces(a);
    buildLabelFormat(a);
    invalidateAxisArea(a);
    return !hadTicks || a.rangeMin != oldMin || a.rangeMax != oldMax;
}

void restartCountdown(Axis& a) {
    a.compressCountdown = a.settings.compressDelay * 100;
}

}  // namespace

bool updateAxis(Axis& a) {
    refreshAxis(a);
    restartCountdown(a);
    return true;
}

void fitAxisToCell(Axis& a) {
    // Every paint's strip check measures all axes; if that restarted their
    // countdowns, one busy axis would hold off the compression of the rest.
    if (refreshAxis(a))
        restartCountdown(a);
}

void setAxisLimits(Axis& a, float min, float max) {
    // Written as the pending range too, so that the next update keeps them.
    a.rangeMin = a.pendingMin = min;
    a.rangeMax = a.pendingMax = max;
    a.clearTicks();
    updateAxis(a);
}

AxisExtent dataExtent(const Axis& a) {
    AxisExtent e = {kInf, -kInf};
    bool linear = !(a.flags() & AXF_LOG);
    if (linear && (a.flags() & (AXF_ZERO_VISIBLE | AXF_ZERO_CENTRED)))
        e = {0.0f, 0.0f};
    int k = dimensionOf(a);
    for (Trace* t : a.traces) {
        const float* r = traceRange(*t, k);
        if (std::isfinite(r[0]) && !(r[0] >= e.min))
            e.min = r[0];
        if (std::isfinite(r[1]) && r[1] > e.max)
            e.max = r[1];
    }
    if (!(e.max - e.min > 0.0f))
        e = {0.0f, 10.0f};
    return e;
}

bool autoExpand(Axis& a) {
    if (isVerticalDigital(a.flags()) || !(a.flags() & AXF_AUTO_EXPAND))
        return false;
    AxisExtent e = dataExtent(a);
    if (!(e.max - e.min > 0.0f))
        return false;
    if (a.rangeMin > e.min || e.max > a.rangeMax) {
        a.pendingMin = e.min;
        a.pendingMax = e.max;
        updateAxis(a);
        return true;
    }
    return false;
}

void autoRange(Axis& a) {
    if (isVerticalDigital(a.flags()))
        return;
    if (!(a.flags() & (AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS)))
        return;
    AxisExtent e = dataExtent(a);
    if (!(a.settings.minSpan <= e.max - e.min))
        return;
    // Already on the data: an update would only repaint the axis, once a
    // second for as long as the data stand still. The check itself goes on,
    // so data that later shrink inside the range are still followed.
    if (e.min == a.rangeMin && e.max == a.rangeMax) {
        restartCountdown(a);
        return;
    }
    a.pendingMin = e.min;
    a.pendingMax = e.max;
    updateAxis(a);
}

void traceInsets(Trace& t, int32_t insets[4]) {
    HDC dc = acquireDc(t.owner);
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
    if (t.d.markerChar && dc) {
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
    if (dc)
        releaseDc(t.owner);
}
