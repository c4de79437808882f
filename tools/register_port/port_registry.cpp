#include "tools/register_port/port_registry.h"

#include <windows.h>

#include <setupapi.h>

#include "common/ports_class.h"
#include "common/win_handles.h"

namespace portregistry {

namespace {

std::wstring portNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    RegKey key(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!key)
        return L"";
    wchar_t name[64] = {};
    DWORD size = sizeof(name) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key.get(), L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return L"";
    }
    return name;
}

std::wstring friendlyNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t name[256] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(name), sizeof(name) - 2,
                                           nullptr)) {
        return L"";
    }
    return name;
}

std::wstring instanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t id[256] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, 255, nullptr))
        return L"";
    return id;
}

// Removes the devices the predicate picks; -1 when the set cannot be read.
template <typename Pick>
int removeWhere(Pick pick) {
    DeviceInfoList set(SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, 0));
    if (!set.valid())
        return -1;
    int removed = 0;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD k = 0; SetupDiEnumDeviceInfo(set.get(), k, &device); ++k) {
        if (pick(set.get(), device) && SetupDiRemoveDevice(set.get(), &device))
            ++removed;
    }
    return removed;
}

}  // namespace

bool addPort(const std::wstring& portName, const std::wstring& friendlyName) {
    if (portName.empty() || removePort(portName) < 0)
        return false;
    DeviceInfoList set(SetupDiCreateDeviceInfoList(&kPortsClass, nullptr));
    if (!set.valid())
        return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    if (!SetupDiCreateDeviceInfoW(set.get(), L"PORTS", &kPortsClass, nullptr, nullptr,
                                  DICD_GENERATE_ID, &device)) {
        return false;
    }
    if (!SetupDiRegisterDeviceInfo(set.get(), &device, 0, nullptr, nullptr, nullptr))
        return false;
    if (!friendlyName.empty()) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(friendlyName.c_str());
        DWORD size = static_cast<DWORD>((friendlyName.size() + 1) * sizeof(wchar_t));
        if (!SetupDiSetDeviceRegistryPropertyW(set.get(), &device, SPDRP_FRIENDLYNAME, bytes,
                                               size)) {
            SetupDiRemoveDevice(set.get(), &device);
            return false;
        }
    }
    RegKey key(SetupDiCreateDevRegKeyW(set.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr,
                                    nullptr));
    DWORD size = static_cast<DWORD>((portName.size() + 1) * sizeof(wchar_t));
    if (!key ||
        RegSetValueExW(key.get(), L"PortName", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(portName.c_str()), size) != ERROR_SUCCESS) {
        SetupDiRemoveDevice(set.get(), &device);
        return false;
    }
    return true;
}

bool setDeviceValue(const std::wstring& portName,
                    const wchar_t* name,
                    DWORD type,
                    const void* data,
                    DWORD size) {
    DeviceInfoList set(SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT));
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD k = 0; set.valid() && SetupDiEnumDeviceInfo(set.get(), k, &device); ++k) {
        if (portNameOf(set.get(), device) != portName)
            continue;
        RegKey key(SetupDiOpenDevRegKey(set.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV,
                                        KEY_SET_VALUE));
        if (!key)
            return false;
        if (type == 0)
            return RegDeleteValueW(key.get(), name) == ERROR_SUCCESS;
        return RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size) ==
               ERROR_SUCCESS;
    }
    return false;
}

int removePort(const std::wstring& portName) {
    return removeWhere([&portName](HDEVINFO set, SP_DEVINFO_DATA& device) {
        return portNameOf(set, device) == portName;
    });
}

int clearPorts() {
    return removeWhere([](HDEVINFO, SP_DEVINFO_DATA&) { return true; });
}

bool listPorts(std::vector<RegisteredPort>& ports) {
    ports.clear();
    DeviceInfoList set(SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT));
    if (!set.valid())
        return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD k = 0; SetupDiEnumDeviceInfo(set.get(), k, &device); ++k) {
        ports.push_back({portNameOf(set.get(), device), friendlyNameOf(set.get(), device),
                         instanceIdOf(set.get(), device)});
    }
    return true;
}

}  // namespace portregistry
