#pragma once

#include <cstddef>
#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"
#include "measurement/tick_clock.h"
#include "signal/block_analysis.h"

// Who hears of a run besides the dialog: a recorder, a plot over time. All
// calls come on the worker thread, in this order: runStarted, then for each
// fetch blockFetched and, for a block the cycles evaluated, blockEvaluated,
// and last runEnded. Between the fetches the sensor's line may be lost and
// come back (lineLost, lineBack); the fetch right after lineBack is the
// return's first block, which like a Start's is not evaluated.

// The run's clock and its reading at Start: a listener that stamps an event
// of its own (a lost line) counts clock.microseconds() - startMicroseconds,
// so that its stamps and the blocks' come from one clock.
struct RunStart {
    const char* sourceName;  // borrowed: "COM3", or the recording a replay plays
    uint32_t baudRate;
    const wchar_t* playedFile;  // borrowed: the recording a replay plays, else null
    TickClock& clock;
    uint64_t startMicroseconds;
};

// Before the block is conditioned: the samples as they came, with the boxes
// that condition them. `block` is empty for a fetch that failed; `refused`
// then says whether an answer refused it, with which status. `gateLength`
// is the length of the gate windows in force as the block came, 0 while
// none are built. The stamp is the moment the fetch ended, counted from the
// run's start: the one time of the block, which a recording keeps and the
// evaluated block carries, so that whatever is drawn over time from a run
// and from its recording stands at the same instants.
struct FetchedBlock {
    const CheckBoxes& boxes;
    const ComplexArray& block;
    bool fetched;
    bool refused;
    uint8_t status;
    uint32_t gateLength;
    uint64_t microsecondsSinceStart;
};

// After the pass: the analysis with the phases at full precision, and the
// stamp its fetch was heard with.
struct EvaluatedBlock {
    const CheckBoxes& boxes;
    const BlockAnalysis& analysis;
    uint64_t microsecondsSinceStart;
};

class RunListener {
  public:
    virtual void runStarted(const RunStart& start) { (void)start; }
    virtual void blockFetched(const FetchedBlock& fetched) { (void)fetched; }
    virtual void blockEvaluated(const EvaluatedBlock& evaluated) { (void)evaluated; }
    // The line to the port (borrowed: "COM3") went away, with the system's
    // error code that told of it; and it came back, the sensor set up again.
    virtual void lineLost(const char* portName, uint32_t error) {
        (void)portName;
        (void)error;
    }
    virtual void lineBack(const char* portName) { (void)portName; }
    virtual void runEnded() {}

  protected:
    ~RunListener() = default;
};

// The listeners of one run, in the order they were added; not owned.
class RunListeners {
  public:
    static constexpr size_t kCapacity = 4;
    // False when full.
    bool add(RunListener& listener) {
        if (count_ == kCapacity)
            return false;
        items_[count_++] = &listener;
        return true;
    }
    template <typename Call>
    void tell(Call call) const {
        for (size_t k = 0; k < count_; ++k)
            call(*items_[k]);
    }

  private:
    RunListener* items_[kCapacity] = {};
    size_t count_ = 0;
};
