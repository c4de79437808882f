#pragma once

// Every status and error line of the program goes to IDC_LOG of the main
// dialog. logLine, setLogSink and formatLogLine are common/log_line.h's, the
// route into the dialog log_routing.h's; this is the pane's side, run on the
// dialog's thread.
#include "common/log_line.h"
#include "measurement/log_routing.h"

// Puts a line into IDC_LOG of mainDialog, keeping a reader's selection.
// While lines come fast the pane is repainted at most every 34 ms, and the
// lines of that time go in together just before; whatever reads the pane
// meanwhile finds them in.
void appendLogText(const wchar_t* text);
