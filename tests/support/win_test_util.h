#pragma once

#include <windows.h>

#include <string>

// Small helpers shared by the tests that run under Wine.
namespace testutil {

// Handles every queued message of this thread.
inline void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps messages for the given time.
inline void pumpFor(DWORD milliseconds) {
    DWORD start = GetTickCount();
    do {
        pumpMessages();
        Sleep(1);
    } while (GetTickCount() - start < milliseconds);
}

inline std::wstring windowText(HWND window) {
    int len = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    GetWindowTextW(window, &text[0], len + 1);
    text.resize(static_cast<size_t>(len));
    return text;
}

inline std::wstring className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

inline std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace testutil
