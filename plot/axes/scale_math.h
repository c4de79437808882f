#pragma once

// Arithmetic of the axes that needs no window system: tick steps, tick
// values, label formats, value-to-pixel transforms and small geometry. The
// axis code feeds it from its records; the tests drive it directly.

#include <cstddef>
#include <cstdint>

#include "common/growable_array.h"

// A float result rounded to the nearest integer, halves to even, widened to
// double first. NaN gives 0 and the result is held to +-2^30 so that wild
// values never overflow the pixel arithmetic of GDI callers.
int32_t nearestPixel(double value);

float niceStep(float x, uint32_t flags, int direction);
float alignToMultiple(float a, float step);
float alignToPower(float a, float base);

// The range and step input of the tick generators. The generators may move
// rangeMin and rangeMax (integral options) and write the tick values in
// ascending order.
struct TickRange {
    float rangeMin;
    float rangeMax;
    float minStep;
};

int generateLinearTickValues(TickRange& range, uint32_t flags, int count, FloatArray& values);
int generateLogTickValues(TickRange& range, uint32_t flags, int count, FloatArray& values);

// labelFormat of an axis: "%", ".", an optional precision digit, "f" or "g",
// an optional unit symbol; `out` holds at least 10 characters. A fixed-point
// format gets enough decimals to tell ticks `tickStep` apart (0: not known).
void buildLabelFormatText(uint32_t flags,
                          float rangeMin,
                          float rangeMax,
                          wchar_t unitSymbol,
                          wchar_t* out,
                          float tickStep = 0.0f);

// The label format for a list of ticks: as above with their first gap as the
// step, then with more digits until no two neighbouring labels read alike.
void buildTickLabelFormat(uint32_t flags,
                          float rangeMin,
                          float rangeMax,
                          wchar_t unitSymbol,
                          const float* ticks,
                          size_t count,
                          wchar_t* out);

// Prints x with the label format and puts the decimal separator in place of
// the first '.'. Returns what the printf call returned; the buffer is always
// terminated when capacity > 0.
int formatValueText(const wchar_t* format,
                    float x,
                    wchar_t decimalSeparator,
                    wchar_t* buffer,
                    size_t capacity);

void widenToMinimumStep(TickRange& range, int n);

// Distance of point (x, y) to the segment (x0, y0)-(x1, y1); t receives the
// parameter of the foot of the perpendicular (0 at the start, 1 at the end).
float pointSegmentDistance(const int32_t segment[4], int32_t x, int32_t y, float* t);

// Grows a to cover b; bit 0 left moved, 1 top, 2 right, 3 bottom. Works on
// RECT and on any other record of four int32 edges.
template <typename R>
unsigned unionRect(R& a, const R& b) {
    unsigned moved = 0;
    if (b.left < a.left)
        a.left = b.left, moved |= 1;
    if (b.top < a.top)
        a.top = b.top, moved |= 2;
    if (b.right > a.right)
        a.right = b.right, moved |= 4;
    if (b.bottom > a.bottom)
        a.bottom = b.bottom, moved |= 8;
    return moved;
}

// Maps axis values to pixels along a plot cell. setup leaves the previous
// mapping in place when the range cannot be fitted. The offset is 64-bit: a
// narrow range far from zero puts the pixel of 0 billions of pixels away.
class AxisTransform {
  public:
    virtual ~AxisTransform() = default;
    virtual int32_t setup(float min, float max, int32_t p0, int32_t p1) = 0;
    virtual int32_t toPixel(float x) const = 0;
    virtual float toValue(int32_t p) const = 0;
};

class LinearTransform : public AxisTransform {
  public:
    int32_t setup(float min, float max, int32_t p0, int32_t p1) override;
    int32_t toPixel(float x) const override;
    float toValue(int32_t p) const override;

    float scale = 1.0f;
    int64_t offset = 0;
};

class LogTransform : public AxisTransform {
  public:
    int32_t setup(float min, float max, int32_t p0, int32_t p1) override;
    int32_t toPixel(float x) const override;
    float toValue(int32_t p) const override;

    float scale = 1.0f;
    int64_t offset = 0;
    uint8_t negative = 0;
};
