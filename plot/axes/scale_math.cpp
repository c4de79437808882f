#include "plot/axes/scale_math.h"

#include <cmath>
#include <cwchar>
#include <limits>

#include "plot/axes/axis_flags.h"

#ifdef _WIN32
#include <stdio.h>
#endif

namespace {

struct StepSeries {
    const float* mantissas;
    int count;
    float base;
};

const float kOne[] = {1.0f};
const float kOneThree[] = {1.0f, 3.0f};
const float kOneTwoFive[] = {1.0f, 2.0f, 5.0f};
// Seconds and degrees: whole minutes and hours above 60, sixtieths below 1.
const float kSexagesimal[] = {1.0f, 2.0f, 5.0f, 10.0f, 30.0f};
const float kE12[] = {1.0f, 1.2f, 1.5f, 1.8f, 2.2f, 2.7f, 3.3f, 3.9f, 4.7f, 5.6f, 6.8f, 8.2f};

StepSeries seriesOf(uint32_t flags) {
    switch ((flags & AXF_STEP_SERIES) >> AXF_STEP_SERIES_SHIFT) {
        case 1:
            return {kOneThree, 2, 10.0f};
        case 2:
            return {kOneTwoFive, 3, 10.0f};
        case 3:
            return {kSexagesimal, 5, 60.0f};
        case 4:
            return {kE12, 12, 10.0f};
        case 5:
            return {kOne, 1, 2.0f};
        case 6:
            return {kOne, 1, 3.1415927f};
        default:
            return {kOne, 1, 10.0f};
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// A logarithm ratio that lands a hair beside a whole number must still name
// that power exactly, or 1000 would align to 10000.
float snappedExponent(float q, bool up) {
    float whole = std::nearbyint(q);
    if (std::fabs(q - whole) < 1e-4f)
        return whole;
    return up ? std::ceil(q) : std::floor(q);
}

void writeFormat(wchar_t* out, int precision, wchar_t conversion, wchar_t unitSymbol) {
    int i = 0;
    out[i++] = L'%';
    out[i++] = L'.';
    if (precision != 0)
        out[i++] = static_cast<wchar_t>(L'0' + precision);
    out[i++] = conversion;
    if (unitSymbol)
        out[i++] = unitSymbol;
    out[i] = 0;
}

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Enough significant digits for any tick of a range whose span cannot be
// measured (zero width or a non-finite end).
constexpr int kPlainPrecision = 6;

}  // namespace

int32_t nearestPixel(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 1073741824.0;
    if (value > kLimit)
        return static_cast<int32_t>(kLimit);
    if (value < -kLimit)
        return -static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(std::nearbyint(value));
}

float niceStep(float x, uint32_t flags, int direction) {
    if (x == 0.0f || std::isnan(x))
        return 0.0f;
    // No step fits an infinite span; the generators refuse such ranges first.
    if (std::isinf(x))
        return x;
    if (x < 0.0f)
        return -niceStep(-x, flags, -direction);
    StepSeries s = seriesOf(flags);
    float c = powf(s.base, std::floor(logf(x) / logf(s.base)));
    float m = x / c;
    if (direction > 0) {
        float chosen = s.base;
        for (int i = 0; i < s.count; ++i) {
            if (!(s.mantissas[i] < m)) {
                chosen = s.mantissas[i];
                break;
            }
        }
        m = chosen;
    } else if (direction < 0) {
        for (int i = s.count - 1; i >= 0; --i) {
            if (!(s.mantissas[i] > m)) {
                m = s.mantissas[i];
                break;
            }
        }
    }
    return m * c;
}

float alignToMultiple(float a, float step) {
    if (step == 0.0f || !std::isfinite(step))
        return a;
    return std::ceil(a / step) * step;
}

float alignToPower(float a, float base) {
    float b = std::fabs(base);
    float q = logf(std::fabs(a)) / logf(b);
    if (!std::isfinite(q))
        return a;
    float k = snappedExponent(q, base > 0.0f);
    float p = powf(b, k);
    return a < 0.0f ? -p : p;
}

int generateLinearTickValues(TickRange& r, uint32_t flags, int count, FloatArray& values) {
    values.clear();
    if (count < 1)
        count = 1;
    if (!std::isfinite(r.rangeMin) || !std::isfinite(r.rangeMax))
        return 0;
    float raw = (r.rangeMax - r.rangeMin) / static_cast<float>(count);
    if (!(raw >= r.minStep))
        raw = r.minStep;
    if (!std::isfinite(raw))
        return 0;
    float step = niceStep(raw, flags, +1);
    if (flags & AXF_INTEGRAL_START)
        r.rangeMin = alignToMultiple(r.rangeMin, -step);
    if (flags & AXF_INTEGRAL_END)
        r.rangeMax = alignToMultiple(r.rangeMax, step);
    float first = r.rangeMin;
    if (flags & (AXF_ZERO_VISIBLE | AXF_ZERO_CENTRED | AXF_TIME_DIGITAL)) {
        first = alignToMultiple(first, step);
    }
    if (!values.reserve(static_cast<size_t>(count) + 1))
        return 0;
    // Each tick is first + i * step rather than a running sum, so a step of
    // 0.1 still lands on 1.0 after ten ticks instead of a hair below it.
    float v = first;
    for (int i = 1;; ++i) {
        if (!(flags & AXF_INTEGRAL_END) && v > r.rangeMax) {
            if (flags & AXF_END_WITH_VALUE)
                values.push_back(r.rangeMax);
            break;
        }
        values.push_back(v);
        if (v >= r.rangeMax)
            break;
        v = first + static_cast<float>(i) * step;
        if (values.size() > static_cast<size_t>(count))
            break;
    }
    if (flags & AXF_INTEGRAL_END)
        r.rangeMax = v;
    return static_cast<int>(values.size());
}

int generateLogTickValues(TickRange& r, uint32_t flags, int count, FloatArray& values) {
    values.clear();
    if (count < 1)
        count = 1;
    if (!std::isfinite(r.rangeMin) || !std::isfinite(r.rangeMax))
        return 0;
    // A logarithmic scale shows one sign only; zero or a crossing has no ticks.
    if (!(r.rangeMin * r.rangeMax > 0.0f))
        return 0;
    float ratio = r.rangeMax / r.rangeMin;
    if (ratio < 1.0f)
        ratio = 1.0f / ratio;
    float decades = std::floor(log10f(ratio) / static_cast<float>(count));
    float factorExp = decades > 1.0f ? decades : 1.0f;
    bool negative = r.rangeMax < 0.0f;
    // Negative ranges walk the magnitudes downwards towards rangeMax.
    float sign = negative ? -1.0f : 1.0f;
    float dir = negative ? -1.0f : 1.0f;
    float start;
    if (flags & AXF_INTEGRAL_START) {
        r.rangeMin = alignToPower(r.rangeMin, negative ? 10.0f : -10.0f);
        start = r.rangeMin;
    } else {
        start = alignToPower(r.rangeMin, negative ? -10.0f : 10.0f);
    }
    float k = std::nearbyint(log10f(std::fabs(start)));
    if (!values.reserve(static_cast<size_t>(count) + 1))
        return 0;
    // Every tick is computed from its exponent, so the labels read as exact
    // powers of ten instead of accumulated products.
    float v = start;
    for (;;) {
        if (!(flags & AXF_INTEGRAL_END) && v > r.rangeMax)
            break;
        values.push_back(v);
        if (v >= r.rangeMax)
            break;
        k += dir * factorExp;
        v = sign * powf(10.0f, k);
        if (values.size() > static_cast<size_t>(count))
            break;
    }
    if (flags & AXF_INTEGRAL_END)
        r.rangeMax = v;
    return static_cast<int>(values.size());
}

void buildLabelFormatText(uint32_t flags,
                          float mn,
                          float mx,
                          wchar_t unitSymbol,
                          wchar_t* out,
                          float tickStep) {
    float m = std::fmax(std::fabs(mn), std::fabs(mx));
    if (flags & AXF_LOG) {
        float ratio = mx / mn;
        if (ratio < 1.0f)
            ratio = 1.0f / ratio;
        float smallest = std::fmin(std::fabs(mn), std::fabs(mx));
        if (ratio <= 100.0f && smallest > 0.0f && std::isfinite(m)) {
            // Ticks are powers of ten at or above the smallest magnitude; show
            // as many decimals as the smallest of them needs.
            int decimals = -static_cast<int>(snappedExponent(log10f(smallest), true));
            writeFormat(out, clampInt(decimals, 0, 9), L'f', unitSymbol);
        } else {
            writeFormat(out, kPlainPrecision, L'g', unitSymbol);
        }
        return;
    }
    float d = mx - mn;
    if (!(d > 0.0f) || !std::isfinite(d)) {
        writeFormat(out, kPlainPrecision, L'g', unitSymbol);
        return;
    }
    int p = 1 - nearestPixel(log10f(d));
    if (p < -3 || p > 6) {
        int digits = nearestPixel(log10f(m / d)) + 1;
        writeFormat(out, clampInt(digits, 1, 9), L'g', unitSymbol);
    } else {
        // A span of 10 in steps of 0.5 would read 0, 0, 1, 2, 2 ...; with
        // ceil(-log10(step)) decimals neighbouring ticks always differ.
        if (tickStep > 0.0f && std::isfinite(tickStep)) {
            float needed = std::ceil(-log10f(tickStep) - 1e-4f);
            if (needed > static_cast<float>(p))
                p = needed > 6.0f ? 6 : static_cast<int>(needed);
        }
        writeFormat(out, p > 0 ? p : 0, L'f', unitSymbol);
    }
}

int formatValueText(const wchar_t* format,
                    float x,
                    wchar_t decimalSeparator,
                    wchar_t* buffer,
                    size_t capacity) {
    if (capacity == 0)
        return -1;
#ifdef _WIN32
    int n = _snwprintf(buffer, capacity, format, static_cast<double>(x));
#else
    int n = swprintf(buffer, capacity, format, static_cast<double>(x));
#endif
    buffer[capacity - 1] = 0;
    if (n < 0 && buffer[0] == 0)
        return n;
    for (wchar_t* p = buffer; *p; ++p) {
        if (*p == L'.') {
            *p = decimalSeparator;
            break;
        }
    }
    return n;
}

void widenToMinimumStep(TickRange& r, int n) {
    if (!(r.minStep > 0.0f) || n <= 2)
        return;
    float need = static_cast<float>(n) * r.minStep;
    if (r.rangeMax - r.rangeMin >= need)
        return;
    if (r.rangeMin < 0.0f && 0.0f < r.rangeMax) {
        float m = std::fmax(-r.rangeMin, r.rangeMax);
        if (need / 2.0f >= m) {
            r.rangeMin = -need / 2.0f;
            r.rangeMax = need / 2.0f;
        } else if (r.rangeMax > -r.rangeMin) {
            r.rangeMin = r.rangeMax - need;
        } else {
            r.rangeMax = r.rangeMin + need;
        }
    } else if (r.rangeMax > 0.0f) {
        if (r.rangeMax > need) {
            r.rangeMin = r.rangeMax - need;
        } else {
            r.rangeMin = 0.0f;
            r.rangeMax = need;
        }
    } else {
        if (r.rangeMin < -need) {
            r.rangeMax = r.rangeMin + need;
        } else {
            r.rangeMin = -need;
            r.rangeMax = 0.0f;
        }
    }
    if (r.rangeMin + need > r.rangeMax)
        r.rangeMax = r.rangeMin + need;
}

float pointSegmentDistance(const int32_t s[4], int32_t x, int32_t y, float* t) {
    float dx = static_cast<float>(s[2] - s[0]);
    float dy = static_cast<float>(s[3] - s[1]);
    float len2 = dx * dx + dy * dy;
    float px = static_cast<float>(x - s[0]);
    float py = static_cast<float>(y - s[1]);
    float tt = len2 != 0.0f ? (px * dx + py * dy) / len2 : 0.0f;
    if (t)
        *t = tt;
    if (tt > 0.0f && tt < 1.0f)
        return std::fabs(py * dx - px * dy) / std::sqrt(len2);
    if (tt >= 1.0f)
        return hypotf(px - dx, py - dy);
    return hypotf(px, py);
}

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
    offset = p0 - nearestPixel(static_cast<double>(scale * min));
    return r;
}

int32_t LinearTransform::toPixel(float x) const {
    return nearestPixel(static_cast<double>(x * scale)) + offset;
}

float LinearTransform::toValue(int32_t p) const {
    return static_cast<float>(p - offset) / scale;
}

int32_t LogTransform::setup(float min, float max, int32_t p0, int32_t p1) {
    int32_t r = p1 - p0;
    if (min == 0.0f || std::isnan(min) || !(max / min > 0.0f) || p0 == p1)
        return r;
    float s = static_cast<float>(r) / logf(max / min);
    if (!std::isfinite(s) || !std::isfinite(min))
        return r;
    negative = !(min >= 0.0f);
    scale = s;
    offset = p0 - nearestPixel(static_cast<double>(logf(std::fabs(min)) * scale));
    return r;
}

int32_t LogTransform::toPixel(float x) const {
    float v = negative ? -x : x;
    // Values of the wrong sign or zero lie infinitely far below the range.
    float lg = v > 0.0f ? logf(v) : -kInf;
    return nearestPixel(static_cast<double>(lg * scale)) + offset;
}

float LogTransform::toValue(int32_t p) const {
    float e = expf(static_cast<float>(p - offset) / scale);
    return negative ? -e : e;
}
