#pragma once

#include "common/growable_array.h"
#include "signal/dsp.h"

// One measurement cycle: fetch, condition, fit both ranges, post the curves,
// log one line.
void evaluate_phases();

// The middle and end windows, built from the first block evaluated.
const GateWindow& middle_gate_window();
const GateWindow& end_gate_window();
// For tests: forget the windows, so the next block builds them again.
void reset_phase_windows();
