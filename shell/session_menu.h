#pragma once

#include <windows.h>

// The dialog's extra commands in its system menu: "Messung aufzeichnen…"
// (a save dialog; recording from the next Start on, checked while on, and
// while a measurement runs that it does not record yet, the item says it
// waits for the next Start; chosen again it turns recording off) and "Aufzeichnung abspielen…" (an open
// dialog; Start then plays that recording instead of the sensor, checked
// while chosen; chosen again it goes back to the sensor).

constexpr UINT kRecordCommand = 0x0100;
constexpr UINT kReplayCommand = 0x0110;

// Reads "--record FILE" and "--replay FILE" from the command line; false
// for anything else, which is then named in the log once the dialog runs.
bool takeSessionArguments(const wchar_t* commandLine);

// At WM_INITDIALOG: appends the items to the system menu and logs what the
// command line held that is not understood.
void addSessionMenu(HWND dialog);

// WM_SYSCOMMAND: true when it was one of the items (then handled).
bool handleSessionCommand(HWND dialog, WPARAM command);

// WM_INITMENUPOPUP: the check marks as recording and replay stand now
// (a failed write may have ended the recording meanwhile).
void updateSessionMenu(HWND dialog);
