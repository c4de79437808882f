// The value-to-pixel transforms over any range and pixel ends. Properties:
// no arithmetic fault (the sanitizers watch), pixels held to +-2^30, the
// mapping monotonic, and a range that was fitted maps its ends to its pixels.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "plot/axes/axis_transform.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int32_t kPixelLimit = 1 << 30;

bool linearFits(float min, float max, int32_t p0, int32_t p1) {
    float span = max - min;
    if (span == 0.0f || std::isnan(span) || p1 == p0 || !std::isfinite(min))
        return false;
    float s = static_cast<float>(p1 - p0) / span;
    return std::isfinite(s) && s != 0.0f;
}

float logSpan(float min, float max) {
    float ratio = max / min;
    return std::isnormal(ratio) ? logf(ratio) : logf(std::fabs(max)) - logf(std::fabs(min));
}

bool logFits(float min, float max, int32_t p0, int32_t p1) {
    bool sameSign = (min > 0.0f && max > 0.0f) || (min < 0.0f && max < 0.0f);
    if (!sameSign || p0 == p1 || !std::isfinite(min))
        return false;
    float s = static_cast<float>(p1 - p0) / logSpan(min, max);
    return std::isfinite(s) && s != 0.0f;
}

// Pixels of a rising list of values never run against the direction of the
// scale.
void checkMonotonic(const AxisTransform& t, float a, float b, bool rising) {
    if (!(a <= b))
        return;
    int32_t pa = t.toPixel(a), pb = t.toPixel(b);
    fuzz::check(std::abs(pa) <= kPixelLimit && std::abs(pb) <= kPixelLimit, "pixels held");
    fuzz::check(rising ? pa <= pb : pa >= pb, "monotonic mapping");
    t.toValue(pa);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    float min = in.f32();
    float max = in.f32();
    // Plot cells are short; wild pixel ends are still taken apart safely.
    int32_t p0 = in.i32() % 70000;
    int32_t p1 = in.i32() % 70000;
    float a = in.f32(), b = in.f32();
    if (!std::isfinite(a) || !std::isfinite(b))
        return 0;
    if (a > b) {
        float c = a;
        a = b;
        b = c;
    }

    LinearTransform linear;
    linear.setup(min, max, p0, p1);
    bool rising = linear.scale > 0.0f;
    checkMonotonic(linear, a, b, rising);
    if (linearFits(min, max, p0, p1) && std::isfinite(max)) {
        fuzz::check(linear.toPixel(min) == p0, "the minimum maps to p0");
        fuzz::check(std::abs(linear.toPixel(max) - p1) <= 1, "the maximum maps to p1");
    }

    LogTransform log;
    log.setup(min, max, p0, p1);
    rising = log.scale > 0.0f;
    // Only values of the range's sign lie on a logarithmic scale.
    if (log.negative) {
        if (b < 0.0f)
            checkMonotonic(log, a, b, !rising);
    } else if (a > 0.0f) {
        checkMonotonic(log, a, b, rising);
    }
    if (logFits(min, max, p0, p1)) {
        fuzz::check(log.toPixel(min) == p0, "the minimum maps to p0 (log)");
        // logf of each end is exact to an ulp or so: over a ratio of e or
        // more that is a pixel or two, a little more on long cells.
        int32_t slack = 2 + static_cast<int32_t>(std::abs(p1 - p0) * 3e-5);
        if (std::fabs(logSpan(min, max)) >= 1.0f && std::isfinite(max))
            fuzz::check(std::abs(log.toPixel(max) - p1) <= slack, "the maximum maps to p1 (log)");
    }
    return 0;
}
