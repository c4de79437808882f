#include "measurement/sensor_source.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "common/log_line.h"
#include "sensor/adapter_latency.h"
#include "sensor/sensor_protocol.h"
#include "sensor/serial_port.h"

namespace {

// As many as the line asks for, unless the environment names a number: the
// benchmark does, to measure the choice beside others in one run.
unsigned requestsOutWanted() {
    char text[16];
    const DWORD length = GetEnvironmentVariableA("PW_REQUESTS_OUT", text, sizeof(text));
    if (length == 0 || length >= sizeof(text))
        return BlockFetcher::kChosenByLine;
    char* end = nullptr;
    const unsigned long wanted = std::strtoul(text, &end, 10);
    return *end == '\0' && wanted <= BlockFetcher::kMostOut ? static_cast<unsigned>(wanted)
                                                            : BlockFetcher::kChosenByLine;
}

}  // namespace

SensorSource::SensorSource(unsigned portIndex, uint32_t baudRate)
    : portIndex_(portIndex), baudRate_(baudRate) {
    std::snprintf(name_, sizeof name_, "COM%u", portIndex + 1);
}

WorkerExitCode SensorSource::open() {
    if (!sensorPort.openPort(portIndex_, 0))
        return WORKER_PORT_FAILED;
    // Said once a Start: behind an adapter whose timer is long, a sensor that
    // takes one request at a time is slow, and the fallback says so.
    uint32_t latencyMs = 0;
    if (adapterLatencyMs(portIndex_, latencyMs))
        logLine("USB-Adapter: Latenzzeit %u ms", static_cast<unsigned>(latencyMs));
    fetcher_.setAdapterLatencyMs(latencyMs);
    if (!changeBaudRate(baudRate_))
        return WORKER_BAUD_FAILED;
    if (!setResultSelector(kSelectorIqBlock))
        return WORKER_SELECTOR_FAILED;
    // Nothing is out on a port just opened, whatever a killed run left.
    fetcher_.begin(requestsOutWanted());
    return WORKER_STOPPED;
}

FetchResult SensorSource::fetch(ComplexArray& block) {
    // The block is asked for directly, without reading the selector first.
    if (fetchResultData(fetcher_, block, kSelectorIqBlock))
        return FetchResult::kBlock;
    return sensorPort.lostError() != 0 ? FetchResult::kLineGone : FetchResult::kFailed;
}

bool SensorSource::refusal(uint8_t& status) {
    status = fetcher_.lastStatus();
    return fetcher_.lastAnswered();
}

void SensorSource::close() {
    // An answer still travelling must not meet the next open.
    fetcher_.drain();
    sensorPort.closePort();
}
