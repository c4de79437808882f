#pragma once

#include <windows.h>

// Registers the window class "PlotXY" (reading the [Intl] locale settings
// first). Returns the class atom, 0 when registration failed.
ATOM registerPlotClass();
