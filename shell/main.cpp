// Peilwerk: visualisation of a radar distance sensor's signal processing.
// The settings record and the serial port are static objects, ready before
// this runs.
#include <windows.h>

#include "common/timeline.h"
#include "measurement/log_routing.h"
#include "plot/plot_control.h"
#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/dialog_closing.h"
#include "shell/main_dialog.h"
#include "shell/session_menu.h"
#include "shell/worker_control.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    appInstance = instance;
    // Every line from here on goes to the dialog's pane once it exists.
    routeLogToDialog();
    // "--record FILE" and "--replay FILE" act from the first Start on.
    takeSessionArguments(GetCommandLineW());
    // IDC_PLOT_IQ and IDC_PLOT_TIME are created from the template only if the class exists.
    registerPlotClass();
    // Nothing is left to do once the dialog has saved what it keeps.
    endProcessWithDialog();
    INT_PTR result =
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, mainDialogProc, 0);
    PW_TIMELINE_WRITE();
    // A measurement still running must not have the static objects it uses
    // (port, windows, reference) destroyed under it, so the process then ends
    // without running their clean-up; the system closes the port.
    if (workerExists())
        ExitProcess(static_cast<UINT>(result));
    return static_cast<int>(result);
}
