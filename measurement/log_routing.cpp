#include "measurement/log_routing.h"

#include <windows.h>

#include <atomic>

#include "common/killable_stretch.h"
#include "measurement/worker_channel.h"

namespace {

// Written by the shell before any worker runs.
std::atomic<LogSink> paneWriter{nullptr};

// UI thread only: true while it puts in a line that another thread sent.
bool servingSentLine = false;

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

// Every program that has a main dialog links this file through the channel's
// message handler, and its log lines then take the way to the pane.
const bool routeInstalled = (setLogRoute(toPane), true);

}  // namespace

void setPaneWriter(LogSink writer) {
    paneWriter.store(writer);
}

void putSentLine(const wchar_t* line) {
    LogSink writer = paneWriter.load();
    servingSentLine = InSendMessage();
    if (writer)
        writer(line);
    servingSentLine = false;
}

bool releaseLineSender() {
    if (!servingSentLine)
        return false;
    servingSentLine = false;
    ReplyMessage(TRUE);
    return true;
}
