#pragma once

// Every status and error line of the program goes to IDC_LOG of the main
// dialog. logLine and its route are common/log_line.h's, the route into the
// dialog measurement/log_routing.h's; this is the pane's side, run on the
// dialog's thread.
#include "common/log_line.h"
#include "measurement/log_routing.h"

// The dialog's answer to kLogLineMessage (measurement/dialog_wire.h): the
// line goes into the pane, and a sender on another thread is replied to as
// soon as it is in.
void putSentLine(const wchar_t* line);

// Puts a line into IDC_LOG of mainDialog, keeping a reader's selection.
// While lines come fast the pane is repainted at most every 34 ms, and the
// lines of that time go in together just before; whatever reads the pane
// meanwhile finds them in.
void appendLogText(const wchar_t* text);
