#pragma once

// The repaint at the end of a burst of curves, without the round trips of
// WM_PAINT where it can.

#include <windows.h>

#include <cstdint>

struct PlotControl;

// WM_PAINT's EndPaint has just shown the plot's drawing.
void noteEndPaint(PlotControl& plot);
// Paints the window's update region into a DC of the window and validates
// it, as WM_PAINT would, without its round trips to the window server;
// false (the region left as it was) when the window shows nothing or the
// region cannot be read.
bool paintUpdateRegion(PlotControl& plot);
// UpdateWindow for a paced paint of curves: paintUpdateRegion, and
// WM_PAINT when that cannot paint or the screen is due an EndPaint.
void paintInvalidNow(PlotControl& plot);
