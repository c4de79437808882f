#include "measurement/acquisition_worker.h"

#include "common/timeline.h"
#include "measurement/measurement_run.h"
#include "measurement/worker_lifetime.h"

DWORD WINAPI acquisitionWorker(void* run) {
    PW_TIMELINE_THREAD("worker");
    const DWORD code = static_cast<MeasurementRun*>(run)->work();
    // The main dialog reaps the thread and logs the code when the timer fires.
    announceWorkerEnd();
    return code;
}
