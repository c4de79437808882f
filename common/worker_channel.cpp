#include "common/worker_channel.h"

#include "common/log_text.h"
#include "resources/resource_ids.h"

HWND mainDialog = nullptr;
std::atomic<uint8_t> stopRequested{0};

namespace {

// Private messages of the main dialog; lParam points at the caller's data,
// which outlives the synchronous send.
constexpr UINT kLogLineMessage = WM_APP + 1;
constexpr UINT kCheckBoxesMessage = WM_APP + 2;

// Written by tests and the shell before any worker runs.
std::atomic<LogSink> testSink{nullptr};
std::atomic<LogSink> paneWriter{nullptr};

// Written by the UI thread before the worker is created, read by it.
std::atomic<DWORD> workerId{0};
std::atomic<unsigned> chosenPort{0};
std::atomic<uint32_t> chosenRate{0};
std::atomic<uint32_t> killPoint{0};

bool onDialogThread() {
    return GetWindowThreadProcessId(mainDialog, nullptr) == GetCurrentThreadId();
}

void toPane(const wchar_t* line) {
    if (!mainDialog)
        return;
    if (onDialogThread()) {
        LogSink writer = paneWriter.load();
        if (writer)
            writer(line);
        return;
    }
    // May be killed while it waits: the line is on this thread's stack and
    // nothing is locked.
    sendFromWorker(mainDialog, kLogLineMessage, 0, reinterpret_cast<LPARAM>(line));
}

bool isChecked(int id) {
    return IsDlgButtonChecked(mainDialog, id) == BST_CHECKED;
}

}  // namespace

void publishLineChoice(unsigned portIndex, uint32_t baudRate) {
    chosenPort.store(portIndex);
    chosenRate.store(baudRate);
}

LineChoice lineChoice() {
    return {chosenPort.load(), chosenRate.load()};
}

void announceWorkerEnd() {
    SetTimer(mainDialog, kWorkerEndTimer, 0, nullptr);
}

void formatLogLine(LogSink sink, const char* format, va_list args) {
    char narrow[kLogLineBytes];
    int bytes = formatLogText(narrow, format, args);
    wchar_t wide[kLogLineBytes];
    if (MultiByteToWideChar(CP_ACP, 0, narrow, bytes, wide, kLogLineBytes) == 0)
        return;
    sink(wide);
}

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogSink sink = testSink.load();
    formatLogLine(sink ? sink : toPane, format, args);
    va_end(args);
}

void setLogSink(LogSink sink) {
    testSink.store(sink);
}

void setPaneWriter(LogSink writer) {
    paneWriter.store(writer);
}

bool handleChannelMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message == kLogLineMessage) {
        LogSink writer = paneWriter.load();
        if (writer)
            writer(reinterpret_cast<const wchar_t*>(lParam));
        return true;
    }
    if (message == kCheckBoxesMessage) {
        CheckBoxes& boxes = *reinterpret_cast<CheckBoxes*>(lParam);
        boxes.remember = isChecked(IDC_REMEMBER);
        boxes.subtract = isChecked(IDC_SUBTRACT);
        boxes.windowing = isChecked(IDC_WINDOWING);
        boxes.visual = isChecked(IDC_VISUAL);
        return true;
    }
    return false;
}

CheckBoxes readCheckBoxes() {
    CheckBoxes boxes;
    // A window without the boxes has them all unchecked, as reading each
    // one would say, and is not asked.
    if (!GetDlgItem(mainDialog, IDC_VISUAL))
        return boxes;
    if (onDialogThread())
        handleChannelMessage(kCheckBoxesMessage, 0, reinterpret_cast<LPARAM>(&boxes));
    else
        sendFromWorker(mainDialog, kCheckBoxesMessage, 0, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

void uncheckRemember() {
    KillableStretch killable;
    CheckDlgButton(mainDialog, IDC_REMEMBER, BST_UNCHECKED);
}

void showBlockRate(unsigned rate) {
    KillableStretch killable;
    SetDlgItemInt(mainDialog, IDC_RATE, rate, FALSE);
}

HWND iqPlot() {
    return GetDlgItem(mainDialog, IDC_PLOT_IQ);
}

void armKillableStretches(DWORD workerThreadId) {
    killPoint.store(0);
    workerId.store(workerThreadId);
}

uint32_t killableStretchCount() {
    return killPoint.load();
}

KillableStretch::KillableStretch() : counted_(GetCurrentThreadId() == workerId.load()) {
    if (counted_)
        killPoint.fetch_add(1);
}

KillableStretch::~KillableStretch() {
    if (counted_)
        killPoint.fetch_add(1);
}
