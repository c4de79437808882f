#pragma once

#include <windows.h>

#include <cstdint>

#include "shell/settings.h"

// The rates offered in IDC_BAUD, in this order.
extern const uint32_t BAUD_TABLE[8];

// Rebuilds ComboBoxEx IDC_PORT from the present Ports devices, sorted by port
// number, and selects the wanted port index when it is present.
void fillPortList(HWND combo, int wantedPort);

// Rebuilds IDC_BAUD from BAUD_TABLE and selects the wanted rate, or
// shows it in the edit field when the table lacks it.
void fillBaudList(HWND combo, uint32_t wantedRate);

// Drives IDC_PORT and IDC_BAUD and keeps the record's port and rate; the
// window's placement and the dialog's end are window_placement.h's and
// dialog_closing.h's.
void portSelection(ComSelRecord& record, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
