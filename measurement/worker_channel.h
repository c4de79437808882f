#pragma once

#include <windows.h>

// The one way by which the acquisition worker, the evaluation and the plot's
// curves reach the main dialog. Its jobs sit in modules of their own: the log
// route (log_routing.h), the dialog's controls (dialog_controls.h), the curve
// batches' back-pressure (curve_batches.h) and the worker's lifetime
// (worker_lifetime.h). The shell sits above it and hands the dialog's side
// in; nothing here knows the shell.

// The main dialog's window, set first thing at WM_INITDIALOG.
extern HWND mainDialog;

// True on the thread that owns mainDialog.
bool onDialogThread();

// Private messages of the main dialog; lParam points at the caller's data,
// which outlives the synchronous send.
constexpr UINT kLogLineMessage = WM_APP + 1;
constexpr UINT kCheckBoxesMessage = WM_APP + 2;
// Posted behind a batch of curves; lands after the batch's own messages in
// the dialog thread's queue, so its handling says the batch was taken in.
constexpr UINT kCurveBatchMessage = WM_APP + 3;

// The dialog procedure hands every message here first; true when it was one
// of the channel's (it is then handled).
bool handleChannelMessage(UINT message, WPARAM wParam, LPARAM lParam);
