#include <algorithm>
#include <new>

#include "plot/axes/axis.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/trace.h"
#include "common/log_line.h"

namespace {

int plotCellCount(const CellTrack& track) {
    return track.count() / 2;
}

void raiseNeed(GrowableArray<int32_t>& needs, int index, int32_t value) {
    if (index < 0 || static_cast<size_t>(index) >= needs.size())
        return;
    if (value > needs[static_cast<size_t>(index)])
        needs[static_cast<size_t>(index)] = value;
}

void applyNeeds(CellTrack& track, const GrowableArray<int32_t>& needs) {
    for (int i = 0; i < track.count(); ++i)
        track.cell(i)->setMinimum(needs[static_cast<size_t>(i)]);
}

void ensureBrush(GdiHandle<HBRUSH>& brush, ColourRef* colour) {
    if (!brush)
        brush.reset(CreateSolidBrush(resolveColour(colour)));
}

}  // namespace

int axisSideIndex(const PlotControl& plot, const Axis& axis) {
    const CellTrack& other = axis.vertical() ? plot.columns : plot.rows;
    return (axis.flags() & AXF_FAR_SIDE) ? other.count() - 1 : 0;
}

bool relayout(PlotControl& plot, int width, int height, bool markRebuild) {
    bool c = plot.columns.layoutTrack(width);
    bool r = plot.rows.layoutTrack(height);
    if (!c && !r)
        return false;
    for (Axis* a : plot.axes) {
        if ((c && !a->vertical()) || (r && a->vertical()))
            fitAxisToCell(*a);
    }
    if (markRebuild)
        plot.flags |= PF_REBUILD;
    InvalidateRect(plot.window, nullptr, FALSE);
    return true;
}

namespace {

// The overhangs into the strips of one track: what the plot cell after a
// strip needs before it (lead) and what the cell before it needs after it
// (trail). A strip between two cells holds both, for the labels at the
// ends of both cells stick into it.
struct Overhangs {
    GrowableArray<int32_t> lead;
    GrowableArray<int32_t> trail;

    bool resize(size_t n) { return lead.resize(n) && trail.resize(n); }
    void addTo(GrowableArray<int32_t>& needs) const {
        for (size_t i = 0; i < needs.size(); i += 2)
            raiseNeed(needs, static_cast<int>(i), lead[i] + trail[i]);
    }
};

// What the visible axes ask of every column and row: the longest plot cell,
// the widest overhangs and margin strip.
bool measureNeeds(PlotControl& plot,
                  GrowableArray<int32_t>& columnNeeds,
                  GrowableArray<int32_t>& rowNeeds) {
    size_t columns = static_cast<size_t>(plot.columns.count());
    size_t rows = static_cast<size_t>(plot.rows.count());
    Overhangs columnOverhangs, rowOverhangs;
    if (!columnNeeds.resize(columns) || !rowNeeds.resize(rows) ||
        !columnOverhangs.resize(columns) || !rowOverhangs.resize(rows)) {
        return false;
    }
    for (Axis* a : plot.axes) {
        if (!(a->flags() & AXF_VISIBLE))
            continue;
        int32_t m[4] = {0, 0, 0, 0};
        int32_t len = a->measure(m);
        GrowableArray<int32_t>& own = a->vertical() ? rowNeeds : columnNeeds;
        GrowableArray<int32_t>& other = a->vertical() ? columnNeeds : rowNeeds;
        Overhangs& overhangs = a->vertical() ? rowOverhangs : columnOverhangs;
        int g = 2 * a->settings.cell + 1;
        raiseNeed(own, g, len);
        raiseNeed(overhangs.lead, g - 1, m[0]);
        raiseNeed(overhangs.trail, g + 1, m[2]);
        int s = axisSideIndex(plot, *a);
        raiseNeed(other, s, m[1]);
        raiseNeed(other, s, m[3]);
    }
    columnOverhangs.addTo(columnNeeds);
    rowOverhangs.addTo(rowNeeds);
    return true;
}

bool stripTooNarrow(const CellTrack& track, const GrowableArray<int32_t>& needs) {
    for (int i = 0; i < track.count(); i += 2) {
        if (needs[static_cast<size_t>(i)] > track.cell(i)->size())
            return true;
    }
    return false;
}

}  // namespace

// Wider labels than the strips were sized for (data grew from 0 ... 10 to
// thousands, say) would run into the caption; only a grown need counts, so a
// shrinking range does not make the layout jump back and forth.
bool stripsOutgrown(PlotControl& plot) {
    GrowableArray<int32_t> columnNeeds, rowNeeds;
    if (!measureNeeds(plot, columnNeeds, rowNeeds))
        return false;
    return stripTooNarrow(plot.columns, columnNeeds) || stripTooNarrow(plot.rows, rowNeeds);
}

namespace {

// A window too short for every need: the plot cells give way, so that the
// strips, and the labels and captions in them, stay inside the window.
void yieldPlotCells(GrowableArray<int32_t>& needs, int32_t total) {
    int64_t excess = -static_cast<int64_t>(total);
    for (int32_t n : needs)
        excess += n;
    for (size_t i = 1; i < needs.size() && excess > 0; i += 2) {
        int32_t give = static_cast<int32_t>(std::min<int64_t>(excess, needs[i]));
        needs[i] -= give;
        excess -= give;
    }
}

}  // namespace

void rebuildLayout(PlotControl& plot) {
    GrowableArray<int32_t> columnNeeds, rowNeeds;
    if (!measureNeeds(plot, columnNeeds, rowNeeds))
        return;
    RECT client;
    GetClientRect(plot.window, &client);
    yieldPlotCells(columnNeeds, client.right);
    yieldPlotCells(rowNeeds, client.bottom);
    if (plot.background == 0xFFFFFFFF)
        plot.background = kBackgroundColour;
    if (plot.plotColour == 0xFFFFFFFF)
        plot.plotColour = kPlotColour;
    ensureBrush(plot.backgroundBrush, &plot.background);
    ensureBrush(plot.plotBrush, &plot.plotColour);
    applyNeeds(plot.columns, columnNeeds);
    applyNeeds(plot.rows, rowNeeds);
    if (relayout(plot, client.right, client.bottom, false)) {
        for (Trace* t : plot.traces) {
            if (t->d.xSource && t->d.ySource)
                t->d.flags |= TF_POINTS_DIRTY;
        }
    }
    // The strips just changed: label rectangles sit relative to them.
    for (Axis* a : plot.axes)
        invalidateTickLayout(*a);
}

Axis* createAxis(PlotControl& plot, AxisTemplate& t) {
    if (plot.axes.size() >= static_cast<size_t>(kMaxAxes)) {
        logLine(
            "Plot: h\xf6"
            "chstens %d Achsen, weitere werden abgewiesen.",
            kMaxAxes);
        return nullptr;
    }
    bool vertical = (t.flags & AXF_VERTICAL) != 0;
    CellTrack& track = vertical ? plot.rows : plot.columns;
    int p = plotCellCount(track);
    int clamped = t.cell < 0 ? 0 : (t.cell >= p ? p - 1 : t.cell);
    bool ownCellTaken = false;
    for (Axis* a : plot.axes) {
        if (a->vertical() == vertical && a->settings.cell == clamped) {
            ownCellTaken = (a->flags() & AXF_OWN_CELL) != 0;
            break;
        }
    }
    if (t.cell == p || (t.flags & AXF_OWN_CELL) || ownCellTaken) {
        if (addPlotCell(track, (t.flags & AXF_TIME_DIGITAL) != 0,
                        vertical ? kRowPlotSize : kColumnPlotSize)) {
            t.cell = static_cast<int8_t>(p);
            ++p;
        }
    }
    if (static_cast<uint8_t>(t.cell) >= p)
        t.cell = 0;
    Axis* axis = vertical ? static_cast<Axis*>(new (std::nothrow) VerticalAxis(&plot, t))
                          : static_cast<Axis*>(new (std::nothrow) HorizontalAxis(&plot, t));
    if (!axis)
        return nullptr;
    if (!axis->transform) {
        delete axis;
        return nullptr;
    }
    axis->settings.index = static_cast<int8_t>(plot.axes.size());
    if (!plot.axes.push_back(axis)) {
        delete axis;
        return nullptr;
    }
    plot.flags |= PF_REBUILD;
    return axis;
}

RECT cellRect(const PlotControl& plot,
              int8_t column,
              int8_t row,
              int8_t columnSpan,
              int8_t rowSpan) {
    int32_t x, w, y, h;
    trackSpan(plot.columns, column, columnSpan, &x, &w);
    trackSpan(plot.rows, row, rowSpan, &y, &h);
    return RECT{x, y, x + w, y + h};
}

void cellAt(const PlotControl& plot, POINT* point, uint8_t* column, uint8_t* row) {
    int32_t x = point->x, y = point->y;
    *column = trackCellAt(plot.columns, &x);
    *row = trackCellAt(plot.rows, &y);
    point->x = x;
    point->y = y;
}

void invalidateCell(PlotControl& plot, int column, int row) {
    RECT r = cellRect(plot, static_cast<int8_t>(column), static_cast<int8_t>(row), 1, 1);
    InvalidateRect(plot.window, &r, FALSE);
}

void invalidateAxisArea(const Axis& axis) {
    const PlotControl& plot = *axis.plot;
    int8_t along = static_cast<int8_t>(2 * axis.settings.cell);
    int8_t side = static_cast<int8_t>(axisSideIndex(plot, axis));
    RECT r =
        axis.vertical() ? cellRect(plot, side, along, 1, 3) : cellRect(plot, along, side, 3, 1);
    InvalidateRect(plot.window, &r, FALSE);
}
