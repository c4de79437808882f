#include "signal/reference_signal.h"

// Placeholder until the reference signal lands.
bool save_reference() { return false; }
bool load_reference() { return false; }
