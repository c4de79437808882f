// Figures, not a test: the cost of one log line in the pane, near empty and
// at its bound, from the UI thread and from a worker (cross-thread sends).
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

void logBatch() {
    for (int k = 0; k < kLines; ++k)
        logLine(kLine, k * 0.1, k * 0.2, k * 0.3, k * 0.4);
}

DWORD WINAPI workerBatch(void*) {
    logBatch();
    return 0;
}

double fromWorker() {
    double start = secondsNow();
    HANDLE thread = CreateThread(nullptr, 0, workerBatch, nullptr, 0, nullptr);
    shelltest::pumpUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; },
                         600000);
    CloseHandle(thread);
    return secondsNow() - start;
}

double fromUiThread() {
    double start = secondsNow();
    logBatch();
    return secondsNow() - start;
}

void report(const char* what, double seconds, HWND edit) {
    std::printf("%-34s %8.3f ms/line  pane %7d chars\n", what, seconds * 1000.0 / kLines,
                GetWindowTextLengthW(edit));
}

}  // namespace

int main() {
    shelltest::MainDialogWindow window;
    HWND edit = window.item(IDC_LOG);
    SetWindowTextW(edit, L"");
    report("UI thread, pane from empty", fromUiThread(), edit);
    report("UI thread, pane growing", fromUiThread(), edit);
    SetWindowTextW(edit, L"");
    report("worker, pane from empty", fromWorker(), edit);
    while (GetWindowTextLengthW(edit) < shellcore::kMaxPaneChars - 100)
        logLine(kLine, 1.0, 2.0, 3.0, 4.0);
    // Each batch passes the bound once and drops about 600 lines.
    report("UI thread, pane at its bound", fromUiThread(), edit);
    report("worker, pane at its bound", fromWorker(), edit);
    shelltest::clearSettingsKey();
    return 0;
}
