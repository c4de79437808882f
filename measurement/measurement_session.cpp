#include "measurement/measurement_session.h"

#include <cstdio>

#include "measurement/acquisition_worker.h"
#include "measurement/block_evaluation.h"
#include "measurement/replay_source.h"
#include "measurement/session_recorder.h"
#include "sensor/sensor_protocol.h"

namespace {

// The session's header names what it was measured from: the port, or the
// recording a replay plays.
void beginRun(unsigned portIndex, uint32_t baudRate) {
    // What a killed run left: its fetch in place of the sensor's and the
    // recording's reference in place of the program's.
    closeReplay();
    if (replayPrepared()) {
        beginSessionRecording(replaySourceName(), baudRate, replayFile());
        return;
    }
    char port[16];
    std::snprintf(port, sizeof port, "COM%u", portIndex + 1);
    beginSessionRecording(port, baudRate);
}

// A fetch that failed is recorded when the sensor refused it with a
// status, whichever byte that was: the lines of that are part of the
// session's. One that timed out brought nothing to record.
void onFetch(const CheckBoxes& boxes, const ComplexArray& block, bool fetched) {
    if (fetched) {
        recordFetchedBlock(boxes, block);
        return;
    }
    const bool replaying = replayPrepared();
    if (replaying ? replayLastAnswered() : lastFetchAnswered())
        recordRefusedFetch(boxes, replaying ? replayLastStatus() : lastFetchStatus());
}

}  // namespace

void installMeasurementSession() {
    RunHooks hooks;
    hooks.playsSource = replayPrepared;
    hooks.openSource = openReplay;
    hooks.closeSource = closeReplay;
    hooks.beginRun = beginRun;
    hooks.endRun = endSessionRecording;
    setRunHooks(hooks);
    setBlockTap(onFetch);
}

void prepareMeasurementRun() {
    prepareSessionRecording();
    prepareReplay();
}
