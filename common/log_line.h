#pragma once

#include <cstdarg>
#include <cstddef>

// Every status and error line of the program, from any layer and any thread.
// Where a line goes is set from above: the program routes it into its
// dialog at start-up (measurement/log_routing.h), a test wherever it reads
// its lines; with no route the line is dropped.

// Receives one converted line, ending in CR LF.
class LogRoute {
  public:
    virtual void put(const wchar_t* line) = 0;

  protected:
    ~LogRoute() = default;
};

// Formats (at most 253 characters, the rest is cut), appends CR LF, converts
// from the ANSI code page and hands the line to the route.
void formatLogLine(LogRoute& route, const char* format, va_list args);

// A file's name for a line's "%s", with every letter kept: the ANSI code
// page would bend the ones it lacks to a best fit ("\u03A9mega \u0142.pwrec"
// to "Omega l.pwrec"), so the name travels in UTF-8 between two control
// bytes that no text of the program has, and formatLogLine puts it back
// whole. "?" for a name that cannot be converted.
void formatLogName(const wchar_t* name, char* out, size_t capacity);

void logLine(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// The route of every later line, null for none; answers the one it replaces,
// so that a test can put it back.
LogRoute* setLogRoute(LogRoute* route);
