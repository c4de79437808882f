#pragma once

// The value-to-pixel arithmetic of the linear transform for many values in a
// row. It gives the same pixels as nearestPixel and LinearTransform::toPixel,
// bit for bit, at a fraction of their cost: the library's nearbyint saves and
// restores the floating-point environment on every call. No window system here.

#include <cstdint>

// nearestPixel without a library call: NaN gives 0, the result is held to
// +-2^30, halves go to even. Adding and taking away 1.5 * 2^52 leaves a double
// below 2^51 in magnitude rounded to an integer in the current rounding mode,
// which is the mode nearbyint follows too.
inline int32_t roundToPixel(double value) {
    constexpr double kLimit = 1073741824.0;
    constexpr double kShift = 6755399441055744.0;
    if (!(value == value))
        return 0;
    if (value > kLimit)
        value = kLimit;
    if (value < -kLimit)
        value = -kLimit;
    // IEEE arithmetic: the compiler may not fold the two steps into none.
    double shifted = value + kShift;
    return static_cast<int32_t>(shifted - kShift);
}

// LinearTransform::toPixel of the given scale and offset: the product of two
// floats is exact in double; it is rounded to a whole number (held to
// +-2^60), moved by the 64-bit origin, and only that sum is held to +-2^30.
// A product of 2^51 or more is a whole number already.
inline int32_t linearPixel(float value, float scale, int64_t offset) {
    constexpr double kWideLimit = 1152921504606846976.0;  // 2^60
    constexpr double kWhole = 2251799813685248.0;         // 2^51
    constexpr double kShift = 6755399441055744.0;
    double product = static_cast<double>(value) * scale;
    double whole = 0.0;
    if (product >= kWhole || product <= -kWhole)
        whole = product > kWideLimit ? kWideLimit : product < -kWideLimit ? -kWideLimit : product;
    else if (product == product)
        whole = (product + kShift) - kShift;
    return roundToPixel(static_cast<double>(static_cast<int64_t>(whole) + offset));
}

// linearPixel of n values into pixels; true when all of them were finite. The
// pixel of a value that is not finite is left unspecified.
bool linearPixels(const float* values, uint32_t n, float scale, int64_t offset, int32_t* pixels);
