#include "signal/crc32.h"

namespace {

// Eight tables, so that eight bytes go through at a time: a long recording
// is checked at the speed of reading it rather than at a byte a step.
struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (int k = 1; k < 8; ++k) {
            for (uint32_t n = 0; n < 256; ++n)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
};

constexpr CrcTables kTables;

uint32_t littleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t crc32Of(const uint8_t* data, size_t size, uint32_t crc) {
    const auto& t = kTables.t;
    uint32_t c = ~crc;
    size_t k = 0;
    for (; size - k >= 8; k += 8) {
        const uint32_t low = c ^ littleEndian32(data + k);
        const uint32_t high = littleEndian32(data + k + 4);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
            t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; k < size; ++k)
        c = t[0][(c ^ data[k]) & 0xFF] ^ (c >> 8);
    return ~c;
}
