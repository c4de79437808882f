#pragma once

// The record an axis is created from and matched against. The configuration
// text keeps one per direction; a trace builds one per dimension.

#include <cstdint>

#include "plot/axes/owned_text.h"

// A font as the template carries it; the axis itself keeps fixed fonts.
struct FontSpec {
    OwnedText face;
    int32_t height = 0;
    int32_t style = 0;
    int32_t escapement = 0;
};

// A trace names its axes by a signed byte, so a plot holds at most 128.
constexpr int kMaxAxes = 128;

struct AxisTemplate {
    uint32_t flags = 0;
    int8_t index = -1;  // -1: any
    int8_t cell = -1;   // -1: any; negative counts from the end
    int8_t gridColumn = -1;
    int8_t gridRow = -1;
    uint8_t reserved1 = 0xFF;
    uint8_t reserved2 = 0;
    uint8_t compressDelay = 10;  // in 100 ms
    uint8_t compressPercent = 1;
    OwnedText name;
    OwnedText unit;
    float minSpan = 0.0f;
    FontSpec labelFont;
    FontSpec captionFont;
};
