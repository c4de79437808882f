#pragma once

#include <windows.h>

#include "shell/settings.h"

// The main dialog's place on the screen, kept in the "ComSel" record: put
// back at start-up onto a monitor that is there now, and read as it closes.
void restorePlacement(const ComSelRecord& record, HWND dialog);
void savePlacement(ComSelRecord& record, HWND dialog);
