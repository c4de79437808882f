#include "measurement/dialog_controls.h"

#include <atomic>

#include "common/killable_stretch.h"
#include "common/timeline.h"
#include "measurement/worker_channel.h"
#include "resources/resource_ids.h"

namespace {

// The controls the worker's channel touches in every block. GetDlgItem asks
// the window server for the dialog's children (about 25-35 us under Wine);
// checking a remembered handle is in-process. A remembered handle counts
// only while it is still a window, a child of the current dialog, with the
// same id, so a destroyed control or another dialog is looked up again.
constexpr int kCachedItems[] = {IDC_REMEMBER, IDC_SUBTRACT, IDC_WINDOWING,
                                IDC_VISUAL,   IDC_PLOT_IQ,  IDC_LOG};
std::atomic<HWND> cachedItems[sizeof kCachedItems / sizeof kCachedItems[0]];

HWND dialogItem(int id) {
    for (size_t k = 0; k < sizeof kCachedItems / sizeof kCachedItems[0]; ++k) {
        if (kCachedItems[k] != id)
            continue;
        HWND item = cachedItems[k].load();
        if (item && IsWindow(item) && GetParent(item) == mainDialog && GetDlgCtrlID(item) == id)
            return item;
        item = GetDlgItem(mainDialog, id);
        cachedItems[k].store(item);
        return item;
    }
    return GetDlgItem(mainDialog, id);
}

bool isChecked(int id) {
    HWND box = dialogItem(id);
    return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

CheckBoxes readCheckBoxes() {
    PW_TIMELINE_SPAN("check boxes");
    CheckBoxes boxes;
    // A window without the boxes has them all unchecked, as reading each
    // one would say, and is not asked.
    if (!dialogItem(IDC_VISUAL))
        return boxes;
    if (onDialogThread())
        fillCheckBoxes(boxes);
    else
        sendFromWorker(mainDialog, kCheckBoxesMessage, 0, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

void fillCheckBoxes(CheckBoxes& boxes) {
    boxes.remember = isChecked(IDC_REMEMBER);
    boxes.subtract = isChecked(IDC_SUBTRACT);
    boxes.windowing = isChecked(IDC_WINDOWING);
    boxes.visual = isChecked(IDC_VISUAL);
}

void uncheckRemember() {
    KillableStretch killable;
    CheckDlgButton(mainDialog, IDC_REMEMBER, BST_UNCHECKED);
}

void showBlockRate(unsigned rate) {
    KillableStretch killable;
    SetDlgItemInt(mainDialog, IDC_RATE, rate, FALSE);
}

HWND iqPlot() {
    return dialogItem(IDC_PLOT_IQ);
}

HWND logPane() {
    return dialogItem(IDC_LOG);
}
