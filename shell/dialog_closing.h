#pragma once

#include <windows.h>

#include "shell/settings.h"

// OK or Cancel (a button or the window's close box) ends the main dialog:
// the placement goes into the record, the record into the registry, and the
// dialog ends with the command's id. Other messages are left alone.
void closeOnOkOrCancel(ComSelRecord& record, HWND dialog, UINT message, WPARAM wParam);
