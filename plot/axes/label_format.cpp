#include "plot/axes/label_format.h"

#include <cmath>
#include <cwchar>

#include "plot/axes/axis_flags.h"
#include "plot/axes/pixel_rounding.h"
#include "plot/axes/snapped_exponent.h"

#ifdef _WIN32
#include <stdio.h>
#endif

namespace {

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
// Fixed-point labels beyond these grow past the 15 characters of a tick
// label: six decimals, seven digits before the point.
constexpr int kMostDecimals = 6;
constexpr float kLargestFixed = 1e7f;

// Rounded to nothing, a negative value prints as "-0" or "-0.000"; such a
// label has no sign. Infinities and NaN keep theirs.
int dropSignOfZero(wchar_t* text, int n) {
    if (text[0] != L'-')
        return n;
    bool digits = false;
    for (const wchar_t* p = text + 1; (*p >= L'0' && *p <= L'9') || *p == L'.'; ++p) {
        if (*p >= L'1' && *p <= L'9')
            return n;
        digits = digits || *p == L'0';
    }
    if (!digits)
        return n;
    std::wmemmove(text, text + 1, std::wcslen(text));
    return n > 0 ? n - 1 : n;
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
        // Ticks are powers of ten at or above the smallest magnitude; fixed
        // decimals show them only as far as the smallest needs no more than a
        // linear axis allows and the largest fits a label (1e-13 would read
        // 0,000000000 with nine decimals, 1e16 would be cut).
        int decimals = 0;
        if (smallest > 0.0f && std::isfinite(smallest))
            decimals = -static_cast<int>(snappedExponent(log10f(smallest), true));
        if (ratio <= 100.0f && smallest > 0.0f && m < kLargestFixed && decimals <= kMostDecimals) {
            writeFormat(out, clampInt(decimals, 0, kMostDecimals), L'f', unitSymbol);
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
    n = dropSignOfZero(buffer, n);
    // The number's point always has a digit after it; a unit "." has not.
    for (wchar_t* p = buffer; *p; ++p) {
        if (*p == L'.' && p[1] >= L'0' && p[1] <= L'9') {
            *p = decimalSeparator;
            break;
        }
    }
    return n;
}
