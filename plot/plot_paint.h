#pragma once

// The painting sequence of a plot: strips and axes, plot cells, traces and
// the hover highlight, drawn from a prepared plot (plot/plot_prepare).

#include <windows.h>

#include <cstdint>

struct PlotControl;

// `update` nullptr paints the whole client area.
void paintPlot(const PlotControl& plot, HDC dc, const RECT* update);
