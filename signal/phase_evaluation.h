#pragma once

#include "common/growable_array.h"
#include "signal/dsp.h"

// One measurement cycle: fetch, condition, fit both ranges, log one line.
void evaluate_phases();

// The phase in radians of the strongest component of x seen through the
// gate; k (0 to 3) picks the traces for its tone (k + 4) and, for even k, its
// magnitude spectrum (k / 2 + 8).
float fit_tone(const FloatArray& x, const GateWindow& gate, int k);

// The middle and end windows, built from the first block evaluated.
const GateWindow& middle_gate_window();
const GateWindow& end_gate_window();
// For tests: forget the windows, so the next block builds them again.
void reset_phase_windows();
