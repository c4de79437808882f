#include "plot/axes/axis.h"
#include "plot/plot_control.h"

#include <windowsx.h>

#include <cstring>
#include <new>

#include "common/timeline.h"
#include "plot/axis_fitting.h"
#include "plot/axis_menu.h"
#include "plot/interaction.h"
#include "plot/paint_pacing.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/plot_paint.h"
#include "plot/plot_prepare.h"
#include "plot/plot_repaint.h"
#include "plot/plot_traces.h"
#include "plot/trace.h"

PlotControl::PlotControl(HWND w) : window(w), cursor(LoadCursorW(nullptr, IDC_NO)) {
    dcCache.window = w;
    locale = localeSettings;
    addPlotCell(columns, false, kColumnPlotSize);
    addPlotCell(rows, false, kRowPlotSize);
}

PlotControl::~PlotControl() {
    // Traces outlive the axes here; they must not reach back into freed axes.
    for (Trace* t : traces)
        t->xAxis = t->yAxis = nullptr;
    for (Axis* a : axes)
        delete a;
    axes.release();
    for (Trace* t : traces)
        delete t;
    traces.release();
    plotBrush.reset();
    backgroundBrush.reset();
}

namespace {

void onCreate(PlotControl& plot, const CREATESTRUCTW* cs) {
    const wchar_t* text = cs && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : L"";
    applyConfigText(plot, text);
    SetTimer(plot.window, kCompressTimer, kCompressTimerMs, nullptr);
}

void onLocaleChange(PlotControl& plot) {
    readLocaleSettings(&localeSettings);
    if (std::memcmp(&plot.locale, &localeSettings, sizeof(LocaleSettings)) == 0)
        return;
    plot.locale = localeSettings;
    // Labels carry the old separator; new ticks are generated at the rebuild.
    for (Axis* a : plot.axes)
        a->clearTicks();
    plot.flags |= PF_REBUILD;
    InvalidateRect(plot.window, nullptr, FALSE);
}

void onMinMaxInfo(PlotControl& plot, MINMAXINFO* info) {
    info->ptMinTrackSize.x = plot.columns.sumMinimums();
    info->ptMinTrackSize.y = plot.rows.sumMinimums();
    info->ptMaxTrackSize.x = plot.columns.sumMaximums();
    info->ptMaxTrackSize.y = plot.rows.sumMaximums();
}

void onCompressTimer(PlotControl& plot) {
    for (Axis* a : plot.axes) {
        if (a->compressCountdown <= 0)
            continue;
        a->compressCountdown -= static_cast<int32_t>(kCompressTimerMs);
        if (a->compressCountdown <= 0)
            autoRange(plot, *a);
    }
}

void onRightButton(PlotControl& plot, LPARAM lParam) {
    POINT client = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT screen = client;
    ClientToScreen(plot.window, &screen);
    if (Axis* axis = axisForMenu(plot, client))
        showAxisMenu(plot, *axis, screen);
}

LRESULT dispatch(PlotControl& plot, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            onCreate(plot, reinterpret_cast<const CREATESTRUCTW*>(lParam));
            break;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) {
                relayout(plot, static_cast<short>(LOWORD(lParam)),
                         static_cast<short>(HIWORD(lParam)), true);
            }
            break;
        case WM_SETTEXT:
            applyConfigText(plot, reinterpret_cast<const wchar_t*>(lParam));
            break;
        case WM_PAINT: {
            PW_TIMELINE_SPAN("plot WM_PAINT");
            PAINTSTRUCT ps;
            beforeWindowPaint(plot);
            preparePlot(plot);
            HDC dc = BeginPaint(window, &ps);
            if (dc)
                paintPlot(plot, dc, &ps.rcPaint);
            EndPaint(window, &ps);
            afterWindowPaint(plot);
            return 0;
        }
        case WM_PRINTCLIENT:
            preparePlot(plot);
            paintPlot(plot, reinterpret_cast<HDC>(wParam), nullptr);
            break;
        case WM_WININICHANGE:
            onLocaleChange(plot);
            break;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(plot.cursor);
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO: {
            LRESULT r = DefWindowProcW(window, message, wParam, lParam);
            onMinMaxInfo(plot, reinterpret_cast<MINMAXINFO*>(lParam));
            return r;
        }
        case WM_NCHITTEST: {
            LRESULT r = DefWindowProcW(window, message, wParam, lParam);
            if (r == HTCLIENT)
                chooseCursor(plot, lParam);
            return r;
        }
        case WM_KEYDOWN:
            handlePlotKey(plot, wParam);
            break;
        case WM_CHAR:
            if (IsCharAlphaW(static_cast<wchar_t>(wParam))) {
                searchTraceByKey(plot, static_cast<wchar_t>(wParam));
            }
            break;
        case WM_TIMER:
            if (wParam == kCompressTimer)
                onCompressTimer(plot);
            else if (wParam == kPaintTimer)
                onPaintTimer(plot);
            break;
        case WM_RBUTTONDOWN:
            onRightButton(plot, lParam);
            break;
        case PXM_ADDTRACE:
            return addTrace(plot, reinterpret_cast<TraceDescriptor*>(lParam));
        case PXM_GETTRACE:
            return getTrace(plot, reinterpret_cast<TraceDescriptor*>(lParam));
        case PXM_HASTRACE:
            return hasTrace(plot, reinterpret_cast<TraceDescriptor*>(lParam));
        case PXM_DELETETRACE:
            return deleteTrace(plot, wParam);
        case PXM_INVALIDATE:
            return invalidateTraces(plot, lParam);
        case PXM_GETAXISFLAGS:
            return getAxisFlags(plot, wParam);
        case PXM_GETVALUE:
            return getTraceValue(plot, wParam, lParam);
        case PXM_SETAXISFLAGS:
            return setAxisFlags(plot, wParam, lParam);
        case WM_HSCROLL:
            // The plot keeps no scroll position of its own: whoever shows
            // something scrollable in it hears of the bar, as of a scroll
            // bar control's.
            if (HWND parent = GetParent(window)) {
                SendMessageW(parent, WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(window));
                return 0;
            }
            break;
        case PXM_SETDATA:
            // The worker posts its arrays. Only a send from another thread can be
            // told apart; such an array stays with its sender.
            return setTraceData(plot, wParam, lParam, !InSendMessage());
        case WM_NCDESTROY: {
            LRESULT r = DefWindowProcW(window, message, wParam, lParam);
            delete &plot;
            return r;
        }
        default:
            if (message == paintFiguresMessage())
                return paintFigure(plot, wParam);
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Axis* axisForMenu(PlotControl& plot, POINT client) {
    uint8_t column, row;
    cellAt(plot, &client, &column, &row);
    if (column == kNoCell || row == kNoCell)
        return nullptr;
    for (Axis* a : plot.axes) {
        // A hidden axis has no label area to click on.
        if (!(a->flags() & AXF_VISIBLE))
            continue;
        if (static_cast<uint8_t>(a->settings.gridColumn) == column &&
            static_cast<uint8_t>(a->settings.gridRow) == row) {
            return a;
        }
    }
    return nullptr;
}

LRESULT CALLBACK plotWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PlotControl* plot = plotFromWindow(window);
    if (!plot) {
        plot = new (std::nothrow) PlotControl(window);
        if (!plot)
            return DefWindowProcW(window, message, wParam, lParam);
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(plot));
    }
    return dispatch(*plot, window, message, wParam, lParam);
}

ATOM registerPlotClass() {
    readLocaleSettings(&localeSettings);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC;
    wc.lpfnWndProc = plotWindowProc;
    wc.cbWndExtra = 8;
    wc.lpszClassName = L"PlotXY";
    return RegisterClassExW(&wc);
}
