#include "shell/main_dialog.h"

#include "resources/resource_ids.h"
#include "shell/app_state.h"

INT_PTR CALLBACK MainDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        mainDialog = dialog;
        HICON icon = LoadIconW(appInstance, MAKEINTRESOURCEW(IDI_PEILWERK));
        SetClassLongPtrW(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
        SetClassLongPtrW(dialog, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(icon));
        CheckDlgButton(dialog, IDC_VISUAL, BST_CHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            EndDialog(dialog, LOWORD(wParam) == IDCANCEL ? 2 : 1);
        }
        return FALSE;
    }
    return FALSE;
}
