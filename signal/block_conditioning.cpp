#include "signal/block_conditioning.h"

#include "signal/dsp.h"

const char kFetchFailedText[] = "get_measurement: Fehler!";
const char kNoDataText[] = "get_measurement: Keine Daten!";
const char kWindowFailedText[] = "get_measurement: Kein Speicher f\xFCr das Fenster!";

bool captureStep(ReferenceState& reference, const ComplexArray& block, bool remember) {
    if (!remember) {
        finishCapture(reference);
        return false;
    }
    // A full capture whose box the user checked again before the next block
    // came is over all the same: summing on would run the count past 32 (and
    // wrap the signed byte), so this block starts afresh.
    const bool summing = reference.count != 0 && reference.count < ReferenceState::kMaxBlocks;
    if (summing) {
        applyCyclic(reference.samples, addTo, block);
    } else if (!reference.samples.copyFrom(block)) {
        // Without room for the copy there is nothing to sum into; the next
        // block tries again.
        return false;
    } else {
        reference.count = 0;
    }
    return ++reference.count == ReferenceState::kMaxBlocks;
}

void finishCapture(ReferenceState& reference) {
    if (reference.count == 0)
        return;
    const float inverse = 1.0f / static_cast<float>(reference.count);
    for (Complex& c : reference.samples)
        scaleBy(c, inverse);
    reference.count = 0;
}

bool isStoredReferenceSize(size_t bytes) {
    for (size_t size = 64; size <= 2048; size *= 2) {
        if (bytes == size)
            return true;
    }
    return false;
}

bool decodeStoredReference(const int8_t* bytes, size_t size, ComplexArray& samples) {
    if (!isStoredReferenceSize(size) || !samples.resize(size / 2))
        return false;
    for (size_t k = 0; k < size / 2; ++k)
        samples[k] = {static_cast<float>(bytes[2 * k]), static_cast<float>(bytes[2 * k + 1])};
    return true;
}

ConditioningResult conditionBlock(ComplexArray& block,
                                   const CheckBoxes& boxes,
                                   ReferenceState& reference,
                                   FloatArray& blackman) {
    ConditioningResult result;
    // The reference sees the raw block, and the window touches neither the
    // reference nor the subtraction.
    result.uncheckRemember = captureStep(reference, block, boxes.remember);
    if (boxes.subtract)
        applyCyclic(block, subtractFrom, reference.samples);
    if (boxes.windowing) {
        if (makeBlackman(blackman, static_cast<int>(block.size())))
            applyCyclicReal(block, scaleBy, blackman);
        else
            result.windowFailed = true;
    }
    return result;
}
