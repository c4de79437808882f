#include "plot/axes/axis.h"

#include <algorithm>
#include <initializer_list>

#include "plot/axes/label_crowding.h"
#include "plot/geometry.h"

namespace {

// A vertical axis asks for this much room beside its plot cell and for at
// least this long a cell (pixels at 96 DPI).
constexpr int32_t kVerticalOverhang = 8;
constexpr int32_t kVerticalMinimumLength = 20;
// Labels closer than this read as one number ("25255").
constexpr int32_t kLabelSpacing = 4;

bool farSideOf(const Axis& a) {
    return (a.flags() & AXF_FAR_SIDE) != 0;
}

SIZE textSize(HDC dc, const wchar_t* text) {
    SIZE s = {0, 0};
    if (dc && !GetTextExtentPoint32W(dc, text, lstrlenW(text), &s))
        s = SIZE{0, 0};
    return s;
}

SIZE valueLabelSize(const Axis& a, HDC dc, float value) {
    wchar_t text[64];
    formatAxisValue(a, value, text, 64);
    return textSize(dc, text);
}

void putThickness(const Axis& a, int32_t out[4], int32_t thickness) {
    out[1] = farSideOf(a) ? 0 : thickness;
    out[3] = farSideOf(a) ? thickness : 0;
}

// A digital axis has no ticks: the name, centred on its narrow cell, is all
// it shows, and the rotated caption needs the name's height beside it.
int32_t measureDigital(const Axis& a, int32_t out[4], HDC dc) {
    ScopedSelect font(dc, a.captionFont.get());
    int32_t h = textSize(dc, a.settings.name.c_str()).cy;
    out[0] = h / 2;
    out[2] = h - out[0];
    putThickness(a, out, h);
    return h;
}

void drawCaption(const Axis& a, HDC dc, int x, int y, UINT align) {
    if (a.caption.empty())
        return;
    SetTextColor(dc, resolvedColour(a.captionColour));
    ScopedSelect font(dc, a.captionFont.get());
    SetTextAlign(dc, align);
    TextOutW(dc, x, y, a.caption.c_str(), static_cast<int>(a.caption.length()));
}

const wchar_t* labelOf(const AxisTick& t) {
    return t.label ? t.label : L"";
}

// The caption is centred on the plot cell and may reach into the strips
// before and after it, as far as the narrower of the two.
int32_t captionCellLength(int32_t captionWidth, const int32_t out[4]) {
    return captionWidth - 2 * std::min(out[0], out[2]);
}

// Where a label's ink lies along its axis: across the text for a
// horizontal axis; for a vertical one the digits' height (ascent less
// internal leading) centred on the tick, as the text is drawn.
LabelSpan labelSpan(const Axis& a, const AxisTick& t, int32_t digitHeight) {
    if (a.vertical())
        return LabelSpan{t.pixel - digitHeight / 2, t.pixel + digitHeight - digitHeight / 2};
    return LabelSpan{t.labelRect.left, t.labelRect.right};
}

// Tells which labels of the laid-out ticks are printed; false (print all)
// when there is no memory for the choice. The label font is selected in dc.
bool chooseLabels(const Axis& a, HDC dc, GrowableArray<bool>& shown) {
    GrowableArray<LabelSpan> spans;
    if (!spans.resize(a.ticks.size()) || !shown.resize(a.ticks.size()))
        return false;
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    for (size_t i = 0; i < a.ticks.size(); ++i)
        spans[i] = labelSpan(a, a.ticks[i], tm.tmAscent - tm.tmInternalLeading);
    chooseShownLabels(spans.data(), spans.size(), axisPixels(a, kLabelSpacing), shown.data());
    return true;
}

// Centred on the plot cell; when the cell is shorter than the caption, moved
// as far as needed to keep it within the strips above and below the cell.
int verticalCaptionCentre(const Axis& a, HDC dc, const AxisFrame& frame) {
    int32_t length = frame.length;
    int centre = length / 2;
    if (a.caption.empty())
        return centre;
    ScopedSelect font(dc, a.captionFont.get());
    int32_t w = textSize(dc, a.caption.c_str()).cx;
    int32_t lowest = w / 2 - frame.before;
    int32_t highest = length + frame.after - (w - w / 2);
    if (centre > highest)
        centre = highest;
    if (centre < lowest)
        centre = lowest;
    return centre;
}

void drawLabel(HDC dc, int x, int y, const AxisTick& t) {
    TextOutW(dc, x, y, labelOf(t), lstrlenW(labelOf(t)));
}

}  // namespace

void labelExtent(Axis& axis, const AxisFrame& frame, HDC dc, RECT* r) {
    *r = RECT{2147483647, 2147483647, -2147483647, -2147483647};
    for (AxisTick& t : axis.ticks) {
        layoutTick(t, frame, dc);
        unionRect(*r, t.labelRect);
    }
    if (r->right < r->left || r->bottom < r->top)
        SetRectEmpty(r);
}

const AxisTick* hitEndLabel(const Axis& axis, POINT point) {
    if (axis.ticks.size() < 2)
        return nullptr;
    for (size_t i : {size_t{0}, axis.ticks.size() - 1}) {
        const AxisTick* t = &axis.ticks[i];
        if (t->state != kTickNotLaidOut && PtInRect(&t->labelRect, point))
            return t;
    }
    return nullptr;
}

int32_t VerticalAxis::measure(int32_t out[4], const AxisFrame& frame, HDC dc) {
    if (isVerticalDigital(flags()))
        return measureDigital(*this, out, dc);
    int32_t result = axisPixels(*this, kVerticalMinimumLength);
    {
        ScopedSelect font(dc, labelFont.get());
        RECT r;
        labelExtent(*this, frame, dc, &r);
        int32_t length = frame.length;
        int32_t overhang = axisPixels(*this, kVerticalOverhang);
        out[0] = std::max<int32_t>(-r.top, overhang);
        out[2] = std::max<int32_t>(r.bottom - length, overhang);
        int32_t thickness = tickLength - r.left + r.right;
        if (!caption.empty()) {
            ScopedSelect captionSelection(dc, captionFont.get());
            SIZE s = textSize(dc, caption.c_str());
            thickness += s.cy;
            if (s.cx > out[0] + length + out[2]) {
                int32_t e = s.cx - length;
                if (e / 2 > out[0])
                    out[0] = e / 2;
                if (e - e / 2 > out[2])
                    out[2] = e - e / 2;
            }
            result = std::max(result, captionCellLength(s.cx, out));
        }
        putThickness(*this, out, thickness);
    }
    return result;
}

int32_t HorizontalAxis::measure(int32_t out[4], const AxisFrame& frame, HDC dc) {
    int32_t length = frame.length;
    int32_t w1 = 0, w2 = 0, labelHeight = 0, a = 0, b = length;
    int32_t result;
    {
        ScopedSelect font(dc, labelFont.get());
        if (!ticks.empty()) {
            SIZE first = valueLabelSize(*this, dc, ticks[0].value);
            SIZE last = valueLabelSize(*this, dc, ticks.back().value);
            w1 = first.cx;
            w2 = last.cx;
            labelHeight = first.cy;
            a = transform->toPixel(ticks[0].value);
            b = transform->toPixel(ticks.back().value);
        }
        if (flags() & AXF_MIN_AT_FAR_END) {
            // Values grow to the left: the last label overhangs the start,
            // the first one the end.
            out[0] = w2 / 2 - b;
            out[2] = w1 / 2 + a - length;
        } else {
            out[0] = w1 / 2 - a;
            out[2] = w2 / 2 + b - length;
        }
        int32_t thickness = tickLength + labelHeight;
        int32_t width = w1 + w2;
        if (!caption.empty()) {
            ScopedSelect captionSelection(dc, captionFont.get());
            SIZE s = textSize(dc, caption.c_str());
            if (s.cx > width)
                width = s.cx;
            thickness += s.cy;
        }
        putThickness(*this, out, thickness);
        result = width - out[2] - out[0];
    }
    return result;
}

namespace {

// Texts are drawn without their boxes: the strips are filled already, and a
// box would erase the ink of a neighbour it overlaps (text cells of a
// vertical axis's labels overlap by design, the overhangs of stacked rows
// share their strip).
class TransparentText {
  public:
    explicit TransparentText(HDC dc) : dc_(dc), old_(SetBkMode(dc, TRANSPARENT)) {}
    ~TransparentText() {
        if (old_)
            SetBkMode(dc_, old_);
    }
    TransparentText(const TransparentText&) = delete;
    TransparentText& operator=(const TransparentText&) = delete;

  private:
    HDC dc_;
    int old_;
};

}  // namespace

void VerticalAxis::draw(HDC dc, const AxisFrame& frame) const {
    if (!(flags() & AXF_VISIBLE))
        return;
    TransparentText transparent(dc);
    bool farSide = farSideOf(*this);
    int32_t w = frame.margin;
    if (!ticks.empty()) {
        int x0 = farSide ? 0 : w;
        int x1 = farSide ? x0 + tickLength : x0 - tickLength;
        int xt = farSide ? x1 + labelGap : x1 - labelGap;
        ScopedSelect pen(dc, tickPen.get());
        ScopedSelect font(dc, labelFont.get());
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        SetTextColor(dc, resolvedColour(tickColour));
        SetTextAlign(dc, TA_BASELINE | (farSide ? TA_LEFT : TA_RIGHT));
        int lift = (tm.tmAscent - tm.tmInternalLeading) / 2;
        GrowableArray<bool> shown;
        bool chosen = chooseLabels(*this, dc, shown);
        for (size_t i = 0; i < ticks.size(); ++i) {
            const AxisTick& t = ticks[i];
            MoveToEx(dc, x0, t.pixel, nullptr);
            LineTo(dc, x1, t.pixel);
            if (!chosen || shown[i])
                drawLabel(dc, xt, t.pixel + lift, t);
        }
    }
    drawCaption(*this, dc, farSide ? w : 0, verticalCaptionCentre(*this, dc, frame),
                TA_CENTER | TA_TOP);
}

void HorizontalAxis::draw(HDC dc, const AxisFrame& frame) const {
    if (!(flags() & AXF_VISIBLE))
        return;
    TransparentText transparent(dc);
    bool bottom = farSideOf(*this);
    int32_t h = frame.margin;
    int32_t length = frame.length;
    if (!ticks.empty()) {
        int y0 = bottom ? 0 : h;
        int y1 = bottom ? y0 + tickLength : y0 - tickLength;
        int yt = bottom ? y1 + labelGap : y1 - labelGap;
        ScopedSelect pen(dc, tickPen.get());
        ScopedSelect font(dc, labelFont.get());
        SetTextColor(dc, resolvedColour(tickColour));
        SetTextAlign(dc, TA_CENTER | (bottom ? TA_TOP : TA_BOTTOM));
        GrowableArray<bool> shown;
        bool chosen = chooseLabels(*this, dc, shown);
        for (size_t i = 0; i < ticks.size(); ++i) {
            const AxisTick& t = ticks[i];
            MoveToEx(dc, t.pixel, y0, nullptr);
            LineTo(dc, t.pixel, y1);
            if (!chosen || shown[i])
                drawLabel(dc, t.pixel, yt, t);
        }
    }
    drawCaption(*this, dc, length / 2, bottom ? h : 0, TA_CENTER | (bottom ? TA_BOTTOM : TA_TOP));
}
