#pragma once

#include "common/growable_array.h"
#include "signal/block_analysis.h"
#include "signal/dsp.h"

// One measurement cycle: fetch, condition, fit both ranges, log one line,
// and post the curves, at most once a frame of the screen. False when no
// block came (the fetch has logged why).
bool evaluatePhases();
// Posts the curves of the last pass if it was left out; the worker calls it
// once its cycles end.
void postLastPassCurves();

// The middle and end windows, built from the first block evaluated.
const GateWindow& middleGateWindow();
const GateWindow& endGateWindow();
// Worker thread: puts `other` in place of the windows and hands back those
// that were; the plot gets the new ones with the next pass that evaluates.
// Windows left empty are built from the next block evaluated.
void swapPhaseGates(PhaseGates& other);
// For tests: forget the windows, so the next block builds them again, and
// any pass held.
void resetPhaseWindows();
