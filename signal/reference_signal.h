#pragma once

#include "common/growable_array.h"
#include "signal/block_conditioning.h"

// The stored reference block, registry value "subsignal".
bool save_reference();
bool load_reference();

// The program's reference: between start-up and shutdown only the worker's
// conditioning touches it (while "Merken" is checked the blocks are summed,
// 32 at most, then the box unchecks itself; the first block after that
// turns the sum into the mean).
ReferenceState& reference_state();

// For tests: the reference as it stands and the number of blocks summed.
const ComplexArray& reference_samples();
int reference_blocks_summed();
// Forgets the reference and any capture in progress.
void clear_reference();
