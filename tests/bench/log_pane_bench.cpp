// Figures, not a test: the cost of one log line in the pane, near empty and
// at its bound, from the UI thread and from a worker (one synchronous round
// trip a line), with the dialog hidden and shown; for the shown pane also how
// often it was painted, what a repaint cost (the time inside the pane's
// paint messages), how often its frame with the scroll bar was drawn, and
// for each of ten bursts how long after the burst's last line went in the
// pane painted it.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>

#include "common/performance_clock.h"
#include "shell/log_pane.h"
#include "shell/shell_core.h"
#include "tests/shell/shell_test_util.h"

namespace {

constexpr int kLines = 500;
const char kLine[] =
    "Mitte: Phase=%.1f\xB0, Differenz=%.1f\xB0; Ende: Phase=%.1f\xB0, Differenz=%.1f\xB0";

double secondsNow() {
    return secondsBetween(0, counterTicks());
}

// Paints of the pane, counted by a window procedure put in front of the
// edit's. Not SetWindowSubclass: under Wine its dispatch adds about 0.1 ms to
// every message the pane gets, more than the edit's own work for most of them.
int paints = 0;
int framePaints = 0;
double paintSeconds = 0;
double lastPaint = 0;
std::atomic<double> lastLineIn{0};  // the worker's last logLine returned
double lastLineInserted = 0;
double paintAfterLast = 0;
WNDPROC editProcedure = nullptr;

LRESULT CALLBACK countPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool painting = message == WM_PAINT || message == WM_NCPAINT || message == WM_ERASEBKGND;
    double start = painting ? secondsNow() : 0;
    LRESULT r = CallWindowProcW(editProcedure, window, message, wParam, lParam);
    if (painting) {
        double end = secondsNow();
        paintSeconds += end - start;
        if (message == WM_NCPAINT)
            ++framePaints;
        if (message == WM_PAINT) {
            ++paints;
            lastPaint = end;
        }
    }
    // The pane puts in the lines of a repaint period together; the burst's
    // last line is the only one with this value.
    if (message == EM_REPLACESEL &&
        std::wcsstr(reinterpret_cast<const wchar_t*>(lParam), L"Differenz=199.6\x00B0\r\n")) {
        lastLineInserted = secondsNow();
        paintAfterLast = 0;
    }
    if (message == WM_PAINT && lastLineInserted > 0 && paintAfterLast == 0)
        paintAfterLast = lastPaint;
    return r;
}

void logBatch() {
    for (int k = 0; k < kLines; ++k)
        logLine(kLine, k * 0.1, k * 0.2, k * 0.3, k * 0.4);
}

// The pane may hold lines back until it is drawn again; a line counts as
// in when the worker's logLine has returned.
DWORD WINAPI workerBatch(void*) {
    logBatch();
    lastLineIn = secondsNow();
    return 0;
}

struct Batch {
    double seconds = 0;
    int paints = 0;     // during the burst
    int allPaints = 0;  // and the one after it
    int framePaints = 0;
    double paintSeconds = 0;
    // From the return of the burst's last logLine to the first paint after
    // that line went into the pane (0 when it was painted before the worker
    // went on); -1 when none came.
    double shownAfterMs = -1;
    // The mean time inside the pane's paint messages of one repaint.
    double repaintMs() const { return allPaints > 0 ? paintSeconds * 1000.0 / allPaints : 0.0; }
};

Batch fromWorker() {
    Batch b;
    paints = framePaints = 0;
    paintSeconds = 0;
    double start = secondsNow();
    HANDLE thread = CreateThread(nullptr, 0, workerBatch, nullptr, 0, nullptr);
    shelltest::pumpUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; },
                         600000);
    CloseHandle(thread);
    double end = secondsNow();
    b.seconds = end - start;
    // The rate is that of the burst: paints after its end do not count.
    b.paints = paints;
    shelltest::pumpUntil([] { return paintAfterLast > 0; }, 500);
    b.framePaints = framePaints;
    b.paintSeconds = paintSeconds;
    const int allPaints = paints;
    if (paintAfterLast > 0)
        b.shownAfterMs = std::max(0.0, paintAfterLast - lastLineIn.load()) * 1000.0;
    lastLineInserted = paintAfterLast = 0;
    b.allPaints = allPaints;
    return b;
}

double fromUiThread() {
    double start = secondsNow();
    logBatch();
    return secondsNow() - start;
}

void report(const char* what, double seconds, HWND edit) {
    std::printf("%-40s %8.3f ms/line  pane %7d chars\n", what, seconds * 1000.0 / kLines,
                GetWindowTextLengthW(edit));
}

void reportShown(const char* what, const Batch& b, HWND edit) {
    std::printf(
        "%-40s %8.3f ms/line  pane %7d chars, %5.1f paints/s, %.2f ms a repaint, frame drawn "
        "%d of %d, last line shown after %.1f ms\n",
        what, b.seconds * 1000.0 / kLines, GetWindowTextLengthW(edit), b.paints / b.seconds,
        b.repaintMs(), b.framePaints, b.allPaints, b.shownAfterMs);
}

// Ten bursts at the bound, one after the other: in every one the newest line
// must be painted.
void reportBursts() {
    constexpr int kBursts = 10;
    int shown = 0;
    double worst = 0;
    double paintsPerSecond = 0;
    double repaintMs = 0;
    for (int i = 0; i < kBursts; ++i) {
        Batch b = fromWorker();
        if (b.shownAfterMs >= 0) {
            ++shown;
            worst = std::max(worst, b.shownAfterMs);
        }
        paintsPerSecond = std::max(paintsPerSecond, b.paints / b.seconds);
        repaintMs = std::max(repaintMs, b.repaintMs());
    }
    std::printf(
        "%-40s newest line painted in %d of %d bursts, at the latest %.1f ms after it went in; "
        "at most %.1f paints/s and %.2f ms a repaint\n",
        "worker, pane shown, 10 bursts at bound", shown, kBursts, worst, paintsPerSecond,
        repaintMs);
}

void fillToBound() {
    while (GetWindowTextLengthW(GetDlgItem(mainDialog, IDC_LOG)) < shellcore::kMaxPaneChars - 100)
        logLine(kLine, 1.0, 2.0, 3.0, 4.0);
}

}  // namespace

int main() {
    shelltest::MainDialogWindow window;
    HWND edit = window.item(IDC_LOG);
    editProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countPaints)));
    SetWindowTextW(edit, L"");
    report("UI thread, pane from empty", fromUiThread(), edit);
    report("UI thread, pane growing", fromUiThread(), edit);
    SetWindowTextW(edit, L"");
    report("worker, pane from empty", fromWorker().seconds, edit);
    fillToBound();
    // Each batch passes the bound once and drops about 600 lines.
    report("UI thread, pane at its bound", fromUiThread(), edit);
    report("worker, pane at its bound", fromWorker().seconds, edit);

    ShowWindow(window.get(), SW_SHOW);
    UpdateWindow(window.get());
    shelltest::pumpUntil([] { return false; }, 300);
    SetWindowTextW(edit, L"");
    reportShown("worker, pane shown, from empty", fromWorker(), edit);
    fillToBound();
    reportShown("worker, pane shown, at its bound", fromWorker(), edit);
    reportBursts();
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProcedure));
    shelltest::clearSettingsKey();
    return 0;
}
