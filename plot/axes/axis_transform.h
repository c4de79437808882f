#pragma once

// Maps axis values to pixels along a plot cell. setup leaves the previous
// mapping in place when the range cannot be fitted. The offset is 64-bit: a
// narrow range far from zero puts the pixel of 0 billions of pixels away.
// The rounding is that of plot/axes/pixel_rounding.h. No window system here.

#include <cstdint>

// The transform's operation table: setup, toPixel, toValue.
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
