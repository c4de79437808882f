#pragma once

#include <windows.h>

#include "common/check_boxes.h"

// The dialog's controls the worker reads and sets in every block, through
// handles it remembers.

// "Merken", "Subtrahieren", "Fenstern" and "&Visualisierung" in one round trip.
CheckBoxes readCheckBoxes();
// The dialog's thread answers readCheckBoxes' message.
void fillCheckBoxes(CheckBoxes& boxes);
void uncheckRemember();
// The block rate in IDC_RATE.
void showBlockRate(unsigned rate);
// The dialog's IDC_PLOT_IQ, null when missing; a destroyed or replaced plot
// is noticed at the next call.
HWND iqPlot();
// IDC_LOG of mainDialog, the log pane.
HWND logPane();
