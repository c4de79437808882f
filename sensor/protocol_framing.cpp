#include "sensor/protocol_framing.h"

#include <cmath>

const char* statusName(uint8_t status) {
    switch (status) {
        case API_SUCCESS:
            return "API_SUCCESS";
        case API_SUCCESS_WEAK_SIGNAL:
            return "API_SUCCESS_WEAK_SIGNAL";
        case API_ERROR_NO_TARGET:
            return "API_ERROR_NO_TARGET";
        case API_ERROR_FORBIDDEN:
            return "API_ERROR_FORBIDDEN";
        case API_ERROR_RANGE:
            return "API_ERROR_RANGE";
        case API_ERROR_PARAMETER:
            return "API_ERROR_PARAMETER";
        case API_ERROR_COMMAND:
            return "API_ERROR_COMMAND";
        case API_ERROR:
            return "API_ERROR";
        default:
            return "UNKNOWN";
    }
}

void putBigEndian32(uint32_t value, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void putBigEndian16(uint16_t value, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

uint16_t bigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

void buildGetParameter(uint8_t id, uint8_t request[kGetParameterRequestLength]) {
    request[0] = CMD_GET_PARAMETER;
    request[1] = id;
}

void buildSetParameter(uint8_t id, uint32_t value, uint8_t request[kSetParameterRequestLength]) {
    request[0] = CMD_SET_PARAMETER;
    request[1] = id;
    putBigEndian32(value, request + 2);
}

bool decodeSamples(const uint8_t* bytes, size_t count, ComplexArray& block) {
    if (!block.resize(count))
        return false;
    Complex* out = block.data();
    for (size_t j = 0; j < count; ++j) {
        out[j].re = static_cast<float>(bytes[2 * j]) - 128.0f;
        out[j].im = static_cast<float>(bytes[2 * j + 1]) - 128.0f;
    }
    return true;
}

uint8_t encodeSampleByte(double value) {
    // NaN from a careless tone description becomes zero rather than an
    // undefined conversion.
    if (!(value == value))
        return 128;
    double rounded = std::nearbyint(value);
    if (rounded < -128.0)
        rounded = -128.0;
    if (rounded > 127.0)
        rounded = 127.0;
    return static_cast<uint8_t>(static_cast<int>(rounded) + 128);
}
