#pragma once

#include <windows.h>

#include "measurement/worker_exit_code.h"

// Thread routine started by the Start button with the MeasurementRun to
// work (measurement/measurement_run.h), which outlives the thread. Arms
// kWorkerEndTimer on mainDialog as it ends, on every path.
DWORD WINAPI acquisitionWorker(void* run);
