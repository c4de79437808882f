#pragma once

// The value-to-pixel rounding of the axis transforms: nearest integer,
// halves to even, NaN to 0, held to +-2^30 so that wild values never
// overflow the pixel arithmetic of GDI callers. The transforms' own calls
// and the bulk mapping of trace points (plot/point_mapping.h) both round
// here, so a point and a tick of one value land on one pixel.
//
// No library call: the library's nearbyint saves and restores the
// floating-point environment on every call. Adding and taking away
// 1.5 * 2^52 leaves a double below 2^51 in magnitude rounded to an integer
// in the current rounding mode, which is the mode nearbyint follows too.
// No window system here.

#include <cstdint>

constexpr double kMaxPixel = 1073741824.0;             // 2^30
constexpr double kWideLimit = 1152921504606846976.0;   // 2^60
constexpr double kExactWhole = 2251799813685248.0;     // 2^51
constexpr double kRoundingShift = 6755399441055744.0;  // 1.5 * 2^52

inline int32_t nearestPixel(double value) {
    if (!(value == value))
        return 0;
    if (value > kMaxPixel)
        value = kMaxPixel;
    if (value < -kMaxPixel)
        value = -kMaxPixel;
    // IEEE arithmetic: the compiler may not fold the two steps into none.
    double shifted = value + kRoundingShift;
    return static_cast<int32_t>(shifted - kRoundingShift);
}

// The product of two floats (exact in double) rounded to a whole number and
// held to +-2^60; NaN gives 0. Such a product of 2^51 or more has at most 48
// significant bits and so is a whole number already.
inline int64_t nearestWhole(double product) {
    double whole = 0.0;
    if (product >= kExactWhole || product <= -kExactWhole)
        whole = product > kWideLimit ? kWideLimit : product < -kWideLimit ? -kWideLimit : product;
    else if (product == product)
        whole = (product + kRoundingShift) - kRoundingShift;
    return static_cast<int64_t>(whole);
}

// Far from zero (seconds since an epoch) scale * min leaves the int32 range
// long before the pixels do: the origin is kept in 64 bits and only the sum
// of the rounded product and the origin is held to +-2^30.
inline int32_t pixelFromProduct(double product, int64_t origin) {
    return nearestPixel(static_cast<double>(nearestWhole(product) + origin));
}

// The linear transform's pixel of a value for its scale and origin.
inline int32_t linearPixel(float value, float scale, int64_t origin) {
    return pixelFromProduct(static_cast<double>(value) * scale, origin);
}
