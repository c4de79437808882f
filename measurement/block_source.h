#pragma once

#include <cstdint>

#include "common/growable_array.h"
#include "sensor/block_fetcher.h"
#include "signal/block_analysis.h"
#include "measurement/worker_exit_code.h"

// Where a run's blocks come from: the sensor on its port, or a recording
// played in its place. A run holds one source for its whole life and calls
// it on the worker thread only.

enum class FetchResult {
    kBlock,     // a block came (it may hold no samples)
    kFailed,    // this fetch failed and the source logged why; the next may work
    kEnded,     // nothing more will come: the run ends as after Stop
    kLineGone,  // the line itself went away (a port that is no more)
};

class BlockSource {
  public:
    virtual ~BlockSource() = default;
    // What the run measures from, as a session names it: "COM3", or the
    // recording being played. Borrowed, valid until the next call.
    virtual const char* name() = 0;
    // Readies the first fetch: WORKER_STOPPED, or the exit code of the step
    // that failed (and logged its line).
    virtual WorkerExitCode open() = 0;
    virtual FetchResult fetch(ComplexArray& block) = 0;
    // Whether the last fetch that failed was refused with a status (any
    // byte, 0 too) and which; false when no answer came at all.
    virtual bool refusal(uint8_t& status) = 0;
    // The recording the source plays, which nothing of the run may write
    // over; null for a live source. Borrowed.
    virtual const wchar_t* playedFile() { return nullptr; }
    // After a successful open: true for a source that brings the gate
    // windows its blocks were evaluated with (a recording), which stand in
    // for the program's for the run; windows left empty are built from the
    // run's first evaluated block.
    virtual bool ownGates(PhaseGates& gates) {
        (void)gates;
        return false;
    }
    // True for a source on a serial line of its own, whose port the run
    // then looks after between its cycles (measurement/line_watch.h).
    virtual bool watchedPort(unsigned& portIndex) {
        (void)portIndex;
        return false;
    }
    // Whether the block just fetched is the first after the line to the
    // sensor came back, which a run conditions and does not evaluate, as
    // a sensor brought up again gives it (a recording that plays a gap).
    virtual bool broughtUp() { return false; }
    // The fetcher of a source on a serial line, which the watch over the
    // line restarts when the port is opened anew; null for any other.
    virtual BlockFetcher* lineFetcher() { return nullptr; }
    // On every path after open, whether it worked or not.
    virtual void close() = 0;
};
