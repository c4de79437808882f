#include "sensor/acquisition_worker.h"

#include "shell/app_state.h"

// Placeholder until the acquisition worker lands.
DWORD WINAPI acquisitionWorker(void*) {
    SetTimer(mainDialog, 21, 0, nullptr);
    return WORKER_PORT_FAILED;
}
