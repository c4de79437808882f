#pragma once

// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320,
// starting from all ones, the result inverted), so that a recording can be
// checked with any zlib: crc32(b"123456789") == 0xCBF43926.

#include <cstddef>
#include <cstdint>

// The CRC of `size` bytes, continuing from `crc` (0 for a fresh start).
uint32_t crc32Of(const uint8_t* data, size_t size, uint32_t crc = 0);
