#pragma once

#include <cstdint>
#include <string>

// A real serial device opened raw (8N1, no flow control, non-blocking), and
// its line rate, which may be any rate the driver takes, not only the
// standard ones; -1, with a line on standard error when `report` is set,
// when it cannot be had.
int openDeviceLine(const std::string& path, uint32_t baud, bool report = true);

// Sets the rate once the bytes sent so far are out; false, with a line on
// standard error, when the driver refuses it.
bool setDeviceRate(int fd, uint32_t baud);

// The rate the driver reports, 0 when it cannot be read.
uint32_t deviceRate(int fd);
