#include "measurement/phase_evaluation.h"

#include <utility>

#include "common/timeline.h"

namespace {

// A screen shows a new picture about every 16 ms: a pass's curves go out at
// most that often. Posting every pass at several hundred blocks a second
// cost the worker more than its fetch could hide, for pictures nobody
// sees. A pass left out is held, so that the last pass before the worker
// stops can still go out and the plot's fits belong to the log's last line.
constexpr uint32_t kFitInterval = 16;

}  // namespace

PhaseEvaluation::PhaseEvaluation(BlockEvaluation& blocks,
                                 TickClock& clock,
                                 const RunListeners& listeners)
    : blocks_(blocks), clock_(clock), listeners_(listeners) {
    blocks_.setGatesInForce(&gates_);
}

void PhaseEvaluation::setGates(PhaseGates&& gates, bool show) {
    gates_ = std::move(gates);
    gatesToShow_ = show;
}

PhaseGates PhaseEvaluation::takeGates() {
    PhaseGates& own = standingIn_ ? setAside_ : gates_;
    PhaseGates taken = std::move(own);
    own = PhaseGates();
    return taken;
}

void PhaseEvaluation::standIn(PhaseGates&& gates) {
    if (!standingIn_)
        setAside_ = std::move(gates_);
    gates_ = std::move(gates);
    standingIn_ = true;
    gatesToShow_ = true;
}

// Traces 2 and 3 only when the windows were built, then per fit its spectrum
// (I only) and its tone, in the fits' order; one repaint request for all.
void PhaseEvaluation::postCurves(const BlockAnalysis& a, const CheckBoxes& boxes, bool last) {
    if (!boxes.visual)
        return;
    PW_TIMELINE_SPAN("curve posts");
    RunDialog& dialog = blocks_.dialog();
    uint32_t mask = 0;
    if (a.gatesBuilt || (gatesToShow_ && gates_.built())) {
        mask |= dialog.postCurve(gates_.middle.values, 2, boxes);
        mask |= dialog.postCurve(gates_.end.values, 3, boxes);
        gatesToShow_ = false;
    }
    // The gates go out once only, so they never wait for room; a pass whose
    // dialog is still busy with earlier curves leaves its own out; the last
    // one, a single batch more, never.
    const bool room = last || dialog.curvesHaveRoom();
    for (int k = 0; room && k < kFitCount; ++k) {
        if (!a.fitted[k])
            continue;
        if (spectrumTrace(k) >= 0)
            mask |= dialog.postCurve(a.fits[k].magnitudes, spectrumTrace(k), boxes);
        mask |= dialog.postCurve(a.fits[k].tone, toneTrace(k), boxes);
    }
    dialog.endCurves(mask, boxes);
}

bool PhaseEvaluation::evaluate() {
    ComplexArray block;
    CheckBoxes boxes;
    BlockAnalysis analysis;
    if (!blocks_.evaluate(block, boxes, gates_, analysis))
        return false;
    const EvaluatedBlock heard{boxes, analysis, blocks_.lastFetchMicroseconds()};
    listeners_.tell([&](RunListener& l) { l.blockEvaluated(heard); });
    holding_ = false;
    if (!boxes.visual)
        return true;
    // The curves go after the line: the dialog's thread paints them while the
    // worker fetches the next block, instead of the line waiting behind the
    // paint for its turn in the pane. New windows always go out.
    const uint32_t now = clock_.milliseconds();
    if (fitsPosted_ && !analysis.gatesBuilt && !gatesToShow_ && now - lastFitTick_ < kFitInterval) {
        std::swap(heldAnalysis_, analysis);
        heldBoxes_ = boxes;
        holding_ = true;
        return true;
    }
    postCurves(analysis, boxes, false);
    fitsPosted_ = true;
    lastFitTick_ = now;
    return true;
}

void PhaseEvaluation::postLastPassCurves() {
    if (!holding_)
        return;
    holding_ = false;
    postCurves(heldAnalysis_, heldBoxes_, true);
    heldAnalysis_ = BlockAnalysis();
}
