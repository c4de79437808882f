#pragma once

#include <cstdint>

#include "common/growable_array.h"
#include "sensor/block_fetcher.h"
#include "sensor/protocol_framing.h"

// The exchanges with the sensor over sensorPort. Every failure is logged by
// the step that meets it and reported as false; there are no retries. An
// answer whose status is not API_SUCCESS is logged with the status and both
// port buffers are purged, so the rest of that answer cannot be taken for the
// next one.

bool getParameter(uint8_t id, uint32_t& value);
// With answerAwaited false the exchange ends once the request is written.
bool setParameter(uint8_t id, uint32_t value, bool answerAwaited);
// The sensor's result selector, 0 when it cannot be read.
uint32_t getResultSelector();
bool setResultSelector(uint32_t value);
// Tells the sensor the new rate, then follows with the own port.
bool changeBaudRate(uint32_t rate);
// True for an answer status of API_SUCCESS; any other is logged with its
// name, and what is still coming is read until the line is quiet and both
// buffers are purged.
bool checkAnswerStatus(uint8_t status);

// One I/Q block with requests and answers strictly alternating; a count of
// 0 gives an empty block and success.
bool readSampleBlock(ComplexArray& block);

// Fetches the sensor's result data through `fetcher`, with the requests it
// keeps out; with the I/Q selector (bit 0) a block of complex samples, each
// byte minus 128. A selector of 0 asks the sensor first.
bool fetchResultData(BlockFetcher& fetcher, ComplexArray& block, uint32_t selector);
