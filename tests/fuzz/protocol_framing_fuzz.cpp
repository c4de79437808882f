// The sensor protocol's byte framing. Properties: sample bytes decode to
// -128 ... 127 around their offset of 128; numbers and requests read back
// what was written; every status has a name; any double encodes to a byte
// without an arithmetic fault, and whole channel values encode exactly.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sensor/protocol_framing.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComplexArray block;
    size_t count = size / 2;
    if (count <= kMaxBlockSamples && decodeSamples(data, count, block)) {
        fuzz::check(block.size() == count, "one sample per byte pair");
        for (size_t i = 0; i < count; ++i) {
            fuzz::check(block[i].re == static_cast<float>(data[2 * i]) - 128.0f, "I byte");
            fuzz::check(block[i].im == static_cast<float>(data[2 * i + 1]) - 128.0f, "Q byte");
        }
    }
    fuzz::Input in(data, size);
    uint8_t id = in.byte();
    uint32_t value = in.u32();
    uint8_t request[kSetParameterRequestLength];
    buildSetParameter(id, value, request);
    fuzz::check(request[0] == CMD_SET_PARAMETER && request[1] == id, "set request head");
    fuzz::check(bigEndian32(request + 2) == value, "set request value");
    uint8_t get[kGetParameterRequestLength];
    buildGetParameter(id, get);
    fuzz::check(get[0] == CMD_GET_PARAMETER && get[1] == id, "get request");
    uint8_t bytes[4];
    putBigEndian16(static_cast<uint16_t>(value), bytes);
    fuzz::check(bigEndian16(bytes) == static_cast<uint16_t>(value), "16-bit round trip");
    fuzz::check(statusName(id) != nullptr && statusName(id)[0] != 0, "every status has a name");
    double wild;
    uint64_t bits = static_cast<uint64_t>(in.u32()) | static_cast<uint64_t>(in.u32()) << 32;
    std::memcpy(&wild, &bits, sizeof wild);
    encodeSampleByte(wild);
    int whole = static_cast<int>(id) - 128;
    fuzz::check(encodeSampleByte(whole) == id, "whole values encode exactly");
    return 0;
}
