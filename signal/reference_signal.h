#pragma once

// The stored reference block, registry value "subsignal".
bool save_reference();
bool load_reference();
