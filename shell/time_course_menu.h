#pragma once

#include <windows.h>

// The movement plot's items in the dialog's system menu: "Zeitverlauf
// zeichnen" (checked while on) and "Trägerfrequenz …" (a small dialog for
// the sensor's carrier in GHz). Both choices are kept in the settings.

constexpr UINT kTimeCourseCommand = 0x0120;
constexpr UINT kCarrierCommand = 0x0130;

// At WM_INITDIALOG: loads the stored choices and appends the items.
void addTimeCourseMenu(HWND dialog);

// WM_SYSCOMMAND: true when it was one of the items (then handled).
bool handleTimeCourseCommand(HWND dialog, WPARAM command);

// The text the carrier dialog refuses a value with.
extern const wchar_t kCarrierRefusal[];
