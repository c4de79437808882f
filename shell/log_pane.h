#pragma once

// Every status and error line of the program goes to edit 105 of the main
// dialog. logLine, setLogSink and formatLogLine come from the worker's
// channel; this is the pane's side, run on the dialog's thread.
#include "common/worker_channel.h"

// Puts a line into edit 105 of mainDialog, keeping a reader's selection.
// While lines come fast the pane is repainted at most every 33 ms.
void appendLogText(const wchar_t* text);
