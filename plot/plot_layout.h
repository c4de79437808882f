#pragma once

// The grid of a plot: its tracks laid out for a client size, the axes
// created with their plot cells, and the geometry and invalidation of cells
// and axes.

#include <windows.h>

#include <cstdint>

#include "plot/axes/axis.h"

struct AxisTemplate;
struct PlotControl;

// Which tracks a new size changed.
struct TrackChange {
    bool columns = false;
    bool rows = false;
};
// Both tracks laid out for a client size; what changed is invalidated.
TrackChange layoutTracks(PlotControl& plot, int width, int height);
// The strip an axis draws into, across its own direction.
int axisSideIndex(const PlotControl& plot, const Axis& axis);
// Where the axis lies in the grid as it is now.
AxisFrame axisFrame(const PlotControl& plot, const Axis& axis);
Axis* createAxis(PlotControl& plot, AxisTemplate& axisTemplate);
RECT cellRect(const PlotControl& plot,
              int8_t column,
              int8_t row,
              int8_t columnSpan,
              int8_t rowSpan);
// Grid column and row under a client point (kNoCell: none); the point becomes
// relative to that cell.
void cellAt(const PlotControl& plot, POINT* point, uint8_t* column, uint8_t* row);
void invalidateCell(PlotControl& plot, int column, int row);
// The axis's strips along its plot cell and across from it.
void invalidateAxisArea(const PlotControl& plot, const Axis& axis);
