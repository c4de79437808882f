#pragma once

#include <cstdint>

#include "common/check_boxes.h"
#include "measurement/block_evaluation.h"
#include "measurement/run_listener.h"
#include "measurement/tick_clock.h"
#include "signal/block_analysis.h"

// The measurement cycle of a run: fetch and condition a block, fit both
// ranges, log one line, and post the curves, at most once a frame of the
// screen. Owns the gate windows, built from the first block evaluated, and
// the pass held back by that pacing. Worker thread only.
class PhaseEvaluation {
  public:
    PhaseEvaluation(BlockEvaluation& blocks, TickClock& clock, const RunListeners& listeners);
    PhaseEvaluation(const PhaseEvaluation&) = delete;
    PhaseEvaluation& operator=(const PhaseEvaluation&) = delete;

    // One cycle; false when no block came (the fetch has logged why).
    bool evaluate();
    // Posts the curves of the last pass if it was left out; the worker calls
    // it once its cycles end.
    void postLastPassCurves();

    // The middle and end windows in force; empty until a block built them.
    const PhaseGates& gates() const { return gates_; }
    // The windows a run starts with and leaves behind, which the program
    // keeps from one run to the next; `show` when the plot does not show
    // them, so that the next pass posts them.
    void setGates(PhaseGates&& gates, bool show = false);
    PhaseGates takeGates();
    // Windows that stand in for the program's for the rest of the run (a
    // recording's), posted with the next pass; the program's are set aside,
    // and takeGates gives those back.
    void standIn(PhaseGates&& gates);
    bool standingIn() const { return standingIn_; }

  private:
    void postCurves(const BlockAnalysis& a, const CheckBoxes& boxes, bool last);

    BlockEvaluation& blocks_;
    TickClock& clock_;
    const RunListeners& listeners_;
    PhaseGates gates_;
    PhaseGates setAside_;
    bool standingIn_ = false;
    // Windows put in place from outside, for the plot with the next pass.
    bool gatesToShow_ = false;
    uint32_t lastFitTick_ = 0;
    bool fitsPosted_ = false;
    BlockAnalysis heldAnalysis_;
    CheckBoxes heldBoxes_;
    bool holding_ = false;
};
