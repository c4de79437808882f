#pragma once

#include <windows.h>

// {4D36E978-E325-11CE-BFC1-08002BE10318}, the setup class of serial and
// parallel ports.
inline constexpr GUID kPortsClass = {0x4D36E978,
                                     0xE325,
                                     0x11CE,
                                     {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
