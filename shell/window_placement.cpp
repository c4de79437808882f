#include "shell/window_placement.h"

#include "shell/shell_core.h"

namespace {

constexpr int kMaxMonitors = 16;

struct WorkAreas {
    shellcore::Box areas[kMaxMonitors];
    int count = 0;
    POINT primaryOrigin = {0, 0};
};

BOOL CALLBACK addWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* out = reinterpret_cast<WorkAreas*>(data);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (out->count >= kMaxMonitors || !GetMonitorInfoW(monitor, &info))
        return TRUE;
    const RECT& r = info.rcWork;
    out->areas[out->count++] = {r.left, r.top, r.right, r.bottom};
    if (info.dwFlags & MONITORINFOF_PRIMARY)
        out->primaryOrigin = {r.left, r.top};
    return TRUE;
}

// The monitors' work areas in the coordinates of a window placement, which
// count from the primary monitor's work area.
WorkAreas placementWorkAreas() {
    WorkAreas out;
    EnumDisplayMonitors(nullptr, nullptr, addWorkArea, reinterpret_cast<LPARAM>(&out));
    for (int k = 0; k < out.count; ++k) {
        shellcore::Box& a = out.areas[k];
        a = {a.left - out.primaryOrigin.x, a.top - out.primaryOrigin.y,
             a.right - out.primaryOrigin.x, a.bottom - out.primaryOrigin.y};
    }
    return out;
}

// The stored rectangle may come from another screen set-up; Windows moves
// such a window onto a monitor in SetWindowPlacement, Wine does not, so the
// rectangle is made reachable here. The dialog's size at this point is its
// template size, which it can never go below.
RECT reachableNormalRect(const ComSelRecord& record, HWND dialog) {
    RECT now = {};
    GetWindowRect(dialog, &now);
    WorkAreas screens = placementWorkAreas();
    shellcore::Box box = shellcore::reachableBox(
        {record.left, record.top, record.right, record.bottom}, now.right - now.left,
        now.bottom - now.top, screens.areas, screens.count);
    return {box.left, box.top, box.right, box.bottom};
}

}  // namespace

void savePlacement(ComSelRecord& record, HWND dialog) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(dialog, &placement))
        return;
    const RECT& r = placement.rcNormalPosition;
    record.left = static_cast<int16_t>(r.left);
    record.top = static_cast<int16_t>(r.top);
    record.right = static_cast<int16_t>(r.right);
    record.bottom = static_cast<int16_t>(r.bottom);
    record.placementFlag = static_cast<uint8_t>(placement.showCmd);
}

void restorePlacement(const ComSelRecord& record, HWND dialog) {
    if (record.placementFlag == 0)
        return;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(dialog, &placement))
        return;
    placement.rcNormalPosition = reachableNormalRect(record, dialog);
    // The placement's show command would show a dialog that is still being
    // set up; its show state stays as it is.
    if (!IsWindowVisible(dialog))
        placement.showCmd = SW_HIDE;
    SetWindowPlacement(dialog, &placement);
}
