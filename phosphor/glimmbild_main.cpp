#include <windows.h>

#include "phosphor/glimmbild_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ExitProcess(static_cast<UINT>(runGlimmbild()));
}
