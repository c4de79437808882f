#include "signal/crc32.h"

namespace {

struct CrcTable {
    uint32_t entries[256];
    constexpr CrcTable() : entries() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};

constexpr CrcTable kTable;

}  // namespace

uint32_t crc32Of(const uint8_t* data, size_t size, uint32_t crc) {
    uint32_t c = ~crc;
    for (size_t k = 0; k < size; ++k)
        c = kTable.entries[(c ^ data[k]) & 0xFF] ^ (c >> 8);
    return ~c;
}
