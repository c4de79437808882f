#pragma once

#include "common/log_line.h"

// The log's way into the dialog's pane. On the dialog's thread a line goes
// into the pane at once; from any other thread it is one synchronous
// message, which the dialog's thread answers by putting the line in, so the
// caller goes on only once its line is in the pane.

// The shell's pane writer, run on the dialog's thread only.
void setPaneWriter(LogSink writer);

// The dialog's thread puts in a line another thread sent.
void putSentLine(const wchar_t* line);

// Called by the pane writer once the line is in: a worker that sent it goes
// on from here while the dialog's thread still works on (paints the pane).
// Does nothing for a line that was not sent from another thread, and then
// answers false.
bool releaseLineSender();
