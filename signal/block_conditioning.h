#pragma once

#include <cstddef>
#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"

// The arithmetic of a fetched block's conditioning, free of the dialog: the
// reference capture, the subtraction and the Blackman window, in that fixed
// order, as the check boxes of one snapshot say.

// The reference block: while count is not 0 it holds the running sum of the
// blocks captured so far, otherwise their mean (or a loaded reference).
struct ReferenceState {
    static constexpr int8_t kMaxBlocks = 32;
    ComplexArray samples;
    int8_t count = 0;
};

// One capture step on the raw block. While remember is set the block is
// summed in (the first block of a capture replaces the reference); otherwise
// a running sum becomes its mean. True when this block completed a capture of
// kMaxBlocks, so that "Merken" must be unchecked.
bool captureStep(ReferenceState& reference, const ComplexArray& block, bool remember);
// Turns a running sum into the mean of the blocks summed so far.
void finishCapture(ReferenceState& reference);

// The stored form of the reference (registry value "subsignal"): one signed
// byte a component, I0, Q0, I1, Q1, ...; only 64 to 2048 bytes (32 to 1024
// samples, powers of two) are read back.
bool isStoredReferenceSize(size_t bytes);
// The samples of a stored reference; false when the size is not one that is
// read back or storage cannot be had.
bool decodeStoredReference(const int8_t* bytes, size_t size, ComplexArray& samples);

// What the dialog side has to do after a block was conditioned.
struct ConditioningResult {
    bool uncheckRemember = false;
    bool windowFailed = false;  // no storage for the window: the block stays unwindowed
};

// Capture, subtraction (of the reference as the capture left it) and window;
// the window is built once per block length into `blackman`.
ConditioningResult conditionBlock(ComplexArray& block,
                                   const CheckBoxes& boxes,
                                   ReferenceState& reference,
                                   FloatArray& blackman);

// The log texts of the fetch and conditioning failures, Windows-1252.
extern const char kFetchFailedText[];
extern const char kNoDataText[];
extern const char kWindowFailedText[];
