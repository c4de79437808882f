#pragma once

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

// Removes every Ports device whose "PortName" equals portName; returns how
// many went, -1 when the device set cannot be read.
int removePort(const std::wstring& portName);

// Removes every Ports device it can; returns how many went, -1 on failure.
int clearPorts();

// The Ports devices in enumeration order; false when the set cannot be read.
bool listPorts(std::vector<RegisteredPort>& ports);

}  // namespace portregistry
