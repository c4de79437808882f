#include "common/log_line.h"

#include <windows.h>

#include <atomic>

#include "common/log_text.h"
#include "common/timeline.h"

namespace {

// Set at start-up and by tests, read by every thread that logs.
std::atomic<LogRoute*> route{nullptr};

}  // namespace

void formatLogLine(LogRoute& to, const char* format, va_list args) {
    char narrow[kLogLineBytes];
    int bytes = formatLogText(narrow, format, args);
    wchar_t wide[kLogLineBytes];
    if (MultiByteToWideChar(CP_ACP, 0, narrow, bytes, wide, kLogLineBytes) == 0)
        return;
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
