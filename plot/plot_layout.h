#pragma once

// The grid of a plot laid out for its client size and the axes' needs,
// the axes created with their plot cells, and the geometry and
// invalidation of cells.

#include <windows.h>

#include <cstdint>

class Axis;
struct AxisTemplate;
struct PlotControl;

bool relayout(PlotControl& plot, int width, int height, bool markRebuild);
void rebuildLayout(PlotControl& plot);
// Wider labels than the strips were sized for: true when a visible axis now
// needs more room in a strip than the last rebuild gave it.
bool stripsOutgrown(PlotControl& plot);
// The strip an axis draws into, across its own direction.
int axisSideIndex(const PlotControl& plot, const Axis& axis);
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
void invalidateAxisArea(const Axis& axis);
