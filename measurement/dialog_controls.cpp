#include "measurement/dialog_controls.h"

#include "common/dialog_item.h"
#include "common/killable_stretch.h"
#include "common/timeline.h"
#include "measurement/dialog_wire.h"
#include "resources/resource_ids.h"

namespace {

// The controls the worker's channel looks at in every block.
DialogItem visualBox(IDC_VISUAL);
DialogItem plotIq(IDC_PLOT_IQ);

}  // namespace

CheckBoxes readCheckBoxes() {
    PW_TIMELINE_SPAN("check boxes");
    CheckBoxes boxes;
    // A window without the boxes has them all unchecked, as reading each
    // one would say, and is not asked.
    if (!visualBox.in(mainDialog))
        return boxes;
    sendFromWorker(mainDialog, kCheckBoxesMessage, 0, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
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
    return plotIq.in(mainDialog);
}
