#pragma once

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "common/check_boxes.h"

// The one way by which the acquisition worker, the signal processing and the
// plot reach the main dialog: log lines, the check-box snapshot, unchecking
// "Merken", the rate field, posts to plot 103, the stop flag and the
// stretches in which the worker may be killed. The shell sits above it and
// hands the dialog's side in; nothing here knows the shell.

// The main dialog's window, set first thing at WM_INITDIALOG.
extern HWND mainDialog;

// Written by the UI thread (0 before a worker starts, 1 to stop it), polled
// by the worker between measurement cycles.
extern std::atomic<uint8_t> stopRequested;

// The port index and baud rate of the next measurement, published by the
// shell before it starts a worker, which reads them once at its start.
struct LineChoice {
    unsigned portIndex;
    uint32_t baudRate;
};
void publishLineChoice(unsigned portIndex, uint32_t baudRate);
LineChoice lineChoice();

// Timer 21 on the dialog: the worker arms it as it ends, and the dialog then
// reaps the thread.
constexpr UINT_PTR kWorkerEndTimer = 21;
void announceWorkerEnd();

// Receives one converted line, ending in CR LF.
using LogSink = void (*)(const wchar_t* line);

// Formats (at most 253 characters, the rest is cut), appends CR LF, converts
// from the ANSI code page and hands the line to the sink.
void formatLogLine(LogSink sink, const char* format, va_list args);

// Every status and error line of the program. On the dialog's thread the line
// goes into the pane at once; from any other thread it is one synchronous
// message, which the dialog's thread answers by putting the line in, so the
// caller goes on only once its line is in the pane.
void logLine(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Tests route logLine elsewhere; nullptr restores the pane.
void setLogSink(LogSink sink);
// The shell's pane writer, run on the dialog's thread only.
void setPaneWriter(LogSink writer);

// The dialog procedure hands every message here first; true when it was one
// of the channel's (it is then handled).
bool handleChannelMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Called by the pane writer once the line is in: a worker that sent it goes
// on from here while the dialog's thread still works on (paints the pane).
// Does nothing for a line that was not sent from another thread.
void releaseLineSender();

// "Merken", "Subtrahieren", "Fenstern" and "&Visualisierung" in one round trip.
CheckBoxes readCheckBoxes();
void uncheckRemember();
// The block rate in edit 107.
void showBlockRate(unsigned rate);
// Plot 103 of the dialog, null when missing; a destroyed or replaced plot is
// noticed at the next call.
HWND iqPlot();
// Edit 105 of mainDialog, the log pane; remembered like the worker's controls.
HWND logPane();

// The worker's curves reach plot 103 as posted messages. While eight batches
// of them wait unhandled in the dialog thread's queue the next one is left
// out, so that a worker faster than the painting cannot make the queue grow
// without end; on the dialog's own thread there is always room.
bool plotQueueHasRoom();
// How many times plotQueueHasRoom said no since the program started.
uint32_t curveBatchesLeftOut();
// Ends a batch that was posted (its repaint request sent).
void endCurveBatch();

// Start of a worker: the thread whose stretches count, with the count reset.
void armKillableStretches(DWORD workerThreadId);
// Odd while the worker is inside a killable stretch; every entry and exit
// counts it up, so an unchanged odd value means "still in the same one".
uint32_t killableStretchCount();

// Marks a stretch of the worker in which it only waits (a serial transfer, a
// synchronous message to the dialog) and holds no lock of the heap or the
// run-time library, so it may be killed there. Only counts on the worker
// thread; elsewhere it does nothing. Keep formatting and allocation outside.
class KillableStretch {
  public:
    KillableStretch();
    ~KillableStretch();
    KillableStretch(const KillableStretch&) = delete;
    KillableStretch& operator=(const KillableStretch&) = delete;

  private:
    bool counted_;
};

// SendMessageW for the worker's synchronous messages to the dialog's
// controls, inside a killable stretch: while the UI thread has not handled
// the message the worker only waits.
inline LRESULT sendFromWorker(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    KillableStretch killable;
    return SendMessageW(window, message, wParam, lParam);
}
