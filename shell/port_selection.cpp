#include "shell/port_selection.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <commctrl.h>
#include <setupapi.h>
#include <shlwapi.h>

#include <cstring>

#include "common/ports_class.h"
#include "common/win_handles.h"
#include "resources/resource_ids.h"
#include "shell/shell_core.h"

const uint32_t BAUD_TABLE[8] = {9600, 38400, 74880, 115200, 320400, 460800, 576000, 921600};

namespace {

constexpr UINT_PTR kRescanTimer = 1;
constexpr UINT kRescanDelayMs = 1500;
constexpr int kPortNameUnits = 16;
constexpr int kEntryTextUnits = 80;
constexpr ULONG kClassGuidBytes = 160;

// The system's device-class image list, held from the dialog's start to its
// destruction. UI thread only.
class ClassImages {
  public:
    ~ClassImages() { release(); }
    void fetch() {
        release();
        data_.cbSize = sizeof(data_);
        valid_ = SetupDiGetClassImageList(&data_) != FALSE;
    }
    void release() {
        if (valid_)
            SetupDiDestroyClassImageList(&data_);
        valid_ = false;
    }
    HIMAGELIST list() const { return valid_ ? data_.ImageList : nullptr; }
    int indexOf(const GUID& cls) const {
        int index = 0;
        if (valid_ &&
            SetupDiGetClassImageIndex(const_cast<SP_CLASSIMAGELIST_DATA*>(&data_), &cls, &index)) {
            return index;
        }
        return 0;
    }

  private:
    SP_CLASSIMAGELIST_DATA data_ = {};
    bool valid_ = false;
};

ClassImages classImages;

LRESULT send(HWND control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(control, message, wParam, lParam);
}

void enableOk(HWND dialog, bool enable) {
    EnableWindow(GetDlgItem(dialog, IDOK), enable);
}

// "PortName" of the device's hardware key; empty when absent or too long.
// False when the device has no hardware key to read.
bool readPortName(HDEVINFO set, SP_DEVINFO_DATA& device, wchar_t (&name)[kPortNameUnits]) {
    name[0] = L'\0';
    RegKey key(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!key)
        return false;
    DWORD type = 0;
    DWORD size = sizeof(name);
    LONG status =
        RegQueryValueExW(key.get(), L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name),
                         &size);
    size_t units = size / sizeof(wchar_t);
    if (status != ERROR_SUCCESS || type != REG_SZ || units == 0 || name[units - 1] != L'\0') {
        name[0] = L'\0';
    }
    return true;
}

// The class of the device's parent node, so that a USB-serial adapter shows
// its USB parent's icon; the Ports class when any step fails.
GUID parentClass(const SP_DEVINFO_DATA& device) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, device.DevInst, 0) != CR_SUCCESS)
        return kPortsClass;
    wchar_t text[kClassGuidBytes / sizeof(wchar_t)] = {};
    ULONG size = kClassGuidBytes;
    if (CM_Get_DevNode_Registry_PropertyW(parent, CM_DRP_CLASSGUID, nullptr, text, &size, 0) !=
        CR_SUCCESS) {
        return kPortsClass;
    }
    text[kClassGuidBytes / sizeof(wchar_t) - 1] = L'\0';
    uint8_t bytes[16];
    if (!shellcore::parseGuid(text, bytes))
        return kPortsClass;
    GUID cls;
    static_assert(sizeof(cls) == sizeof(bytes), "a GUID is 16 bytes");
    std::memcpy(&cls, bytes, sizeof(cls));
    return cls;
}

// The friendly name, with " (COMn)" behind it when it does not name the port.
void entryText(HDEVINFO set,
               SP_DEVINFO_DATA& device,
               const wchar_t* portName,
               wchar_t (&text)[kEntryTextUnits]) {
    text[0] = L'\0';
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(text), sizeof(text) - 2,
                                           nullptr)) {
        text[0] = L'\0';
    }
    text[kEntryTextUnits - 1] = L'\0';
    if (StrStrW(text, portName))
        return;
    int used = lstrlenW(text);
    wnsprintfW(text + used, kEntryTextUnits - used, L" (%s)", portName);
}

LONG_PTR itemData(HWND combo, int item) {
    COMBOBOXEXITEMW entry = {};
    entry.mask = CBEIF_LPARAM;
    entry.iItem = item;
    if (!send(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&entry)))
        return 0;
    return entry.lParam;
}

void addPort(HWND combo, HDEVINFO set, SP_DEVINFO_DATA& device, int wantedPort) {
    wchar_t portName[kPortNameUnits];
    if (!readPortName(set, device, portName))
        return;
    int index = 0;
    if (!shellcore::portIndexFromName(portName, index))
        return;
    int image = classImages.indexOf(parentClass(device));
    wchar_t text[kEntryTextUnits];
    entryText(set, device, portName, text);
    int count = static_cast<int>(send(combo, CB_GETCOUNT));
    int position = shellcore::insertPosition(
        count, index, [combo](int item) { return static_cast<long long>(itemData(combo, item)); });
    COMBOBOXEXITEMW entry = {};
    entry.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
    entry.iItem = position;
    entry.pszText = text;
    entry.iImage = image;
    entry.iSelectedImage = image;
    entry.lParam = index;
    LRESULT inserted = send(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry));
    if (inserted >= 0 && index == wantedPort)
        send(combo, CB_SETCURSEL, position);
}

void initPortSelection(ComSelRecord& record, HWND dialog) {
    classImages.fetch();
    HWND ports = GetDlgItem(dialog, IDC_PORT);
    send(ports, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(classImages.list()));
    fillPortList(ports, record.portIndex);
    if (send(ports, CB_GETCOUNT) == 1 && send(ports, CB_GETCURSEL) == CB_ERR) {
        send(ports, CB_SETCURSEL, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(ports));
    }
    if (send(ports, CB_GETCURSEL) == CB_ERR)
        enableOk(dialog, false);
    fillBaudList(GetDlgItem(dialog, IDC_BAUD), record.baudRate);
}

void onPortChosen(ComSelRecord& record, HWND dialog) {
    HWND ports = GetDlgItem(dialog, IDC_PORT);
    int item = static_cast<int>(send(ports, CB_GETCURSEL));
    if (item == CB_ERR)
        return;
    record.portIndex = static_cast<uint8_t>(itemData(ports, item) & 0xFF);
    enableOk(dialog, true);
}

void onRateChosen(ComSelRecord& record, HWND dialog) {
    HWND baud = GetDlgItem(dialog, IDC_BAUD);
    LRESULT item = send(baud, CB_GETCURSEL);
    if (item == CB_ERR)
        return;
    record.baudRate = static_cast<uint32_t>(send(baud, CB_GETITEMDATA, static_cast<WPARAM>(item)));
}

void onRateTyped(ComSelRecord& record, HWND dialog) {
    wchar_t text[16] = {};
    GetDlgItemTextW(dialog, IDC_BAUD, text, 16);
    uint32_t rate = shellcore::parseRate(text);
    if (rate != 0)
        record.baudRate = rate;
    enableOk(dialog, rate != 0);
}

void onCommand(ComSelRecord& record, HWND dialog, WPARAM wParam) {
    WORD id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    if (id == IDC_PORT && code == CBN_SELCHANGE) {
        onPortChosen(record, dialog);
    } else if (id == IDC_BAUD && code == CBN_SELCHANGE) {
        onRateChosen(record, dialog);
    } else if (id == IDC_BAUD && code == CBN_EDITCHANGE) {
        onRateTyped(record, dialog);
    }
}

}  // namespace

void fillPortList(HWND combo, int wantedPort) {
    send(combo, CB_RESETCONTENT);
    DeviceInfoList set(SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT));
    if (!set.valid())
        return;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD k = 0; SetupDiEnumDeviceInfo(set.get(), k, &device); ++k) {
        addPort(combo, set.get(), device, wantedPort);
    }
}

void fillBaudList(HWND combo, uint32_t wantedRate) {
    send(combo, CB_RESETCONTENT);
    bool listed = false;
    for (uint32_t rate : BAUD_TABLE) {
        char narrow[16];
        int len = shellcore::formatBaudText(rate, narrow, sizeof(narrow));
        wchar_t text[16];
        for (int k = 0; k <= len; ++k)
            text[k] = static_cast<unsigned char>(narrow[k]);
        LRESULT item = send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (item < 0)
            continue;
        send(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), rate);
        if (rate == wantedRate) {
            send(combo, CB_SETCURSEL, static_cast<WPARAM>(item));
            listed = true;
        }
    }
    if (!listed) {
        wchar_t text[16];
        wnsprintfW(text, 16, L"%u", wantedRate);
        SetWindowTextW(combo, text);
    }
}

void portSelection(ComSelRecord& record, HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            initPortSelection(record, dialog);
            break;
        case WM_COMMAND:
            onCommand(record, dialog, wParam);
            break;
        case WM_DEVICECHANGE:
            // A new event restarts the delay, so a burst rescans once.
            SetTimer(dialog, kRescanTimer, kRescanDelayMs, nullptr);
            break;
        case WM_TIMER:
            if (wParam == kRescanTimer) {
                KillTimer(dialog, kRescanTimer);
                fillPortList(GetDlgItem(dialog, IDC_PORT), record.portIndex);
            }
            break;
        case WM_DESTROY:
            classImages.release();
            break;
    }
}
