#include "common/log_line.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/log_text.h"
#include "common/timeline.h"

namespace {

// The marks around a name in a narrow line.
constexpr char kNameStart = '\x01';
constexpr char kNameEnd = '\x02';

// Set at start-up and by tests, read by every thread that logs.
std::atomic<LogRoute*> route{nullptr};

// The bytes of `text` up to its last whole UTF-8 sequence.
int wholeUtf8(const char* text, int length) {
    int lead = length;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return length;
    const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    const int needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return length - (lead - 1) >= needed ? length : lead - 1;
}

}  // namespace

void formatLogName(const wchar_t* name, char* out, size_t capacity) {
    if (capacity < 3 ||
        WideCharToMultiByte(CP_UTF8, 0, name, -1, out + 1, static_cast<int>(capacity - 2), nullptr,
                            nullptr) == 0) {
        std::snprintf(out, capacity, "?");
        return;
    }
    out[0] = kNameStart;
    const size_t end = std::strlen(out);
    out[end] = kNameEnd;
    out[end + 1] = '\0';
}

void formatLogLine(LogRoute& to, const char* format, va_list args) {
    char narrow[kLogLineBytes];
    const int bytes = formatLogText(narrow, format, args);
    // Each piece from its own code page: the program's texts from the ANSI
    // one, a name (to its end mark, or to the end where the cut took it)
    // from UTF-8. Neither gives more characters than it has bytes.
    wchar_t wide[kLogLineBytes];
    int length = 0;
    for (const char* at = narrow; at < narrow + bytes;) {
        const bool name = *at == kNameStart;
        const char* from = name ? at + 1 : at;
        const char* end = static_cast<const char*>(std::memchr(
            from, name ? kNameEnd : kNameStart, static_cast<size_t>(narrow + bytes - from)));
        if (!end)
            end = narrow + bytes;
        int piece = static_cast<int>(end - from);
        // A name the cut took ends with the line's CR LF NUL, maybe after
        // half a letter, which goes.
        if (name && end == narrow + bytes) {
            piece = wholeUtf8(from, piece - 3);
            std::memmove(narrow + (from - narrow) + piece, narrow + bytes - 3, 3);
            piece += 3;
        }
        const int got = piece == 0 ? 0
                                   : MultiByteToWideChar(name ? CP_UTF8 : CP_ACP, 0, from, piece,
                                                         wide + length, kLogLineBytes - length);
        if (piece > 0 && got == 0)
            return;
        length += got;
        at = name && end < narrow + bytes ? end + 1 : end;
    }
    to.put(wide);
}

void logLine(const char* format, ...) {
    PW_TIMELINE_SPAN("log line");
    LogRoute* to = route.load();
    if (!to)
        return;
    va_list args;
    va_start(args, format);
    formatLogLine(*to, format, args);
    va_end(args);
}

LogRoute* setLogRoute(LogRoute* next) {
    return route.exchange(next);
}
