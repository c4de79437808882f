#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Serial port devices of the Ports setup class in the current Wine prefix (or
// Windows installation), made through the device installation services the
// way a driver install would leave them: a device node with a friendly name
// and a hardware key holding "PortName". Used by register_port and by tests.
namespace portregistry {

struct RegisteredPort {
    std::wstring portName;      // "PortName" of the hardware key, may be empty
    std::wstring friendlyName;  // empty when the device has none
    std::wstring instanceId;
};

// Registers a present Ports device for the port; an existing device with the
// same port name is removed first. An empty friendly name sets none.
bool addPort(const std::wstring& portName, const std::wstring& friendlyName);

// Sets a value in the hardware key of the device whose "PortName" equals
// portName, as an adapter's driver keeps its settings there ("LatencyTimer"
// of FTDI's); `type` 0 deletes it. False when no device names the port.
bool setDeviceValue(const std::wstring& portName,
                    const wchar_t* name,
                    DWORD type,
                    const void* data,
                    DWORD size);

// Removes every Ports device whose "PortName" equals portName; returns how
// many went, -1 when the device set cannot be read.
int removePort(const std::wstring& portName);

// Removes every Ports device it can; returns how many went, -1 on failure.
int clearPorts();

// The Ports devices in enumeration order; false when the set cannot be read.
bool listPorts(std::vector<RegisteredPort>& ports);

}  // namespace portregistry
