#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "measurement/acquisition_worker.h"
#include "measurement/worker_lifetime.h"

// Start, stop and reaping of the acquisition worker, run by the UI thread.

// The dialog's timer that reaps the worker: the worker arms it as it ends,
// and stopWorker arms it again for a worker that has not ended yet.
constexpr UINT_PTR kReapTimer = kWorkerEndTimer;

// Start: clears the log, resets the stop flag, builds the run and creates
// the worker with `routine` (the Start button's is acquisitionWorker, which
// works the run it is given). False (and a log line) when the thread cannot
// be created.
bool startWorker(HWND dialog, LPTHREAD_START_ROUTINE routine);

// Ends the worker and reaps it: sets the stop flag, waits up to 100 ms while
// serving the messages the worker sends, then forces the end (exit code 99).
// A worker is only ever killed while it waits inside a KillableStretch; one
// that never reaches such a stretch within a second is left running, timer
// 21 is armed again and false is returned. True when no worker is left.
bool stopWorker();

// True while a worker exists (running, or ended but not reaped).
bool workerExists();

// The Start/Stop button: starts a worker when there is none, asks a running
// one to stop (button disabled, kReapTimer in a second) and ignores a click on
// one that has ended but is not reaped yet.
void onStartStop(HWND dialog);
