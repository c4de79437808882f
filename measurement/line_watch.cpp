#include "measurement/line_watch.h"

#include <windows.h>

#include "common/growable_array.h"
#include "common/killable_stretch.h"
#include "common/log_line.h"
#include "common/stop_request.h"
#include "measurement/dialog_controls.h"
#include "sensor/rate_probe.h"
#include "sensor/sensor_protocol.h"
#include "sensor/serial_port.h"

namespace {

// A stop ends the wait within one slice.
constexpr DWORD kStopSliceMs = 20;

// Sleeps `ms` in slices, false as soon as a stop is requested.
bool pause(uint32_t ms) {
    const DWORD start = GetTickCount();
    while (stopRequested.load() == 0) {
        const DWORD gone = GetTickCount() - start;
        if (gone >= ms)
            return true;
        KillableStretch killable;
        Sleep(ms - gone < kStopSliceMs ? ms - gone : kStopSliceMs);
    }
    return false;
}

}  // namespace

LineWatch::LineWatch(unsigned portIndex,
                     uint32_t baudRate,
                     BlockEvaluation& blocks,
                     TickClock& clock)
    : portIndex_(portIndex), baudRate_(baudRate), blocks_(blocks), clock_(clock) {}

void LineWatch::afterCycle(bool gotBlock, uint32_t now) {
    if (sensorPort.lostError() != 0) {
        silent_ = false;
        waitForReturn();
        return;
    }
    if (gotBlock) {
        silent_ = false;
        cameBack();
        return;
    }
    if (!silent_) {
        silent_ = true;
        silentSince_ = now;
        return;
    }
    if (now - silentSince_ < kSilentBoundMs || stopRequested.load() != 0)
        return;
    if (bringUp())
        cameBack();
    silentSince_ = clock_.milliseconds();
    if (sensorPort.lostError() != 0)
        waitForReturn();
}

void LineWatch::waitForReturn() {
    if (!returning_) {
        logLine("Verbindung zu COM%u verloren (Fehler %lu), warte auf den Sensor \x85",
                portIndex_ + 1, static_cast<unsigned long>(sensorPort.lostError()));
        returning_ = true;
    }
    // Nothing sent ahead can be answered on a line that is gone.
    setFetchAhead(false);
    sensorPort.closePort();
    showBlockRate(0);
    while (waitForPort()) {
        if (bringUp()) {
            cameBack();
            return;
        }
        // There, but silent: the cycles take over, one line a time-out,
        // until the bound brings it up again.
        if (sensorPort.lostError() == 0)
            return;
        setFetchAhead(false);
        sensorPort.closePort();
    }
}

// Wine fails the open of a COM name whose terminal is gone with
// ERROR_FILE_NOT_FOUND at once, so a try costs next to nothing.
bool LineWatch::waitForPort() {
    while (pause(kRetryMs)) {
        if (sensorPort.reopenPort(portIndex_))
            return true;
    }
    return false;
}

// As a Start brings the sensor up, with one step in front: a sensor that
// kept our rate (only the line was away) answers at it, and is not sent a
// rate request at 19200 that it would only hear as noise. One that restarted
// answers there with its power-on rate, or not at all on a real line, and
// is told our rate from its own.
bool LineWatch::bringUp() {
    if (!sensorListensAt(baudRate_)) {
        if (sensorPort.lostError() != 0 || !sensorPort.setBaudRate(SerialPort::kOpeningBaudRate) ||
            !changeBaudRate(baudRate_))
            return false;
    }
    if (!setResultSelector(kSelectorIqBlock))
        return false;
    // Nothing is out on a port just opened or after a failed fetch.
    setFetchAhead(true);
    ComplexArray firstBlock;
    return blocks_.measure(firstBlock) && !firstBlock.empty();
}

void LineWatch::cameBack() {
    if (!returning_)
        return;
    returning_ = false;
    logLine("Verbindung zu COM%u wieder da", portIndex_ + 1);
}
