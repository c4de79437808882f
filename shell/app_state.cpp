#include "shell/app_state.h"

HWND mainDialog = nullptr;
std::atomic<uint8_t> stopRequested{0};
HINSTANCE appInstance = nullptr;
