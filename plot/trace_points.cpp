// The screen points of a trace: its values through its axes' transforms, the
// runs between non-finite values, the marker positions, and what of them the
// line pass hands to GDI.
#include <cmath>
#include <limits>
#include <typeinfo>

#include "plot/axes/axis.h"
#include "plot/column_reduction.h"
#include "plot/data_source.h"
#include "plot/point_mapping.h"
#include "plot/trace.h"

namespace {

constexpr uint32_t kChunk = 256;

// valueToPixelClamped of one axis for many values: the linear transform's
// arithmetic inline, any other transform through its own call.
class PixelMapper {
  public:
    explicit PixelMapper(const Axis& axis) : axis_(axis) {
        if (typeid(*axis.transform) == typeid(LinearTransform))
            linear_ = static_cast<const LinearTransform*>(axis.transform);
        valueToPixelClamped(axis, std::numeric_limits<float>::infinity(), &pinnedHigh_);
        valueToPixelClamped(axis, -std::numeric_limits<float>::infinity(), &pinnedLow_);
    }

    int8_t map(float value, int32_t* pixel) const {
        if (std::isfinite(value)) {
            *pixel = linear_ ? linearPixel(value, linear_->scale, linear_->offset)
                             : axis_.transform->toPixel(value);
            return 0;
        }
        bool negative = std::signbit(value);
        *pixel = negative ? pinnedLow_ : pinnedHigh_;
        return negative ? -127 : 127;
    }

  private:
    const Axis& axis_;
    const LinearTransform* linear_ = nullptr;
    int32_t pinnedHigh_ = 0;
    int32_t pinnedLow_ = 0;
};

void widen(RECT& r, const POINT& p) {
    if (p.x < r.left)
        r.left = p.x;
    if (p.x > r.right)
        r.right = p.x;
    if (p.y < r.top)
        r.top = p.y;
    if (p.y > r.bottom)
        r.bottom = p.y;
}

// Steps 5 to 7 of the point computation over the first n value pairs; false
// when the point storage could not be had.
bool mapPoints(Trace& t, uint32_t n) {
    if (!t.markers.resize(t.d.markerChar ? n : 0) || !t.points.resize(n))
        return false;
    PixelMapper mapX(*t.xAxis), mapY(*t.yAxis);
    POINT* points = t.points.data();
    POINT* markers = t.d.markerChar ? t.markers.data() : nullptr;
    RECT reach = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    uint32_t stored = 0;
    bool open = false;
    PointRun run = {0, 0};
    float xs[kChunk], ys[kChunk];
    for (uint32_t first = 0; first < n; first += kChunk) {
        uint32_t m = n - first < kChunk ? n - first : kChunk;
        readValues(*t.d.xSource, first, m, xs);
        readValues(*t.d.ySource, first, m, ys);
        for (uint32_t k = 0; k < m; ++k) {
            int32_t x, y;
            int8_t fx = mapX.map(xs[k], &x);
            int8_t fy = mapY.map(ys[k], &y);
            POINT p = {x, y};
            if (fx || fy) {
                // A value off the scale breaks the curve instead of jumping to the edge.
                if (open)
                    t.runs.push_back(run);
                open = false;
            } else {
                if (!open) {
                    run = {stored, 0};
                    open = true;
                }
                points[stored++] = p;
                ++run.count;
                widen(reach, p);
            }
            if (markers) {
                markers[first + k] = p;
                widen(reach, p);
            }
        }
    }
    if (open)
        t.runs.push_back(run);
    t.points.resize(stored);
    t.reach = reach;
    return true;
}

// A styled pen's dashes run along the path, which the reduction shortens.
bool reducible(const Trace& t) {
    return t.d.penStyle == PS_SOLID || t.d.penStyle == PS_INSIDEFRAME;
}

// The runs the line pass draws: where a run has more points than the cell
// has pixel columns, its column reduction; nothing when no run has.
void reduceForLinePass(Trace& t) {
    uint32_t columns = static_cast<uint32_t>(axisLength(*t.xAxis));
    bool worth = false;
    for (const PointRun& r : t.runs)
        worth = worth || r.count > columns;
    if (!worth || !reducible(t) || !t.linePoints.resize(t.points.size()) ||
        !t.lineRuns.reserve(t.runs.size())) {
        t.linePoints.clear();
        return;
    }
    uint32_t stored = 0;
    for (const PointRun& r : t.runs) {
        const POINT* in = t.points.data() + r.first;
        POINT* out = t.linePoints.data() + stored;
        uint32_t count = r.count;
        if (r.count > columns) {
            count = reduceColumns(in, r.count, out);
        } else {
            for (uint32_t k = 0; k < count; ++k)
                out[k] = in[k];
        }
        t.lineRuns.push_back(PointRun{stored, count});
        stored += count;
    }
    t.linePoints.resize(stored);
}

}  // namespace

void computePoints(Trace& t) {
    if (!(t.d.flags & TF_POINTS_DIRTY))
        return;
    t.runs.clear();
    t.points.clear();
    t.lineRuns.clear();
    t.linePoints.clear();
    t.reach = RECT{0, 0, -1, -1};
    if (!t.d.xSource || !t.d.ySource || !t.xAxis || !t.yAxis) {
        // Markers of the handed-out data would stand alone on an empty curve.
        t.markers.clear();
        return;
    }
    uint32_t nx = t.d.xSource->count(), ny = t.d.ySource->count();
    if (!mapPoints(t, nx < ny ? nx : ny))
        return;
    reduceForLinePass(t);
    t.d.flags &= ~TF_POINTS_DIRTY;
}
