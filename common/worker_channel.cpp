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
// Posted behind a batch of curves; lands after the batch's own messages in
// the dialog thread's queue, so its handling says the batch was taken in.
constexpr UINT kCurveBatchMessage = WM_APP + 3;

// Batches of curves the worker has posted to plot 103 that the dialog's
// thread has not handled yet. A worker faster than the painting would
// otherwise let the queue and the arrays in it grow without end.
constexpr int kMaxBatchesWaiting = 8;
std::atomic<int> batchesWaiting{0};
std::atomic<uint32_t> batchesLeftOut{0};

// Written by tests and the shell before any worker runs.
std::atomic<LogSink> testSink{nullptr};
std::atomic<LogSink> paneWriter{nullptr};

// Written by the UI thread before the worker is created, read by it.
std::atomic<DWORD> workerId{0};
std::atomic<unsigned> chosenPort{0};
std::atomic<uint32_t> chosenRate{0};
std::atomic<uint32_t> killPoint{0};

// UI thread only: true while it puts in a line that another thread sent.
bool servingSentLine = false;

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

// The controls the worker's channel touches in every block. GetDlgItem asks
// the window server for the dialog's children (about 25-35 us under Wine);
// checking a remembered handle is in-process. A remembered handle counts
// only while it is still a window, a child of the current dialog, with the
// same id, so a destroyed control or another dialog is looked up again.
constexpr int kCachedItems[] = {IDC_REMEMBER, IDC_SUBTRACT, IDC_WINDOWING,
                                IDC_VISUAL,   IDC_PLOT_IQ,  IDC_LOG};
std::atomic<HWND> cachedItems[sizeof kCachedItems / sizeof kCachedItems[0]];

HWND dialogItem(int id) {
    for (size_t k = 0; k < sizeof kCachedItems / sizeof kCachedItems[0]; ++k) {
        if (kCachedItems[k] != id)
            continue;
        HWND item = cachedItems[k].load();
        if (item && IsWindow(item) && GetParent(item) == mainDialog && GetDlgCtrlID(item) == id)
            return item;
        item = GetDlgItem(mainDialog, id);
        cachedItems[k].store(item);
        return item;
    }
    return GetDlgItem(mainDialog, id);
}

bool isChecked(int id) {
    HWND box = dialogItem(id);
    return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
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
        servingSentLine = InSendMessage();
        if (writer)
            writer(reinterpret_cast<const wchar_t*>(lParam));
        servingSentLine = false;
        return true;
    }
    if (message == kCurveBatchMessage) {
        // Markers of an earlier worker may arrive after the count was reset.
        int waiting = batchesWaiting.load();
        while (waiting > 0 && !batchesWaiting.compare_exchange_weak(waiting, waiting - 1)) {
        }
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

void releaseLineSender() {
    if (!servingSentLine)
        return;
    servingSentLine = false;
    ReplyMessage(TRUE);
}

CheckBoxes readCheckBoxes() {
    CheckBoxes boxes;
    // A window without the boxes has them all unchecked, as reading each
    // one would say, and is not asked.
    if (!dialogItem(IDC_VISUAL))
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
    return dialogItem(IDC_PLOT_IQ);
}

HWND logPane() {
    return dialogItem(IDC_LOG);
}

bool plotQueueHasRoom() {
    if (onDialogThread() || batchesWaiting.load() < kMaxBatchesWaiting)
        return true;
    batchesLeftOut.fetch_add(1);
    return false;
}

uint32_t curveBatchesLeftOut() {
    return batchesLeftOut.load();
}

void endCurveBatch() {
    if (onDialogThread())
        return;
    batchesWaiting.fetch_add(1);
    if (!PostMessageW(mainDialog, kCurveBatchMessage, 0, 0))
        batchesWaiting.fetch_sub(1);
}

void armKillableStretches(DWORD workerThreadId) {
    killPoint.store(0);
    batchesWaiting.store(0);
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
