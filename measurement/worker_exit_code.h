#pragma once

#include <windows.h>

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
