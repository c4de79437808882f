#pragma once

#include <cstdint>

#include "common/growable_array.h"

// Fetches the sensor's result data; with the I/Q selector (bit 0) a block of
// complex samples, each byte minus 128. A selector of 0 asks the sensor first.
bool fetchResultData(ComplexArray& block, uint32_t selector);
