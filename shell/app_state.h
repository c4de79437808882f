#pragma once

#include <windows.h>

// mainDialog and stopRequested, which the shell shares with the worker's
// channel and lifetime.
#include "measurement/dialog_wire.h"
#include "measurement/worker_lifetime.h"

// The program's own module, taken at start-up.
extern HINSTANCE appInstance;
