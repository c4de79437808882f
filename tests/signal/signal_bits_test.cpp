// The native build, which runs under the sanitizers, and the Windows build,
// which is the program, must compute the very same numbers: a fixed set of
// blocks goes through windows, gates, spectra, tone fits and phases to the
// text of the result line, and a digest of every float bit and every text
// must equal the value checked in here, in both builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/float_math.h"
#include "signal/dsp.h"
#include "signal/tone_fit.h"

namespace {

class Digest {
  public:
    void add(const void* data, size_t bytes) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001B3ULL;
        }
    }
    void add(float v) { add(&v, sizeof v); }
    void add(int v) { add(&v, sizeof v); }
    void add(const FloatArray& a) { add(a.data(), a.size() * sizeof(float)); }
    void add(const ComplexArray& a) { add(a.data(), a.size() * sizeof(Complex)); }
    void add(const std::string& s) { add(s.data(), s.size()); }
    uint64_t value() const { return hash_; }

  private:
    uint64_t hash_ = 0xCBF29CE484222325ULL;
};

// The program's result line, with the degree sign as the narrow byte 0xB0.
std::string resultLine(const PhaseReading& r) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Mitte: Phase=%.1f\xB0, Differenz=%.1f\xB0; Ende: Phase=%.1f\xB0, "
                  "Differenz=%.1f\xB0",
                  static_cast<double>(r.middlePhase), static_cast<double>(r.middleDifference),
                  static_cast<double>(r.endPhase), static_cast<double>(r.endDifference));
    return text;
}

// N * p / 100 rounded to the nearest integer, as the gates are placed.
int percentOf(int n, int p) {
    return (n * p + 50) / 100;
}

// Sensor-like blocks: whole-number samples of a tone plus reproducible noise,
// or (odd variants) unrounded samples with a second tone. Made with our own
// sine only, so the input is the same in both builds.
ComplexArray testBlock(int n, int variant) {
    ComplexArray block;
    block.resize(static_cast<size_t>(n));
    const float cycles = static_cast<float>(3 + 5 * variant) + 0.37f * static_cast<float>(variant);
    const float f = cycles / static_cast<float>(n);
    FloatArray i = synthSine(n, f, 0.3f + static_cast<float>(variant), 40.0f);
    FloatArray q = synthSine(n, f, 1.2f - 0.7f * static_cast<float>(variant), 35.0f);
    FloatArray hum = synthSine(n, 2.5f * f, 0.1f, 6.0f);
    uint32_t s = 2463534242u + static_cast<uint32_t>(variant * 977 + n);
    for (int k = 0; k < n; ++k) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        const float noise = static_cast<float>(static_cast<int>(s % 17u) - 8);
        Complex c = {i[static_cast<size_t>(k)] + noise,
                     q[static_cast<size_t>(k)] - 0.5f * noise + hum[static_cast<size_t>(k)]};
        if (variant % 2 == 0)
            c = {clamp(std::nearbyint(c.re), -128, 127), clamp(std::nearbyint(c.im), -128, 127)};
        block[static_cast<size_t>(k)] = c;
    }
    return block;
}

void addFit(Digest& d, const FloatArray& x, const GateWindow& gate, float& phase) {
    ToneFit fit;
    ASSERT_TRUE(analyseTone(x, gate, fit));
    d.add(fit.magnitudes);
    d.add(fit.tone);
    d.add(fit.bin);
    d.add(fit.amplitude);
    d.add(fit.phase);
    phase = fit.phase;
}

// One pass as the program conditions and evaluates a block, with the
// Blackman window applied.
void addEvaluation(Digest& d, int n, int variant) {
    ComplexArray block = testBlock(n, variant);
    d.add(block);
    FloatArray blackman;
    ASSERT_TRUE(makeBlackman(blackman, n));
    d.add(blackman);
    applyCyclicReal(block, scaleBy, blackman);
    d.add(block);
    ComplexArray spectrum;
    spectrum.copyFrom(block);
    ASSERT_TRUE(fft(spectrum));
    d.add(spectrum);
    d.add(mapToFloat(spectrum, magnitude));
    d.add(mapToFloat(spectrum, phaseOf));

    GateWindow middle, end;
    ASSERT_TRUE(makeGate(middle, n, percentOf(n, 33), percentOf(n, 66), n / 16));
    ASSERT_TRUE(makeGate(end, n, percentOf(n, 66), n, n / 16));
    d.add(middle.values);
    d.add(end.values);
    const FloatArray i = mapToFloat(block, realPart);
    const FloatArray q = mapToFloat(block, imagPart);
    float iMiddle = 0, qMiddle = 0, iEnd = 0, qEnd = 0;
    addFit(d, i, middle, iMiddle);
    addFit(d, q, middle, qMiddle);
    addFit(d, i, end, iEnd);
    addFit(d, q, end, qEnd);
    const PhaseReading r = phaseReading(iMiddle, qMiddle, iEnd, qEnd);
    d.add(r.middlePhase);
    d.add(r.middleDifference);
    d.add(r.endPhase);
    d.add(r.endDifference);
    d.add(resultLine(r));
}

TEST(SameBits, EvaluationOfFixedBlocks) {
    Digest d;
    for (int n : {32, 64, 128, 256, 1024, 4096}) {
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(n * 10 + variant);
            addEvaluation(d, n, variant);
        }
    }
    FloatArray cosineArguments;
    cosineArguments.resize(4096);
    for (size_t k = 0; k < cosineArguments.size(); ++k)
        cosineArguments[k] = static_cast<float>(k) * 1.37f - 2000.0f;
    FloatArray sines = synthSine(4096, 0.0123f, -1.0f, 3.0f);
    d.add(sines);
    for (float x : cosineArguments) {
        d.add(fmath::cos(x));
        d.add(fromPolar(2.0f, x, 360).re);
    }
    // Computed by the native build; the Windows build must agree.
    EXPECT_EQ(d.value(), 0x4e2f8fed1cc81b39ULL) << std::hex << d.value();
}

// The text of the line depends on the C runtime's "%.1f" as well: MinGW's
// own formatter and glibc's must round the exact binary value alike,
// including the values that lie on or next to a tie.
TEST(SameBits, ResultLineText) {
    struct Case {
        PhaseReading r;
        const char* text;
    };
    const Case cases[] = {
        {{17.2f, 0.0f, -180.0f, -90.0f},
         "Mitte: Phase=17.2\xB0, Differenz=0.0\xB0; Ende: Phase=-180.0\xB0, Differenz=-90.0\xB0"},
        {{0.25f, -0.25f, 0.75f, 89.95f},
         "Mitte: Phase=0.2\xB0, Differenz=-0.2\xB0; Ende: Phase=0.8\xB0, Differenz=89.9\xB0"},
        {{-0.04f, 179.95f, 2.45f, -0.05f},
         "Mitte: Phase=-0.0\xB0, Differenz=179.9\xB0; Ende: Phase=2.5\xB0, Differenz=-0.1\xB0"},
        {{-0.0f, 1e-9f, 12.25f, 30.05f},
         "Mitte: Phase=-0.0\xB0, Differenz=0.0\xB0; Ende: Phase=12.2\xB0, Differenz=30.0\xB0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resultLine(c.r), c.text);
}

}  // namespace
