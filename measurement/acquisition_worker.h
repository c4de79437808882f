#pragma once

#include <windows.h>

#include <cstdint>

// Exit codes of the worker thread.
enum WorkerExitCode : DWORD {
    WORKER_STOPPED = 0,
    WORKER_PORT_FAILED = 10,
    WORKER_BAUD_FAILED = 11,
    WORKER_SELECTOR_FAILED = 12,
    WORKER_FIRST_BLOCK_FAILED = 13,
    WORKER_SOURCE_FAILED = 14,
    WORKER_KILLED = 99,
};

// Thread routine started by the Start button with a null argument.
DWORD WINAPI acquisitionWorker(void* argument);

// What a run measures from besides the sensor and who hears of each run,
// installed once before any worker starts (installMeasurementSession in
// the program; the worker's tests run it bare); a null member is left out.
struct RunHooks {
    // True when the coming run plays its blocks from elsewhere (a recorded
    // session): the port stays shut and openSource takes its place, false
    // from it ending the run with WORKER_SOURCE_FAILED; closeSource comes
    // on every path after it.
    bool (*playsSource)() = nullptr;
    bool (*openSource)() = nullptr;
    void (*closeSource)() = nullptr;
    // First and last thing of every run, with the port and rate it uses.
    void (*beginRun)(unsigned portIndex, uint32_t baudRate) = nullptr;
    void (*endRun)() = nullptr;
};
void setRunHooks(const RunHooks& hooks);
