#pragma once

#include "common/check_boxes.h"
#include "common/growable_array.h"
#include "signal/block_analysis.h"
#include "signal/block_conditioning.h"

// One pass over a fetched block, the same steps for the program and for the
// offline evaluator: the conditioning as the check boxes say, the analysis,
// and the block's log lines. What only the program does (unchecking
// "Merken", posting the conditioned block, counting the rate) it does in
// the observer's hooks, at the points the pass calls them.
class PassObserver {
  public:
    // One log line, without CR LF, Windows-1252.
    virtual void line(const char* text) = 0;
    // The block completed a capture of the reference: "Merken" unchecks.
    virtual void captureCompleted() {}
    // The block is conditioned; called once per pass, after its lines so far.
    virtual void conditioned(const ComplexArray& block) { (void)block; }

  protected:
    ~PassObserver() = default;
};

// The conditioning alone: capture, subtraction and window, with the line of
// a window that could not be built.
void conditionPass(ComplexArray& block,
                   const CheckBoxes& boxes,
                   ReferenceState& reference,
                   FloatArray& blackman,
                   PassObserver& observer);

// The whole pass: conditionPass, then the analysis (building `gates` from
// the first block), a line for each fit that failed and the result line.
void runBlockPass(ComplexArray& block,
                  const CheckBoxes& boxes,
                  ReferenceState& reference,
                  FloatArray& blackman,
                  PhaseGates& gates,
                  PassObserver& observer,
                  BlockAnalysis& analysis);
