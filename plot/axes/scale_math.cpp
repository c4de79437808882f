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
    // The unit is printed literally; a '%' would start another conversion.
    if (unitSymbol == L'%')
        out[i++] = L'%';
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

// Steps below a few float spacings of the range's largest magnitude would
// round neighbouring ticks onto one value (1e8 ... 1e8 + 8 in steps of 1).
float smallestUsableStep(float a, float b) {
    float m = std::fmax(std::fabs(a), std::fabs(b));
    // The spacing below m: above the largest float there is none.
    float spacing = m - std::nextafter(m, 0.0f);
    return 4.0f * spacing;
}

// What rounding at the edges of float leaves must still be a tick list:
// finite values rising strictly inside lo ... hi.
void keepOrderedInside(FloatArray& values, float lo, float hi) {
    size_t kept = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        float v = values[i];
        if (!std::isfinite(v) || v < lo || v > hi)
            continue;
        if (kept > 0 && !(v > values[kept - 1]))
            continue;
        values[kept++] = v;
    }
    values.resize(kept);
}

// The tick at the range end may sit so close to the last whole step that
// both read alike (0 ... 9.05 in steps of 1: "9" twice); the end tick then
// takes the whole step's place.
void dropCrowdedEndTick(FloatArray& values, uint32_t flags, const TickRange& r) {
    size_t n = values.size();
    if (n < 3)
        return;
    wchar_t format[10];
    buildLabelFormatText(flags, r.rangeMin, r.rangeMax, 0, format, values[1] - values[0]);
    wchar_t last[16], before[16];
    formatValueText(format, values[n - 1], L'.', last, 16);
    formatValueText(format, values[n - 2], L'.', before, 16);
    if (std::wcscmp(last, before) == 0)
        values.erase(n - 2);
}

// The span of a range whose ends lie near the float limits overflows; the
// count of steps then divides each end first.
float stepBetween(float lo, float hi, float count) {
    float raw = (hi - lo) / count;
    if (std::isinf(raw))
        raw = hi / count - lo / count;
    return raw;
}

// first + i * step, computed wider where the float product alone overflows
// although the tick itself is finite.
float tickAt(float first, int i, float step) {
    float v = first + static_cast<float>(i) * step;
    if (std::isfinite(v))
        return v;
    return static_cast<float>(static_cast<double>(first) +
                              static_cast<double>(i) * static_cast<double>(step));
}

// Significant digits a "g" label needs so that ticks `step` apart below the
// magnitude m differ: the digits from m's leading one down to the step's.
int digitsToTell(float m, float step) {
    if (!(step > 0.0f) || !std::isfinite(step) || !(m > 0.0f) || !std::isfinite(m))
        return 1;
    float top = std::floor(log10f(m) + 1e-4f);
    float bottom = std::floor(log10f(step) - 1e-4f);
    return static_cast<int>(top - bottom) + 1;
}

// Far from zero (seconds since an epoch) scale * min leaves the int32 range
// long before the pixels do: the origin is kept in 64 bits and only the
// final pixel is held to +-2^30. The products of floats are exact in double.
constexpr double kWideLimit = 1152921504606846976.0;  // 2^60

int64_t wideNearest(double value) {
    if (std::isnan(value))
        return 0;
    if (value > kWideLimit)
        return static_cast<int64_t>(kWideLimit);
    if (value < -kWideLimit)
        return -static_cast<int64_t>(kWideLimit);
    return static_cast<int64_t>(std::nearbyint(value));
}

int32_t pixelFrom(double product, int64_t offset) {
    return nearestPixel(static_cast<double>(wideNearest(product) + offset));
}

// ln(max / min); a ratio that is no normal float (1e-30 ... 1e30, or
// denormal) is taken as the difference of the logarithms instead.
float logRatio(float min, float max) {
    float ratio = max / min;
    if (std::isnormal(ratio))
        return logf(ratio);
    return logf(std::fabs(max)) - logf(std::fabs(min));
}

bool neighboursDiffer(const wchar_t* format, const float* ticks, size_t count) {
    wchar_t previous[16] = {}, current[16];
    for (size_t i = 0; i < count; ++i) {
        formatValueText(format, ticks[i], L'.', current, 16);
        if (i > 0 && std::wcscmp(previous, current) == 0)
            return false;
        std::wmemcpy(previous, current, 16);
    }
    return true;
}

// The conversion and precision of a format written by writeFormat.
bool readFormat(const wchar_t* format, wchar_t* conversion, int* precision) {
    if (format[0] != L'%' || format[1] != L'.')
        return false;
    const wchar_t* c = format + 2;
    *precision = 0;
    if (*c >= L'0' && *c <= L'9')
        *precision = *c++ - L'0';
    if (*c != L'f' && *c != L'g')
        return false;
    *conversion = *c;
    return true;
}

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
    float k = std::floor(logf(x) / logf(s.base));
    float c = powf(s.base, k);
    float m = x / c;
    // At the ends of float the power itself under- or overflows (60^-26);
    // the mantissa then comes from the power in double.
    double wideC = 0.0;
    if (!(c > 0.0f) || std::isinf(c)) {
        wideC = pow(static_cast<double>(s.base), static_cast<double>(k));
        m = static_cast<float>(static_cast<double>(x) / wideC);
    }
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
    if (wideC > 0.0)
        return static_cast<float>(static_cast<double>(m) * wideC);
    return m * c;
}

float alignToMultiple(float a, float step) {
    if (step == 0.0f || !std::isfinite(step))
        return a;
    float q = std::ceil(a / step);
    float r = q * step;
    // The quotient can round onto a whole number from the wrong side; the
    // multiple must still lie on the side of a that the step's sign names.
    if (step > 0.0f ? r < a : r > a)
        r = (q + 1.0f) * step;
    // A multiple beyond the float range (or still on the wrong side) is no
    // place to move a range end to.
    if (!std::isfinite(r) || (step > 0.0f ? r < a : r > a))
        return a;
    return r;
}

float alignToPower(float a, float base) {
    float b = std::fabs(base);
    float q = logf(std::fabs(a)) / logf(b);
    if (!std::isfinite(q))
        return a;
    bool up = base > 0.0f;
    float k = snappedExponent(q, up);
    float p = powf(b, k);
    // The snap keeps exact powers in place, but a magnitude a hair beside one
    // must still end on its own side of it: 1000.1 aligns up to 10000.
    float magnitude = std::fabs(a);
    if (up ? p < magnitude : p > magnitude)
        p = powf(b, up ? k + 1.0f : k - 1.0f);
    if (!std::isfinite(p) || p == 0.0f)
        return a;
    return a < 0.0f ? -p : p;
}

int generateLinearTickValues(TickRange& r, uint32_t flags, int count, FloatArray& values) {
    values.clear();
    if (count < 1)
        count = 1;
    if (!std::isfinite(r.rangeMin) || !std::isfinite(r.rangeMax))
        return 0;
    float raw = stepBetween(r.rangeMin, r.rangeMax, static_cast<float>(count));
    if (!(raw >= r.minStep))
        raw = r.minStep;
    float usable = smallestUsableStep(r.rangeMin, r.rangeMax);
    if (!(raw >= usable))
        raw = usable;
    if (!std::isfinite(raw))
        return 0;
    float step = niceStep(raw, flags, +1);
    if (!(step > 0.0f) || !std::isfinite(step))
        return 0;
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
    bool endTick = false;
    for (int i = 1;; ++i) {
        if (!(flags & AXF_INTEGRAL_END) && v > r.rangeMax) {
            if (flags & AXF_END_WITH_VALUE) {
                values.push_back(r.rangeMax);
                endTick = true;
            }
            break;
        }
        values.push_back(v);
        if (v >= r.rangeMax)
            break;
        float next = tickAt(first, i, step);
        // Past the float range the integral end stays at the last tick.
        if (!std::isfinite(next))
            break;
        v = next;
        if (values.size() > static_cast<size_t>(count))
            break;
    }
    if (flags & AXF_INTEGRAL_END)
        r.rangeMax = v;
    keepOrderedInside(values, std::fmin(r.rangeMin, r.rangeMax), std::fmax(r.rangeMin, r.rangeMax));
    if (endTick)
        dropCrowdedEndTick(values, flags, r);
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
        float next = sign * powf(10.0f, k);
        // Past the float range the integral end stays at the last tick.
        if (!std::isfinite(next) || next == 0.0f)
            break;
        v = next;
        if (values.size() > static_cast<size_t>(count))
            break;
    }
    if (flags & AXF_INTEGRAL_END)
        r.rangeMax = v;
    keepOrderedInside(values, std::fmin(r.rangeMin, r.rangeMax), std::fmax(r.rangeMin, r.rangeMax));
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
    bool stepKnown = tickStep > 0.0f && std::isfinite(tickStep);
    int told = stepKnown ? digitsToTell(m, tickStep) : 1;
    float d = mx - mn;
    if (!(d > 0.0f) || !std::isfinite(d)) {
        writeFormat(out, clampInt(told > kPlainPrecision ? told : kPlainPrecision, 1, 9), L'g',
                    unitSymbol);
        return;
    }
    int p = 1 - nearestPixel(log10f(d));
    if (p >= -3 && p <= 6) {
        // A span of 10 in steps of 0.5 would read 0, 0, 1, 2, 2 ...; with
        // ceil(-log10(step)) decimals neighbouring ticks always differ.
        if (stepKnown) {
            float needed = std::ceil(-log10f(tickStep) - 1e-4f);
            if (needed > static_cast<float>(p))
                p = needed > 6.0f ? 7 : static_cast<int>(needed);
        }
        if (p <= 6) {
            writeFormat(out, p > 0 ? p : 0, L'f', unitSymbol);
            return;
        }
    }
    // Past six decimals fixed labels grow too long; significant digits take
    // over, as many as the span and the step ask for.
    int digits = nearestPixel(log10f(m / d)) + 1;
    if (told > digits)
        digits = told;
    writeFormat(out, clampInt(digits, 1, 9), L'g', unitSymbol);
}

void buildTickLabelFormat(uint32_t flags,
                          float rangeMin,
                          float rangeMax,
                          wchar_t unitSymbol,
                          const float* ticks,
                          size_t count,
                          wchar_t* out) {
    // The first gap is a whole step; the last may end at the range end.
    float step = count >= 2 ? ticks[1] - ticks[0] : 0.0f;
    buildLabelFormatText(flags, rangeMin, rangeMax, unitSymbol, out, step);
    // Ticks off the whole steps (a first tick on the range minimum) can still
    // round alike; one more digit at a time until every neighbour differs.
    while (!neighboursDiffer(out, ticks, count)) {
        wchar_t conversion = 0;
        int precision = 0;
        if (!readFormat(out, &conversion, &precision))
            return;
        if (conversion == L'f' && precision < 6) {
            ++precision;
        } else if (conversion == L'f') {
            conversion = L'g';
            precision =
                digitsToTell(std::fmax(std::fabs(rangeMin), std::fabs(rangeMax)), std::fabs(step));
        } else if (precision < 9) {
            ++precision;
        } else {
            return;
        }
        writeFormat(out, clampInt(precision, 1, 9), conversion, unitSymbol);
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
    // The number's point always has a digit after it; a unit "." has not.
    for (wchar_t* p = buffer; *p; ++p) {
        if (*p == L'.' && p[1] >= L'0' && p[1] <= L'9') {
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
    // A width beyond the float range cannot be had; the range stays.
    TickRange before = r;
    if (!std::isfinite(need))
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
    if (!std::isfinite(r.rangeMin) || !std::isfinite(r.rangeMax))
        r = before;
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
    offset = p0 - wideNearest(static_cast<double>(min) * scale);
    return r;
}

int32_t LinearTransform::toPixel(float x) const {
    return pixelFrom(static_cast<double>(x) * scale, offset);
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
    offset = p0 - wideNearest(static_cast<double>(logf(std::fabs(min))) * scale);
    return r;
}

int32_t LogTransform::toPixel(float x) const {
    float v = negative ? -x : x;
    // Values of the wrong sign or zero lie infinitely far below the range.
    float lg = v > 0.0f ? logf(v) : -kInf;
    return pixelFrom(static_cast<double>(lg) * scale, offset);
}

float LogTransform::toValue(int32_t p) const {
    double fromOrigin = static_cast<double>(p) - static_cast<double>(offset);
    float e = expf(static_cast<float>(fromOrigin / scale));
    return negative ? -e : e;
}
