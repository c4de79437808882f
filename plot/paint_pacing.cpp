#include "plot/paint_pacing.h"

#include "common/performance_clock.h"
#include "common/timeline.h"
#include "common/win_handles.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/plot_repaint.h"

namespace {

// Every held cell goes into the window's update region at once.
void releaseHeldCells(PlotControl& plot) {
    for (const RECT& r : plot.invalidCells)
        InvalidateRect(plot.window, &r, FALSE);
    plot.invalidCells.clear();
}

void stopPaintTimer(PlotControl& plot) {
    if (plot.paintTimerArmed)
        KillTimer(plot.window, kPaintTimer);
    plot.paintTimerArmed = false;
}

void paintHeldNow(PlotControl& plot) {
    PW_TIMELINE_SPAN("plot paint, paced");
    stopPaintTimer(plot);
    releaseHeldCells(plot);
    paintInvalidNow(plot);
    // Through WM_PAINT the paint has been noted already.
    if (plot.pacer.pending())
        plot.pacer.painted(counterMicroseconds(), true);
}

void waitForFrame(PlotControl& plot, uint64_t waitUs) {
    UINT ms = static_cast<UINT>((waitUs + 999) / 1000);
    // Without the timer the requests would wait for the next block's.
    if (SetTimer(plot.window, kPaintTimer, ms > 0 ? ms : 1, nullptr))
        plot.paintTimerArmed = true;
    else
        paintHeldNow(plot);
}

}  // namespace

void holdCurveCell(PlotControl& plot, int column, int row) {
    RECT r = cellRect(plot, static_cast<int8_t>(column), static_cast<int8_t>(row), 1, 1);
    for (const RECT& held : plot.invalidCells) {
        if (EqualRect(&held, &r))
            return;
    }
    // Without room to hold it the cell is invalidated at once; it is then
    // painted by WM_PAINT, only not at the screen's pace.
    if (!plot.invalidCells.push_back(r))
        InvalidateRect(plot.window, &r, FALSE);
}

void requestPacedPaint(PlotControl& plot) {
    uint64_t wait = plot.pacer.request(counterMicroseconds());
    if (wait == 0)
        paintHeldNow(plot);
    else if (!plot.paintTimerArmed)
        waitForFrame(plot, wait);
}

void onPaintTimer(PlotControl& plot) {
    stopPaintTimer(plot);
    if (!plot.pacer.pending())
        return;
    // A paint of other parts in between has started the frame anew.
    uint64_t wait = plot.pacer.waitUs(counterMicroseconds());
    if (wait == 0)
        paintHeldNow(plot);
    else
        waitForFrame(plot, wait);
}

void beforeWindowPaint(PlotControl& plot) {
    plot.windowPaintAnswers = plot.pacer.pending() && plot.pacer.waitUs(counterMicroseconds()) == 0;
    if (plot.windowPaintAnswers) {
        stopPaintTimer(plot);
        releaseHeldCells(plot);
    }
}

void afterWindowPaint(PlotControl& plot) {
    noteEndPaint(plot);
    plot.pacer.painted(counterMicroseconds(), plot.windowPaintAnswers);
}

UINT paintFiguresMessage() {
    static const UINT message = RegisterWindowMessageW(L"PlotXY paint figures");
    return message;
}

LRESULT paintFigure(const PlotControl& plot, WPARAM which) {
    const PaintFigures& f = plot.pacer.figures;
    switch (which) {
        case PAINT_FIGURE_PAINTS:
            return f.paints;
        case PAINT_FIGURE_ANSWERED:
            return f.answered;
        case PAINT_FIGURE_DELAY_SUM_US:
            return static_cast<LRESULT>(f.delaySumUs);
        case PAINT_FIGURE_DELAY_MAX_US:
            return f.delayMaxUs;
        default:
            return -1;
    }
}
