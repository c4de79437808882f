// Peilwerk: visualisation of a radar distance sensor's signal processing.
// The settings record and the serial port are static objects, ready before
// this runs.
#include <windows.h>

#include "plot/plot_control.h"
#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/main_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    appInstance = instance;
    // Controls 103 and 104 are created from the template only if the class exists.
    registerPlotClass();
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialog, 0);
    return static_cast<int>(result);
}
