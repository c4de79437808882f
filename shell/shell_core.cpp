#include "shell/shell_core.h"

#include <cstdio>

namespace shellcore {

bool portIndexFromName(const wchar_t* name, int& index) {
    if (name[0] != L'C')
        return false;
    // Names shorter than three characters have nothing at the fourth.
    const wchar_t* digits = name;
    for (int k = 0; k < 3 && *digits; ++k)
        ++digits;
    long long number = 0;
    for (; *digits >= L'0' && *digits <= L'9'; ++digits) {
        number = number * 10 + (*digits - L'0');
        if (number > 0x7FFFFFFF)
            number = 0x7FFFFFFF;
    }
    index = static_cast<int>(number - 1);
    return true;
}

int formatBaudText(uint32_t rate, char* out, size_t capacity) {
    int len = (rate != 0 && rate % 1000000 == 0) ? snprintf(out, capacity, "%u M", rate / 1000000)
                                                 : snprintf(out, capacity, "%u", rate);
    return len < 0 ? 0 : len;
}

Selection selectionAfterDrop(long start, long end, long dropped) {
    if (end < dropped)
        return {0, 0, true};
    return {start < dropped ? 0 : start - dropped, end - dropped, false};
}

Box layoutBox(const Box& box, int walkIndex, int dx, int dy) {
    Box out = box;
    out.right += dx;
    if (walkIndex < 2) {
        out.bottom += dy;
    } else {
        out.top += dy;
        out.bottom += dy;
    }
    return out;
}

namespace {

long long overlap(int lo1, int hi1, int lo2, int hi2) {
    int lo = lo1 > lo2 ? lo1 : lo2;
    int hi = hi1 < hi2 ? hi1 : hi2;
    return hi > lo ? static_cast<long long>(hi) - lo : 0;
}

// How far a span lies outside another; 0 when they touch or overlap.
long long gap(int lo1, int hi1, int lo2, int hi2) {
    if (hi1 < lo2)
        return static_cast<long long>(lo2) - hi1;
    if (hi2 < lo1)
        return static_cast<long long>(lo1) - hi2;
    return 0;
}

bool reachableOn(const Box& window, const Box& area) {
    if (window.top < area.top || window.top >= area.bottom)
        return false;
    long long width = static_cast<long long>(window.right) - window.left;
    return 2 * overlap(window.left, window.right, area.left, area.right) >= width;
}

// The nearest area by distance between the rectangles; among areas the
// window overlaps, the one holding most of it.
int nearestArea(const Box& window, const Box* areas, int count) {
    int best = 0;
    long long bestDistance = -1;
    long long bestShared = -1;
    for (int k = 0; k < count; ++k) {
        const Box& a = areas[k];
        long long dx = gap(window.left, window.right, a.left, a.right);
        long long dy = gap(window.top, window.bottom, a.top, a.bottom);
        long long distance = dx * dx + dy * dy;
        long long shared = overlap(window.left, window.right, a.left, a.right) *
                           overlap(window.top, window.bottom, a.top, a.bottom);
        if (bestDistance < 0 || distance < bestDistance ||
            (distance == bestDistance && shared > bestShared)) {
            best = k;
            bestDistance = distance;
            bestShared = shared;
        }
    }
    return best;
}

// Start of a span of `size` moved into lo .. hi; the span fits.
int clampStart(int start, int size, int lo, int hi) {
    if (start + size > hi)
        start = hi - size;
    return start < lo ? lo : start;
}

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

}  // namespace

Box reachableBox(const Box& window, int minWidth, int minHeight, const Box* areas, int count) {
    Box out = window;
    if (out.right - out.left < minWidth)
        out.right = out.left + minWidth;
    if (out.bottom - out.top < minHeight)
        out.bottom = out.top + minHeight;
    for (int k = 0; k < count; ++k) {
        if (reachableOn(out, areas[k]))
            return out;
    }
    if (count <= 0)
        return out;
    const Box& a = areas[nearestArea(out, areas, count)];
    int width = out.right - out.left;
    int height = out.bottom - out.top;
    if (width > a.right - a.left)
        width = a.right - a.left;
    if (height > a.bottom - a.top)
        height = a.bottom - a.top;
    out.left = clampStart(out.left, width, a.left, a.right);
    out.top = clampStart(out.top, height, a.top, a.bottom);
    out.right = out.left + width;
    out.bottom = out.top + height;
    return out;
}

bool parseGuid(const wchar_t* text, uint8_t (&bytes)[16]) {
    // Digit pairs in text order, with the byte each lands in.
    static const int kByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char kShape[] = "{........-....-....-....-............}";
    uint8_t parsed[16] = {};
    int pair = 0;
    for (int k = 0; kShape[k]; ++k) {
        if (kShape[k] != '.') {
            if (text[k] != static_cast<wchar_t>(kShape[k]))
                return false;
            continue;
        }
        int digit = hexValue(text[k]);
        if (digit < 0)
            return false;
        parsed[pair / 2] = static_cast<uint8_t>(parsed[pair / 2] * 16 + digit);
        ++pair;
    }
    if (text[sizeof(kShape) - 1] != L'\0')
        return false;
    for (int k = 0; k < 16; ++k)
        bytes[kByteOrder[k]] = parsed[k];
    return true;
}

}  // namespace shellcore
