#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "common/killable_stretch.h"
#include "common/stop_request.h"

// What the UI thread and the worker share over one worker's life: the end's
// announcement and the start of the stretches in which the worker may be
// killed. The stop flag and the stretches themselves are common/, since the
// serial line reads and marks them too.

// A timer on the dialog: the worker arms it as it ends, and the dialog then
// reaps the thread.
constexpr UINT_PTR kWorkerEndTimer = 21;
void announceWorkerEnd();

// Start of a worker: the thread whose stretches count, with the count reset,
// and no curve batch waiting.
void armKillableStretches(DWORD workerThreadId);
