#include <cmath>
#include <limits>

#include "plot/axes/axis.h"
#include "plot/axes/pixel_rounding.h"
#include "plot/axes/tick_engine.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

int nearestCount(float quotient) {
    return nearestPixel(static_cast<double>(quotient));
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

// The tick pitch of a horizontal axis: its widest label on a trial set.
int32_t horizontalPitch(Axis& a, const AxisFrame& frame, HDC dc) {
    float keepMin = a.rangeMin, keepMax = a.rangeMax;
    generateLinearTicks(a, a.flags(), 20);
    // The trial must neither move the range nor be printed in a stale format.
    a.rangeMin = keepMin;
    a.rangeMax = keepMax;
    buildLabelFormat(a);
    ScopedSelect font(dc, a.labelFont.get());
    int32_t widest = 0;
    for (AxisTick& t : a.ticks) {
        layoutTick(t, frame, dc);
        int32_t w = t.labelRect.right - t.labelRect.left;
        if (w > widest)
            widest = w;
    }
    return widest + 2 * a.labelGap;
}

void regenerateTicks(Axis& a, AxisSurroundings& around, int32_t length) {
    float usable = static_cast<float>(length - a.endTrim);
    a.minStep = around.finestResolution();
    if (a.flags() & AXF_LOG) {
        generateLogTicks(a, a.flags(), nearestCount(usable / (a.labelPitch + a.labelGap)));
        return;
    }
    if (!isHorizontalTime(a.flags()) && !around.anyHitTestTrace()) {
        TickRange r = {a.rangeMin, a.rangeMax, a.minStep};
        widenToMinimumStep(r, nearestCount(usable / a.minStepPitch));
        a.rangeMin = r.rangeMin;
        a.rangeMax = r.rangeMax;
    }
    int32_t pitch = a.vertical() ? a.labelPitch + a.labelGap
                                 : horizontalPitch(a, around.frame(), around.measuringDc());
    if (pitch < 1)
        pitch = 1;
    generateLinearTicks(a, a.flags(), nearestCount(usable / static_cast<float>(pitch)));
}

void fitInsets(Axis& a, AxisSurroundings& around) {
    for (int32_t& i : a.insets)
        i = 0;
    a.insets[a.vertical() ? kInsetBottom : kInsetRight] = 1;
    around.raiseInsets(a.insets);
    if (a.vertical()) {
        a.insets[kInsetLeft] = a.insets[kInsetRight] = 0;
    } else {
        a.insets[kInsetTop] = a.insets[kInsetBottom] = 0;
    }
}

bool fitTransform(Axis& a, int32_t length) {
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
    AxisScale now = {lo, hi, p0, p1, length};
    bool moved = !(now == a.scale);
    a.scale = now;
    return moved;
}

}  // namespace

AxisChange refitAxis(Axis& a, AxisSurroundings& around) {
    float oldMin = a.rangeMin, oldMax = a.rangeMax;
    bool hadTicks = !a.ticks.empty();
    int32_t length = around.frame().length;
    AxisChange change;
    if (applyPendingRange(a) || a.ticks.empty()) {
        if (!isVerticalDigital(a.flags()))
            regenerateTicks(a, around, length);
        change.ticksRenewed = true;
        fitInsets(a, around);
    }
    change.scaleMoved = fitTransform(a, length);
    buildLabelFormat(a);
    change.moved = !hadTicks || a.rangeMin != oldMin || a.rangeMax != oldMax;
    return change;
}

void restartCountdown(Axis& a) {
    a.compressCountdown = a.settings.compressDelay * 100;
}

void takeLimits(Axis& a, float min, float max) {
    a.rangeMin = a.pendingMin = min;
    a.rangeMax = a.pendingMax = max;
    a.clearTicks();
}

AxisExtent dataExtent(const Axis& a, AxisExtent traces) {
    AxisExtent e = {kInf, -kInf};
    bool linear = !(a.flags() & AXF_LOG);
    if (linear && (a.flags() & (AXF_ZERO_VISIBLE | AXF_ZERO_CENTRED)))
        e = {0.0f, 0.0f};
    if (std::isfinite(traces.min) && !(traces.min >= e.min))
        e.min = traces.min;
    if (std::isfinite(traces.max) && traces.max > e.max)
        e.max = traces.max;
    if (!(e.max - e.min > 0.0f))
        e = {0.0f, 10.0f};
    return e;
}

bool takeExpansion(Axis& a, AxisExtent e) {
    if (isVerticalDigital(a.flags()) || !(a.flags() & AXF_AUTO_EXPAND))
        return false;
    if (!(e.max - e.min > 0.0f))
        return false;
    if (a.rangeMin > e.min || e.max > a.rangeMax) {
        a.pendingMin = e.min;
        a.pendingMax = e.max;
        return true;
    }
    return false;
}

bool takeRange(Axis& a, AxisExtent e) {
    if (isVerticalDigital(a.flags()))
        return false;
    if (!(a.flags() & (AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS)))
        return false;
    if (!(a.settings.minSpan <= e.max - e.min))
        return false;
    // Already on the data: an update would only repaint the axis, once a
    // second for as long as the data stand still. The check itself goes on,
    // so data that later shrink inside the range are still followed.
    if (e.min == a.rangeMin && e.max == a.rangeMax) {
        restartCountdown(a);
        return false;
    }
    a.pendingMin = e.min;
    a.pendingMax = e.max;
    return true;
}
