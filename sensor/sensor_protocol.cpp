#include "sensor/sensor_protocol.h"

#include <windows.h>

#include <cstdlib>

#include "common/log_line.h"
#include "sensor/serial_port.h"

namespace {

// The short count has already been logged by the port.
bool writeWhole(const uint8_t* request, uint32_t length) {
    return sensorPort.writeExact(request, length) == length;
}

bool readWhole(uint8_t* answer, uint32_t length) {
    return sensorPort.readExact(answer, length) == length;
}

}  // namespace

bool checkAnswerStatus(uint8_t status) {
    if (status == API_SUCCESS)
        return true;
    logLine(kWrongAnswerFormat, statusAsSigned(status), statusName(status));
    // At the line's pace the rest of this answer is still on its way; purged
    // at once, it would become the start of the next answer, and so on.
    sensorPort.dropUntilQuiet();
    sensorPort.purgePort();
    return false;
}

bool getParameter(uint8_t id, uint32_t& value) {
    uint8_t request[kGetParameterRequestLength];
    buildGetParameter(id, request);
    if (!writeWhole(request, sizeof(request)))
        return false;
    uint8_t answer[kGetParameterAnswerLength];
    if (!readWhole(answer, sizeof(answer)) || !checkAnswerStatus(answer[0]))
        return false;
    value = bigEndian32(answer + 1);
    return true;
}

bool setParameter(uint8_t id, uint32_t value, bool answerAwaited) {
    uint8_t request[kSetParameterRequestLength];
    buildSetParameter(id, value, request);
    if (!writeWhole(request, sizeof(request)))
        return false;
    if (!answerAwaited)
        return true;
    uint8_t status = 0;
    return readWhole(&status, 1) && checkAnswerStatus(status);
}

uint32_t getResultSelector() {
    uint32_t selector = 0;
    if (!getParameter(PARAM_RESULT_SELECTOR, selector)) {
        logLine("Get result data selector failed.");
        return 0;
    }
    return selector;
}

bool setResultSelector(uint32_t value) {
    return setParameter(PARAM_RESULT_SELECTOR, value, true);
}

bool changeBaudRate(uint32_t rate) {
    // The sensor switches without answering, so nothing is read at either rate;
    // the pauses let the request leave the line before the own rate changes.
    if (!setParameter(PARAM_BAUD_RATE, rate, false))
        return false;
    Sleep(1);
    if (!sensorPort.setBaudRate(rate))
        return false;
    Sleep(1);
    return true;
}

bool readSampleBlock(ComplexArray& block) {
    BlockFetcher once;
    once.begin(0);
    return once.fetch(block);
}

bool fetchResultData(BlockFetcher& fetcher, ComplexArray& block, uint32_t selector) {
    if (selector == 0)
        selector = getResultSelector();
    if (!(selector & kSelectorIqBlock))
        return false;
    return fetcher.fetch(block);
}
