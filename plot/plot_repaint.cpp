#include "common/win_handles.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/plot_paint.h"
#include "plot/plot_prepare.h"
#include "plot/plot_repaint.h"
#include "common/log_line.h"

namespace {

// Under Wine a busy thread's drawing reaches the screen at EndPaint, at most
// every 50 ms, or when the thread waits for messages; a paint of our own
// shows nothing by itself. Once this long has passed since the plot's last
// EndPaint, the paint goes through WM_PAINT again, so that a thread which
// never waits still shows its curves.
constexpr DWORD kEndPaintIntervalMs = 50;

}  // namespace

void noteEndPaint(PlotControl& plot) {
    plot.lastEndPaint = GetTickCount();
    plot.endPaintSeen = true;
}

bool paintUpdateRegion(PlotControl& plot) {
    // What the preparation finds stale (the strips of an axis whose range
    // grew) joins the region painted now.
    preparePlot(plot);
    GdiHandle<HRGN> update(CreateRectRgn(0, 0, 0, 0));
    if (!update) {
        logLine("Plot: kein Speicher f\xfcr den Bereich einer Neuzeichnung.");
        return false;
    }
    int kind = GetUpdateRgn(plot.window, update.get(), FALSE);
    if (kind == NULLREGION)
        return true;
    if (kind == ERROR) {
        logLine("Plot: Bereich der Neuzeichnung nicht lesbar.");
        return false;
    }
    WindowDc dc(plot.window);
    // Nothing of the window shows: UpdateWindow decides, as before. (Wine
    // keeps no update region for such a window, Windows may.)
    RECT box;
    if (!dc.get() || SelectClipRgn(dc.get(), update.get()) == ERROR ||
        GetClipBox(dc.get(), &box) == NULLREGION) {
        return false;
    }
    // Validated before the paint, as BeginPaint does.
    ValidateRgn(plot.window, update.get());
    GetRgnBox(update.get(), &box);
    paintPlot(plot, dc.get(), &box);
    return true;
}

void paintInvalidNow(PlotControl& plot) {
    bool endPaintDue =
        !plot.endPaintSeen || GetTickCount() - plot.lastEndPaint >= kEndPaintIntervalMs;
    if (endPaintDue || !paintUpdateRegion(plot))
        UpdateWindow(plot.window);
}
