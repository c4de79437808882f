#pragma once

// The column reduction of a polyline for the line pass: a run of consecutive
// points in one pixel column is replaced by its first, lowest, highest and
// last point, the two extremes in the order they came. So the reduction is a
// subsequence of the points, never longer than they are. Within a column the points are joined by
// vertical segments only, and GDI draws a vertical segment as the pixels from
// its lower to its upper end whichever way it runs, so the column's pixels
// depend only on its lowest and highest point; the segments between columns
// keep their ends. No window system here.

#include <cstdint>

// Writes the reduction of `in` (n points with members x and y) to `out`, which
// has room for n points, and returns how many it wrote. Consecutive equal
// points are written once. The last column is copied whole: where GDI leaves
// out the final pixel of a polyline, which of a column's pixels that is
// depends on the path through the column. A polyline of several points on one
// pixel keeps two, since a wide pen draws its dot.
template <typename Point>
uint32_t reduceColumns(const Point* in, uint32_t n, Point* out) {
    uint32_t m = 0;
    auto put = [&](const Point& p) {
        if (m == 0 || out[m - 1].x != p.x || out[m - 1].y != p.y)
            out[m++] = p;
    };
    uint32_t i = 0;
    while (i < n) {
        uint32_t lowest = i, highest = i, end = i + 1;
        while (end < n && in[end].x == in[i].x) {
            if (in[end].y < in[lowest].y)
                lowest = end;
            if (in[end].y > in[highest].y)
                highest = end;
            ++end;
        }
        if (end == n) {
            for (uint32_t k = i; k < n; ++k)
                put(in[k]);
        } else {
            put(in[i]);
            put(in[lowest < highest ? lowest : highest]);
            put(in[lowest < highest ? highest : lowest]);
            put(in[end - 1]);
        }
        i = end;
    }
    if (m == 1 && n > 1)
        out[m++] = out[0];
    return m;
}
