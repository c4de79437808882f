#include "sensor/sensor_protocol.h"

#include <windows.h>

#include <cstdlib>

#include "common/log_line.h"
#include "common/stop_request.h"
#include "common/win_handles.h"
#include "sensor/serial_port.h"

namespace {

// The short count has already been logged by the port.
bool writeWhole(const uint8_t* request, uint32_t length) {
    return sensorPort.writeExact(request, length) == length;
}

bool readWhole(uint8_t* answer, uint32_t length) {
    return sensorPort.readExact(answer, length) == length;
}

// A block's data may take longer on the line than any other answer.
bool readWholeData(uint8_t* data, uint32_t length) {
    return sensorPort.readSized(data, length) == length;
}

// Worker thread only: whether the next fetch is sent as soon as a block has
// been read, and whether such a request is out and its answer not yet read.
bool fetchAhead = false;
bool requestOutstanding = false;
// Whether the last fetch's answer header came whole, and its status byte;
// the byte means nothing without the header, as any value may come in it.
bool lastAnswered = false;
uint8_t lastStatus = 0;

bool statusOk(uint8_t status) {
    if (status == API_SUCCESS)
        return true;
    logLine(kWrongAnswerFormat, statusAsSigned(status), statusName(status));
    // At the line's pace the rest of this answer is still on its way; purged
    // at once, it would become the start of the next answer, and so on.
    sensorPort.dropUntilQuiet();
    sensorPort.purgePort();
    return false;
}

}  // namespace

bool getParameter(uint8_t id, uint32_t& value) {
    uint8_t request[kGetParameterRequestLength];
    buildGetParameter(id, request);
    if (!writeWhole(request, sizeof(request)))
        return false;
    uint8_t answer[kGetParameterAnswerLength];
    if (!readWhole(answer, sizeof(answer)) || !statusOk(answer[0]))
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
    return readWhole(&status, 1) && statusOk(status);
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

namespace {

bool writeFetchRequest() {
    const uint8_t request = CMD_GET_RESULT_DATA;
    return writeWhole(&request, 1);
}

// The answer to a fetch request that is already out: header, status, data.
bool readSampleAnswer(ComplexArray& block) {
    uint8_t header[kResultHeaderLength];
    if (!readWhole(header, sizeof(header)))
        return false;
    lastAnswered = true;
    lastStatus = header[0];
    if (!statusOk(header[0]))
        return false;
    uint32_t count = bigEndian16(header + 1);
    uint32_t length = 2 * count;
    HeapBytes bytes(length);
    if (!bytes.get())
        return false;
    if (length && !readWholeData(bytes.get(), length))
        return false;
    // The whole answer is in with success: the sensor can work on the next
    // block while this one is decoded and evaluated. A request that cannot
    // be written has logged itself; the next fetch then starts afresh. Once
    // the stop flag is up no further pass comes, so nothing is sent.
    if (fetchAhead && stopRequested.load() == 0)
        requestOutstanding = writeFetchRequest();
    return decodeSamples(bytes.get(), count, block);
}

}  // namespace

bool readSampleBlock(ComplexArray& block) {
    lastAnswered = false;
    lastStatus = 0;
    const bool sent = requestOutstanding;
    requestOutstanding = false;
    if (!sent && !writeFetchRequest())
        return false;
    return readSampleAnswer(block);
}

bool lastFetchAnswered() {
    return lastAnswered;
}

uint8_t lastFetchStatus() {
    return lastStatus;
}

void setFetchAhead(bool on) {
    fetchAhead = on;
    // Either way nothing is out afterwards: it goes on right after the port
    // was opened with its receive side emptied, and off once the answer
    // still out was dropped. A worker killed in between never dropped its
    // answer, and the next start must not wait for it.
    requestOutstanding = false;
}

void dropOutstandingAnswer() {
    if (!requestOutstanding)
        return;
    requestOutstanding = false;
    uint8_t header[kResultHeaderLength];
    if (sensorPort.readSilently(header, sizeof(header)) != sizeof(header) ||
        header[0] != API_SUCCESS) {
        sensorPort.purgePort();
        return;
    }
    const uint32_t length = 2u * bigEndian16(header + 1);
    HeapBytes bytes(length);
    if (length && bytes.get())
        sensorPort.readSilently(bytes.get(), length);
}

bool fetchResultData(ComplexArray& block, uint32_t selector) {
    if (selector == 0)
        selector = getResultSelector();
    if (!(selector & kSelectorIqBlock))
        return false;
    return readSampleBlock(block);
}
