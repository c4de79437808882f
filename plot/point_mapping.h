#pragma once

// The value-to-pixel arithmetic of the linear transform for many values in a
// row. It rounds as LinearTransform::toPixel does (linearPixel of
// plot/axes/pixel_rounding.h), bit for bit, several values at a time. No
// window system here.

#include <cstdint>

#include "plot/axes/pixel_rounding.h"

// linearPixel of n values into pixels; true when all of them were finite. The
// pixel of a value that is not finite is left unspecified.
bool linearPixels(const float* values, uint32_t n, float scale, int64_t offset, int32_t* pixels);
