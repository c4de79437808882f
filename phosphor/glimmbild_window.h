#pragma once

#include <windows.h>

#include <commdlg.h>

// The window of glimmbild and its start-up. One window per process.

extern const char kGlimmbildClass[];  // "glimmbild"

// Draws one frame into the client area (w x h) of the device context.
void renderFrame(HDC dc, int w, int h);

LRESULT CALLBACK glimmbildWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the window class with icon 1 of `instance`.
bool registerGlimmbildClass(HINSTANCE instance);

// Creates the main window, titled by string 0 of `instance`.
HWND createGlimmbildWindow(HINSTANCE instance);

// The colour dialog's record, kept for the whole run (custom colours included).
CHOOSECOLORA& colourDialog();

// The program: console attachment, class, window and message loop. Returns
// the quit message's exit code.
int runGlimmbild();
