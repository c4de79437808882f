#pragma once

#include <cstdarg>
#include <cstdio>

// Text of one log line; the last three bytes are CR, LF and NUL.
constexpr int kLogLineBytes = 256;
constexpr int kMaxLogText = kLogLineBytes - 3;

// Formats into the line, cutting the text to kMaxLogText characters, and
// appends CR LF NUL. Returns the byte count including the NUL.
inline int formatLogText(char (&line)[kLogLineBytes], const char* format, va_list args) {
    int len = std::vsnprintf(line, kMaxLogText + 1, format, args);
    if (len < 0)
        len = 0;
    if (len > kMaxLogText)
        len = kMaxLogText;
    line[len] = '\r';
    line[len + 1] = '\n';
    line[len + 2] = '\0';
    return len + 3;
}
