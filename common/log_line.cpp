#include "common/log_line.h"

#include <windows.h>

#include <atomic>

#include "common/log_text.h"
#include "common/timeline.h"

namespace {

// Written by tests and at start-up before any worker runs.
std::atomic<LogSink> testSink{nullptr};
std::atomic<LogSink> programRoute{nullptr};

}  // namespace

void formatLogLine(LogSink sink, const char* format, va_list args) {
    char narrow[kLogLineBytes];
    int bytes = formatLogText(narrow, format, args);
    wchar_t wide[kLogLineBytes];
    if (MultiByteToWideChar(CP_ACP, 0, narrow, bytes, wide, kLogLineBytes) == 0)
        return;
    sink(wide);
}

void logLine(const char* format, ...) {
    PW_TIMELINE_SPAN("log line");
    LogSink sink = testSink.load();
    if (!sink)
        sink = programRoute.load();
    if (!sink)
        return;
    va_list args;
    va_start(args, format);
    formatLogLine(sink, format, args);
    va_end(args);
}

void setLogSink(LogSink sink) {
    testSink.store(sink);
}

void setLogRoute(LogSink route) {
    programRoute.store(route);
}
