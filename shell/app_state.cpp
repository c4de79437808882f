#include "shell/app_state.h"

HINSTANCE appInstance = nullptr;
