#pragma once

#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"
#include "measurement/block_source.h"
#include "measurement/run_dialog.h"
#include "measurement/run_listener.h"
#include "measurement/tick_clock.h"
#include "signal/block_analysis.h"

// One block of a run: fetched from the run's source, conditioned by the check
// boxes, fed to IDC_PLOT_IQ at most every 50 ms, its rate shown in IDC_RATE.
// The boxes are read once, as the block's answer is on its way, and the
// block's later posts follow that snapshot. Worker thread only.
class BlockEvaluation {
  public:
    BlockEvaluation(BlockSource& source,
                    RunDialog& dialog,
                    TickClock& clock,
                    const RunListeners& listeners);
    BlockEvaluation(const BlockEvaluation&) = delete;
    BlockEvaluation& operator=(const BlockEvaluation&) = delete;

    // Fetches and conditions a block into `block` and its snapshot into
    // `boxes`; false (the block left as it was) for a fetch that failed or
    // brought no samples, and when the source has ended.
    bool measure(ComplexArray& block, CheckBoxes& boxes);
    bool measure(ComplexArray& block);

    // measure's steps, then the whole pass (signal/block_pass.h) with the
    // program's reference, the run's Blackman window and `gates`: the
    // analysis and the block's log lines. A block the source says brought
    // the sensor up again is only conditioned, and false.
    bool evaluate(ComplexArray& block,
                  CheckBoxes& boxes,
                  PhaseGates& gates,
                  BlockAnalysis& analysis);

    // The gate windows in force, which the listeners hear the length of
    // with each fetch; not owned.
    void setGatesInForce(const PhaseGates* gates) { gatesInForce_ = gates; }

    // True once the source said that nothing more will come.
    bool sourceEnded() const { return sourceEnded_; }
    // The dialog the run shows its blocks on.
    RunDialog& dialog() { return dialog_; }
    // The millisecond tick the run paces its posts by.
    uint32_t tick() { return clock_.milliseconds(); }

    // The origin of the fetches' stamps: the run's clock now.
    uint64_t markStart();
    // The stamp of the last fetch, counted from markStart.
    uint64_t lastFetchMicroseconds() const { return lastFetchMicroseconds_; }

  private:
    class DialogPass;
    bool fetchMeasurement(ComplexArray& block, CheckBoxes& boxes);
    void plotAndCount(const ComplexArray& block, const CheckBoxes& boxes);
    void countBlockRate();
    uint32_t gateLength() const;

    BlockSource& source_;
    RunDialog& dialog_;
    TickClock& clock_;
    const RunListeners& listeners_;
    bool sourceEnded_ = false;
    const PhaseGates* gatesInForce_ = nullptr;
    FloatArray blackmanWindow_;
    uint32_t lastPlotTick_ = 0;
    uint32_t rateWindowStart_ = 0;
    uint32_t rateBlockCount_ = 0;
    uint64_t startMicroseconds_ = 0;
    uint64_t lastFetchMicroseconds_ = 0;
};
