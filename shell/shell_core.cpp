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
