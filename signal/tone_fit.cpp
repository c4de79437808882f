#include "signal/tone_fit.h"

namespace {

constexpr float kHalfPi = 1.57079632679490f;

// Only a strictly greater magnitude displaces the peak, so the lowest bin
// wins among equal maxima and a bin of magnitude 0 (or NaN) never wins.
int peakBin(const FloatArray& magnitudes, float& peak) {
    int bin = -1;
    peak = 0.0f;
    const size_t half = magnitudes.size() / 2;
    for (size_t i = 0; i < half; ++i) {
        if (magnitudes[i] > peak) {
            peak = magnitudes[i];
            bin = static_cast<int>(i);
        }
    }
    return bin;
}

}  // namespace

bool analyse_tone(const FloatArray& x, const GateWindow& gate, ToneFit& fit) {
    fit = ToneFit();
    const size_t n = x.size();
    FloatArray gated = product_cyclic(x, gate.values);
    ComplexArray spectrum = real_spectrum(gated);
    if (spectrum.size() != n || n == 0)
        return false;
    fit.magnitudes = map_to_float(spectrum, magnitude);
    if (fit.magnitudes.size() != n)
        return false;
    float peak = 0.0f;
    fit.bin = peakBin(fit.magnitudes, peak);
    const int count = static_cast<int>(n);
    if (fit.bin < 0) {
        // Nothing to fit: a silent tone with phase 0.
        return fit.tone.resize(n);
    }
    const float nf = static_cast<float>(n);
    // An empty gate passes the signal unchanged, as a window of gain 1 would.
    const float gain = gate.values.empty() ? 1.0f : gate_gain(gate);
    fit.amplitude = ((peak / gain) * 2.0f) / nf;
    fit.phase = phase_of(spectrum[static_cast<size_t>(fit.bin)]);
    FloatArray tone =
        synth_sine(count, static_cast<float>(fit.bin) / nf, fit.phase + kHalfPi, fit.amplitude);
    fit.tone = product_cyclic(tone, gate.values);
    return fit.tone.size() == n;
}

PhaseReading phase_reading(float i_middle, float q_middle, float i_end, float q_end) {
    PhaseReading r;
    r.middle_difference = angle_scaled(fold_half_turn(q_middle - i_middle), 360);
    r.middle_phase = angle_scaled(i_middle, 360);
    r.end_difference = angle_scaled(fold_half_turn(q_end - i_end), 360);
    r.end_phase = angle_scaled(i_end, 360);
    return r;
}

bool is_evaluable_length(size_t n) {
    return n >= kMinEvaluatedLength && is_power_of_two(n);
}
