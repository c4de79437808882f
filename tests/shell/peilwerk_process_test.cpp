// Peilwerk.exe as a process: its start-up loads the stored record before the
// dialog shows it, and the exit code is the dialog's result. The program's
// path comes as the argument, through Wine's drive Z:.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "resources/resource_ids.h"
#include "shell/settings.h"
#include "tests/shell/shell_test_util.h"

namespace {

// Filled by wmain from the first argument left after GoogleTest has taken its own; while it is
// empty, SetUp fails every test.
std::wstring programPath;

struct FoundWindow {
    DWORD process;
    HWND window;
};

// The visibility check makes start() wait until the set-up is over and the dialog is shown; the
// log control tells it from other top-level windows of the same process. FALSE ends the
// enumeration, TRUE goes on.
BOOL CALLBACK findDialog(HWND window, LPARAM param) {
    FoundWindow* found = reinterpret_cast<FoundWindow*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found->process && GetDlgItem(window, IDC_LOG) && IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

class PeilwerkProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(programPath.empty());
        shelltest::clearSettingsKey();
    }
    void TearDown() override {
        if (info_.hProcess) {
            // A zero timeout only asks for the state, so just a process still running, as after a
            // failed check, is terminated.
            if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(info_.hProcess, 1);
            }
            CloseHandle(info_.hProcess);
            CloseHandle(info_.hThread);
        }
        shelltest::clearSettingsKey();
    }

    // Starts the program and returns its main dialog once it is shown.
    HWND start() {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // Quoted so that a path with spaces stays one argument. CreateProcessW may write into this
        // buffer, so it gets a writable string.
        std::wstring command = L"\"" + programPath + L"\"";
        if (!CreateProcessW(programPath.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &info_)) {
            return nullptr;
        }
        WaitForInputIdle(info_.hProcess, 5000);
        FoundWindow found = {info_.dwProcessId, nullptr};
        DWORD begin = GetTickCount();
        // Being idle does not mean the dialog is up, hence the polling. The unsigned difference
        // stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 are 32 ms.
        while (!found.window && GetTickCount() - begin < 10000) {
            EnumWindows(findDialog, reinterpret_cast<LPARAM>(&found));
            if (!found.window)
                Sleep(20);
        }
        return found.window;
    }
    DWORD exitCode(DWORD timeoutMs = 10000) {
        // 0xDEAD on a timeout matches neither expected result, 1 or 2, so a hung program fails the
        // comparison.
        if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0)
            return 0xDEAD;
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

    PROCESS_INFORMATION info_ = {};
};

TEST_F(PeilwerkProcess, StoredRateShownAndCancelEndsWithTwoAfterSaving) {
    // The placement flag starts as 0 and must come back as SW_SHOWNORMAL, which is 1, so the final
    // checks can't pass on this record merely left in place.
    ComSelRecord record = {0, 0, 0, 0, 0, 4, 74880};
    shelltest::writeComSel(record);
    HWND dialog = start();
    ASSERT_NE(dialog, nullptr);
    // GetWindowText reads only captions of another process's windows.
    wchar_t rate[16] = {};
    SendMessageW(GetDlgItem(dialog, IDC_BAUD), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(rate));
    EXPECT_EQ(std::wstring(rate), L"74880");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VISUAL), BST_CHECKED);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    EXPECT_EQ(exitCode(), 2u);
    ComSelRecord stored = {};
    ASSERT_TRUE(shelltest::readComSel(stored));
    EXPECT_EQ(stored.baudRate, 74880u);
    EXPECT_EQ(stored.portIndex, 4);
    EXPECT_EQ(stored.placementFlag, SW_SHOWNORMAL);
}

TEST_F(PeilwerkProcess, OkEndsWithOne) {
    HWND dialog = start();
    ASSERT_NE(dialog, nullptr);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    EXPECT_EQ(exitCode(), 1u);
    ComSelRecord stored = {};
    EXPECT_TRUE(shelltest::readComSel(stored));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        programPath = argv[1];
    return RUN_ALL_TESTS();
}
