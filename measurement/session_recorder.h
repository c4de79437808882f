#pragma once

#include <windows.h>

#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"
#include "measurement/run_listener.h"

// Records measurements into session files (signal/session_format), written by
// the worker itself: each Start to Stop is one session in a file of its own.
// The first session of a chosen file goes into the file itself, each later
// one into the first of FILE-2, FILE-3, ... (the counter before the
// extension) that does not exist yet, so no session overwrites another's.
// A chosen file that exists already is only replaced when the user agreed
// to it, and never while it is the recording being played; else the first
// session too takes the first free numbered name. The log names the file.
// Every record goes out with one write of its own, so whatever ends the
// program leaves the file readable up to its last whole block. A file that
// cannot be created or written ends the recording with one log line; the
// measurement goes on.

// UI thread. The file for the sessions from the next Start on; null or
// empty turns recording off, which also ends a session being recorded
// after its current block. `mayReplace` when the user was asked whether an
// existing file of that name is to be replaced, and said yes.
void chooseRecording(const wchar_t* path, bool mayReplace = false);
// True while recording is on (a failed write turns it off).
bool recordingChosen();
// The chosen file, empty when off; borrowed.
const wchar_t* recordingPath();
// True while a choice is not yet handed to a run: chosen while a measurement
// runs, it records from the next Start on, as a session is one Start to Stop
// whose first block is the run's first.
bool recordingWaitsForStart();

// UI thread, before the worker is created: hands the choice over to the
// next worker run.
void prepareSessionRecording();

// The name of session `number` of the chosen `base`: the base itself for
// the first, else the counter before the extension of the name's last part
// ("a\\b.pwrec" -> "a\\b-2.pwrec"); either separator ends a folder. False
// when it does not fit in `capacity` characters.
bool sessionFileName(const wchar_t* base, unsigned number, wchar_t* out, size_t capacity);

// Worker thread. At the start of a run, with what the session measures
// from ("COM3", or the file a replay plays) and at which baud rate, the
// file a replay plays, which the session never writes over, and the run's
// clock, which stamps the line's loss and return as the run stamps its
// blocks.
void beginSessionRecording(const RunStart& start);
// The length of the gate windows in force for the next record; the header
// with the first record says the one of its block.
void noteGateLength(uint32_t length);
// Each fetched block as it arrived, with the check boxes that condition it
// and the run's stamp of its fetch; called before the conditioning, so that
// the header of the first block still sees the reference in force at Start.
void recordFetchedBlock(const CheckBoxes& boxes, const ComplexArray& block, uint64_t stampUs);
// A fetch the sensor refused with this status (not success): recorded as
// its status alone, as the program read nothing past it.
void recordRefusedFetch(const CheckBoxes& boxes, uint8_t status, uint64_t stampUs);
// The line to the sensor went away, with the Windows error code that told
// of it, and came back, each called at that moment with the port's name
// ("COM3"): the session's file marks the gap, so that the evaluator and a
// replay give the same lines. The block that brings the sensor up again
// after its return is fetched as a Start's first is, and like that one it
// gets no result line. Nothing is recorded before the session's first block
// (its header goes out with it).
void recordLineLost(const char* portName, uint32_t error);
void recordLineBack(const char* portName);
// At the end of a run: closes the session's file.
void endSessionRecording();

// The recorder as a run's listener: a session begins with the run, every
// fetch is recorded as it came, and the session's file closes with the run.
class SessionRecording final : public RunListener {
  public:
    void runStarted(const RunStart& start) override;
    void blockFetched(const FetchedBlock& fetched) override;
    void lineLost(const char* portName, uint32_t error) override;
    void lineBack(const char* portName) override;
    void runEnded() override;
};
