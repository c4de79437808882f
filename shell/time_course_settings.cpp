#include "shell/time_course_settings.h"

#include <cwchar>
#include <string>

#include "common/registry_names.h"
#include "common/win_handles.h"
#include "measurement/time_course_history.h"

TimeCourseSettings timeCourseSettings;

void loadTimeCourseSettings(TimeCourseSettings& settings) {
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kMakerKey) + L"\\" + kProgramKey).c_str(), 0,
                      KEY_READ, key.receive()) != ERROR_SUCCESS) {
        return;
    }
    DWORD drawing = 0, size = sizeof drawing, type = 0;
    if (RegQueryValueExW(key.get(), kTimeCourseValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(&drawing), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof drawing) {
        settings.drawing = drawing != 0;
    }
    wchar_t text[32] = {};
    size = sizeof text - sizeof(wchar_t);
    double ghz = 0.0;
    if (RegQueryValueExW(key.get(), kCarrierValue, nullptr, &type, reinterpret_cast<BYTE*>(text),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ && carrierFromText(text, &ghz)) {
        wcscpy(settings.carrierText, text);
        settings.carrierGhz = ghz;
    }
}

bool saveTimeCourseSettings(const TimeCourseSettings& settings) {
    RegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kMakerKey) + L"\\" + kProgramKey).c_str(),
                        0, nullptr, 0, KEY_WRITE, nullptr, key.receive(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD drawing = settings.drawing ? 1 : 0;
    const DWORD textBytes =
        static_cast<DWORD>((wcslen(settings.carrierText) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), kTimeCourseValue, 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&drawing),
                          sizeof drawing) == ERROR_SUCCESS &&
           RegSetValueExW(key.get(), kCarrierValue, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(settings.carrierText),
                          textBytes) == ERROR_SUCCESS;
}
