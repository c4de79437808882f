#pragma once

#include <atomic>
#include <cstdint>

// Written by the UI thread (0 before a worker starts, 1 to stop it), polled
// by the worker between measurement cycles and by the protocol before it
// asks the sensor for a block ahead.
extern std::atomic<uint8_t> stopRequested;
