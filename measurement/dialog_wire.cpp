#include "measurement/dialog_wire.h"

HWND mainDialog = nullptr;

bool onDialogThread() {
    return GetWindowThreadProcessId(mainDialog, nullptr) == GetCurrentThreadId();
}
