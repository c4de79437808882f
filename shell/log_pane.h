#pragma once

#include <cstdarg>

// Every status and error line of the program goes to edit 105 of the main
// dialog. Callable from the UI thread and from the acquisition worker; from the
// worker each step is a synchronous cross-thread message.

// Receives one converted line, ending in CR LF.
using LogSink = void (*)(const wchar_t* line);

// Formats (at most 253 characters, the rest is cut), appends CR LF, converts
// from the ANSI code page and hands the line to the sink.
void formatLogLine(LogSink sink, const char* format, va_list args);

void logLine(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Puts a line into edit 105 of mainDialog, keeping a reader's selection.
void appendLogText(const wchar_t* text);

// Tests route logLine elsewhere; nullptr restores appendLogText.
void setLogSink(LogSink sink);
