#pragma once

#include <cstdarg>

// Every status and error line of the program, from any layer and any thread.
// Where a line goes is set from above: a test's sink first, else the route
// the layer that knows the dialog installs; with neither the line is dropped.

// Receives one converted line, ending in CR LF.
using LogSink = void (*)(const wchar_t* line);

// Formats (at most 253 characters, the rest is cut), appends CR LF, converts
// from the ANSI code page and hands the line to the sink.
void formatLogLine(LogSink sink, const char* format, va_list args);

void logLine(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Tests route logLine elsewhere; nullptr restores the route.
void setLogSink(LogSink sink);
// The program's way to its log pane.
void setLogRoute(LogSink route);
