// window_remote: finds the main window of a running program by the program's
// path and drives it from outside, as a user would, for the run command and
// the screenshot script. Every message to the other process is bounded, so a
// hung program makes a command fail instead of stalling it.
//   window_remote start PROGRAM                presses Start in Peilwerk
//   window_remote results PROGRAM N SECONDS    waits for N result lines and
//                                              prints the last one
//   window_remote rect PROGRAM                 prints "x y width height"
//   window_remote log PROGRAM                  prints the log pane's lines
//   window_remote close PROGRAM SECONDS        closes the window; ends the
//                                              process when it does not go
// PROGRAM is a Unix path (reached through drive Z:) or a Windows path.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "common/win_handles.h"
#include "resources/resource_ids.h"

namespace {

constexpr DWORD kSendTimeoutMs = 5000;
constexpr DWORD kFindTimeoutMs = 30000;

std::wstring windowsPath(const wchar_t* path) {
    std::wstring out = path[0] == L'/' ? std::wstring(L"Z:") + path : std::wstring(path);
    for (wchar_t& c : out) {
        if (c == L'/')
            c = L'\\';
    }
    return out;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::wstring imageOf(DWORD processId) {
    KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.get())
        return L"";
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &size))
        return L"";
    return std::wstring(path, size);
}

struct Search {
    std::wstring image;
    HWND found;
};

BOOL CALLBACK checkWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr)
        return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (!samePath(imageOf(processId), search->image))
        return TRUE;
    search->found = window;
    return FALSE;
}

// The visible, unowned top-level window of a process started from the
// program, waited for while the program starts up.
HWND findMainWindow(const std::wstring& image, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        Search search = {image, nullptr};
        EnumWindows(checkWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(50);
    }
}

LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result);
    return static_cast<LRESULT>(result);
}

std::wstring textOf(HWND window) {
    LRESULT length = send(window, WM_GETTEXTLENGTH);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT got = send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(got));
    return text;
}

std::vector<std::wstring> lines(const std::wstring& text) {
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Standard output takes UTF-8, so the degree signs of a result line survive.
void printLine(const std::wstring& text, FILE* stream) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], bytes,
                        nullptr, nullptr);
    std::fprintf(stream, "%s\n", utf8.c_str());
    std::fflush(stream);
}

int fail(const wchar_t* what) {
    std::fwprintf(stderr, L"window_remote: %ls\n", what);
    return 1;
}

int pressStart(HWND dialog) {
    HWND button = GetDlgItem(dialog, IDC_START);
    if (!button)
        return fail(L"the window has no Start button");
    send(button, BM_CLICK);
    DWORD start = GetTickCount();
    while (textOf(button) != L"&Stop") {
        if (GetTickCount() - start > kSendTimeoutMs)
            return fail(L"Start did not start a measurement");
        Sleep(20);
    }
    return 0;
}

bool isResult(const std::wstring& line) {
    return line.compare(0, 7, L"Mitte: ") == 0;
}

// A worker that ends writes its exit-code line; while it measures, each
// block adds a result line.
int awaitResults(HWND dialog, size_t wanted, DWORD timeoutMs) {
    HWND log = GetDlgItem(dialog, IDC_LOG);
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<std::wstring> all = lines(textOf(log));
        size_t count = 0;
        std::wstring last;
        for (const std::wstring& line : all) {
            if (isResult(line)) {
                ++count;
                last = line;
            }
            if (line.compare(0, 19, L"Thread mit Exitkode") == 0) {
                for (const std::wstring& shown : all)
                    printLine(shown, stderr);
                return fail(L"the measurement ended");
            }
        }
        if (count >= wanted) {
            printLine(last, stdout);
            return 0;
        }
        if (GetTickCount() - start > timeoutMs || !IsWindow(dialog))
            return fail(L"no result lines in time");
        Sleep(50);
    }
}

// The log pane's lines as they stand, one a line.
int printLog(HWND dialog) {
    for (const std::wstring& line : lines(textOf(GetDlgItem(dialog, IDC_LOG))))
        printLine(line, stdout);
    return 0;
}

int printRect(HWND window) {
    RECT r = {};
    if (!GetWindowRect(window, &r))
        return fail(L"the window has no rectangle");
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
}

// The close box's WM_CLOSE lets Peilwerk stop its worker and save; a
// process that is still there after the time is ended.
int closeWindow(HWND window, DWORD timeoutMs) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    KernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (!process.get())
        return 0;
    if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0)
        return 0;
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), kSendTimeoutMs);
    return 0;
}

int usage() {
    std::fwprintf(stderr,
                  L"usage: window_remote start|rect|log PROGRAM\n"
                  L"       window_remote results PROGRAM COUNT SECONDS\n"
                  L"       window_remote close PROGRAM SECONDS\n");
    return 2;
}

DWORD seconds(const wchar_t* text) {
    return static_cast<DWORD>(_wtoi(text)) * 1000;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return usage();
    std::wstring command = argv[1];
    // A program that is to be closed is not waited for: it may be gone.
    HWND window = findMainWindow(windowsPath(argv[2]), command == L"close" ? 0 : kFindTimeoutMs);
    if (!window)
        return command == L"close" ? 0 : fail(L"the program has no window");
    if (command == L"start" && argc == 3)
        return pressStart(window);
    if (command == L"rect" && argc == 3)
        return printRect(window);
    if (command == L"log" && argc == 3)
        return printLog(window);
    if (command == L"results" && argc == 5)
        return awaitResults(window, static_cast<size_t>(_wtoi(argv[3])), seconds(argv[4]));
    if (command == L"close" && argc == 4)
        return closeWindow(window, seconds(argv[3]));
    return usage();
}
