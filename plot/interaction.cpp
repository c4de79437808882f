#include "plot/axes/axis.h"
#include "plot/interaction.h"

#include <windowsx.h>

#include <cmath>
#include <cstdint>
#include <cwchar>

#include "plot/axes/label_format.h"
#include "plot/axes/pixel_rounding.h"
#include "plot/data_source.h"
#include "plot/geometry.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/trace.h"

BOOL(WINAPI* plotErrorBeep)(UINT type) = MessageBeep;

namespace {

bool runHoldsSegment(const Trace& trace, uint32_t run, int32_t segment) {
    if (run >= trace.runs.size() || segment < 0)
        return false;
    const PointRun& r = trace.runs[run];
    return static_cast<uint64_t>(segment) + 1 < r.count &&
           static_cast<uint64_t>(r.first) + r.count <= trace.points.size();
}

// The run of the highlighted segment; none when the points were recomputed
// meanwhile and the run no longer holds it.
const PointRun* highlightedRun(const PlotControl& plot, const Trace& trace) {
    if (!runHoldsSegment(trace, plot.hit.run, plot.hit.segment))
        return nullptr;
    return &trace.runs[plot.hit.run];
}

Trace* highlightedTrace(const PlotControl& plot) {
    int index = plot.hit.trace;
    if (index < 0 || static_cast<size_t>(index) >= plot.traces.size())
        return nullptr;
    return plot.traces[static_cast<size_t>(index)];
}

void invalidateHighlightCell(PlotControl& plot) {
    invalidateCell(plot, 2 * plot.hit.column + 1, 2 * plot.hit.row + 1);
}

uint32_t pointFlagsOf(const DataSource* source, int64_t index) {
    if (!source || index < 0 || index >= source->count())
        return 0;
    return source->pointFlags(static_cast<uint32_t>(index));
}

bool ctrlDown() {
    return GetKeyState(VK_CONTROL) < 0;
}

// What the highlighted segment would let the mouse do to the trace's points.
LPCWSTR highlightCursor(const PlotControl& plot) {
    const Trace* trace = highlightedTrace(plot);
    if (!trace)
        return IDC_ARROW;
    const DataSource* x = trace->d.xSource;
    const DataSource* y = trace->d.ySource;
    int64_t i = plot.hit.segment;
    float t = plot.hit.t;
    bool mx, my;
    if (!(t > 0.0f && t < 1.0f)) {
        int64_t p = t >= 1.0f ? i + 1 : i;
        if (ctrlDown()) {
            bool removable = (pointFlagsOf(x, p) & PT_REMOVE) && (pointFlagsOf(y, p) & PT_REMOVE);
            return removable ? IDC_NO : IDC_ARROW;
        }
        mx = (pointFlagsOf(x, p) & PT_MOVE) != 0;
        my = (pointFlagsOf(y, p) & PT_MOVE) != 0;
    } else {
        if (ctrlDown()) {
            bool insertable = (pointFlagsOf(x, i) & PT_INSERT) && (pointFlagsOf(y, i) & PT_INSERT);
            return insertable ? IDC_CROSS : IDC_ARROW;
        }
        mx = (pointFlagsOf(x, i) & PT_MOVE) && (pointFlagsOf(x, i + 1) & PT_MOVE);
        my = (pointFlagsOf(y, i) & PT_MOVE) && (pointFlagsOf(y, i + 1) & PT_MOVE);
    }
    if (mx && my)
        return IDC_SIZEALL;
    if (mx)
        return IDC_SIZEWE;
    if (my)
        return IDC_SIZENS;
    return IDC_ARROW;
}

LPCWSTR plotCellCursor(PlotControl& plot, POINT cellPoint, int column, int row) {
    if (GetCapture() != plot.window) {
        if (plot.hit.active)
            invalidateHighlightCell(plot);
        plot.hit.active = hitTestTraces(plot, cellPoint, column / 2, row / 2) ? 1 : 0;
    }
    if (!plot.hit.active)
        return IDC_ARROW;
    invalidateHighlightCell(plot);
    return highlightCursor(plot);
}

bool withinAxisCells(int index, int cell) {
    return index >= 2 * cell && index <= 2 * cell + 2;
}

// The end labels overhang into the strips before and after the axis's plot
// cell, so the point is taken relative to the cell the axis draws from,
// whichever of the three cells it lies in.
bool overEndLabel(PlotControl& plot, POINT client, int column, int row) {
    int lastColumn = plot.columns.count() - 1;
    int lastRow = plot.rows.count() - 1;
    for (Axis* a : plot.axes) {
        if (!(a->flags() & AXF_VISIBLE))
            continue;
        bool farSide = (a->flags() & AXF_FAR_SIDE) != 0;
        int own = 2 * a->settings.cell + 1;
        int8_t originColumn, originRow;
        if (a->vertical()) {
            int side = farSide ? lastColumn : 0;
            if (column != side || !withinAxisCells(row, a->settings.cell))
                continue;
            originColumn = static_cast<int8_t>(side);
            originRow = static_cast<int8_t>(own);
        } else {
            int side = farSide ? lastRow : 0;
            if (row != side || !withinAxisCells(column, a->settings.cell))
                continue;
            originColumn = static_cast<int8_t>(own);
            originRow = static_cast<int8_t>(side);
        }
        RECT origin = cellRect(plot, originColumn, originRow, 1, 1);
        POINT p = {client.x - origin.left, client.y - origin.top};
        if (hitEndLabel(*a, p))
            return true;
    }
    return false;
}

bool innerStrip(int index, int count) {
    return index % 2 == 0 && index != 0 && index != count - 1;
}

LPCWSTR stripCursor(PlotControl& plot, POINT client, int column, int row) {
    if (overEndLabel(plot, client, column, row))
        return IDC_IBEAM;
    bool innerColumn = innerStrip(column, plot.columns.count());
    bool innerRow = innerStrip(row, plot.rows.count());
    if (innerColumn && innerRow)
        return IDC_SIZEALL;
    if (innerColumn)
        return IDC_SIZEWE;
    if (innerRow)
        return IDC_SIZENS;
    return IDC_ARROW;
}

bool isPlotCell(int index, int count) {
    return index < count && index % 2 == 1;
}

}  // namespace

void chooseCursor(PlotControl& plot, LPARAM screenPoint) {
    POINT client = {GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    ScreenToClient(plot.window, &client);
    POINT inCell = client;
    uint8_t column, row;
    cellAt(plot, &inCell, &column, &row);
    LPCWSTR shape;
    if (isPlotCell(column, plot.columns.count()) && isPlotCell(row, plot.rows.count())) {
        shape = plotCellCursor(plot, inCell, column, row);
    } else {
        shape = stripCursor(plot, client, column, row);
    }
    plot.cursor = LoadCursorW(nullptr, shape);
    SetCursor(plot.cursor);
}

bool hitTestTraces(PlotControl& plot, POINT point, int column, int row) {
    float best = INFINITY;
    int found = -1;
    uint32_t foundRun = 0;
    int32_t segment = 0;
    float foundT = 0.0f;
    // HitState keeps the trace index in eight signed bits.
    size_t count = plot.traces.size() < 128 ? plot.traces.size() : 128;
    for (size_t i = 0; i < count; ++i) {
        const Trace& trace = *plot.traces[i];
        if (!(trace.d.flags & TF_VISIBLE) || !(trace.d.flags & TF_HITTEST))
            continue;
        // Another cell's trace at the same relative place is not under the mouse.
        if (trace.d.xCell != column || trace.d.yCell != row)
            continue;
        for (uint32_t r = 0; r < trace.runs.size(); ++r) {
            const PointRun& run = trace.runs[r];
            if (static_cast<uint64_t>(run.first) + run.count > trace.points.size())
                continue;
            for (uint32_t k = 0; k + 1 < run.count; ++k) {
                const POINT& p = trace.points[run.first + k];
                const POINT& q = trace.points[run.first + k + 1];
                int32_t s[4] = {p.x, p.y, q.x, q.y};
                float t;
                float d = pointSegmentDistance(s, point.x, point.y, &t);
                if (d < best) {
                    best = d;
                    found = static_cast<int>(i);
                    foundRun = r;
                    segment = static_cast<int32_t>(k);
                    foundT = t;
                }
            }
        }
    }
    if (found < 0)
        return false;
    const Trace& trace = *plot.traces[static_cast<size_t>(found)];
    plot.hit.trace = static_cast<int8_t>(found);
    plot.hit.column = static_cast<uint8_t>(trace.d.xCell);
    plot.hit.row = static_cast<uint8_t>(trace.d.yCell);
    plot.hit.segment = segment;
    plot.hit.t = foundT;
    plot.hit.distance = best;
    plot.hit.run = foundRun;
    return best <= kHitCatchDistance;
}

void handlePlotKey(PlotControl& plot, WPARAM key) {
    if (key == VK_TAB)
        searchTraceByKey(plot, L'\t');
    // The plot keeps no scroll position of its own: with a horizontal bar,
    // whoever scrolls it hears the keys as the bar's requests; without
    // one, all the plot holds is in view and the keys are left alone.
    if (!(GetWindowLongW(plot.window, GWL_STYLE) & WS_HSCROLL))
        return;
    WORD request;
    switch (key) {
        case VK_LEFT:
            request = SB_LINELEFT;
            break;
        case VK_RIGHT:
            request = SB_LINERIGHT;
            break;
        case VK_HOME:
            request = SB_PAGELEFT;
            break;
        case VK_END:
            request = SB_PAGERIGHT;
            break;
        default:
            return;
    }
    SendMessageW(plot.window, WM_HSCROLL, MAKEWPARAM(request, 0), 0);
}

void searchTraceByKey(PlotControl&, wchar_t) {
    // Traces have no selection to move to, so every search ends unfound.
    plotErrorBeep(MB_ICONERROR);
}

namespace {

// One digit more than the axis's ticks show: the spot lies between them.
void spotValueText(const PlotControl& plot,
                   const Axis& axis,
                   int32_t pixel,
                   wchar_t* out,
                   size_t capacity) {
    wchar_t format[12];
    size_t n = 0;
    for (const wchar_t* c = axis.labelFormat; *c && n + 2 < 12; ++c) {
        format[n++] = *c;
        if (n == 2 && format[1] == L'.') {
            if (c[1] >= L'0' && c[1] < L'9') {
                format[n++] = static_cast<wchar_t>(c[1] + 1);
                ++c;
            } else if (c[1] == L'f') {
                format[n++] = L'1';
            }
        }
    }
    format[n] = 0;
    const float value = axis.transform->toValue(pixel);
    int written = formatValueText(format, value, plot.locale.decimalSeparator[0], out, capacity);
    const wchar_t last = n ? format[n - 1] : 0;
    if (written > 0 && (last == L'f' || last == L'g') && !axis.settings.unit.empty() &&
        static_cast<size_t>(written) + 1 + axis.settings.unit.length() < capacity) {
        out[written] = L' ';
        wcscpy(out + written + 1, axis.settings.unit.c_str());
    }
}

// The centre of the highlight circle in its cell; false when there is none.
const Trace* highlightCentre(const PlotControl& plot, POINT& centre) {
    const Trace* trace = highlightedTrace(plot);
    if (!trace)
        return nullptr;
    const PointRun* run = highlightedRun(plot, *trace);
    if (!run)
        return nullptr;
    const POINT& p = trace->points[run->first + static_cast<uint32_t>(plot.hit.segment)];
    const POINT& q = trace->points[run->first + static_cast<uint32_t>(plot.hit.segment) + 1];
    float t = plot.hit.t;
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    centre.x = p.x + nearestPixel(static_cast<double>(static_cast<float>(q.x - p.x) * t));
    centre.y = p.y + nearestPixel(static_cast<double>(static_cast<float>(q.y - p.y) * t));
    return trace;
}

// Beside the circle, inside the cell, so that the cell's repaint takes it
// away again.
void drawSpotLabel(const PlotControl& plot, HDC dc, POINT c, SIZE cell) {
    wchar_t text[128];
    const int length = highlightLabel(plot, text, 128);
    if (length <= 0)
        return;
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(dc, text, length, &extent);
    int32_t left = c.x + kHighlightRadius + 2;
    int32_t top = c.y - kHighlightRadius - extent.cy;
    if (left + extent.cx > cell.cx)
        left = c.x - kHighlightRadius - 2 - extent.cx;
    if (left < 0)
        left = 0;
    if (top < 0)
        top = c.y + kHighlightRadius;
    if (top + extent.cy > cell.cy)
        top = cell.cy - extent.cy;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, left, top, text, length);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

}  // namespace

int highlightLabel(const PlotControl& plot, wchar_t* out, size_t capacity) {
    if (capacity == 0)
        return 0;
    out[0] = 0;
    POINT c;
    const Trace* trace = plot.hit.active ? highlightCentre(plot, c) : nullptr;
    if (!trace || !trace->d.name || !trace->d.name[0] || !trace->xAxis || !trace->yAxis ||
        !trace->xAxis->transform || !trace->yAxis->transform)
        return 0;
    wchar_t x[40], y[40];
    spotValueText(plot, *trace->xAxis, c.x, x, 40);
    spotValueText(plot, *trace->yAxis, c.y, y, 40);
    int n = _snwprintf(out, capacity - 1, L"%ls: %ls; %ls", trace->d.name, x, y);
    out[capacity - 1] = 0;
    return n < 0 ? static_cast<int>(wcslen(out)) : n;
}

void drawHighlight(const PlotControl& plot, HDC dc) {
    POINT c;
    if (!highlightCentre(plot, c))
        return;
    RECT cell = cellRect(plot, static_cast<int8_t>(2 * plot.hit.column + 1),
                         static_cast<int8_t>(2 * plot.hit.row + 1), 1, 1);
    int saved = SaveDC(dc);
    SetViewportOrgEx(dc, cell.left, cell.top, nullptr);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, c.x - kHighlightRadius, c.y - kHighlightRadius, c.x + kHighlightRadius + 1,
            c.y + kHighlightRadius + 1);
    drawSpotLabel(plot, dc, c, SIZE{cell.right - cell.left, cell.bottom - cell.top});
    RestoreDC(dc, saved);
}
