#include "sensor/adapter_latency.h"

#include <windows.h>

#include <setupapi.h>

#include <cwchar>

#include "common/ports_class.h"
#include "common/win_handles.h"

namespace {

// The DWORD `name` of the device's hardware key, if it names `port`.
bool valueOfPort(HDEVINFO set,
                 SP_DEVINFO_DATA& device,
                 const wchar_t* port,
                 const wchar_t* name,
                 DWORD& value) {
    RegKey key(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!key)
        return false;
    wchar_t portName[16] = {};
    DWORD size = sizeof(portName) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key.get(), L"PortName", nullptr, &type,
                         reinterpret_cast<BYTE*>(portName), &size) != ERROR_SUCCESS ||
        type != REG_SZ || _wcsicmp(portName, port) != 0) {
        return false;
    }
    size = sizeof(value);
    return RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                            &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(value);
}

}  // namespace

bool adapterLatencyMs(unsigned portIndex, uint32_t& ms) {
    wchar_t port[16];
    if (swprintf(port, 16, L"COM%u", portIndex + 1) <= 0)
        return false;
    DeviceInfoList set(SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT));
    if (!set.valid())
        return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD k = 0; SetupDiEnumDeviceInfo(set.get(), k, &device); ++k) {
        DWORD value = 0;
        if (valueOfPort(set.get(), device, port, L"LatencyTimer", value)) {
            ms = value;
            return true;
        }
    }
    return false;
}
