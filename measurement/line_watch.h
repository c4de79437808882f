#pragma once

#include <cstdint>

#include "measurement/block_evaluation.h"
#include "measurement/run_listener.h"
#include "measurement/tick_clock.h"
#include "sensor/block_fetcher.h"

// Looks after the sensor's line between the worker's cycles. A line whose
// device is gone (sensorPort.lostError) is said once, closed and waited
// for: the same port, never another, is tried every kRetryMs until it opens
// or a stop is requested. The sensor is then brought up again as a Start
// brings it up: its rate, the result selector, and a first block that is
// conditioned but not evaluated; the cycles go on after it. A sensor that
// is there but has given no block for kSilentBoundMs gets its rate and
// selector again on the open port, since it most likely restarted at its
// power-on rate and hears only noise at ours; its blocks are then evaluated
// as before, each one.
class LineWatch {
  public:
    // Long enough that a sensor which only pauses (a cable bumped) is not
    // set up anew; short enough that one which restarted measures again
    // within about as long as a lost line takes to come back. A sensor
    // answers every fetch within its read bound, so two seconds of nothing
    // are some twenty time-outs in a row.
    static constexpr uint32_t kSilentBoundMs = 2000;
    // Between tries of a port that is not there, or of a sensor that does
    // not answer its set-up: a few a second, each try of a missing port
    // costing a fraction of a millisecond.
    static constexpr uint32_t kRetryMs = 250;

    // `blocks` fetches the first block of a sensor brought up again, as a
    // Start fetches it, through `fetcher` (the source's; null for a source
    // on no line); `clock` is the run's; `listeners` hear of the loss and
    // the return.
    LineWatch(unsigned portIndex,
              uint32_t baudRate,
              BlockEvaluation& blocks,
              BlockFetcher* fetcher,
              TickClock& clock,
              const RunListeners& listeners);
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // After every cycle on the sensor's port: whether it gave a block, and
    // the time in milliseconds.
    void afterCycle(bool gotBlock, uint32_t now);

  private:
    void waitForReturn();
    void lose();
    bool waitForPort();
    bool configure();
    bool fetchFirstBlock();

    unsigned portIndex_;
    uint32_t baudRate_;
    // Nothing is out on a port opened anew, nor on a line that went.
    void restartFetching();

    BlockEvaluation& blocks_;
    BlockFetcher* fetcher_;
    TickClock& clock_;
    const RunListeners& listeners_;
    char portName_[16];
    // Since when the fetches gave no block; valid while silent_.
    uint32_t silentSince_ = 0;
    bool silent_ = false;
};
