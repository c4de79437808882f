#pragma once

// Helpers of the shell's tests under Wine: the settings key, the main dialog
// made from the program's own template, and polling with the queue served.

#include <windows.h>

#include <string>

#include "measurement/log_routing.h"
#include "plot/plot_control.h"
#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/main_dialog.h"
#include "shell/settings.h"
#include "tests/support/win_test_util.h"

namespace shelltest {

inline void clearSettingsKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Lindgrau");
}

// The record as the program sets it up before the dialog: defaults, then the
// stored value.
inline void resetSettings() {
    settings = {0, 0, 0, 0, 0, 2, 115200};
    loadComSel(settings);
}

inline void writeComSel(const ComSelRecord& record) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Lindgrau\\Peilwerk", 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key, L"ComSel", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record),
                   sizeof(record));
    RegCloseKey(key);
}

// The stored "ComSel" bytes; false when the value is missing or not 14 bytes.
inline bool readComSel(ComSelRecord& record) {
    DWORD size = sizeof(record);
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Lindgrau\\Peilwerk", L"ComSel",
                        RRF_RT_REG_BINARY, nullptr, &record, &size) == ERROR_SUCCESS &&
           size == sizeof(record);
}

// Pumps messages until the predicate holds; false after the deadline.
template <typename Predicate>
bool pumpUntil(Predicate done, DWORD timeoutMs = 5000) {
    DWORD start = GetTickCount();
    for (;;) {
        testutil::pumpMessages();
        if (done())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

inline std::wstring itemText(HWND dialog, int id) {
    return testutil::windowText(GetDlgItem(dialog, id));
}

// IDD_MAIN with the program's own procedure, modeless so the test thread
// stays in charge of the queue; destroyed with the object.
class MainDialogWindow {
  public:
    MainDialogWindow() {
        routeLogToDialog();
        registerPlotClass();
        appInstance = GetModuleHandleW(nullptr);
        dialog_ =
            CreateDialogParamW(appInstance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, mainDialogProc, 0);
        testutil::pumpMessages();
    }
    ~MainDialogWindow() {
        if (dialog_)
            DestroyWindow(dialog_);
        mainDialog = nullptr;
        testutil::pumpMessages();
    }
    MainDialogWindow(const MainDialogWindow&) = delete;
    MainDialogWindow& operator=(const MainDialogWindow&) = delete;

    HWND get() const { return dialog_; }
    HWND item(int id) const { return GetDlgItem(dialog_, id); }

  private:
    HWND dialog_ = nullptr;
};

}  // namespace shelltest
