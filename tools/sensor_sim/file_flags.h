#pragma once

// Open flags of the recording and reference files for both builds of the
// tools. The Windows C runtime would translate line ends in a file opened
// without O_BINARY and knows neither close-on-exec nor non-blocking opens;
// the tools start no programs there and read no FIFOs, so those are moot.

#include <fcntl.h>

#ifdef _WIN32
constexpr int kOpenBinary = O_BINARY;
constexpr int kOpenCloseOnExec = 0;
constexpr int kOpenNonBlocking = 0;
#else
constexpr int kOpenBinary = 0;
constexpr int kOpenCloseOnExec = O_CLOEXEC;
constexpr int kOpenNonBlocking = O_NONBLOCK;
#endif
