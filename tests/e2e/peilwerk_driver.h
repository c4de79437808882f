#pragma once

// Drives a real Peilwerk.exe from outside its process, as a user would: it
// starts the program, finds its dialog, clicks buttons and check boxes,
// picks list entries, reads the log pane and the rate field and closes the
// window. Everything goes through window messages to the other process,
// each one bounded, so a hung program fails a test instead of stalling it.

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/performance_clock.h"
#include "common/win_handles.h"
#include "resources/resource_ids.h"
#include "tests/e2e/log_reading.h"
#include "tests/support/sensor_sim_client.h"

namespace e2e {

constexpr DWORD kSendTimeoutMs = 5000;
constexpr wchar_t kKeyPath[] = L"Software\\Lindgrau\\Peilwerk";

inline std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Log text for a failure message: the umlauts and degree signs become '?'.
inline std::string narrowForLog(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The program under test; CTest passes its Unix path.
inline std::wstring peilwerkPath() {
    return widen(simclient::localPath(simclient::env("PW_PEILWERK_EXE")));
}

// The registry of the prefix is Peilwerk's registry: what the driver writes
// here the program reads at its start.
inline void clearStoredState() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
}

inline bool writeComSel(unsigned portIndex, unsigned baud) {
    unsigned char record[14] = {};
    record[9] = static_cast<unsigned char>(portIndex);
    for (int k = 0; k < 4; ++k)
        record[10 + k] = static_cast<unsigned char>(baud >> (8 * k));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG rc = RegSetValueExW(key, L"ComSel", 0, REG_BINARY, record, sizeof record);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The stored bytes of a value, empty when it is missing.
inline std::vector<unsigned char> storedValue(const wchar_t* name) {
    std::vector<unsigned char> bytes(70000);
    DWORD size = static_cast<DWORD>(bytes.size());
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kKeyPath, name, RRF_RT_REG_BINARY, &type, bytes.data(),
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

inline std::vector<std::wstring> splitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline void pump(DWORD ms) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

struct Usage {
    size_t workingSet = 0;
    size_t pagefile = 0;
    DWORD handles = 0;
};

// Kernel handles a process holds, from the system's handle table: under
// Wine GetProcessHandleCount gives 0 for another process.
inline DWORD handleCount(DWORD processId) {
    struct Entry {
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        void* object;
        ULONG access;
    };
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    Query query = ntdll ? reinterpret_cast<Query>(reinterpret_cast<void*>(
                              GetProcAddress(ntdll, "NtQuerySystemInformation")))
                        : nullptr;
    if (!query)
        return 0;
    std::vector<unsigned char> buffer(1 << 20);
    const int kSystemHandleInformation = 16;
    for (int attempt = 0; attempt < 6; ++attempt) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(),
                            static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0)
            break;
        if (attempt == 5)
            return 0;
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    const Entry* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(void*));
    DWORD mine = 0;
    for (ULONG k = 0; k < count; ++k) {
        if (entries[k].ownerPid == processId)
            ++mine;
    }
    return mine;
}

class Peilwerk {
  public:
    ~Peilwerk() { kill(); }

    // Starts the program, with the command-line arguments given, and waits
    // for its dialog.
    bool start(const std::wstring& arguments = L"") {
        std::wstring path = peilwerkPath();
        std::wstring commandLine = L"\"" + path + L"\"";
        if (!arguments.empty())
            commandLine += L" " + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &pi)) {
            return false;
        }
        process_.reset(pi.hProcess);
        CloseHandle(pi.hThread);
        processId_ = pi.dwProcessId;
        dialog_ = nullptr;
        return waitFor([this] { return (dialog_ = findDialog()) != nullptr; }, 15000);
    }

    HWND dialog() const { return dialog_; }
    HWND item(int id) const { return GetDlgItem(dialog_, id); }
    HANDLE process() const { return process_.get(); }
    DWORD uiThreadId() const { return GetWindowThreadProcessId(dialog_, nullptr); }

    bool running() const {
        return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
    }

    LRESULT send(HWND window,
                 UINT message,
                 WPARAM wParam = 0,
                 LPARAM lParam = 0,
                 bool* ok = nullptr) const {
        DWORD_PTR result = 0;
        LRESULT sent = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL,
                                           kSendTimeoutMs, &result);
        if (ok)
            *ok = sent != 0;
        return static_cast<LRESULT>(result);
    }

    // A click as the mouse gives it; a disabled control ignores it.
    void click(int id) const { send(item(id), BM_CLICK); }
    bool checked(int id) const { return send(item(id), BM_GETCHECK) == BST_CHECKED; }
    bool enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }

    std::wstring text(HWND window) const {
        LRESULT length = send(window, WM_GETTEXTLENGTH);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        LRESULT got = send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(static_cast<size_t>(got));
        return text;
    }
    std::wstring text(int id) const { return text(item(id)); }

    std::vector<std::wstring> logLines() const { return splitLines(text(IDC_LOG)); }

    // The last non-empty line of the log pane.
    std::wstring lastLogLine() const {
        std::vector<std::wstring> lines = logLines();
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines.empty() ? L"" : lines.back();
    }

    bool logHas(const std::wstring& wanted, size_t times = 1) const {
        size_t seen = 0;
        for (const std::wstring& line : logLines()) {
            if (line.find(wanted) != std::wstring::npos)
                ++seen;
        }
        return seen >= times;
    }

    bool waitForLog(const std::wstring& wanted, DWORD timeoutMs = 10000, size_t times = 1) const {
        return waitFor([&] { return logHas(wanted, times); }, timeoutMs);
    }

    // The result lines currently in the pane, in order.
    std::vector<Reading> readings() const {
        std::vector<Reading> out;
        for (const std::wstring& line : logLines()) {
            Reading r;
            if (parseReading(line, r))
                out.push_back(r);
        }
        return out;
    }

    bool waitForReadings(size_t count, DWORD timeoutMs = 10000) const {
        return waitFor([&] { return readings().size() >= count; }, timeoutMs);
    }

    bool idle() const { return text(IDC_START) == L"&Start" && enabled(IDC_START); }
    bool measuring() const { return text(IDC_START) == L"&Stop"; }

    // Start: the button must turn into Stop.
    bool clickStart() const {
        click(IDC_START);
        return waitFor([this] { return measuring(); }, 5000);
    }

    // Stop, and wait until the worker was reaped with its exit-code line.
    // A run that ends by itself (a replay at its end): the thread reaped and
    // the button back.
    bool waitForEnd(DWORD timeoutMs = 10000) const {
        return waitForLog(L"Thread mit Exitkode", timeoutMs) &&
               waitFor([this] { return idle(); }, timeoutMs);
    }
    bool clickStopAndWait(DWORD timeoutMs = 10000) const {
        click(IDC_START);
        return waitForLog(L"Thread mit Exitkode", timeoutMs) &&
               waitFor([this] { return idle(); }, timeoutMs);
    }

    // The code of "Thread mit Exitkode %u beendet", or -1.
    long long lastExitCode() const {
        long long code = -1;
        for (const std::wstring& line : logLines()) {
            unsigned value = 0;
            if (std::swscanf(line.c_str(), L"Thread mit Exitkode %u beendet", &value) == 1) {
                code = value;
            }
        }
        return code;
    }

    // Picks the list entry whose item data is `data` and tells the dialog,
    // as the combo box does when the user picks it.
    bool choose(int id, LPARAM data) const {
        LRESULT count = send(item(id), CB_GETCOUNT);
        for (LRESULT k = 0; k < count; ++k) {
            if (send(item(id), CB_GETITEMDATA, static_cast<WPARAM>(k)) != data)
                continue;
            send(item(id), CB_SETCURSEL, static_cast<WPARAM>(k));
            send(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(item(id)));
            return true;
        }
        return false;
    }

    LPARAM selectedData(int id) const {
        LRESULT selected = send(item(id), CB_GETCURSEL);
        if (selected == CB_ERR)
            return CB_ERR;
        return send(item(id), CB_GETITEMDATA, static_cast<WPARAM>(selected));
    }

    // Closes the window as its close box does; false when the process has
    // not ended within the time.
    bool close(DWORD timeoutMs, DWORD& exitCode) { return endBy(WM_CLOSE, 0, timeoutMs, exitCode); }

    // Ends the program with a posted message (WM_CLOSE, or WM_COMMAND with
    // IDOK as the Enter key gives it) and waits for the process.
    bool endBy(UINT message, WPARAM wParam, DWORD timeoutMs, DWORD& exitCode) {
        DWORD start = GetTickCount();
        PostMessageW(dialog_, message, wParam, 0);
        while (IsWindowVisible(dialog_) && GetTickCount() - start < timeoutMs)
            Sleep(1);
        hiddenMs_ = GetTickCount() - start;
        if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0)
            return false;
        GetExitCodeProcess(process_.get(), &exitCode);
        process_.reset();
        return true;
    }

    // How long the last close took until the dialog was hidden, which is
    // when the program has ended the dialog.
    DWORD hiddenMs() const { return hiddenMs_; }

    void kill() {
        if (!process_)
            return;
        if (running()) {
            TerminateProcess(process_.get(), 1);
            WaitForSingleObject(process_.get(), 5000);
        }
        process_.reset();
    }

    Usage usage() const {
        Usage u;
        PROCESS_MEMORY_COUNTERS_EX counters = {};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process_.get(),
                                 reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters)) {
            u.workingSet = counters.WorkingSetSize;
            u.pagefile = counters.PagefileUsage;
        }
        u.handles = handleCount(processId_);
        return u;
    }

    std::set<DWORD> threadIds() const {
        std::set<DWORD> ids;
        KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        if (snapshot.get() == INVALID_HANDLE_VALUE) {
            snapshot.reset();
            return ids;
        }
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot.get(), &entry); more;
             more = Thread32Next(snapshot.get(), &entry)) {
            if (entry.th32OwnerProcessID == processId_)
                ids.insert(entry.th32ThreadID);
        }
        return ids;
    }

    // Round trip of a sent message through the UI thread, in milliseconds;
    // negative when it did not come back within the send time-out.
    double responseMs() const {
        const int64_t before = counterTicks();
        bool ok = false;
        send(dialog_, WM_NULL, 0, 0, &ok);
        const int64_t after = counterTicks();
        if (!ok)
            return -1;
        return 1000.0 * secondsBetween(before, after);
    }

    static bool waitFor(const std::function<bool()>& done, DWORD timeoutMs) {
        DWORD start = GetTickCount();
        for (;;) {
            if (done())
                return true;
            if (GetTickCount() - start > timeoutMs)
                return false;
            pump(20);
        }
    }

  private:
    HWND findDialog() const {
        struct Search {
            DWORD processId;
            HWND found;
        } search = {processId_, nullptr};
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                Search* s = reinterpret_cast<Search*>(param);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t cls[16] = {};
                wchar_t caption[16] = {};
                GetClassNameW(window, cls, 16);
                GetWindowTextW(window, caption, 16);
                if (owner == s->processId && std::wcscmp(cls, L"#32770") == 0 &&
                    std::wcscmp(caption, L"Peilwerk") == 0 && IsWindowVisible(window)) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    KernelHandle process_;
    DWORD processId_ = 0;
    DWORD hiddenMs_ = 0;
    HWND dialog_ = nullptr;
};

// Controls the simulator from the test program.
inline bool sim(const std::string& command) {
    return simclient::send(command);
}
inline long long simBlocks() {
    return simclient::counter("blocks");
}

struct SimSetup {
    int samples = 256;
    Tone i{20, 90, 17, 0};
    Tone q{20, 90, 47, 0};
    double driftDeg = 0;
    bool paceLine = true;
    unsigned adapterMs = 0;  // a USB adapter's latency timer in front, 0 for none
};

inline std::string toneText(const Tone& t) {
    char text[128];
    std::snprintf(text, sizeof text, "bins=%g,amp=%g,phase=%.17g,dc=%g", t.bins, t.amp, t.phaseDeg,
                  t.dc);
    return text;
}

// A fresh pseudo-terminal under the same port name, so that no answer bytes
// of an earlier run wait in it: a real port's driver starts every open with
// empty buffers, a pty keeps what was written while nobody held it. Only
// while the program holds no open port.
inline bool freshLine() {
    long long before = simclient::counter("hangups");
    if (!sim("hangup"))
        return false;
    DWORD start = GetTickCount();
    while (simclient::counter("hangups") <= before) {
        if (GetTickCount() - start > 5000)
            return false;
        Sleep(5);
    }
    return true;
}

inline bool configureSim(const SimSetup& s) {
    return freshLine() && sim("defaults") && sim("samples " + std::to_string(s.samples)) &&
           sim("tone i " + toneText(s.i)) && sim("tone q " + toneText(s.q)) &&
           sim("drift " + std::to_string(s.driftDeg)) &&
           sim(s.paceLine ? "pace line" : "pace instant") &&
           (s.adapterMs == 0 || sim("adapter " + std::to_string(s.adapterMs)));
}

}  // namespace e2e
