// The screen points of a trace: its values through its axes' transforms, the
// runs between non-finite values, the marker positions, and what of them the
// line pass hands to GDI.
#include <cmath>
#include <cstring>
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

    // Pixels of n values; false when all were finite, else off[k] is set for
    // each value the axis cannot show, and its pixel pinned to an edge.
    bool map(const float* values, uint32_t n, int32_t* pixels, uint8_t* off) const {
        bool allFinite = true;
        if (linear_) {
            allFinite = linearPixels(values, n, linear_->scale, linear_->offset, pixels);
        } else {
            for (uint32_t k = 0; k < n; ++k) {
                bool finite = std::isfinite(values[k]);
                allFinite = allFinite && finite;
                if (finite)
                    pixels[k] = axis_.transform->toPixel(values[k]);
            }
        }
        if (allFinite)
            return false;
        for (uint32_t k = 0; k < n; ++k) {
            bool finite = std::isfinite(values[k]);
            if (!finite)
                pixels[k] = std::signbit(values[k]) ? pinnedLow_ : pinnedHigh_;
            off[k] = finite ? 0 : 1;
        }
        return true;
    }

  private:
    const Axis& axis_;
    const LinearTransform* linear_ = nullptr;
    int32_t pinnedHigh_ = 0;
    int32_t pinnedLow_ = 0;
};

void widen(RECT& r, int32_t x, int32_t y) {
    r.left = x < r.left ? x : r.left;
    r.right = x > r.right ? x : r.right;
    r.top = y < r.top ? y : r.top;
    r.bottom = y > r.bottom ? y : r.bottom;
}

// Points, runs and marker positions of the first n value pairs; false when
// the point storage could not be had.
bool mapPoints(Trace& t, uint32_t n) {
    // The previous points are written over, not cleared first: resizing an
    // array to the length it has costs nothing.
    if (!t.markers.resize(t.d.markerChar ? n : 0) || !t.points.resize(n)) {
        t.points.clear();
        return false;
    }
    PixelMapper mapX(*t.xAxis), mapY(*t.yAxis);
    POINT* points = t.points.data();
    POINT* markers = t.d.markerChar ? t.markers.data() : nullptr;
    RECT reach = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    uint32_t stored = 0;
    bool open = false;
    PointRun run = {0, 0};
    float values[kChunk];
    int32_t xs[kChunk], ys[kChunk];
    uint8_t offX[kChunk], offY[kChunk];
    for (uint32_t first = 0; first < n; first += kChunk) {
        uint32_t m = n - first < kChunk ? n - first : kChunk;
        readValues(*t.d.xSource, first, m, values);
        bool brokenX = mapX.map(values, m, xs, offX);
        readValues(*t.d.ySource, first, m, values);
        bool brokenY = mapY.map(values, m, ys, offY);
        if (brokenX != brokenY)
            std::memset(brokenX ? offY : offX, 0, m);
        if (!brokenX && !brokenY) {
            // Every value on the scale: the chunk continues the run whole.
            if (!open) {
                run = {stored, 0};
                open = true;
            }
            for (uint32_t k = 0; k < m; ++k)
                points[stored + k] = POINT{xs[k], ys[k]};
            stored += m;
            run.count += m;
            for (uint32_t k = 0; k < m; ++k)
                widen(reach, xs[k], ys[k]);
        } else {
            for (uint32_t k = 0; k < m; ++k) {
                if (offX[k] | offY[k]) {
                    // A value off the scale breaks the curve instead of jumping to the edge.
                    if (open)
                        t.runs.push_back(run);
                    open = false;
                    continue;
                }
                if (!open) {
                    run = {stored, 0};
                    open = true;
                }
                points[stored++] = POINT{xs[k], ys[k]};
                ++run.count;
                widen(reach, xs[k], ys[k]);
            }
        }
        for (uint32_t k = 0; markers && k < m; ++k) {
            markers[first + k] = POINT{xs[k], ys[k]};
            widen(reach, xs[k], ys[k]);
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
    // The cell the x axis is fitted to.
    uint32_t columns = static_cast<uint32_t>(t.xAxis->scale.length);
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
    t.lineRuns.clear();
    t.linePoints.clear();
    t.reach = RECT{0, 0, -1, -1};
    if (!t.d.xSource || !t.d.ySource || !t.xAxis || !t.yAxis) {
        // Markers of the handed-out data would stand alone on an empty curve.
        t.points.clear();
        t.markers.clear();
        return;
    }
    uint32_t nx = t.d.xSource->count(), ny = t.d.ySource->count();
    if (!mapPoints(t, nx < ny ? nx : ny))
        return;
    reduceForLinePass(t);
    t.d.flags &= ~TF_POINTS_DIRTY;
}
