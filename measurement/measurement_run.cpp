#include "measurement/measurement_run.h"

#include "common/stop_request.h"

namespace {

unsigned watchedPortOf(BlockSource& source, bool& watched) {
    unsigned portIndex = 0;
    watched = source.watchedPort(portIndex);
    return portIndex;
}

}  // namespace

MeasurementRun::MeasurementRun(BlockSource& source,
                               uint32_t baudRate,
                               TickClock& clock,
                               RunDialog& dialog)
    : source_(source),
      baudRate_(baudRate),
      blocks_(source, dialog, clock, listeners_),
      phases_(blocks_, clock, listeners_),
      watch_(watchedPortOf(source, watching_),
             baudRate,
             blocks_,
             source.lineFetcher(),
             clock,
             listeners_),
      clock_(clock) {}

// Steps up to the first block; every failure leaves its exit code.
WorkerExitCode MeasurementRun::start() {
    const WorkerExitCode opened = source_.open();
    if (opened != WORKER_STOPPED)
        return opened;
    PhaseGates own;
    if (source_.ownGates(own))
        phases_.standIn(std::move(own));
    // An empty first block is as useless as none: there is nothing to cycle on.
    ComplexArray firstBlock;
    if (!blocks_.measure(firstBlock) || firstBlock.empty())
        return blocks_.sourceEnded() ? WORKER_STOPPED : WORKER_FIRST_BLOCK_FAILED;
    return WORKER_STOPPED;
}

WorkerExitCode MeasurementRun::work() {
    const uint64_t startMicroseconds = blocks_.markStart();
    const RunStart started{source_.name(), baudRate_, source_.playedFile(), clock_,
                           startMicroseconds};
    listeners_.tell([&](RunListener& l) { l.runStarted(started); });
    const WorkerExitCode code = start();
    if (code == WORKER_STOPPED && !blocks_.sourceEnded()) {
        // A cycle in progress always runs to its end, time-outs included.
        while (stopRequested.load() == 0 && !blocks_.sourceEnded()) {
            const bool gotBlock = phases_.evaluate();
            if (watching_)
                watch_.afterCycle(gotBlock, clock_.milliseconds());
        }
        phases_.postLastPassCurves();
    }
    source_.close();
    listeners_.tell([](RunListener& l) { l.runEnded(); });
    return code;
}
