#include "signal/phase_evaluation.h"

#include <windows.h>

#include "shell/log_pane.h"
#include "signal/block_evaluation.h"
#include "signal/tone_fit.h"

namespace {

// Built once, from the first block, and kept for the program's life; a block
// of another length reads them cyclically.
GateWindow middle_gate;
GateWindow end_gate;

bool buildGates(int n) {
    const int ramp = n / 16;
    const bool built = make_gate(middle_gate, n, MulDiv(n, 33, 100), MulDiv(n, 66, 100), ramp) &&
                       make_gate(end_gate, n, MulDiv(n, 66, 100), n, ramp);
    if (!built) {
        // Both or neither, so that the next block tries again from scratch.
        reset_phase_windows();
        logLine("evaluate_phases: Fenster lassen sich nicht bilden!");
        return false;
    }
    post_curve(middle_gate.values, 2);
    post_curve(end_gate.values, 3);
    return true;
}

}  // namespace

const GateWindow& middle_gate_window() {
    return middle_gate;
}
const GateWindow& end_gate_window() {
    return end_gate;
}

void reset_phase_windows() {
    middle_gate = GateWindow();
    end_gate = GateWindow();
}

float fit_tone(const FloatArray& x, const GateWindow& gate, int k) {
    ToneFit fit;
    if (!analyse_tone(x, gate, fit)) {
        logLine("fit_tone: Auswertung nicht m\xF6glich!");
        return 0.0f;
    }
    if (k % 2 == 0)
        post_curve(fit.magnitudes, k / 2 + 8);
    post_curve(fit.tone, k + 4);
    return fit.phase;
}

void evaluate_phases() {
    ComplexArray block;
    if (!get_measurement(block))
        return;
    const size_t n = block.size();
    // The transform takes only powers of two; such a block is shown but not
    // evaluated, and the worker goes on with the next one.
    if (!is_evaluable_length(n)) {
        logLine("evaluate_phases: Blockl\xE4nge %u nicht auswertbar!", static_cast<unsigned>(n));
        return;
    }
    if (middle_gate.values.empty() && !buildGates(static_cast<int>(n)))
        return;
    FloatArray i = map_to_float(block, real_part);
    FloatArray q = map_to_float(block, imag_part);
    if (i.size() != n || q.size() != n) {
        logLine("evaluate_phases: Kein Speicher!");
        return;
    }
    const float iMiddle = fit_tone(i, middle_gate, 0);
    const float qMiddle = fit_tone(q, middle_gate, 1);
    const float iEnd = fit_tone(i, end_gate, 2);
    const float qEnd = fit_tone(q, end_gate, 3);
    const PhaseReading r = phase_reading(iMiddle, qMiddle, iEnd, qEnd);
    logLine("Mitte: Phase=%.1f\xB0, Differenz=%.1f\xB0; Ende: Phase=%.1f\xB0, Differenz=%.1f\xB0",
            static_cast<double>(r.middle_phase), static_cast<double>(r.middle_difference),
            static_cast<double>(r.end_phase), static_cast<double>(r.end_difference));
}
