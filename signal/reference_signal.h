#pragma once

#include "common/growable_array.h"

// The stored reference block, registry value "subsignal".
bool save_reference();
bool load_reference();

// The capture step of each fetched block: while "Merken" is checked the
// blocks are summed (32 at most, then the box unchecks itself); the first
// block after that turns the sum into the mean. Runs on the worker thread.
void capture_reference(const ComplexArray& block);
// Subtracts the reference as it stands (a running sum while a capture is on).
void subtract_reference(ComplexArray& block);

// For tests: the reference as it stands and the number of blocks summed.
const ComplexArray& reference_samples();
int reference_blocks_summed();
// Forgets the reference and any capture in progress.
void clear_reference();
