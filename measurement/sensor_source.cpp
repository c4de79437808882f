#include "measurement/sensor_source.h"

#include <cstdio>

#include "sensor/sensor_protocol.h"
#include "sensor/serial_port.h"

SensorSource::SensorSource(unsigned portIndex, uint32_t baudRate)
    : portIndex_(portIndex), baudRate_(baudRate) {
    std::snprintf(name_, sizeof name_, "COM%u", portIndex + 1);
}

WorkerExitCode SensorSource::open() {
    if (!sensorPort.openPort(portIndex_, 0))
        return WORKER_PORT_FAILED;
    if (!changeBaudRate(baudRate_))
        return WORKER_BAUD_FAILED;
    if (!setResultSelector(kSelectorIqBlock))
        return WORKER_SELECTOR_FAILED;
    setFetchAhead(true);
    return WORKER_STOPPED;
}

FetchResult SensorSource::fetch(ComplexArray& block) {
    // The block is asked for directly, without reading the selector first.
    if (fetchResultData(block, kSelectorIqBlock))
        return FetchResult::kBlock;
    return sensorPort.lostError() != 0 ? FetchResult::kLineGone : FetchResult::kFailed;
}

bool SensorSource::refusal(uint8_t& status) {
    status = lastFetchStatus();
    return lastFetchAnswered();
}

void SensorSource::close() {
    // An answer still travelling must not meet the next open.
    dropOutstandingAnswer();
    setFetchAhead(false);
    sensorPort.closePort();
}
