#pragma once

// The log's way into the dialog's pane: every line is one kLogLineMessage
// (measurement/dialog_wire.h) to mainDialog, which puts it in. From the
// dialog's own thread the send is a call, so the line is in at once; from
// any other thread the caller goes on once the dialog has its line in.
// Without a dialog the line is dropped.

// Once, at program start, before any line is written.
void routeLogToDialog();
