// The FFT and the tone fit on blocks of any power-of-two length and any
// gate. Properties: the transform refuses other lengths untouched; on finite
// input its energy follows Parseval; the tone fit always answers, with a
// peak in the lower half, a finite amplitude and a phase within +-pi.
#include <cmath>
#include <cstdint>

#include "signal/dsp.h"
#include "signal/tone_fit.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Finite samples of sensor size, so sums stay far from overflow.
float tame(float x) {
    return std::isfinite(x) ? std::fmod(x, 4096.0f) : 0.0f;
}

void checkParseval(const FloatArray& x) {
    ComplexArray data;
    if (!data.resize(x.size()))
        return;
    double energy = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        data[i] = Complex{x[i], 0.0f};
        energy += static_cast<double>(x[i]) * x[i];
    }
    fuzz::check(fft(data), "a power of two is transformed");
    double spectral = 0.0;
    for (size_t i = 0; i < data.size(); ++i) {
        double m = magnitude(data[i]);
        fuzz::check(std::isfinite(m), "finite bins");
        spectral += m * m;
    }
    spectral /= static_cast<double>(x.size());
    fuzz::check(std::fabs(spectral - energy) <= 1e-3 * energy + 1e-3, "Parseval");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint8_t shape = in.byte();
    size_t n = size_t{1} << (shape % 13);
    int a = in.u16() % 8192, b = in.u16() % 8192, r = in.u16() % 8192;
    bool raw = (shape & 0x80) != 0;  // keep NaN and infinities in the block
    FloatArray x;
    if (!x.resize(n))
        return 0;
    for (size_t i = 0; i < n; ++i) {
        float v = in.f32();
        x[i] = raw ? v : tame(v);
    }

    ComplexArray odd;
    if (odd.resize(n + 1 == 2 ? 3 : n + 1)) {
        odd[0] = Complex{1.0f, 2.0f};
        fuzz::check(!fft(odd), "other lengths are refused");
        fuzz::check(odd[0].re == 1.0f && odd[0].im == 2.0f, "a refused block stays as it was");
    }
    if (!raw)
        checkParseval(x);

    GateWindow gate;
    makeGate(gate, static_cast<int>(n), a, b, r);
    ToneFit fit;
    bool analysed = analyseTone(x, gate, fit);
    fuzz::check(analysed, "the tone fit answers");
    fuzz::check(fit.magnitudes.size() == n && fit.tone.size() == n, "a value per sample");
    fuzz::check(fit.bin >= -1 && fit.bin < static_cast<int>(n / 2 > 0 ? n / 2 : 1),
                "the peak lies in the lower half");
    if (!raw) {
        fuzz::check(std::isfinite(fit.amplitude) && fit.amplitude >= 0.0f, "finite amplitude");
        fuzz::check(std::isfinite(fit.phase) && std::fabs(fit.phase) <= 3.1416f, "phase within pi");
        for (float v : fit.tone)
            fuzz::check(std::isfinite(v), "finite tone");
        PhaseReading p = phaseReading(fit.phase, x[0], tame(in.f32()), tame(in.f32()));
        fuzz::check(std::isfinite(p.middlePhase) && std::isfinite(p.middleDifference) &&
                        std::isfinite(p.endPhase) && std::isfinite(p.endDifference),
                    "finite phase readings");
    }
    return 0;
}
