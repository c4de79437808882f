#pragma once

#include <cmath>

// A logarithm ratio that lands a hair beside a whole number must still name
// that power exactly, or 1000 would align to 10000. No window system here.
inline float snappedExponent(float q, bool up) {
    float whole = std::nearbyint(q);
    if (std::fabs(q - whole) < 1e-4f)
        return whole;
    return up ? std::ceil(q) : std::floor(q);
}
