#include "shell/main_dialog.h"

#include "common/check_boxes.h"
#include "common/dialog_item.h"
#include "common/timeline.h"
#include "measurement/curve_batches.h"
#include "measurement/dialog_wire.h"
#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/dialog_closing.h"
#include "shell/log_pane.h"
#include "shell/log_pane_setup.h"
#include "shell/port_selection.h"
#include "shell/session_menu.h"
#include "shell/settings.h"
#include "shell/shell_core.h"
#include "shell/time_course_menu.h"
#include "shell/time_course_view.h"
#include "shell/window_placement.h"
#include "shell/worker_control.h"
#include "measurement/reference_signal.h"

namespace {

constexpr int kLayoutBatch = 10;

// UI thread only.
SIZE minTrackSize = {0, 0};
SIZE layoutSize = {0, 0};

// The boxes the worker reads in every block.
DialogItem rememberBox(IDC_REMEMBER);
DialogItem subtractBox(IDC_SUBTRACT);
DialogItem windowingBox(IDC_WINDOWING);
DialogItem visualBox(IDC_VISUAL);

bool isChecked(HWND dialog, DialogItem& item) {
    HWND box = item.in(dialog);
    return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The messages of the worker's wire (measurement/dialog_wire.h); true when
// it was one of them, which is then answered.
bool answerWorker(HWND dialog, UINT message, LPARAM lParam) {
    switch (message) {
        case kLogLineMessage: {
            PW_TIMELINE_SPAN("line into the pane");
            putSentLine(reinterpret_cast<const wchar_t*>(lParam));
            return true;
        }
        case kCheckBoxesMessage: {
            PW_TIMELINE_SPAN("check boxes answered");
            CheckBoxes& boxes = *reinterpret_cast<CheckBoxes*>(lParam);
            boxes.remember = isChecked(dialog, rememberBox);
            boxes.subtract = isChecked(dialog, subtractBox);
            boxes.windowing = isChecked(dialog, windowingBox);
            boxes.visual = isChecked(dialog, visualBox);
            return true;
        }
        case kCurveBatchMessage:
            takeCurveBatch();
            return true;
        default:
            return false;
    }
}

void initDialog(HWND dialog) {
    mainDialog = dialog;
    // A shared icon from the module's resources: the system frees it.
    HICON icon = LoadIconW(appInstance, MAKEINTRESOURCEW(IDI_PEILWERK));
    SetClassLongPtrW(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
    SetClassLongPtrW(dialog, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(icon));
    RECT window;
    GetWindowRect(dialog, &window);
    minTrackSize = {window.right - window.left, window.bottom - window.top};
    RECT client;
    GetClientRect(dialog, &client);
    layoutSize = {client.right, client.bottom};
    prepareLogPane(GetDlgItem(dialog, IDC_LOG));
    CheckDlgButton(dialog, IDC_VISUAL, BST_CHECKED);
    if (loadReference())
        CheckDlgButton(dialog, IDC_SUBTRACT, BST_CHECKED);
    addSessionMenu(dialog);
    addTimeCourseMenu(dialog);
}

// Stretches the controls from the group box of IDC_PLOT_IQ down to the log
// pane; the controls above it keep their places.
void layOut(HWND dialog, WPARAM kind, LPARAM newSize) {
    if (kind != SIZE_RESTORED && kind != SIZE_MAXIMIZED)
        return;
    int dx = static_cast<short>(LOWORD(newSize)) - layoutSize.cx;
    int dy = static_cast<short>(HIWORD(newSize)) - layoutSize.cy;
    if (dx == 0 && dy == 0)
        return;
    HDWP batch = BeginDeferWindowPos(kLayoutBatch);
    HWND child = GetWindow(GetDlgItem(dialog, IDC_PLOT_IQ), GW_HWNDPREV);
    for (int index = 0; batch && child; ++index, child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        shellcore::Box box =
            shellcore::layoutBox({r.left, r.top, r.right, r.bottom}, index, dx, dy);
        batch = DeferWindowPos(batch, child, nullptr, box.left, box.top, box.right - box.left,
                               box.bottom - box.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (batch)
        EndDeferWindowPos(batch);
    layoutSize.cx += dx;
    layoutSize.cy += dy;
}

void handleCommand(HWND dialog, WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case IDC_START:
            onStartStop(dialog);
            break;
        case IDCANCEL:
            // A worker that cannot be ended safely is left to end with the process.
            stopWorker();
            saveReference();
            break;
    }
}

}  // namespace

SIZE minimumTrackSize() {
    return minTrackSize;
}
SIZE lastLayoutSize() {
    return layoutSize;
}

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (answerWorker(dialog, message, lParam))
        return TRUE;
    INT_PTR result = FALSE;
    switch (message) {
        case WM_INITDIALOG:
            PW_TIMELINE_THREAD("dialog");
            initDialog(dialog);
            result = TRUE;
            break;
        case WM_GETMINMAXINFO:
            if (minTrackSize.cx > 0) {
                reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {minTrackSize.cx,
                                                                         minTrackSize.cy};
            }
            return TRUE;
        case WM_SIZE:
            layOut(dialog, wParam, lParam);
            break;
        case WM_COMMAND:
            handleCommand(dialog, wParam);
            break;
        case WM_TIMER:
            if (wParam == kReapTimer)
                stopWorker();
            else if (wParam == kTimeCourseTimer)
                onTimeCourseTimer(dialog);
            break;
        case WM_DESTROY:
            endTimeCourse(dialog);
            break;
        case WM_HSCROLL:
            onTimeCourseScroll(dialog, wParam, lParam);
            break;
        case WM_SYSCOMMAND:
            if (handleSessionCommand(dialog, wParam) || handleTimeCourseCommand(dialog, wParam)) {
                // Handled here: the system's own handling must not follow.
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
                result = TRUE;
            }
            break;
        case WM_INITMENUPOPUP:
            if (HIWORD(lParam))
                updateSessionMenu(dialog);
            break;
    }
    if (message == WM_INITDIALOG)
        restorePlacement(settings, dialog);
    portSelection(settings, dialog, message, wParam, lParam);
    closeOnOkOrCancel(settings, dialog, message, wParam);
    return result;
}
