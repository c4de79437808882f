#pragma once

// The plot's axes fitted to its data and cells: each axis gets the extent of
// the traces drawn against it and the frame of its cell handed in, and what
// an update moved is marked for the next paint (the axis's strips, and every
// trace on an axis whose scale moved, computed again).

#include <cstdint>

#include "plot/axes/axis.h"

struct PlotControl;

// The extent the axis follows for the data of its traces.
AxisExtent dataExtent(PlotControl& plot, const Axis& axis);
// An update of the range, as auto-ranging and typed limits make it: the
// compression countdown starts again.
void updateAxis(PlotControl& plot, Axis& axis);
// What measuring and a relayout ask of an axis: the ticks, transform and
// format of an update for the current cell. It is no update of the range:
// the countdown restarts only when the range moved or the axis had no ticks.
void fitAxisToCell(PlotControl& plot, Axis& axis);
// Auto-expansion onto the data; true when the axis was updated.
bool autoExpand(PlotControl& plot, Axis& axis);
// The compression check of the timer.
void autoRange(PlotControl& plot, Axis& axis);
// Limits the user typed: shown now and kept by the following updates, until
// auto-ranging moves them.
void setAxisLimits(PlotControl& plot, Axis& axis, float min, float max);
// The axis fitted to its cell, then measured (Axis::measure).
int32_t measureAxis(PlotControl& plot, Axis& axis, int32_t out[4]);
