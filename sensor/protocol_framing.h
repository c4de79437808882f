#pragma once

#include <cstddef>
#include <cstdint>

#include "common/growable_array.h"

// The sensor's binary command protocol as bytes on the wire, with no port
// behind it: requests to build, answers to take apart. Multi-byte numbers
// travel most significant byte first.

enum SensorCommand : uint8_t {
    CMD_GET_PARAMETER = 0x01,
    CMD_SET_PARAMETER = 0x02,
    CMD_GET_RESULT_DATA = 0x03,
};

enum SensorParameter : uint8_t {
    PARAM_RESULT_SELECTOR = 0x41,
    PARAM_BAUD_RATE = 0x49,
};

// Bit 0 of the result selector: the I/Q sample block.
constexpr uint32_t kSelectorIqBlock = 1;

enum SensorStatus : uint8_t {
    API_SUCCESS = 1,
    API_SUCCESS_WEAK_SIGNAL = 2,
    API_ERROR_NO_TARGET = 250,
    API_ERROR_FORBIDDEN = 251,
    API_ERROR_RANGE = 252,
    API_ERROR_PARAMETER = 253,
    API_ERROR_COMMAND = 254,
    API_ERROR = 255,
};

constexpr size_t kGetParameterRequestLength = 2;
constexpr size_t kSetParameterRequestLength = 6;
constexpr size_t kGetResultRequestLength = 1;
constexpr size_t kGetParameterAnswerLength = 5;
constexpr size_t kSetParameterAnswerLength = 1;
constexpr size_t kResultHeaderLength = 3;
constexpr uint32_t kMaxBlockSamples = 65535;

// The name messages show for a status byte; "UNKNOWN" for values the sensor
// does not define.
const char* statusName(uint8_t status);

// The line logged for an answer whose status is not success, with the
// status as a signed byte and its name; the offline evaluator writes it too.
constexpr char kWrongAnswerFormat[] = "Wrong answer byte %d = %s";

// Messages print the status as a signed byte, so 255 reads as -1.
inline int statusAsSigned(uint8_t status) {
    return static_cast<int8_t>(status);
}

void buildGetParameter(uint8_t id, uint8_t request[kGetParameterRequestLength]);
void buildSetParameter(uint8_t id, uint32_t value, uint8_t request[kSetParameterRequestLength]);

void putBigEndian32(uint32_t value, uint8_t* bytes);
uint32_t bigEndian32(const uint8_t* bytes);
void putBigEndian16(uint16_t value, uint8_t* bytes);
uint16_t bigEndian16(const uint8_t* bytes);

// Sample bytes are offset by 128 and come as I0, Q0, I1, Q1, ... The block
// takes count samples; false (block unchanged) when storage cannot be had.
bool decodeSamples(const uint8_t* bytes, size_t count, ComplexArray& block);

// The wire byte of one channel value: rounded, limited to -128 ... 127, plus 128.
uint8_t encodeSampleByte(double value);
