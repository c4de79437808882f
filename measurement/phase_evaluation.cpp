#include "measurement/phase_evaluation.h"

#include <utility>

#include "common/check_boxes.h"
#include "common/timeline.h"
#include "measurement/curve_batches.h"
#include "signal/block_analysis.h"
#include "measurement/block_evaluation.h"

namespace {

// Built once, from the first block evaluated, and kept for the program's life
// (a replay stands the recording's in for its run).
PhaseGates gates;
// Windows put in place from outside, for the plot with the next pass.
bool gatesSwapped = false;

// A screen shows a new picture about every 16 ms: a pass's curves go out at
// most that often. Posting every pass at several hundred blocks a second
// cost the worker more than its fetch could hide, for pictures nobody
// sees. A pass left out is held, so that the last pass before the worker
// stops can still go out and the plot's fits belong to the log's last line.
// Touched by the worker alone.
constexpr uint32_t kFitInterval = 16;
uint32_t lastFitTick = 0;
bool fitsPosted = false;
BlockAnalysis heldAnalysis;
CheckBoxes heldBoxes;
bool holding = false;

// Traces 2 and 3 only when the windows were built, then per fit its spectrum
// (I only) and its tone, in the fits' order; one repaint request for all.
void postCurves(const BlockAnalysis& a, const CheckBoxes& boxes, bool last = false) {
    if (!boxes.visual)
        return;
    PW_TIMELINE_SPAN("curve posts");
    uint32_t mask = 0;
    if (a.gatesBuilt || (gatesSwapped && gates.built())) {
        mask |= postCurveData(gates.middle.values, 2, boxes);
        mask |= postCurveData(gates.end.values, 3, boxes);
        gatesSwapped = false;
    }
    // The gates go out once only, so they never wait for room; a pass whose
    // dialog is still busy with earlier curves leaves its own out; the last
    // one, a single batch more, never.
    const bool room = last || plotQueueHasRoom();
    for (int k = 0; room && k < kFitCount; ++k) {
        if (!a.fitted[k])
            continue;
        if (spectrumTrace(k) >= 0)
            mask |= postCurveData(a.fits[k].magnitudes, spectrumTrace(k), boxes);
        mask |= postCurveData(a.fits[k].tone, toneTrace(k), boxes);
    }
    postRepaint(mask, boxes);
    if (mask)
        endCurveBatch();
}

}  // namespace

const GateWindow& middleGateWindow() {
    return gates.middle;
}
const GateWindow& endGateWindow() {
    return gates.end;
}

void swapPhaseGates(PhaseGates& other) {
    std::swap(gates, other);
    gatesSwapped = true;
}

void resetPhaseWindows() {
    gates = PhaseGates();
    gatesSwapped = false;
    fitsPosted = false;
    holding = false;
    heldAnalysis = BlockAnalysis();
}

bool evaluatePhases() {
    ComplexArray block;
    CheckBoxes boxes;
    BlockAnalysis analysis;
    if (!evaluateMeasurement(block, boxes, gates, analysis))
        return false;
    holding = false;
    if (!boxes.visual)
        return true;
    // The curves go after the line: the dialog's thread paints them while the
    // worker fetches the next block, instead of the line waiting behind the
    // paint for its turn in the pane. New windows always go out.
    const uint32_t now = measurementTick();
    if (fitsPosted && !analysis.gatesBuilt && !gatesSwapped && now - lastFitTick < kFitInterval) {
        std::swap(heldAnalysis, analysis);
        heldBoxes = boxes;
        holding = true;
        return true;
    }
    postCurves(analysis, boxes);
    fitsPosted = true;
    lastFitTick = now;
    return true;
}

void postLastPassCurves() {
    if (!holding)
        return;
    holding = false;
    postCurves(heldAnalysis, heldBoxes, true);
    heldAnalysis = BlockAnalysis();
}
