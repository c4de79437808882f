#pragma once

#include "measurement/run_dialog.h"

// The program's RunDialog: the main dialog's controls through
// measurement/dialog_controls.h, and IDC_PLOT_IQ fed with posted messages
// whose arrays the control takes over, at most eight bursts waiting
// (measurement/curve_batches.h). Nothing is allocated for a plot that will
// not show it. Any thread; the program's runs use it.
RunDialog& dialogChannel();
