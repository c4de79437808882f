// Tick steps, tick values and label formats over any range, flags and count.
// Properties: ticks are finite, rise strictly and lie inside the range
// (which the integral options may move, but never to a non-finite end);
// there are at most count + 1; neighbouring labels never read alike, with
// or without a unit, and no label reads as a negative zero ("-0", "-0,00");
// on a logarithmic axis the format of the range alone tells the ticks apart.
#include <cmath>
#include <cstdint>
#include <cwchar>

#include "plot/axes/axis_flags.h"
#include "plot/axes/label_format.h"
#include "plot/axes/tick_engine.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Plot cells are at most a few thousand pixels: far more ticks than that
// only make a run slow.
constexpr int kMaxCount = 4096;

void checkTicks(const TickRange& r, const FloatArray& values, int count) {
    fuzz::check(values.size() <= static_cast<size_t>(count < 1 ? 1 : count) + 1,
                "at most count + 1 ticks");
    if (values.size() == 0)
        return;
    fuzz::check(std::isfinite(r.rangeMin) && std::isfinite(r.rangeMax), "finite range ends");
    float lo = std::fmin(r.rangeMin, r.rangeMax), hi = std::fmax(r.rangeMin, r.rangeMax);
    for (size_t i = 0; i < values.size(); ++i) {
        fuzz::check(std::isfinite(values[i]), "finite ticks");
        fuzz::check(values[i] >= lo && values[i] <= hi, "ticks inside the range");
        if (i > 0)
            fuzz::check(values[i] > values[i - 1], "ticks rise strictly");
    }
}

// A minus sign with nothing but zeros behind it, up to the unit.
bool readsNegativeZero(const wchar_t* label) {
    if (label[0] != L'-')
        return false;
    bool digits = false;
    for (const wchar_t* p = label + 1; (*p >= L'0' && *p <= L'9') || *p == L','; ++p) {
        if (*p >= L'1' && *p <= L'9')
            return false;
        digits = digits || *p == L'0';
    }
    return digits;
}

void checkFormat(const wchar_t* format, const FloatArray& values, const char* differ) {
    fuzz::check(std::wcslen(format) < 10, "the format fits its field");
    wchar_t previous[16] = {};
    for (size_t i = 0; i < values.size(); ++i) {
        wchar_t label[16];
        formatValueText(format, values[i], L',', label, 16);
        fuzz::check(!readsNegativeZero(label), "no label reads -0");
        if (i > 0)
            fuzz::check(std::wcscmp(previous, label) != 0, differ);
        std::wmemcpy(previous, label, 16);
    }
}

void checkLabels(uint32_t flags, const TickRange& r, const FloatArray& values, wchar_t unit) {
    wchar_t format[10];
    buildTickLabelFormat(flags, r.rangeMin, r.rangeMax, unit, values.data(), values.size(), format);
    checkFormat(format, values, "neighbouring labels differ");
    if (flags & AXF_LOG) {
        buildLabelFormatText(flags, r.rangeMin, r.rangeMax, unit, format);
        checkFormat(format, values, "the range's own log format tells the ticks apart");
    }
}

// Unit symbols the axes print behind the number; read last, so that older
// seeds keep meaning what they meant.
const wchar_t kUnits[] = {0, L'\x00B5', L'\x00B0', L'%', L'-', L'V'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    TickRange r;
    r.rangeMin = in.f32();
    r.rangeMax = in.f32();
    r.minStep = in.f32();
    uint32_t flags = in.u32();
    int count = static_cast<int>(in.u16() % (kMaxCount + 1));
    uint8_t mode = in.byte();
    bool wasFinite = std::isfinite(r.rangeMin) && std::isfinite(r.rangeMax);
    if (mode & 1) {
        // A minimum step widens narrow ranges before the ticks (linear axes).
        widenToMinimumStep(r, static_cast<int>(in.u16() % 1024));
        if (wasFinite && std::isfinite(r.minStep))
            fuzz::check(std::isfinite(r.rangeMin) && std::isfinite(r.rangeMax),
                        "widening keeps a finite range finite");
    }
    FloatArray values;
    if (mode & 2) {
        flags |= AXF_LOG;
        generateLogTickValues(r, flags, count, values);
    } else {
        flags &= ~AXF_LOG;
        generateLinearTickValues(r, flags, count, values);
    }
    checkTicks(r, values, count);
    // Steps of every series for any value, in both directions.
    float x = in.f32();
    for (int direction = -1; direction <= 1; ++direction) {
        float s = niceStep(x, flags, direction);
        if (std::isfinite(x))
            fuzz::check(!std::isnan(s), "a finite input has a step");
    }
    checkLabels(flags, r, values, kUnits[in.byte() % (sizeof kUnits / sizeof kUnits[0])]);
    return 0;
}
