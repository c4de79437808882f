#pragma once

// The painting sequence of a plot: strips and axes, plot cells, traces and
// the hover highlight.

#include <windows.h>

#include <cstdint>

struct PlotControl;

// `update` nullptr paints the whole client area.
void paintPlot(PlotControl& plot, HDC dc, const RECT* update);
