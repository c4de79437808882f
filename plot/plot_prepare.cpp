#include "plot/plot_prepare.h"

#include <algorithm>

#include "plot/axes/axis.h"
#include "plot/axis_fitting.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/trace.h"

namespace {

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
        int32_t len = measureAxis(plot, *a, m);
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

bool ticksToPlace(const Axis& axis) {
    for (const AxisTick& t : axis.ticks) {
        if (t.state == kTickNotLaidOut)
            return true;
    }
    return false;
}

// Index and grid cell of every axis as the paint and the menu read them.
void placeAxis(PlotControl& plot, Axis& axis, int index) {
    axis.settings.index = static_cast<int8_t>(index);
    int8_t own = static_cast<int8_t>(2 * axis.settings.cell + 1);
    int8_t across = static_cast<int8_t>(axisSideIndex(plot, axis));
    if (axis.vertical()) {
        axis.settings.gridRow = own;
        axis.settings.gridColumn = across;
    } else {
        axis.settings.gridColumn = own;
        axis.settings.gridRow = across;
    }
}

// Every axis on its cell as it is now, its ticks placed for the paint.
void placeAxes(PlotControl& plot, LazyCachedDc& dc) {
    for (size_t i = 0; i < plot.axes.size(); ++i) {
        Axis& a = *plot.axes[i];
        placeAxis(plot, a, static_cast<int>(i));
        AxisFrame frame = axisFrame(plot, a);
        // The scale must be the one of the cell as it is now: a fixed cell
        // given a new need changes its size without a relayout of its track.
        if (frame.length != a.scale.length)
            fitAxisToCell(plot, a);
        if ((a.flags() & AXF_VISIBLE) && ticksToPlace(a))
            layoutTicks(a, frame, dc.get());
    }
}

// Every trace's cells and points brought up to date: a cell asks of other
// cells' traces whether they reach into the part being painted.
void prepareTraces(PlotControl& plot) {
    for (Trace* t : plot.traces) {
        if (t->xAxis) {
            t->d.xCell = t->xAxis->settings.cell;
            t->d.xAxisIndex = t->xAxis->settings.index;
        }
        if (t->yAxis) {
            t->d.yCell = t->yAxis->settings.cell;
            t->d.yAxisIndex = t->yAxis->settings.index;
        }
        computePoints(*t);
    }
}

}  // namespace

bool relayout(PlotControl& plot, int width, int height, bool markRebuild) {
    TrackChange change = layoutTracks(plot, width, height);
    if (!change.columns && !change.rows)
        return false;
    for (Axis* a : plot.axes) {
        if ((change.columns && !a->vertical()) || (change.rows && a->vertical()))
            fitAxisToCell(plot, *a);
    }
    if (markRebuild)
        plot.flags |= PF_REBUILD;
    return true;
}

// Wider labels than the strips were sized for (data grew from 0 ... 10 to
// thousands, say) would run into the caption; only a grown need counts, so a
// shrinking range does not make the layout jump back and forth.
bool stripsOutgrown(PlotControl& plot) {
    GrowableArray<int32_t> columnNeeds, rowNeeds;
    if (!measureNeeds(plot, columnNeeds, rowNeeds))
        return false;
    return stripTooNarrow(plot.columns, columnNeeds) || stripTooNarrow(plot.rows, rowNeeds);
}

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

void preparePlot(PlotControl& plot) {
    LazyCachedDc dc(plot.dcCache);
    for (Axis* a : plot.axes)
        autoExpand(plot, *a);
    if (plot.stripCheckDue && !(plot.flags & PF_REBUILD) && stripsOutgrown(plot))
        plot.flags |= PF_REBUILD;
    // A plot that never got a size or an axis still needs its brushes.
    if ((plot.flags & PF_REBUILD) || !plot.backgroundBrush || !plot.plotBrush) {
        plot.flags &= ~PF_REBUILD;
        rebuildLayout(plot);
    }
    // Measuring updates the axes again; what it found is now laid out.
    plot.stripCheckDue = false;
    placeAxes(plot, dc);
    prepareTraces(plot);
}
