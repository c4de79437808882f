#include "plot/trace.h"

#include "plot/axes/axis.h"
#include "plot/data_source.h"

void computePoints(Trace& t) {
    if (!(t.d.flags & TF_POINTS_DIRTY))
        return;
    t.runs.clear();
    t.points.clear();
    if (!t.d.xSource || !t.d.ySource || !t.xAxis || !t.yAxis) {
        // Markers of the handed-out data would stand alone on an empty curve.
        t.markers.clear();
        return;
    }
    uint32_t nx = t.d.xSource->count(), ny = t.d.ySource->count();
    uint32_t n = nx < ny ? nx : ny;
    if (!t.markers.resize(t.d.markerChar ? n : 0) || !t.points.reserve(n))
        return;
    bool open = false;
    PointRun run = {0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        POINT p;
        int32_t x, y;
        int8_t fx = valueToPixelClamped(*t.xAxis, t.d.xSource->value(i), &x);
        int8_t fy = valueToPixelClamped(*t.yAxis, t.d.ySource->value(i), &y);
        p.x = x;
        p.y = y;
        if (fx || fy) {
            // A value off the scale breaks the curve instead of jumping to the edge.
            if (open && run.count)
                t.runs.push_back(run);
            open = false;
        } else {
            if (!open) {
                run = {static_cast<uint32_t>(t.points.size()), 0};
                open = true;
            }
            t.points.push_back(p);
            ++run.count;
        }
        if (t.d.markerChar)
            t.markers[i] = p;
    }
    if (open && run.count)
        t.runs.push_back(run);
    t.d.flags &= ~TF_POINTS_DIRTY;
}

void fillPass(Trace& t, HDC dc) {
    if (!t.visible() || t.fill.empty())
        return;
    if (!t.fillBrush)
        t.fillBrush.reset(CreateSolidBrush(resolveColour(&t.d.fillColour)));
    ScopedSelect pen(dc, GetStockObject(NULL_PEN));
    ScopedSelect brush(dc, t.fillBrush.get());
    Polygon(dc, t.fill.data(), static_cast<int>(t.fill.size()));
}

void linePass(Trace& t, HDC dc) {
    if (!t.visible() || t.runs.empty())
        return;
    if (!t.pen)
        t.pen.reset(CreatePen(t.d.penStyle, t.d.lineWidth, resolveColour(&t.d.lineColour)));
    ScopedSelect pen(dc, t.pen.get());
    for (const PointRun& r : t.runs) {
        Polyline(dc, t.points.data() + r.first, static_cast<int>(r.count));
    }
}

void markerPass(Trace& t, HDC dc) {
    if (!t.visible() || t.markers.empty())
        return;
    SetTextColor(dc, resolveColour(&t.d.markerColour));
    if (!t.markerFont)
        t.markerFont.reset(createFontFromDesc(t.d.markerFont));
    ScopedSelect font(dc, t.markerFont.get());
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    int lift = (tm.tmAscent - tm.tmInternalLeading) >> 1;
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    wchar_t ch = static_cast<wchar_t>(t.d.markerChar);
    for (const POINT& p : t.markers)
        TextOutW(dc, p.x, p.y + lift, &ch, 1);
}
