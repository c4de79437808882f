#include "measurement/line_watch.h"

#include <windows.h>

#include <cstdio>

#include "common/growable_array.h"
#include "common/killable_stretch.h"
#include "common/line_loss_text.h"
#include "common/log_line.h"
#include "common/stop_request.h"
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

bool lineLost() {
    return sensorPort.lostError() != 0;
}

}  // namespace

LineWatch::LineWatch(unsigned portIndex,
                     uint32_t baudRate,
                     BlockEvaluation& blocks,
                     BlockFetcher* fetcher,
                     TickClock& clock,
                     const RunListeners& listeners)
    : portIndex_(portIndex),
      baudRate_(baudRate),
      blocks_(blocks),
      fetcher_(fetcher),
      clock_(clock),
      listeners_(listeners) {
    std::snprintf(portName_, sizeof portName_, "COM%u", portIndex + 1);
}

void LineWatch::restartFetching() {
    if (fetcher_)
        fetcher_->restart();
}

void LineWatch::afterCycle(bool gotBlock, uint32_t now) {
    if (lineLost()) {
        silent_ = false;
        waitForReturn();
        return;
    }
    if (gotBlock) {
        silent_ = false;
        return;
    }
    if (!silent_) {
        silent_ = true;
        silentSince_ = now;
        return;
    }
    if (now - silentSince_ < kSilentBoundMs || stopRequested.load() != 0)
        return;
    // Its next block is evaluated as every other: the sensor did not go.
    if (configure())
        restartFetching();
    silentSince_ = clock_.milliseconds();
    if (lineLost())
        waitForReturn();
}

// From the loss to the first block after the return, or to a stop.
void LineWatch::waitForReturn() {
    lose();
    while (sensorPort.isOpen() || waitForPort()) {
        if (!configure()) {
            if (lineLost()) {
                sensorPort.closePort();
                continue;
            }
            // There, but deaf: its set-up is tried again, one line a try.
            if (!pause(kRetryMs))
                return;
            continue;
        }
        logLine(kLineBackFormat, portName_);
        listeners_.tell([&](RunListener& l) { l.lineBack(portName_); });
        if (fetchFirstBlock() || stopRequested.load() != 0)
            return;
        lose();
    }
}

void LineWatch::lose() {
    const DWORD error = sensorPort.lostError();
    logLine(kLineLostFormat, portName_, static_cast<unsigned>(error));
    listeners_.tell([&](RunListener& l) { l.lineLost(portName_, error); });
    // Nothing sent ahead can be answered on a line that is gone.
    restartFetching();
    sensorPort.closePort();
    blocks_.dialog().showBlockRate(0);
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

// A Start's rate change and selector, with one step in front: a sensor that
// kept our rate (only the line was away) answers at it, and is not sent a
// rate request at 19200 that it would only hear as noise. One that
// restarted answers there with its power-on rate, or not at all on a real
// line, and is told our rate from its own.
bool LineWatch::configure() {
    if (!sensorListensAt(baudRate_)) {
        if (lineLost() || !sensorPort.setBaudRate(SerialPort::kOpeningBaudRate) ||
            !changeBaudRate(baudRate_))
            return false;
    }
    return setResultSelector(kSelectorIqBlock);
}

// The return's first block, which proves that the sensor delivers, as a
// Start's does. A fetch that timed out left nothing behind, so the next one
// is the first block still; after a refusal the cycles take over. Silent
// for the bound, the sensor gets its rate and selector again. False when
// the line was lost meanwhile.
bool LineWatch::fetchFirstBlock() {
    // Nothing is out on a port just opened.
    restartFetching();
    uint32_t since = clock_.milliseconds();
    while (stopRequested.load() == 0) {
        ComplexArray firstBlock;
        if (blocks_.measure(firstBlock))
            return true;
        if (lineLost())
            return false;
        if (fetcher_ && fetcher_->lastAnswered() && fetcher_->lastStatus() != API_SUCCESS)
            return true;
        if (clock_.milliseconds() - since >= kSilentBoundMs) {
            configure();
            if (lineLost())
                return false;
            since = clock_.milliseconds();
        }
    }
    return true;
}
