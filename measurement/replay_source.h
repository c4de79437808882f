#pragma once

#include <cstdint>

#include "common/growable_array.h"
#include "measurement/block_source.h"

// Plays a recorded session (any format version) through the worker in place of
// the sensor: each fetch gets the next recorded block, no earlier after the
// Start than it came in the recording. A version-2 recording brings its
// reference in force at Start, which stands in for the program's own for the
// run, and its check boxes: "Merken", "Subtrahieren" and "Fenstern" are set
// as the first block had them and then moved wherever the recording moved
// them, so that the session's lines come out again; a box the user clicks
// meanwhile acts on the blocks as with a live sensor, until the recording
// moves that box itself. The evaluation's gate windows are the
// recording's too: built as its header says, or from its first evaluated
// block when the session started without them (and for version 1), as
// peilwerk_eval builds them; the program's own come back at the end. A line
// the recording lost is lost here too: its lines come at their times, the
// gap is waited out, and the first block after the return is fetched and
// conditioned without a result line, as the worker brings a sensor up. The
// file is read as a stream, so it may be of any length. After the last
// block the replay logs "Aufzeichnung zu Ende: N Blöcke" and the run ends as
// after Stop.

// UI thread. The recording for the runs from the next Start on; null or
// empty turns replay off.
void chooseReplay(const wchar_t* path);
bool replayChosen();
// The chosen file, empty when off; borrowed.
const wchar_t* replayPath();

// UI thread, before the worker is created: hands the choice to the next run.
void prepareReplay();

// Worker thread.
// True when the coming run plays a recording.
bool replayPrepared();
// The file's name in the log's code page, for the session recorder, and as
// chosen; borrowed.
const char* replaySourceName();
const wchar_t* replayFile();
// Checks the whole file, then opens it for playing; a file that cannot be
// read, is damaged, is empty or holds no whole block gets one log line with
// the offset and false. A file cut inside its last record is played up to
// its last whole block, with a log line.
bool openReplay();
// The fetch of a replay run, in place of the sensor's: the next recorded
// block, or after the last one line that the recording is at its end and
// kEnded; kEnded too for a Stop while it waits out a lost line.
FetchResult replayFetch(ComplexArray& block);
// Whether the block just fetched is the first after a lost line came back.
bool replayBroughtUp();
// Whether the last fetch played a recorded answer (not so after the last
// block, where no sensor answers), and the status of that answer: what a
// failed fetch was refused with.
bool replayLastAnswered();
uint8_t replayLastStatus();
// Gives the program its own reference back and lets the file go; does
// nothing when no replay is open.
void closeReplay();

// The chosen recording as a run's source, in the sensor's place. A run that
// was killed never closed its replay: the source closes it when it goes,
// which is on the UI thread once the worker is gone.
class ReplaySource final : public BlockSource {
  public:
    ReplaySource() = default;
    ~ReplaySource() override;
    ReplaySource(const ReplaySource&) = delete;
    ReplaySource& operator=(const ReplaySource&) = delete;

    const char* name() override;
    WorkerExitCode open() override;
    FetchResult fetch(ComplexArray& block) override;
    bool refusal(uint8_t& status) override;
    const wchar_t* playedFile() override { return replayFile(); }
    bool ownGates(PhaseGates& gates) override;
    bool broughtUp() override;
    void close() override;
};
