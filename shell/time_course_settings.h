#pragma once

#include <windows.h>

// What "Zeitverlauf zeichnen" and "Trägerfrequenz …" chose, stored as the
// values "Zeitverlauf" and "Trägerfrequenz" of the program's key as soon as
// they change. UI thread only.
struct TimeCourseSettings {
    bool drawing = false;
    // As the user typed it, so the dialog shows it back the same way.
    wchar_t carrierText[32] = L"24,125";
    double carrierGhz = 24.125;
};

extern TimeCourseSettings timeCourseSettings;

// The stored values over the defaults; a carrier that is not one a user
// could have typed keeps the default.
void loadTimeCourseSettings(TimeCourseSettings& settings);
bool saveTimeCourseSettings(const TimeCourseSettings& settings);
