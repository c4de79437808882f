#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The main dialog's window, set first thing at WM_INITDIALOG. The log pane,
// the worker and the evaluation reach the dialog's controls through it.
extern HWND mainDialog;

// Written by the UI thread (0 before a worker starts, 1 to stop it), polled
// by the worker between measurement cycles.
extern std::atomic<uint8_t> stopRequested;

// The program's own module, taken at start-up.
extern HINSTANCE appInstance;
