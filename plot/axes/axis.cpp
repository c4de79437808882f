#include "plot/axes/axis.h"

#include <shlwapi.h>

#include <cmath>
#include <initializer_list>
#include <new>

#include "plot/axes/label_format.h"
#include "plot/axes/owned_text.h"
#include "plot/axes/tick_engine.h"
#include "plot/dpi_scale.h"

namespace {

// The record's defaults are pixels of a 96-DPI screen; the trim is the
// cell's last pixel and stays one.
void scaleToScreen(Axis& a) {
    for (int8_t* v : {&a.tickLength, &a.labelGap, &a.labelPitch, &a.minStepPitch})
        *v = static_cast<int8_t>(axisPixels(a, *v));
}

}  // namespace

Axis::Axis(int32_t dotsPerInch, const AxisTemplate& from) : settings(from), dpi(dotsPerInch) {
    scaleToScreen(*this);
    tickPen.reset(CreatePen(PS_SOLID, axisPixels(*this, 1), resolveColour(&tickColour)));
    labelFont.reset(createFontFromDesc(L"Arial", axisPixels(*this, 14), 0, 0));
    captionFont.reset(createCaptionFont(*this));
    if (settings.flags & AXF_LOG) {
        transform = new (std::nothrow) LogTransform;
    } else {
        transform = new (std::nothrow) LinearTransform;
    }
    if (settings.name.empty()) {
        settings.name.assign(isHorizontalTime(settings.flags) ? L"time" : L"value");
    }
    buildCaption(*this);
    buildLabelFormat(*this);
}

Axis::~Axis() {
    clearTicks();
    delete transform;
}

void Axis::clearTicks() {
    for (AxisTick& t : ticks)
        delete[] t.label;
    ticks.clear();
}

int32_t axisPixels(const Axis& axis, int32_t pixels) {
    return scaleToDpi(pixels, axis.dpi);
}

HFONT createCaptionFont(const Axis& axis) {
    int escapement = 0;
    if (axis.vertical())
        escapement = (axis.flags() & AXF_FAR_SIDE) ? -900 : 900;
    return createFontFromDesc(L"Arial", axisPixels(axis, 15), 4, escapement);
}

bool matchesTemplate(const Axis& axis, const AxisTemplate& t) {
    if (((axis.settings.flags ^ t.flags) & AXF_KIND_MASK) != 0)
        return false;
    if (!t.name.empty() && StrCmpIW(t.name.c_str(), axis.settings.name.c_str()) != 0)
        return false;
    if (!t.unit.empty() && StrCmpW(t.unit.c_str(), axis.settings.unit.c_str()) != 0)
        return false;
    if (t.index >= 0 && t.index != axis.settings.index)
        return false;
    if (t.cell >= 0 && t.cell != axis.settings.cell)
        return false;
    return true;
}

bool unitIsSymbol(const Axis& axis) {
    return axis.settings.unit.length() == 1 && !IsCharAlphaNumericW(axis.settings.unit.c_str()[0]);
}

void buildCaption(Axis& axis) {
    wchar_t text[40];
    if (axis.settings.unit.empty() || unitIsSymbol(axis)) {
        wnsprintfW(text, 40, L"%s", axis.settings.name.c_str());
    } else {
        wnsprintfW(text, 40, L"%s in %s", axis.settings.name.c_str(), axis.settings.unit.c_str());
    }
    text[39] = 0;
    axis.caption.assign(text);
}

int8_t valueToPixelClamped(const Axis& axis, float x, int32_t* pixel) {
    if (std::isfinite(x)) {
        *pixel = axis.transform->toPixel(x);
        return 0;
    }
    bool minFar = (axis.settings.flags & AXF_MIN_AT_FAR_END) != 0;
    bool negative = std::signbit(x);
    bool atZero = negative ? !minFar : minFar;
    *pixel = atZero ? 0 : axis.scale.length;
    return negative ? -127 : 127;
}

namespace {

void replaceTicks(Axis& axis, const FloatArray& values) {
    axis.clearTicks();
    if (!axis.ticks.reserve(values.size()))
        return;
    for (float v : values) {
        AxisTick t = {};
        t.value = v;
        t.state = kTickNotLaidOut;
        t.axis = &axis;
        axis.ticks.push_back(t);
    }
}

}  // namespace

namespace {

using TickValueGenerator = int (*)(TickRange&, uint32_t, int, FloatArray&);

// The generators may move the range ends (the integral options).
int generateTicksWith(TickValueGenerator generate, Axis& axis, uint32_t flags, int count) {
    TickRange r = {axis.rangeMin, axis.rangeMax, axis.minStep};
    FloatArray values;
    generate(r, flags, count, values);
    axis.rangeMin = r.rangeMin;
    axis.rangeMax = r.rangeMax;
    replaceTicks(axis, values);
    return static_cast<int>(axis.ticks.size());
}

}  // namespace

int generateLinearTicks(Axis& axis, uint32_t flags, int count) {
    return generateTicksWith(generateLinearTickValues, axis, flags, count);
}

int generateLogTicks(Axis& axis, uint32_t flags, int count) {
    return generateTicksWith(generateLogTickValues, axis, flags, count);
}

void buildLabelFormat(Axis& axis) {
    wchar_t symbol = unitIsSymbol(axis) ? axis.settings.unit.c_str()[0] : 0;
    FloatArray values;
    if (values.reserve(axis.ticks.size())) {
        for (const AxisTick& t : axis.ticks)
            values.push_back(t.value);
    }
    buildTickLabelFormat(axis.settings.flags, axis.rangeMin, axis.rangeMax, symbol, values.data(),
                         values.size(), axis.labelFormat);
}

int formatAxisValue(const Axis& axis, float x, wchar_t* buffer, size_t capacity) {
    return formatValueText(axis.labelFormat, x, localeSettings.decimalSeparator[0], buffer,
                           capacity);
}

void invalidateTickLayout(Axis& axis) {
    for (AxisTick& t : axis.ticks)
        t.state = kTickNotLaidOut;
}

void layoutTick(AxisTick& tick, const AxisFrame& frame, HDC dc) {
    if (tick.state != kTickNotLaidOut)
        return;
    Axis& a = *tick.axis;
    bool farSide = (a.settings.flags & AXF_FAR_SIDE) != 0;
    tick.pixel = a.transform->toPixel(tick.value);
    int32_t cross = a.tickLength + a.labelGap;
    if (!farSide)
        cross = frame.margin - cross;
    if (a.vertical()) {
        tick.anchorX = cross;
        tick.anchorY = tick.pixel;
    } else {
        tick.anchorX = tick.pixel;
        tick.anchorY = cross;
    }
    if (!tick.label) {
        wchar_t text[16];
        formatAxisValue(a, tick.value, text, 16);
        tick.label = duplicateText(text);
    }
    if (a.vertical()) {
        tick.state = static_cast<uint8_t>(TA_BASELINE | (farSide ? TA_LEFT : TA_RIGHT));
    } else {
        tick.state = static_cast<uint8_t>(TA_CENTER | (farSide ? TA_TOP : TA_BOTTOM));
    }
    tick.baselineLift = 0;
    SetRectEmpty(&tick.labelRect);
    if (!dc)
        return;
    ScopedSelect font(dc, a.labelFont.get());
    SIZE size;
    TEXTMETRICW tm;
    const wchar_t* label = tick.label ? tick.label : L"";
    if (GetTextExtentPoint32W(dc, label, lstrlenW(label), &size) && GetTextMetricsW(dc, &tm)) {
        RECT r = {tick.anchorX, tick.anchorY, tick.anchorX + size.cx, tick.anchorY + size.cy};
        if (a.vertical()) {
            if (!farSide)
                OffsetRect(&r, -size.cx, 0);
            tick.baselineLift = static_cast<int8_t>((tm.tmAscent + tm.tmInternalLeading) / 2);
            OffsetRect(&r, 0, -tick.baselineLift);
        } else {
            OffsetRect(&r, -size.cx / 2, farSide ? 0 : -size.cy);
        }
        tick.labelRect = r;
    }
}

void layoutTicks(Axis& axis, const AxisFrame& frame, HDC dc) {
    for (AxisTick& t : axis.ticks)
        layoutTick(t, frame, dc);
}
