#include "shell/log_pane.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "resources/resource_ids.h"
#include "shell/app_state.h"

namespace {

constexpr int kMaxLogText = 253;  // the other three bytes are CR, LF and NUL

LogSink currentSink = nullptr;

}  // namespace

void formatLogLine(LogSink sink, const char* format, va_list args) {
    char narrow[256];
    int len = vsnprintf(narrow, kMaxLogText + 1, format, args);
    if (len < 0) len = 0;
    if (len > kMaxLogText) len = kMaxLogText;
    narrow[len] = '\r';
    narrow[len + 1] = '\n';
    narrow[len + 2] = '\0';
    wchar_t wide[256];
    if (MultiByteToWideChar(CP_ACP, 0, narrow, len + 3, wide, 256) == 0) return;
    sink(wide);
}

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatLogLine(currentSink ? currentSink : appendLogText, format, args);
    va_end(args);
}

void setLogSink(LogSink sink) { currentSink = sink; }

void appendLogText(const wchar_t* text) {
    HWND edit = GetDlgItem(mainDialog, IDC_LOG);
    if (!edit) return;
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    if (start == end) {
        SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    } else {
        SendMessageW(edit, EM_SETSEL, start, end);
    }
}
