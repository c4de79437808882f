#pragma once

// The two stages of a phosphor frame: accumulating curve points into an
// intensity plane and mapping the intensities onto one colour. The vector
// kernels use SSE4.1 unconditionally; the *Scalar versions compute the same
// thing one value at a time and are what the vector kernels are checked
// against.

#include <cstddef>
#include <cstdint>

struct CurvePoint {
    float x;
    float y;
};

// A point (x, y) lands at pixel (x * scaleX + offsetX, y * scaleY + offsetY),
// y growing downwards.
struct ViewTransform {
    float scaleX;
    float offsetX;
    float scaleY;
    float offsetY;
};

// One pixel buffer of a frame: `height` rows of `stride` cells, `data` at the
// first cell of the top row. Intensity planes hold floats, image planes 32-bit
// pixels with the bytes blue, green, red and an unused fourth byte.
struct Plane {
    int32_t stride;
    int32_t height;
    void* data;
};

// The weight of the brightening term of the colour mapping.
extern const float brightening;

// Cells per row for a client area `width` pixels wide: a multiple of 16 cells
// (64 bytes), at least one cell wider than the visible area, so the colour
// mapping runs over whole rows without a remainder.
int32_t planeStride(int width);

// Deposits every point bilinearly into its four surrounding cells and returns
// the largest sum formed (a pair of cells outside the plane is skipped, but
// its bare weights still count for the maximum).
float addPoints(const Plane& intensity,
                const CurvePoint* points,
                size_t count,
                const ViewTransform& view);
// addPoints for the cells of the columns [firstColumn, endColumn) only: every
// point's deposits into those cells, in the points' order, so that calls for
// bands of columns side by side, on as many threads, make the plane of one
// call bit for bit. A cell outside the band is neither read nor written; its
// deposit counts for the maximum with its bare weight, which is never above
// the sum its own band forms, so the largest of the bands' maxima is that of
// one call.
float addPointsToColumns(const Plane& intensity,
                         const CurvePoint* points,
                         size_t count,
                         const ViewTransform& view,
                         int32_t firstColumn,
                         int32_t endColumn);

// The smallest and the largest cell column (ix) of the points under the view,
// computed as the accumulation computes it; a column beyond the int range
// (or of a NaN) is INT32_MIN. {INT32_MAX, INT32_MIN} for no points.
struct ColumnSpan {
    int32_t first;
    int32_t last;
};
ColumnSpan columnSpan(const CurvePoint* points, size_t count, const ViewTransform& view);
// The same for points whose x never decreases (the demo curve), from the
// first and the last point alone: the view maps them in order, so the
// columns between lie between theirs. It may be wider than columnSpan's,
// never narrower.
ColumnSpan columnSpanOfRising(const CurvePoint* points, size_t count, const ViewTransform& view);

// The first vector kernel, every deposit a load and a store of its own; kept
// as the reference that addPoints matches bit for bit.
float addPointsInMemory(const Plane& intensity,
                        const CurvePoint* points,
                        size_t count,
                        const ViewTransform& view);
float addPointsScalar(const Plane& intensity,
                      const CurvePoint* points,
                      size_t count,
                      const ViewTransform& view);

// Adds, with saturation, the colour scaled by the brightened intensity
// (intensity * inverse, 1 at the brightest cell) to every pixel of `image`.
// Both planes share one geometry; the vector kernel needs 16-byte aligned
// data and a stride that is a multiple of 4.
void addColors(const Plane& image, const Plane& intensity, uint32_t colour, float inverse);
// addColors onto an image of zeros, without reading it: the pixels are
// stored as they are, so a fresh frame's image plane needs no clearing.
void putColors(const Plane& image, const Plane& intensity, uint32_t colour, float inverse);
void addColorsScalar(const Plane& image, const Plane& intensity, uint32_t colour, float inverse);
