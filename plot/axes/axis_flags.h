#pragma once

#include <cstdint>

// Flag word of an axis and of the template an axis is created from.
enum AxisFlag : uint32_t {
    AXF_VERTICAL = 1u << 0,
    AXF_FAR_SIDE = 1u << 1,  // margin strip at the bottom (horizontal) or right (vertical)
    AXF_MIN_AT_FAR_END = 1u << 2,
    AXF_LOG = 1u << 3,
    AXF_TIME_DIGITAL = 1u << 4,  // time axis when horizontal, digital axis when vertical
    AXF_OWN_CELL = 1u << 5,
    AXF_RESERVED6 = 1u << 6,
    AXF_VISIBLE = 1u << 7,
    AXF_AUTO_EXPAND = 1u << 8,
    AXF_AUTO_COMPRESS = 1u << 9,
    AXF_INTEGRAL_START = 1u << 10,
    AXF_INTEGRAL_END = 1u << 11,
    AXF_START_WITH_VALUE = 1u << 12,
    AXF_END_WITH_VALUE = 1u << 13,
    AXF_ZERO_VISIBLE = 1u << 14,
    AXF_ZERO_CENTRED = 1u << 15,
    AXF_STEP_SERIES = 0xFu << 16,
};

constexpr int AXF_STEP_SERIES_SHIFT = 16;

// The bits that make two axes the same kind when a trace looks for its axis.
constexpr uint32_t AXF_KIND_MASK = 0x7D;

constexpr uint32_t AXF_DEFAULT_X = 0x7382;
constexpr uint32_t AXF_DEFAULT_Y = 0x7385;

inline bool isVerticalDigital(uint32_t flags) {
    return (flags & (AXF_VERTICAL | AXF_TIME_DIGITAL)) == (AXF_VERTICAL | AXF_TIME_DIGITAL);
}

inline bool isHorizontalTime(uint32_t flags) {
    return (flags & (AXF_VERTICAL | AXF_TIME_DIGITAL)) == AXF_TIME_DIGITAL;
}
