#pragma once

// The instance record of a "PlotXY" window, its window procedure and the
// DPI scaling of its sizes. The operations on it are declared beside their
// files: plot_layout.h (grid and layout), plot_paint.h (painting),
// plot_repaint.h (the repaint of a burst of curves), plot_traces.h (the trace
// list and the message API). Everything here runs on the window's thread.

#include <windows.h>

#include <cstdint>

#include "common/growable_array.h"
#include "plot/cell_grid.h"
#include "plot/dpi_scale.h"
#include "plot/drawing_conventions.h"
#include "plot/frame_pacer.h"
#include "common/win_handles.h"
#include "plot/plot_messages.h"

class Axis;
struct Trace;

constexpr uint32_t PF_REBUILD = 4;
constexpr UINT_PTR kCompressTimer = 42;
constexpr UINT kCompressTimerMs = 100;
constexpr ColourRef kBackgroundColour = 0xFAFAFA;
constexpr ColourRef kPlotColour = 0xF5F5F5;

// The trace segment nearest to the mouse.
struct HitState {
    uint8_t active = 0;
    int8_t trace = -1;
    uint8_t column = 0;
    uint8_t row = 0;
    int32_t segment = 0;
    float t = 0.0f;
    float distance = 0.0f;
    // The segment index counts within one run, and a trace broken by NaN or
    // infinite values has several: the highlight must find the right one.
    uint32_t run = 0;
};

// LOGPIXELSY of the screen, 96 when it cannot be read.
int32_t screenDpi();
// The refresh rate the screen reports, 0 when it reports none.
int screenRefreshRate();

struct PlotControl {
    explicit PlotControl(HWND window);
    ~PlotControl();
    PlotControl(const PlotControl&) = delete;
    PlotControl& operator=(const PlotControl&) = delete;

    CellTrack columns;
    CellTrack rows;
    ColourRef background = 0xFFFFFFFF;  // set at the first rebuild
    ColourRef plotColour = 0xFFFFFFFF;
    DcCache dcCache;
    HWND window;
    GdiHandle<HBRUSH> backgroundBrush;
    GdiHandle<HBRUSH> plotBrush;
    GrowableArray<Trace*> traces;
    GrowableArray<Axis*> axes;
    uint32_t flags = 0;
    // Set when an axis made new ticks: their labels may no longer fit the
    // strips the last rebuild sized, so the next paint measures again.
    bool stripCheckDue = false;
    HitState hit;
    // Cell rectangles of new curves held for the next paced paint
    // (plot/paint_pacing): holding one again changes nothing, and every
    // InvalidateRect is a round trip to the window server under Wine (a
    // curve's data and its repaint request each ask for its cell).
    GrowableArray<RECT> invalidCells;
    FramePacer pacer{frameMicroseconds(screenRefreshRate())};
    bool paintTimerArmed = false;
    // Whether the WM_PAINT under way answers the waiting repaint requests.
    bool windowPaintAnswers = false;
    // When WM_PAINT last ended (GetTickCount), see paintInvalidNow.
    DWORD lastEndPaint = 0;
    bool endPaintSeen = false;
    HCURSOR cursor;
    // The [Intl] record this plot's labels were made with; WM_WININICHANGE
    // compares against it, so each plot notices a change on its own.
    LocaleSettings locale;
    // The screen's, read once: fonts, pens and strips are sized by it.
    int32_t dpi = screenDpi();
};

// The instance of a plot window, nullptr for other windows.
inline PlotControl* plotFromWindow(HWND window) {
    return reinterpret_cast<PlotControl*>(GetWindowLongPtrW(window, 0));
}

// The axis whose label strip lies under a client point (the place of its
// menu), nullptr outside every visible axis.
Axis* axisForMenu(PlotControl& plot, POINT client);

LRESULT CALLBACK plotWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
