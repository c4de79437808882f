#pragma once

#include <windows.h>

// Dialog procedure of IDD_MAIN. Handles start-up, layout, the Start/Stop
// button, kReapTimer and the worker's end on closing, then passes every
// message but WM_GETMINMAXINFO on to restorePlacement (at WM_INITDIALOG),
// portSelection and closeOnOkOrCancel, in that order.
INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Outer size at WM_INITDIALOG (the smallest the window can be dragged to)
// and the client size at which the controls were last laid out.
SIZE minimumTrackSize();
SIZE lastLayoutSize();
