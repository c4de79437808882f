#pragma once

#include <windows.h>

#include "shell/settings.h"

// OK or Cancel (a button or the window's close box) ends the main dialog:
// the placement goes into the record, the record into the registry, and the
// dialog ends with the command's id. Other messages are left alone.
void closeOnOkOrCancel(ComSelRecord& record, HWND dialog, UINT message, WPARAM wParam);

// For the program: from now on the end of the dialog ends the process at
// once, with the command's id as its exit code, instead of hiding and
// destroying the dialog first. Without a window manager Wine waits 2 s in
// vain for a hidden or destroyed window to be confirmed withdrawn; the
// system takes the windows down with the process anyway. A program or test
// that goes on after its dialog does not call it.
void endProcessWithDialog();
