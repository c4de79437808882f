#pragma once

#include "common/growable_array.h"
#include "signal/block_conditioning.h"

// The stored reference block, registry value "subsignal".
bool saveReference();
bool loadReference();

// The program's reference: between start-up and shutdown only the worker's
// conditioning touches it (while "Merken" is checked the blocks are summed,
// 32 at most, then the box unchecks itself; the first block after that
// turns the sum into the mean).
ReferenceState& referenceState();

// For tests: the reference as it stands and the number of blocks summed.
const ComplexArray& referenceSamples();
int referenceBlocksSummed();
// Forgets the reference and any capture in progress.
void clearReference();
