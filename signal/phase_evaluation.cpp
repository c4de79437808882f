#include "signal/phase_evaluation.h"

#include "common/check_boxes.h"
#include "common/log_text.h"
#include "common/worker_channel.h"
#include "signal/block_analysis.h"
#include "signal/block_evaluation.h"

namespace {

// Built once, from the first block evaluated, and kept for the program's life.
PhaseGates gates;

// Traces 2 and 3 only when the windows were built, then per fit its spectrum
// (I only) and its tone, in the fits' order; one repaint request for all.
void postCurves(const BlockAnalysis& a, const CheckBoxes& boxes) {
    if (!boxes.visual)
        return;
    uint32_t mask = 0;
    if (a.gates_built) {
        mask |= post_curve_data(gates.middle.values, 2, boxes);
        mask |= post_curve_data(gates.end.values, 3, boxes);
    }
    // The gates go out once only, so they never wait for room; a pass whose
    // dialog is still busy with earlier curves leaves its own out.
    const bool room = plotQueueHasRoom();
    for (int k = 0; room && k < kFitCount; ++k) {
        if (!a.fitted[k])
            continue;
        if (spectrum_trace(k) >= 0)
            mask |= post_curve_data(a.fits[k].magnitudes, spectrum_trace(k), boxes);
        mask |= post_curve_data(a.fits[k].tone, tone_trace(k), boxes);
    }
    post_repaint(mask, boxes);
    if (mask)
        endCurveBatch();
}

}  // namespace

const GateWindow& middle_gate_window() {
    return gates.middle;
}
const GateWindow& end_gate_window() {
    return gates.end;
}

void reset_phase_windows() {
    gates = PhaseGates();
}

void evaluate_phases() {
    ComplexArray block;
    CheckBoxes boxes;
    if (!get_measurement(block, boxes))
        return;
    BlockAnalysis analysis;
    analyse_block(block, gates, analysis);
    if (analysis.outcome == AnalysisOutcome::Evaluated) {
        for (bool fitted : analysis.fitted) {
            if (!fitted)
                logLine("%s", kFitFailedText);
        }
    }
    char line[kLogLineBytes];
    format_analysis_line(analysis, line, sizeof line);
    logLine("%s", line);
    // The curves go after the line: the dialog's thread paints them while the
    // worker fetches the next block, instead of the line waiting behind the
    // paint for its turn in the pane.
    postCurves(analysis, boxes);
}
