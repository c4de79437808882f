#include <windows.h>

#include "plot/axes/axis.h"
#include "plot/interaction.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/plot_paint.h"
#include "plot/trace.h"

namespace {

bool inCell(const Trace* t, int column, int row) {
    return t->d.xCell == column && t->d.yCell == row;
}

// Whether drawing the trace can change a pixel of the part being painted:
// its cell lies in that part, or the trace is drawn beyond its cell into it.
bool traceDrawingVisible(HDC dc, const Trace& t, const RECT& cell, bool cellVisible) {
    if (cellVisible)
        return true;
    RECT bounds;
    return t.visible() && (!traceDrawingBounds(t, POINT{cell.left, cell.top}, &bounds) ||
                           RectVisible(dc, &bounds));
}

// The cell's origin for the traces' passes, and the text settings of the
// marker pass, put back when the cell is done. The passes select their own
// objects for their scope; RestoreDC would redo every selection and the
// clipping of the DC, a cell's dearest step after the lines.
class CellDrawingState {
  public:
    CellDrawingState(HDC dc, const RECT& cell)
        : dc_(dc), textColour_(GetTextColor(dc)), textAlign_(GetTextAlign(dc)) {
        if (!SetViewportOrgEx(dc, cell.left, cell.top, &origin_))
            origin_ = POINT{0, 0};
    }
    ~CellDrawingState() {
        SetViewportOrgEx(dc_, origin_.x, origin_.y, nullptr);
        SetTextColor(dc_, textColour_);
        SetTextAlign(dc_, textAlign_);
    }
    CellDrawingState(const CellDrawingState&) = delete;
    CellDrawingState& operator=(const CellDrawingState&) = delete;

  private:
    HDC dc_;
    COLORREF textColour_;
    UINT textAlign_;
    POINT origin_ = {0, 0};
};

// The three passes over the cell's traces that can show in the part being
// painted.
void drawTraces(const PlotControl& plot, HDC dc, const RECT& cell, int column, int row) {
    bool cellVisible = RectVisible(dc, &cell) != FALSE;
    GrowableArray<const Trace*> shown;
    for (const Trace* t : plot.traces) {
        if (inCell(t, column, row) && traceDrawingVisible(dc, *t, cell, cellVisible))
            shown.push_back(t);
    }
    if (shown.empty())
        return;
    CellDrawingState state(dc, cell);
    for (const Trace* t : shown)
        fillPass(*t, dc);
    for (const Trace* t : shown)
        linePass(*t, dc);
    for (const Trace* t : shown)
        markerPass(*t, dc);
}

// The axis's whole side strip: ticks, labels and caption stay in it.
bool axisAreaVisible(const PlotControl& plot, HDC dc, const Axis& axis) {
    int8_t side = static_cast<int8_t>(axisSideIndex(plot, axis));
    RECT r = axis.vertical() ? cellRect(plot, side, 0, 1, 127) : cellRect(plot, 0, side, 127, 1);
    return RectVisible(dc, &r) != FALSE;
}

// Whether any strip (the client area outside the plot cells) lies in what
// is being painted. New curves repaint only their cells.
bool stripsVisible(const PlotControl& plot, HDC dc) {
    // What the tracks leave of a window wider or taller than they can grow.
    RECT client;
    GetClientRect(plot.window, &client);
    RECT right = {plot.columns.sumSizes(), 0, client.right, client.bottom};
    RECT below = {0, plot.rows.sumSizes(), client.right, client.bottom};
    if (RectVisible(dc, &right) || RectVisible(dc, &below))
        return true;
    for (int i = 0; i < plot.rows.count(); i += 2) {
        RECT r = cellRect(plot, 0, static_cast<int8_t>(i), 127, 1);
        if (RectVisible(dc, &r))
            return true;
    }
    for (int j = 0; j < plot.columns.count(); j += 2) {
        RECT r = cellRect(plot, static_cast<int8_t>(j), 0, 1, 127);
        if (RectVisible(dc, &r))
            return true;
    }
    return false;
}

// The background of the strips and the axes in them.
void paintStrips(const PlotControl& plot, HDC dc, const RECT* update) {
    RECT client;
    GetClientRect(plot.window, &client);
    int saved = SaveDC(dc);
    for (int i = 1; i < plot.rows.count(); i += 2) {
        for (int j = 1; j < plot.columns.count(); j += 2) {
            RECT r = cellRect(plot, static_cast<int8_t>(j), static_cast<int8_t>(i), 1, 1);
            ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        }
    }
    // The brushes exist from the first rebuild on, which the first paint runs.
    FillRect(dc, update ? update : &client, plot.backgroundBrush.get());
    SetBkColor(dc, resolvedColour(kBackgroundColour));
    for (const Axis* a : plot.axes) {
        if (!(a->flags() & AXF_VISIBLE) || !axisAreaVisible(plot, dc, *a))
            continue;
        RECT r = cellRect(plot, a->settings.gridColumn, a->settings.gridRow, 1, 1);
        SetViewportOrgEx(dc, r.left, r.top, nullptr);
        a->draw(dc, axisFrame(plot, *a));
        SetViewportOrgEx(dc, 0, 0, nullptr);
    }
    RestoreDC(dc, saved);
}

}  // namespace

void paintPlot(const PlotControl& plot, HDC dc, const RECT* update) {
    int nc = plot.columns.count() / 2;
    int nr = plot.rows.count() / 2;
    if (stripsVisible(plot, dc))
        paintStrips(plot, dc, update);
    for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < nc; ++j) {
            RECT r = cellRect(plot, static_cast<int8_t>(2 * j + 1), static_cast<int8_t>(2 * i + 1),
                              1, 1);
            if (RectVisible(dc, &r))
                FillRect(dc, &r, plot.plotBrush.get());
        }
    }
    for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < nc; ++j) {
            RECT r = cellRect(plot, static_cast<int8_t>(2 * j + 1), static_cast<int8_t>(2 * i + 1),
                              1, 1);
            drawTraces(plot, dc, r, j, i);
        }
    }
    if (plot.hit.active)
        drawHighlight(plot, dc);
}
