#include "measurement/acquisition_worker.h"

#include "common/timeline.h"
#include "measurement/worker_lifetime.h"
#include "sensor/sensor_protocol.h"
#include "sensor/serial_port.h"
#include "measurement/block_evaluation.h"
#include "measurement/line_watch.h"
#include "measurement/phase_evaluation.h"

namespace {

// Installed before any worker starts, read by the workers.
RunHooks runHooks;

// Steps up to the first block; every failure leaves its exit code.
DWORD startMeasurement(unsigned portIndex, uint32_t baudRate, bool fromSource) {
    if (fromSource) {
        if (!runHooks.openSource || !runHooks.openSource())
            return WORKER_SOURCE_FAILED;
    } else if (!sensorPort.openPort(portIndex, 0))
        return WORKER_PORT_FAILED;
    if (!fromSource && !changeBaudRate(baudRate))
        return WORKER_BAUD_FAILED;
    if (!fromSource && !setResultSelector(kSelectorIqBlock))
        return WORKER_SELECTOR_FAILED;
    setFetchAhead(true);
    // An empty first block is as useless as none: there is nothing to cycle on.
    ComplexArray firstBlock;
    if (!getMeasurement(firstBlock) || firstBlock.empty())
        return WORKER_FIRST_BLOCK_FAILED;
    return WORKER_STOPPED;
}

}  // namespace

void setRunHooks(const RunHooks& hooks) {
    runHooks = hooks;
}

DWORD WINAPI acquisitionWorker(void*) {
    PW_TIMELINE_THREAD("worker");
    // Read once: a change in the dialog takes effect at the next Start.
    const LineChoice line = lineChoice();
    const bool fromSource = runHooks.playsSource && runHooks.playsSource();
    if (runHooks.beginRun)
        runHooks.beginRun(line.portIndex, line.baudRate);
    DWORD code = startMeasurement(line.portIndex, line.baudRate, fromSource);
    if (code == WORKER_STOPPED) {
        // A cycle in progress always runs to its end, time-outs included.
        LineWatch watch(line.portIndex, line.baudRate);
        while (stopRequested.load() == 0) {
            const bool gotBlock = evaluatePhases();
            if (!fromSource)
                watch.afterCycle(gotBlock, measurementTick());
        }
        postLastPassCurves();
    }
    // On every path: an answer still travelling must not meet the next open.
    dropOutstandingAnswer();
    setFetchAhead(false);
    sensorPort.closePort();
    if (fromSource && runHooks.closeSource)
        runHooks.closeSource();
    if (runHooks.endRun)
        runHooks.endRun();
    // The main dialog reaps the thread and logs the code when the timer fires.
    announceWorkerEnd();
    return code;
}
