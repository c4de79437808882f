#include <algorithm>
#include <new>

#include "common/log_line.h"
#include "plot/axes/axis.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"

namespace {

int plotCellCount(const CellTrack& track) {
    return track.count() / 2;
}

int32_t cellSize(const CellTrack& track, int index) {
    return index >= 0 && index < track.count() ? track.cell(index)->size() : 0;
}

}  // namespace

int axisSideIndex(const PlotControl& plot, const Axis& axis) {
    const CellTrack& other = axis.vertical() ? plot.columns : plot.rows;
    return (axis.flags() & AXF_FAR_SIDE) ? other.count() - 1 : 0;
}

AxisFrame axisFrame(const PlotControl& plot, const Axis& axis) {
    const CellTrack& own = axis.vertical() ? plot.rows : plot.columns;
    const CellTrack& other = axis.vertical() ? plot.columns : plot.rows;
    int g = 2 * axis.settings.cell + 1;
    AxisFrame f;
    f.length = cellSize(own, g);
    f.margin = cellSize(other, axisSideIndex(plot, axis));
    f.before = cellSize(own, g - 1);
    f.after = cellSize(own, g + 1);
    return f;
}

TrackChange layoutTracks(PlotControl& plot, int width, int height) {
    TrackChange change;
    change.columns = plot.columns.layoutTrack(width);
    change.rows = plot.rows.layoutTrack(height);
    if (change.columns || change.rows)
        InvalidateRect(plot.window, nullptr, FALSE);
    return change;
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
    Axis* axis = vertical ? static_cast<Axis*>(new (std::nothrow) VerticalAxis(plot.dpi, t))
                          : static_cast<Axis*>(new (std::nothrow) HorizontalAxis(plot.dpi, t));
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

void invalidateAxisArea(const PlotControl& plot, const Axis& axis) {
    int8_t along = static_cast<int8_t>(2 * axis.settings.cell);
    int8_t side = static_cast<int8_t>(axisSideIndex(plot, axis));
    RECT r =
        axis.vertical() ? cellRect(plot, side, along, 1, 3) : cellRect(plot, along, side, 3, 1);
    InvalidateRect(plot.window, &r, FALSE);
}
