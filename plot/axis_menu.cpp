#include "plot/axis_menu.h"

#include <shlwapi.h>

#include <cmath>
#include <cstdint>
#include <cwchar>

#include "common/log_line.h"
#include "common/win_handles.h"
#include "plot/axes/axis.h"
#include "plot/axis_fitting.h"
#include "plot/plot_instance.h"
#include "plot/trace.h"
#include "resources/resource_ids.h"

namespace {

constexpr UINT kFirstFlagCommand = IDM_AXIS_AUTO_EXPAND;
constexpr UINT kLastFlagCommand = IDM_AXIS_ZERO_CENTRED;
// Commands 16 ... 23 stand for the flag bits 8 ... 15.
constexpr UINT kFlagCommandShift = 8;
constexpr int kMenuTextLength = 64;
constexpr int kEditTextLength = 16;
constexpr unsigned kMaxByteField = 255;

HINSTANCE resourceModule() {
    return GetModuleHandleW(nullptr);
}

// The side names are four texts in one resource string, indexed by the
// direction bit and the side bit.
const wchar_t* sideName(uint32_t flags, wchar_t* buffer, int capacity) {
    buffer[0] = 0;
    int length = LoadStringW(resourceModule(), IDS_SIDE_NAMES, buffer, capacity);
    int at = 0;
    for (uint32_t skip = flags & (AXF_VERTICAL | AXF_FAR_SIDE); skip > 0; --skip) {
        while (at < length && buffer[at])
            ++at;
        if (at >= length)
            return L"";
        ++at;
    }
    return buffer + at;
}

// A new side needs the other turn of a vertical caption.
void turnCaptionForSide(Axis& axis) {
    if (!axis.vertical())
        return;
    if (HFONT font = createCaptionFont(axis))
        axis.captionFont.reset(font);
}

unsigned clampToByte(unsigned value) {
    return value > kMaxByteField ? kMaxByteField : value;
}

bool isPlotWindow(HWND window) {
    wchar_t name[8] = {};
    GetClassNameW(window, name, 8);
    return lstrcmpiW(name, L"PlotXY") == 0;
}

// The plot of the window when it holds the axis, else nullptr.
PlotControl* plotHoldingAxis(HWND window, const Axis* axis) {
    if (!isPlotWindow(window))
        return nullptr;
    PlotControl* plot = plotFromWindow(window);
    if (!plot)
        return nullptr;
    for (const Axis* a : plot->axes) {
        if (a == axis)
            return plot;
    }
    return nullptr;
}

struct AxisSearch {
    const Axis* axis;
    PlotControl* found;
};

BOOL CALLBACK findAxisInChild(HWND window, LPARAM lParam) {
    AxisSearch* search = reinterpret_cast<AxisSearch*>(lParam);
    search->found = plotHoldingAxis(window, search->axis);
    return !search->found;
}

// The dialog outlives neither its axis's plot nor, through this check, the
// axis itself: a plot given as owner hands the dialog to its top-level
// window, so the plot may go first.
// The dialog's axis, and in `plot` the plot that holds it.
Axis* dialogAxis(HWND dialog, PlotControl** plot) {
    Axis* axis = reinterpret_cast<Axis*>(GetWindowLongPtrW(dialog, DWLP_USER));
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!axis || !owner)
        return nullptr;
    *plot = plotHoldingAxis(owner, axis);
    if (*plot)
        return axis;
    AxisSearch search = {axis, nullptr};
    EnumChildWindows(owner, findAxisInChild, reinterpret_cast<LPARAM>(&search));
    *plot = search.found;
    return search.found ? axis : nullptr;
}

// Setting an unchanged text would only flicker and move the caret.
void showInEdit(HWND dialog, int id, const wchar_t* text) {
    HWND edit = GetDlgItem(dialog, id);
    if (!edit || edit == GetFocus())
        return;
    wchar_t shown[kEditTextLength + 1] = {};
    GetWindowTextW(edit, shown, kEditTextLength + 1);
    if (lstrcmpW(shown, text) != 0)
        SetWindowTextW(edit, text);
}

void showNumber(HWND dialog, int id, unsigned value) {
    wchar_t text[kEditTextLength];
    wnsprintfW(text, kEditTextLength, L"%u", value);
    showInEdit(dialog, id, text);
}

void showLimit(HWND dialog, int id, const Axis& axis, float value) {
    wchar_t text[kEditTextLength] = {};
    formatAxisValue(axis, value, text, kEditTextLength);
    showInEdit(dialog, id, text);
}

void refreshRangeDialog(HWND dialog, const Axis& axis) {
    uint32_t f = axis.flags();
    CheckDlgButton(dialog, IDC_RANGE_AUTO_EXPAND,
                   (f & AXF_AUTO_EXPAND) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_RANGE_AUTO_COMPRESS,
                   (f & AXF_AUTO_COMPRESS) ? BST_CHECKED : BST_UNCHECKED);
    showNumber(dialog, IDC_RANGE_DELAY, axis.settings.compressDelay * 100u);
    showNumber(dialog, IDC_RANGE_PERCENT, axis.settings.compressPercent);
    showLimit(dialog, IDC_RANGE_MIN, axis, axis.rangeMin);
    showLimit(dialog, IDC_RANGE_MAX, axis, axis.rangeMax);
    // Limits typed while auto-ranging is on would be overrun at once.
    BOOL limitsFree = (f & (AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS)) == 0;
    EnableWindow(GetDlgItem(dialog, IDC_RANGE_MIN), limitsFree);
    EnableWindow(GetDlgItem(dialog, IDC_RANGE_MAX), limitsFree);
}

// After the axis itself is up to date: a range change moves every trace of
// the axis, and a side change moves the axis into another strip, whose size
// comes from the layout rebuild.
void repaintAxisPlot(PlotControl& plot, const Axis& axis) {
    for (Trace* t : plot.traces) {
        if (t->drawnAgainst(&axis) && t->d.xSource && t->d.ySource)
            t->d.flags |= TF_POINTS_DIRTY;
    }
    plot.flags |= PF_REBUILD;
    InvalidateRect(plot.window, nullptr, FALSE);
}

void setLimits(PlotControl& plot, Axis& axis, float low, float high) {
    setAxisLimits(plot, axis, low, high);
    repaintAxisPlot(plot, axis);
}

// A limit that is not a finite number or leaves no range is refused; the
// refresh then shows the limit that stays.
void takeLimit(PlotControl& plot, Axis& axis, HWND edit, bool upper) {
    float value = upper ? axis.rangeMax : axis.rangeMin;
    if (!parseEditFloat(edit, &value) || !std::isfinite(value))
        return;
    if (upper ? !(value > axis.rangeMin) : !(value < axis.rangeMax))
        return;
    if (upper) {
        setLimits(plot, axis, axis.rangeMin, value);
    } else {
        setLimits(plot, axis, value, axis.rangeMax);
    }
}

void takeEdit(HWND dialog, PlotControl& plot, Axis& axis, int id) {
    HWND edit = GetDlgItem(dialog, id);
    if (!edit || !SendMessageW(edit, EM_GETMODIFY, 0, 0))
        return;
    SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    BOOL ok = FALSE;
    switch (id) {
        case IDC_RANGE_DELAY: {
            // Stored in tenths of a second.
            UINT ms = GetDlgItemInt(dialog, id, &ok, FALSE);
            if (ok)
                axis.settings.compressDelay = static_cast<uint8_t>(clampToByte(ms / 100));
            break;
        }
        case IDC_RANGE_PERCENT: {
            UINT percent = GetDlgItemInt(dialog, id, &ok, FALSE);
            if (ok)
                axis.settings.compressPercent = static_cast<uint8_t>(clampToByte(percent));
            break;
        }
        case IDC_RANGE_MIN:
            takeLimit(plot, axis, edit, false);
            break;
        case IDC_RANGE_MAX:
            takeLimit(plot, axis, edit, true);
            break;
        default:
            break;
    }
    refreshRangeDialog(dialog, axis);
}

void onRangeCommand(HWND dialog, WPARAM wParam) {
    PlotControl* plot = nullptr;
    Axis* axis = dialogAxis(dialog, &plot);
    if (!axis)
        return;
    if (wParam == IDC_RANGE_AUTO_EXPAND || wParam == IDC_RANGE_AUTO_COMPRESS) {
        axis->settings.flags ^=
            wParam == IDC_RANGE_AUTO_EXPAND ? AXF_AUTO_EXPAND : AXF_AUTO_COMPRESS;
        refreshAxis(*plot, *axis);
        refreshRangeDialog(dialog, *axis);
        return;
    }
    int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_KILLFOCUS && id >= IDC_RANGE_DELAY && id <= IDC_RANGE_MAX) {
        takeEdit(dialog, *plot, *axis, id);
    }
}

void onRangeTimer(HWND dialog) {
    PlotControl* plot = nullptr;
    Axis* axis = dialogAxis(dialog, &plot);
    if (!axis) {
        DestroyWindow(dialog);
        return;
    }
    refreshRangeDialog(dialog, *axis);
}

}  // namespace

void showAxisMenu(PlotControl& plot, Axis& axis, POINT screenPoint) {
    MenuHandle menu(LoadMenuW(resourceModule(), MAKEINTRESOURCEW(IDM_AXIS)));
    HMENU popup = menu.get() ? GetSubMenu(menu.get(), 0) : nullptr;
    if (!popup) {
        logLine("Achsenmen\xfc nicht gefunden.");
        return;
    }
    prepareAxisMenu(axis, popup);
    UINT command =
        static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screenPoint.x,
                                         screenPoint.y, 0, plot.window, nullptr));
    applyAxisMenuCommand(plot, axis, command);
}

void prepareAxisMenu(const Axis& axis, HMENU menu) {
    uint32_t f = axis.flags();
    for (UINT c = kFirstFlagCommand; c <= kLastFlagCommand; ++c) {
        if (f & (1u << (c - kFlagCommandShift)))
            CheckMenuItem(menu, c, MF_BYCOMMAND | MF_CHECKED);
    }
    appendMenuValue(menu, IDM_AXIS_NAME, axis.settings.name.c_str());
    appendMenuValue(menu, IDM_AXIS_UNIT, axis.settings.unit.c_str());
    wchar_t names[kMenuTextLength];
    appendMenuValue(menu, IDM_AXIS_SIDE, sideName(f, names, kMenuTextLength));
    // Turned over: the values do not grow to the right or upwards.
    bool minAtFarEnd = (f & AXF_MIN_AT_FAR_END) != 0;
    if (minAtFarEnd != axis.vertical())
        CheckMenuItem(menu, IDM_AXIS_TURNED, MF_BYCOMMAND | MF_CHECKED);
}

void appendMenuValue(HMENU menu, UINT command, const wchar_t* value) {
    if (!value || !value[0])
        return;
    wchar_t item[kMenuTextLength] = {};
    if (!GetMenuStringW(menu, command, item, kMenuTextLength, MF_BYCOMMAND))
        return;
    wchar_t text[kMenuTextLength];
    wnsprintfW(text, kMenuTextLength, L"%s: %s", item, value);
    ModifyMenuW(menu, command, MF_BYCOMMAND | MF_STRING, command, text);
}

HWND applyAxisMenuCommand(PlotControl& plot, Axis& axis, UINT command) {
    uint32_t& flags = axis.settings.flags;
    if (command >= kFirstFlagCommand && command <= kLastFlagCommand) {
        flags ^= 1u << (command - kFlagCommandShift);
    } else if (command == IDM_AXIS_SIDE) {
        flags ^= AXF_FAR_SIDE;
        turnCaptionForSide(axis);
    } else if (command == IDM_AXIS_TURNED) {
        flags ^= AXF_MIN_AT_FAR_END;
    } else if (command == IDM_AXIS_DETAILS) {
        return openRangeDialog(plot, axis);
    } else {
        return nullptr;
    }
    refreshAxis(plot, axis);
    return nullptr;
}

namespace {

// Range dialogs are modeless, yet they open inside the modal loop of the
// dialog that holds the plot, whose IsDialogMessage serves that dialog only.
// While any range dialog is open, a message hook of the thread gives them
// their keys (Esc closes, Tab moves on), whichever loop takes the message
// from the queue.
const wchar_t kRangeDialogMark[] = L"PlotXY.RangeDialog";
HHOOK rangeKeyHook = nullptr;
int openRangeDialogCount = 0;

LRESULT CALLBACK rangeDialogKeys(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->hwnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
            HWND top = GetAncestor(msg->hwnd, GA_ROOT);
            if (top && GetPropW(top, kRangeDialogMark) && IsDialogMessageW(top, msg))
                msg->message = WM_NULL;
        }
    }
    return CallNextHookEx(rangeKeyHook, code, wParam, lParam);
}

void rangeDialogOpened(HWND dialog) {
    SetPropW(dialog, kRangeDialogMark, reinterpret_cast<HANDLE>(1));
    if (openRangeDialogCount++ == 0)
        rangeKeyHook =
            SetWindowsHookExW(WH_GETMESSAGE, rangeDialogKeys, nullptr, GetCurrentThreadId());
}

void rangeDialogClosed(HWND dialog) {
    if (!RemovePropW(dialog, kRangeDialogMark))
        return;
    if (--openRangeDialogCount == 0 && rangeKeyHook) {
        UnhookWindowsHookEx(rangeKeyHook);
        rangeKeyHook = nullptr;
    }
}

}  // namespace

HWND openRangeDialog(PlotControl& plot, Axis& axis) {
    HWND dialog = CreateDialogParamW(resourceModule(), MAKEINTRESOURCEW(IDD_RANGE), plot.window,
                                     rangeDialogProc, reinterpret_cast<LPARAM>(&axis));
    if (!dialog)
        logLine(
            "Dialog \"Bereich\" l\xe4sst sich nicht \xf6"
            "ffnen.");
    return dialog;
}

INT_PTR CALLBACK rangeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetTimer(dialog, kRangeDialogTimer, kRangeDialogTimerMs, nullptr);
            rangeDialogOpened(dialog);
            // Filled at once rather than a timer tick later.
            if (lParam)
                refreshRangeDialog(dialog, *reinterpret_cast<Axis*>(lParam));
            return TRUE;
        case WM_TIMER:
            onRangeTimer(dialog);
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) {
                DestroyWindow(dialog);
                return TRUE;
            }
            onRangeCommand(dialog, wParam);
            return FALSE;
        case WM_DESTROY:
            KillTimer(dialog, kRangeDialogTimer);
            rangeDialogClosed(dialog);
            return FALSE;
        default:
            return FALSE;
    }
}

bool parseEditFloat(HWND edit, float* value) {
    wchar_t text[32] = {};
    GetWindowTextW(edit, text, 32);
    wchar_t separator = localeSettings.decimalSeparator[0];
    if (separator) {
        if (wchar_t* at = std::wcschr(text, separator))
            *at = L'.';
    }
    float parsed = 0.0f;
    if (swscanf(text, L"%f", &parsed) != 1)
        return false;
    *value = parsed;
    return true;
}

void refreshAxis(PlotControl& plot, Axis& axis) {
    // Range options and the side change the ticks and their labels' places.
    axis.clearTicks();
    updateAxis(plot, axis);
    repaintAxisPlot(plot, axis);
}
