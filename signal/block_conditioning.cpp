#include "signal/block_conditioning.h"

#include "signal/dsp.h"

const char kFetchFailedText[] = "get_measurement: Fehler!";
const char kNoDataText[] = "get_measurement: Keine Daten!";
const char kWindowFailedText[] = "get_measurement: Kein Speicher f\xFCr das Fenster!";

bool capture_step(ReferenceState& reference, const ComplexArray& block, bool remember) {
    if (!remember) {
        finish_capture(reference);
        return false;
    }
    // A full capture whose box the user checked again before the next block
    // came is over all the same: summing on would run the count past 32 (and
    // wrap the signed byte), so this block starts afresh.
    const bool summing = reference.count != 0 && reference.count < ReferenceState::kMaxBlocks;
    if (summing) {
        apply_cyclic(reference.samples, add_to, block);
    } else if (!reference.samples.copyFrom(block)) {
        // Without room for the copy there is nothing to sum into; the next
        // block tries again.
        return false;
    } else {
        reference.count = 0;
    }
    return ++reference.count == ReferenceState::kMaxBlocks;
}

void finish_capture(ReferenceState& reference) {
    if (reference.count == 0)
        return;
    const float inverse = 1.0f / static_cast<float>(reference.count);
    for (Complex& c : reference.samples)
        scale_by(c, inverse);
    reference.count = 0;
}

bool is_stored_reference_size(size_t bytes) {
    for (size_t size = 64; size <= 2048; size *= 2) {
        if (bytes == size)
            return true;
    }
    return false;
}

bool decode_stored_reference(const int8_t* bytes, size_t size, ComplexArray& samples) {
    if (!is_stored_reference_size(size) || !samples.resize(size / 2))
        return false;
    for (size_t k = 0; k < size / 2; ++k)
        samples[k] = {static_cast<float>(bytes[2 * k]), static_cast<float>(bytes[2 * k + 1])};
    return true;
}

ConditioningResult condition_block(ComplexArray& block,
                                   const CheckBoxes& boxes,
                                   ReferenceState& reference,
                                   FloatArray& blackman) {
    ConditioningResult result;
    // The reference sees the raw block, and the window touches neither the
    // reference nor the subtraction.
    result.uncheck_remember = capture_step(reference, block, boxes.remember);
    if (boxes.subtract)
        apply_cyclic(block, subtract_from, reference.samples);
    if (boxes.windowing) {
        if (make_blackman(blackman, static_cast<int>(block.size())))
            apply_cyclic_real(block, scale_by, blackman);
        else
            result.window_failed = true;
    }
    return result;
}
