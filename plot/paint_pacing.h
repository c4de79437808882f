#pragma once

// The plot paints new curves at the screen's pace: the cells that new data
// made stale are held, not invalidated, until a frame has passed since the
// last paint, so that a thread left idle between two blocks does not get a
// WM_PAINT for every block. Runs on the window's thread.
#include <windows.h>

struct PlotControl;

// Timer of the paint that waits for the next frame.
constexpr UINT_PTR kPaintTimer = 43;

// The cell of new curves is to be painted at the next paced paint; a cell
// already held is not asked for again.
void holdCurveCell(PlotControl& plot, int column, int row);
// The end of a burst of curves: paints the held cells now when a frame has
// passed since the last paint, else once the timer says it has.
void requestPacedPaint(PlotControl& plot);
void onPaintTimer(PlotControl& plot);
// WM_PAINT: the held cells join its update region when a paced paint is
// due, so that this paint answers the waiting requests.
void beforeWindowPaint(PlotControl& plot);
void afterWindowPaint(PlotControl& plot);

// A message every plot answers, registered by name so that a program
// outside can read the figures of a plot's paints: wParam selects one of
// PaintFigure, the result is its value.
UINT paintFiguresMessage();
enum PaintFigure : WPARAM {
    PAINT_FIGURE_PAINTS = 0,
    PAINT_FIGURE_ANSWERED = 1,
    PAINT_FIGURE_DELAY_SUM_US = 2,
    PAINT_FIGURE_DELAY_MAX_US = 3,
};
LRESULT paintFigure(const PlotControl& plot, WPARAM which);
