#pragma once

#include <cstdint>

#include "measurement/block_evaluation.h"
#include "measurement/block_source.h"
#include "measurement/dialog_channel.h"
#include "measurement/line_watch.h"
#include "measurement/phase_evaluation.h"
#include "measurement/run_listener.h"
#include "measurement/tick_clock.h"
#include "measurement/worker_exit_code.h"

// One measurement from Start to its end: built on the UI thread right before
// the worker is created, worked by the worker (acquisitionWorker), and let go
// by the UI thread once the worker has been reaped. It owns everything a run
// changes as it goes: the Blackman window, the gate windows, the plot's pace
// and the rate window (BlockEvaluation), the pass held back and its pacing
// (PhaseEvaluation), the watch over a live sensor's line (LineWatch); and it
// takes its block source, its listeners, its clock and the dialog's channel
// it shows its blocks on (RunDialog), which all outlive it.
class MeasurementRun {
  public:
    MeasurementRun(BlockSource& source,
                   uint32_t baudRate,
                   TickClock& clock = systemClock(),
                   RunDialog& dialog = dialogChannel());
    MeasurementRun(const MeasurementRun&) = delete;
    MeasurementRun& operator=(const MeasurementRun&) = delete;

    // Before the worker starts. False when the run has no room for another.
    bool addListener(RunListener& listener) { return listeners_.add(listener); }

    // The whole run on the worker thread: the source opened, a first block,
    // then cycles until Stop or the source's end, and the source closed.
    // Returns the exit code; the listeners hear the start and the end on
    // every path.
    WorkerExitCode work();

    // The run's steps one at a time, for a caller that drives them itself.
    BlockEvaluation& blocks() { return blocks_; }
    PhaseEvaluation& phases() { return phases_; }

  private:
    WorkerExitCode start();

    BlockSource& source_;
    uint32_t baudRate_;
    RunListeners listeners_;
    BlockEvaluation blocks_;
    PhaseEvaluation phases_;
    // Between the cycles of a source on a line of its own.
    bool watching_ = false;
    LineWatch watch_;
    TickClock& clock_;
};
