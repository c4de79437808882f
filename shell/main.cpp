// Peilwerk: visualisation of a radar distance sensor's signal processing.
#include <windows.h>

#include "plot/plot_control.h"
#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/main_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    appInstance = instance;
    registerPlotClass();
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialog, 0);
    return static_cast<int>(result);
}
