#include "measurement/worker_channel.h"

#include "common/timeline.h"
#include "measurement/curve_batches.h"
#include "measurement/dialog_controls.h"
#include "measurement/log_routing.h"

HWND mainDialog = nullptr;

bool onDialogThread() {
    return GetWindowThreadProcessId(mainDialog, nullptr) == GetCurrentThreadId();
}

bool handleChannelMessage(UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case kLogLineMessage: {
            PW_TIMELINE_SPAN("line into the pane");
            putSentLine(reinterpret_cast<const wchar_t*>(lParam));
            return true;
        }
        case kCurveBatchMessage:
            takeCurveBatch();
            return true;
        case kCheckBoxesMessage: {
            PW_TIMELINE_SPAN("check boxes answered");
            fillCheckBoxes(*reinterpret_cast<CheckBoxes*>(lParam));
            return true;
        }
        default:
            return false;
    }
}
