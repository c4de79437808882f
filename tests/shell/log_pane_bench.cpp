// Figures, not a test: the cost of one log line in the pane, near empty and
// at its bound, from the UI thread and from a worker (one synchronous round
// trip a line), with the dialog hidden and shown; for the shown pane also how
// often it was painted and how long after a burst's last line it was painted.
#include <windows.h>

#include <cstdio>

#include "shell/log_pane.h"
#include "shell/shell_core.h"
#include "tests/shell/shell_test_util.h"

namespace {

constexpr int kLines = 500;
const char kLine[] =
    "Mitte: Phase=%.1f\xB0, Differenz=%.1f\xB0; Ende: Phase=%.1f\xB0, Differenz=%.1f\xB0";

double secondsNow() {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Paints of the pane, counted by a window procedure put in front of the
// edit's. Not SetWindowSubclass: under Wine its dispatch adds about 0.1 ms to
// every message the pane gets, more than the edit's own work for most of them.
int paints = 0;
double lastPaint = 0;
WNDPROC editProcedure = nullptr;

LRESULT CALLBACK countPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        ++paints;
        lastPaint = secondsNow();
    }
    return CallWindowProcW(editProcedure, window, message, wParam, lParam);
}

void logBatch() {
    for (int k = 0; k < kLines; ++k)
        logLine(kLine, k * 0.1, k * 0.2, k * 0.3, k * 0.4);
}

DWORD WINAPI workerBatch(void*) {
    logBatch();
    return 0;
}

struct Batch {
    double seconds = 0;
    int paints = 0;
    double shownAfterMs = -1;  // from the end of the burst to the next paint
};

Batch fromWorker() {
    Batch b;
    paints = 0;
    double start = secondsNow();
    HANDLE thread = CreateThread(nullptr, 0, workerBatch, nullptr, 0, nullptr);
    shelltest::pumpUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; },
                         600000);
    CloseHandle(thread);
    double end = secondsNow();
    b.seconds = end - start;
    shelltest::pumpUntil([end] { return lastPaint >= end; }, 500);
    b.paints = paints;
    if (lastPaint >= end)
        b.shownAfterMs = (lastPaint - end) * 1000.0;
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
    std::printf("%-40s %8.3f ms/line  pane %7d chars, %5.1f paints/s, last line shown after %.1f ms\n",
                what, b.seconds * 1000.0 / kLines, GetWindowTextLengthW(edit),
                b.paints / b.seconds, b.shownAfterMs);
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
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProcedure));
    shelltest::clearSettingsKey();
    return 0;
}
