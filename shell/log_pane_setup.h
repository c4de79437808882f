#pragma once

#include <windows.h>

// Readies IDC_LOG for a log of hours: raises its text limit, which would
// otherwise stop appending after 30000 characters.
void prepareLogPane(HWND edit);
