#include "shell/dialog_closing.h"

#include "shell/window_placement.h"

void closeOnOkOrCancel(ComSelRecord& record, HWND dialog, UINT message, WPARAM wParam) {
    const WORD id = LOWORD(wParam);
    if (message != WM_COMMAND || (id != IDOK && id != IDCANCEL) || HIWORD(wParam) != 0)
        return;
    savePlacement(record, dialog);
    saveComSel(record);
    EndDialog(dialog, id);
}
