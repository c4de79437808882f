#include "shell/dialog_closing.h"

#include "common/timeline.h"
#include "shell/window_placement.h"

namespace {

// UI thread only.
bool endsProcess = false;

}  // namespace

void endProcessWithDialog() {
    endsProcess = true;
}

void closeOnOkOrCancel(ComSelRecord& record, HWND dialog, UINT message, WPARAM wParam) {
    const WORD id = LOWORD(wParam);
    if (message != WM_COMMAND || (id != IDOK && id != IDCANCEL) || HIWORD(wParam) != 0)
        return;
    savePlacement(record, dialog);
    saveComSel(record);
    if (endsProcess) {
        PW_TIMELINE_WRITE();
        // A worker still running (IDOK, or one that could not be ended
        // safely) ends with the process; the static objects it uses are
        // not destroyed under it.
        ExitProcess(id);
    }
    EndDialog(dialog, id);
}
