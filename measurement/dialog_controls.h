#pragma once

#include <windows.h>

#include "common/check_boxes.h"

// The dialog's controls the worker reads and sets in every block.

// "Merken", "Subtrahieren", "Fenstern" and "&Visualisierung" in one round
// trip (kCheckBoxesMessage); all unchecked for a window without them.
CheckBoxes readCheckBoxes();
void uncheckRemember();
// The block rate in IDC_RATE.
void showBlockRate(unsigned rate);
// The dialog's IDC_PLOT_IQ, null when missing; a destroyed or replaced plot
// is noticed at the next call.
HWND iqPlot();
