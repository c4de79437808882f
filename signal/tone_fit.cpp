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

bool analyseTone(const FloatArray& x, const GateWindow& gate, ToneFit& fit) {
    fit = ToneFit();
    const size_t n = x.size();
    FloatArray gated = productCyclic(x, gate.values);
    ComplexArray spectrum = realSpectrum(gated);
    if (spectrum.size() != n || n == 0)
        return false;
    fit.magnitudes = mapToFloat(spectrum, magnitude);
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
    const float gain = gate.values.empty() ? 1.0f : gateGain(gate);
    fit.amplitude = ((peak / gain) * 2.0f) / nf;
    fit.phase = phaseOf(spectrum[static_cast<size_t>(fit.bin)]);
    FloatArray tone =
        synthSine(count, static_cast<float>(fit.bin) / nf, fit.phase + kHalfPi, fit.amplitude);
    fit.tone = productCyclic(tone, gate.values);
    return fit.tone.size() == n;
}

PhaseReading phaseReading(float iMiddle, float qMiddle, float iEnd, float qEnd) {
    PhaseReading r;
    r.middleDifference = angleScaled(foldHalfTurn(qMiddle - iMiddle), 360);
    r.middlePhase = angleScaled(iMiddle, 360);
    r.endDifference = angleScaled(foldHalfTurn(qEnd - iEnd), 360);
    r.endPhase = angleScaled(iEnd, 360);
    return r;
}

bool isEvaluableLength(size_t n) {
    return n >= kMinEvaluatedLength && isPowerOfTwo(n);
}
