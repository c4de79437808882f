#pragma once

// Mouse and keyboard behaviour of a plot window, called by its window
// procedure. Nothing is dragged or edited: the cursors only announce what
// the place under the mouse is.

#include <windows.h>

#include <cstddef>

struct PlotControl;

// The highlight catches a trace segment up to this many pixels away.
constexpr float kHitCatchDistance = 20.0f;
// Radius of the highlight circle around the nearest point of the segment.
constexpr int kHighlightRadius = 20;

// WM_NCHITTEST answered HTCLIENT: choose the cursor for the screen point,
// store it in the plot and set it. Over a plot cell this also moves the
// highlight (unless the window holds the mouse capture).
void chooseCursor(PlotControl& plot, LPARAM screenPoint);

// Looks for the segment of a visible, hit-testable trace of the plot cell
// (column, row) nearest to `point` (relative to that cell) and records it in
// the plot's HitState. True when it lies within the catch distance.
bool hitTestTraces(PlotControl& plot, POINT point, int column, int row);

// WM_KEYDOWN.
void handlePlotKey(PlotControl& plot, WPARAM key);
// WM_CHAR with a letter, and Tab.
void searchTraceByKey(PlotControl& plot, wchar_t letter);
// Last step of painting while the hover highlight is active: the circle,
// and beside it the label below.
void drawHighlight(const PlotControl& plot, HDC dc);
// What the highlighted spot of a named trace is, in its axes' units with the
// user's decimal separator: "Mitte: 12,34 s; -0,123 mm". Returns the length,
// 0 (an empty text) for no highlight or a trace without a name.
int highlightLabel(const PlotControl& plot, wchar_t* out, size_t capacity);

// The error beep of the trace search; tests put a counter in its place.
extern BOOL(WINAPI* plotErrorBeep)(UINT type);
