#pragma once

#include "common/growable_array.h"
#include "signal/dsp.h"

// One measurement cycle: fetch, condition, fit both ranges, post the curves,
// log one line.
void evaluatePhases();

// The middle and end windows, built from the first block evaluated.
const GateWindow& middleGateWindow();
const GateWindow& endGateWindow();
// For tests: forget the windows, so the next block builds them again.
void resetPhaseWindows();
