#pragma once

#include <windows.h>

// mainDialog and stopRequested belong to the worker's channel, which every
// subsystem below the shell reaches the dialog through.
#include "measurement/worker_channel.h"
#include "measurement/worker_lifetime.h"

// The program's own module, taken at start-up.
extern HINSTANCE appInstance;
