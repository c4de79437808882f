#pragma once

// Small geometry of the plot: the distance of the mouse to a trace segment
// and the growth of a rectangle. No window system here.

#include <cstdint>

// Distance of point (x, y) to the segment (x0, y0)-(x1, y1); t receives the
// parameter of the foot of the perpendicular (0 at the start, 1 at the end).
float pointSegmentDistance(const int32_t segment[4], int32_t x, int32_t y, float* t);

// Grows a to cover b; bit 0 left moved, 1 top, 2 right, 3 bottom. Works on
// RECT and on any other record of four int32 edges.
template <typename R>
unsigned unionRect(R& a, const R& b) {
    unsigned moved = 0;
    if (b.left < a.left)
        a.left = b.left, moved |= 1;
    if (b.top < a.top)
        a.top = b.top, moved |= 2;
    if (b.right > a.right)
        a.right = b.right, moved |= 4;
    if (b.bottom > a.bottom)
        a.bottom = b.bottom, moved |= 8;
    return moved;
}
