#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "common/killable_stretch.h"
#include "common/stop_request.h"
#include "measurement/dialog_wire.h"

// What the UI thread and the worker share over one worker's life: the end's
// announcement and the start of the stretches in which the worker may be
// killed. The stop flag and the stretches themselves are common/, since the
// serial line reads and marks them too.

// Arms kWorkerEndTimer (measurement/dialog_wire.h) as the worker ends.
void announceWorkerEnd();

// Start of a worker: the thread whose stretches count, with the count reset,
// and no curve batch waiting.
void armKillableStretches(DWORD workerThreadId);
