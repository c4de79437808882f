#pragma once

#include <cstdint>

// The latency timer of the USB-serial adapter behind a COM port, as its
// driver keeps it: FTDI's "LatencyTimer" (milliseconds, a DWORD) among the
// device parameters of the port's device, the hardware key that also holds
// "PortName". False for a port no present Ports device names, and for a
// device without the value (another driver, or no adapter at all).
bool adapterLatencyMs(unsigned portIndex, uint32_t& ms);
