#include "plot/axes/axis_transform.h"

#include <cmath>
#include <limits>

#include "plot/axes/pixel_rounding.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// ln(max / min); a ratio that is no normal float (1e-30 ... 1e30, or
// denormal) is taken as the difference of the logarithms instead.
float logRatio(float min, float max) {
    float ratio = max / min;
    if (std::isnormal(ratio))
        return logf(ratio);
    return logf(std::fabs(max)) - logf(std::fabs(min));
}

}  // namespace

int32_t LinearTransform::setup(float min, float max, int32_t p0, int32_t p1) {
    int32_t r = p1 - p0;
    float span = max - min;
    if (span == 0.0f || std::isnan(span) || r == 0)
        return r;
    float s = static_cast<float>(r) / span;
    // An infinite end gives no usable scale; keep the previous mapping.
    if (!std::isfinite(s) || s == 0.0f || !std::isfinite(min))
        return r;
    scale = s;
    offset = p0 - nearestWhole(static_cast<double>(min) * scale);
    return r;
}

int32_t LinearTransform::toPixel(float x) const {
    return linearPixel(x, scale, offset);
}

float LinearTransform::toValue(int32_t p) const {
    return static_cast<float>((static_cast<double>(p) - static_cast<double>(offset)) / scale);
}

int32_t LogTransform::setup(float min, float max, int32_t p0, int32_t p1) {
    int32_t r = p1 - p0;
    bool sameSign = (min > 0.0f && max > 0.0f) || (min < 0.0f && max < 0.0f);
    if (!sameSign || p0 == p1)
        return r;
    float s = static_cast<float>(r) / logRatio(min, max);
    // An end or a ratio beyond the float range gives no usable scale.
    if (!std::isfinite(s) || s == 0.0f || !std::isfinite(min))
        return r;
    negative = !(min >= 0.0f);
    scale = s;
    offset = p0 - nearestWhole(static_cast<double>(logf(std::fabs(min))) * scale);
    return r;
}

int32_t LogTransform::toPixel(float x) const {
    float v = negative ? -x : x;
    // Values of the wrong sign or zero lie infinitely far below the range.
    float lg = v > 0.0f ? logf(v) : -kInf;
    return pixelFromProduct(static_cast<double>(lg) * scale, offset);
}

float LogTransform::toValue(int32_t p) const {
    double fromOrigin = static_cast<double>(p) - static_cast<double>(offset);
    float e = expf(static_cast<float>(fromOrigin / scale));
    return negative ? -e : e;
}
