#include "plot/geometry.h"

#include <cmath>

float pointSegmentDistance(const int32_t s[4], int32_t x, int32_t y, float* t) {
    float dx = static_cast<float>(s[2] - s[0]);
    float dy = static_cast<float>(s[3] - s[1]);
    float len2 = dx * dx + dy * dy;
    float px = static_cast<float>(x - s[0]);
    float py = static_cast<float>(y - s[1]);
    float tt = len2 != 0.0f ? (px * dx + py * dy) / len2 : 0.0f;
    if (t)
        *t = tt;
    if (tt > 0.0f && tt < 1.0f)
        return std::fabs(py * dx - px * dy) / std::sqrt(len2);
    if (tt >= 1.0f)
        return hypotf(px - dx, py - dy);
    return hypotf(px, py);
}
