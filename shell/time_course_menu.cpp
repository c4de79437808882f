#include "shell/time_course_menu.h"

#include <cwchar>

#include "common/log_line.h"
#include "measurement/time_course_history.h"
#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/time_course_settings.h"
#include "shell/time_course_view.h"

const wchar_t kCarrierRefusal[] =
    L"Die Tr\u00E4gerfrequenz muss eine Zahl von 1 bis 300 GHz sein, zum Beispiel 24,125.";

namespace {

constexpr wchar_t kTimeCourseItem[] = L"Zeitverlauf zeichnen";
constexpr wchar_t kCarrierItem[] = L"Tr\u00E4gerfrequenz \u2026";
constexpr wchar_t kCarrierTitle[] = L"Tr\u00E4gerfrequenz";

void checkItem(HWND dialog) {
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (menu) {
        CheckMenuItem(menu, kTimeCourseCommand,
                      MF_BYCOMMAND | (timeCourseSettings.drawing ? MF_CHECKED : MF_UNCHECKED));
    }
}

void save() {
    if (!saveTimeCourseSettings(timeCourseSettings))
        logLine("Kann Einstellungen des Zeitverlaufs nicht speichern!");
}

// OK takes the text only when it is a carrier; else the user is told and
// the dialog stays, the text selected for typing over.
bool acceptCarrier(HWND box) {
    wchar_t text[32] = {};
    GetDlgItemTextW(box, IDC_CARRIER_GHZ, text, 32);
    // Spaces around the number are no part of it.
    wchar_t* begin = text;
    while (*begin == L' ')
        ++begin;
    size_t n = wcslen(begin);
    while (n > 0 && begin[n - 1] == L' ')
        begin[--n] = L'\0';
    double ghz = 0.0;
    if (!carrierFromText(begin, &ghz)) {
        MessageBoxW(box, kCarrierRefusal, kCarrierTitle, MB_OK | MB_ICONWARNING);
        HWND edit = GetDlgItem(box, IDC_CARRIER_GHZ);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return false;
    }
    wcscpy(timeCourseSettings.carrierText, begin);
    timeCourseSettings.carrierGhz = ghz;
    save();
    return true;
}

INT_PTR CALLBACK carrierDialogProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SendDlgItemMessageW(box, IDC_CARRIER_GHZ, EM_LIMITTEXT, 30, 0);
            SetDlgItemTextW(box, IDC_CARRIER_GHZ, timeCourseSettings.carrierText);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK && acceptCarrier(box))
                EndDialog(box, IDOK);
            else if (LOWORD(wParam) == IDCANCEL)
                EndDialog(box, IDCANCEL);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

void addTimeCourseMenu(HWND dialog) {
    loadTimeCourseSettings(timeCourseSettings);
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (menu) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kTimeCourseCommand, kTimeCourseItem);
        AppendMenuW(menu, MF_STRING, kCarrierCommand, kCarrierItem);
        checkItem(dialog);
    }
    showTimeCourse(dialog, timeCourseSettings.drawing);
}

bool handleTimeCourseCommand(HWND dialog, WPARAM command) {
    const UINT id = static_cast<UINT>(command & 0xFFF0);
    if (id == kTimeCourseCommand) {
        timeCourseSettings.drawing = !timeCourseSettings.drawing;
        save();
        checkItem(dialog);
        showTimeCourse(dialog, timeCourseSettings.drawing);
        return true;
    }
    if (id == kCarrierCommand) {
        DialogBoxParamW(appInstance, MAKEINTRESOURCEW(IDD_CARRIER), dialog, carrierDialogProc, 0);
        return true;
    }
    return false;
}
