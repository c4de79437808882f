#include "plot/trace.h"

#include "plot/drawing_conventions.h"
#include "plot/data_source.h"

void fillPass(const Trace& t, HDC dc) {
    if (!t.visible() || t.fill.empty())
        return;
    if (!t.fillBrush)
        t.fillBrush.reset(CreateSolidBrush(resolvedColour(t.d.fillColour)));
    ScopedSelect pen(dc, GetStockObject(NULL_PEN));
    ScopedSelect brush(dc, t.fillBrush.get());
    Polygon(dc, t.fill.data(), static_cast<int>(t.fill.size()));
}

void linePass(const Trace& t, HDC dc) {
    if (!t.visible() || t.runs.empty())
        return;
    if (!t.pen)
        t.pen.reset(CreatePen(t.d.penStyle, t.d.lineWidth, resolvedColour(t.d.lineColour)));
    ScopedSelect pen(dc, t.pen.get());
    bool reduced = !t.lineRuns.empty();
    const GrowableArray<POINT>& points = reduced ? t.linePoints : t.points;
    for (const PointRun& r : reduced ? t.lineRuns : t.runs)
        Polyline(dc, points.data() + r.first, static_cast<int>(r.count));
}

void markerPass(const Trace& t, HDC dc) {
    if (!t.visible() || t.markers.empty())
        return;
    SetTextColor(dc, resolvedColour(t.d.markerColour));
    if (!t.markerFont)
        t.markerFont.reset(createFontFromDesc(t.d.markerFont));
    ScopedSelect font(dc, t.markerFont.get());
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    int lift = (tm.tmAscent - tm.tmInternalLeading) >> 1;
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    wchar_t ch = static_cast<wchar_t>(t.d.markerChar);
    if (t.markerSize.cx < 0 && !GetTextExtentPoint32W(dc, &ch, 1, &t.markerSize))
        t.markerSize = SIZE{-1, -1};
    for (const POINT& p : t.markers)
        TextOutW(dc, p.x, p.y + lift, &ch, 1);
}

bool traceDrawingBounds(const Trace& t, POINT origin, RECT* bounds) {
    if (!t.fill.empty() || (t.d.markerChar && t.markerSize.cx < 0))
        return false;
    if (t.reach.right < t.reach.left) {
        SetRectEmpty(bounds);
        return true;
    }
    // A wide pen's round end reaches half its width past a point. A marker
    // glyph hangs from its reference point, which lies within the glyph's
    // height of the point, and a turned font may swing it round: its width
    // and height beyond that bound it. One pixel more for rounding.
    int32_t d = t.d.lineWidth < 0 ? -t.d.lineWidth : t.d.lineWidth;
    d = d > 1 ? d : 1;
    if (t.d.markerChar && t.markerSize.cx + 2 * t.markerSize.cy > d)
        d = t.markerSize.cx + 2 * t.markerSize.cy;
    *bounds = RECT{origin.x + t.reach.left - d - 1, origin.y + t.reach.top - d - 1,
                   origin.x + t.reach.right + d + 2, origin.y + t.reach.bottom + d + 2};
    return true;
}
