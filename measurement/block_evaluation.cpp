#include "measurement/block_evaluation.h"

#include <windows.h>

#include "common/log_line.h"
#include "common/timeline.h"
#include "measurement/reference_signal.h"
#include "signal/block_conditioning.h"
#include "signal/block_pass.h"

namespace {

constexpr uint32_t kPlotInterval = 50;
constexpr uint32_t kShortestRateWindow = 200;
constexpr uint32_t kLongestRateWindow = 1000;

}  // namespace

// The program's side of a pass: its lines go to the log, a completed capture
// unchecks "Merken", and the conditioned block feeds the plot and the rate.
class BlockEvaluation::DialogPass final : public PassObserver {
  public:
    DialogPass(BlockEvaluation& evaluation, const CheckBoxes& boxes)
        : evaluation_(evaluation), boxes_(boxes) {}

    void line(const char* text) override { logLine("%s", text); }
    void captureCompleted() override { evaluation_.dialog_.uncheckRemember(); }
    void conditioned(const ComplexArray& block) override {
        evaluation_.plotAndCount(block, boxes_);
    }

  private:
    BlockEvaluation& evaluation_;
    const CheckBoxes& boxes_;
};

BlockEvaluation::BlockEvaluation(BlockSource& source,
                                 RunDialog& dialog,
                                 TickClock& clock,
                                 const RunListeners& listeners)
    : source_(source), dialog_(dialog), clock_(clock), listeners_(listeners) {}

uint64_t BlockEvaluation::markStart() {
    startMicroseconds_ = clock_.microseconds();
    lastFetchMicroseconds_ = 0;
    return startMicroseconds_;
}

uint32_t BlockEvaluation::gateLength() const {
    return gatesInForce_ ? static_cast<uint32_t>(gatesInForce_->middle.values.size()) : 0;
}

void BlockEvaluation::countBlockRate() {
    ++rateBlockCount_;
    const uint32_t now = clock_.milliseconds();
    const uint32_t elapsed = now - rateWindowStart_;
    if (elapsed < kShortestRateWindow)
        return;
    // A longer window spans a pause or the start and would show a wrong rate.
    if (elapsed <= kLongestRateWindow) {
        dialog_.showBlockRate(static_cast<unsigned>(
            MulDiv(static_cast<int>(rateBlockCount_), 1000, static_cast<int>(elapsed))));
    }
    rateBlockCount_ = 0;
    rateWindowStart_ = now;
}

void BlockEvaluation::plotAndCount(const ComplexArray& block, const CheckBoxes& boxes) {
    const uint32_t now = clock_.milliseconds();
    // Behind a busy dialog the curves wait for the next block with room.
    if (now - lastPlotTick_ >= kPlotInterval && (!boxes.visual || dialog_.curvesHaveRoom())) {
        dialog_.postIq(block, boxes);
        lastPlotTick_ = now;
    }
    countBlockRate();
}

// Read while the block's answer is on its way (its request went out as the
// previous block came in), and before the dialog's thread starts painting
// the previous pass's curves, which it would otherwise finish first.
bool BlockEvaluation::fetchMeasurement(ComplexArray& block, CheckBoxes& boxes) {
    PW_TIMELINE_SPAN("measurement");
    if (sourceEnded_)
        return false;
    const CheckBoxes current = dialog_.readCheckBoxes();
    ComplexArray fetched;
    FetchResult result;
    {
        PW_TIMELINE_SPAN("fetch");
        result = source_.fetch(fetched);
    }
    lastFetchMicroseconds_ = clock_.microseconds() - startMicroseconds_;
    if (result == FetchResult::kEnded) {
        sourceEnded_ = true;
        return false;
    }
    if (result != FetchResult::kBlock) {
        uint8_t status = 0;
        const bool refused = source_.refusal(status);
        const FetchedBlock failed{
            current, fetched, false, refused, status, gateLength(), lastFetchMicroseconds_};
        listeners_.tell([&](RunListener& l) { l.blockFetched(failed); });
        logLine("%s", kFetchFailedText);
        return false;
    }
    const FetchedBlock heard{
        current, fetched, true, false, 0, gateLength(), lastFetchMicroseconds_};
    listeners_.tell([&](RunListener& l) { l.blockFetched(heard); });
    if (fetched.empty()) {
        logLine("%s", kNoDataText);
        return false;
    }
    block.swap(fetched);
    boxes = current;
    return true;
}

bool BlockEvaluation::measure(ComplexArray& block) {
    CheckBoxes boxes;
    return measure(block, boxes);
}

bool BlockEvaluation::measure(ComplexArray& block, CheckBoxes& boxes) {
    if (!fetchMeasurement(block, boxes))
        return false;
    DialogPass pass(*this, boxes);
    conditionPass(block, boxes, referenceState(), blackmanWindow_, pass);
    return true;
}

bool BlockEvaluation::evaluate(ComplexArray& block,
                               CheckBoxes& boxes,
                               PhaseGates& gates,
                               BlockAnalysis& analysis) {
    if (!fetchMeasurement(block, boxes))
        return false;
    if (source_.broughtUp()) {
        // As the first block of a sensor brought up again: no result line.
        DialogPass pass(*this, boxes);
        conditionPass(block, boxes, referenceState(), blackmanWindow_, pass);
        return false;
    }
    PW_TIMELINE_SPAN("pass");
    DialogPass pass(*this, boxes);
    runBlockPass(block, boxes, referenceState(), blackmanWindow_, gates, pass, analysis);
    return true;
}
