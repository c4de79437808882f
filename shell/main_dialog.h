#pragma once

#include <windows.h>

// Dialog procedure of dialog 100.
INT_PTR CALLBACK MainDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
