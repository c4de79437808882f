#pragma once

#include <windows.h>

// The wire between the worker's side of a measurement and the main dialog:
// the dialog's handle and the messages measurement/ sends it, with what each
// carries. The dialog's procedure (shell/) answers them; nothing here knows
// the shell.

// The main dialog's window, set first thing at WM_INITDIALOG.
extern HWND mainDialog;

// True on the thread that owns mainDialog.
bool onDialogThread();

// Sent (from the worker, or on the dialog's own thread) with one log line:
// lParam is a const wchar_t* to the line, NUL-terminated and ending in CR
// LF, valid until the send returns. The dialog puts it into its log pane
// and replies as soon as the line is in, so the sender goes on before the
// pane repaints.
constexpr UINT kLogLineMessage = WM_APP + 1;
// Sent to read "Merken", "Subtrahieren", "Fenstern" and "&Visualisierung"
// in one round trip: lParam is a CheckBoxes* (common/check_boxes.h) that
// the dialog fills in before it returns.
constexpr UINT kCheckBoxesMessage = WM_APP + 2;
// Posted behind a batch of curves, without parameters; lands after the
// batch's own messages in the dialog thread's queue, so its handling says
// the batch was taken in (takeCurveBatch, measurement/curve_batches.h).
constexpr UINT kCurveBatchMessage = WM_APP + 3;

// A timer the worker arms on mainDialog as it ends, with a delay of 0: the
// dialog then reaps the thread.
constexpr UINT_PTR kWorkerEndTimer = 21;
