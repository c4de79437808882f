#include "plot/axes/tick_engine.h"

#include <cmath>
#include <cwchar>

#include "plot/axes/axis_flags.h"
#include "plot/axes/label_format.h"
#include "plot/axes/snapped_exponent.h"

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

}  // namespace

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
