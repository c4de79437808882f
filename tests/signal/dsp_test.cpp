// FFT, windows, phase helpers and the tone fit, natively and under Wine alike.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "signal/dsp.h"
#include "signal/tone_fit.h"
#include "tests/support/reference_fft.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ComplexArray complexArray(const std::vector<Complex>& values) {
    ComplexArray a;
    a.assign(values.data(), values.size());
    return a;
}

FloatArray floatArray(const std::vector<float>& values) {
    FloatArray a;
    a.assign(values.data(), values.size());
    return a;
}

// Reference transform in double precision, X[k] = sum x[m] e^(-2 pi j k m / n).
std::vector<Complex> naiveDft(const ComplexArray& x) {
    const size_t n = x.size();
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (size_t m = 0; m < n; ++m) {
            double a = -2.0 * kPi * static_cast<double>((k * m) % n) / static_cast<double>(n);
            re += x[m].re * std::cos(a) - x[m].im * std::sin(a);
            im += x[m].re * std::sin(a) + x[m].im * std::cos(a);
        }
        out[k] = {static_cast<float>(re), static_cast<float>(im)};
    }
    return out;
}

// Sensor-like samples: whole numbers in -128 .. 127, reproducible.
ComplexArray sensorLikeBlock(size_t n, unsigned seed) {
    ComplexArray a;
    a.resize(n);
    unsigned s = seed;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        a[i].re = static_cast<float>(static_cast<int>((s >> 16) & 0xFF) - 128);
        s = s * 1103515245u + 12345u;
        a[i].im = static_cast<float>(static_cast<int>((s >> 16) & 0xFF) - 128);
    }
    return a;
}

TEST(Fft, SmallKnownTransforms) {
    ComplexArray two = complexArray({{3, 1}, {5, -2}});
    ASSERT_TRUE(fft(two));
    EXPECT_FLOAT_EQ(two[0].re, 8);
    EXPECT_FLOAT_EQ(two[0].im, -1);
    EXPECT_FLOAT_EQ(two[1].re, -2);
    EXPECT_FLOAT_EQ(two[1].im, 3);

    ComplexArray one = complexArray({{-7.5f, 2.25f}});
    ASSERT_TRUE(fft(one));
    EXPECT_EQ(one[0].re, -7.5f);
    EXPECT_EQ(one[0].im, 2.25f);

    for (size_t n : {4u, 16u, 256u}) {
        SCOPED_TRACE(n);
        ComplexArray impulse;
        impulse.resize(n);
        impulse[0] = {1, 0};
        ASSERT_TRUE(fft(impulse));
        for (size_t k = 0; k < n; ++k) {
            EXPECT_FLOAT_EQ(impulse[k].re, 1) << k;
            EXPECT_FLOAT_EQ(impulse[k].im, 0) << k;
        }
        ComplexArray ones;
        ones.resize(n);
        for (Complex& c : ones)
            c = {1, 0};
        ASSERT_TRUE(fft(ones));
        EXPECT_FLOAT_EQ(ones[0].re, static_cast<float>(n));
        for (size_t k = 1; k < n; ++k) {
            EXPECT_NEAR(ones[k].re, 0, 1e-5) << k;
            EXPECT_NEAR(ones[k].im, 0, 1e-5) << k;
        }
    }
}

// Sign of the exponent, bin order and the butterfly indexing all show here.
TEST(Fft, MatchesDirectTransform) {
    for (size_t n : {8u, 32u, 64u, 1024u}) {
        SCOPED_TRACE(n);
        ComplexArray x = sensorLikeBlock(n, static_cast<unsigned>(n));
        std::vector<Complex> expected = naiveDft(x);
        ASSERT_TRUE(fft(x));
        const float tolerance = 2e-5f * 128.0f * static_cast<float>(n);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(x[k].re, expected[k].re, tolerance) << k;
            EXPECT_NEAR(x[k].im, expected[k].im, tolerance) << k;
        }
    }
}

// Beyond the stack scratch the heap one must give the same transform.
TEST(Fft, LongBlockShiftedImpulse) {
    const size_t n = 32768;
    ComplexArray x;
    ASSERT_TRUE(x.resize(n));
    x[1] = {1, 0};
    ASSERT_TRUE(fft(x));
    for (size_t k : {0u, 1u, 4096u, 8192u, 16384u, 32767u}) {
        double a = -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
        EXPECT_NEAR(x[k].re, std::cos(a), 1e-5) << k;
        EXPECT_NEAR(x[k].im, std::sin(a), 1e-5) << k;
    }
}

TEST(Fft, RefusesLengthsThatAreNoPowerOfTwo) {
    for (size_t n : {0u, 3u, 12u, 48u, 1000u}) {
        SCOPED_TRACE(n);
        ComplexArray x = sensorLikeBlock(n, 7);
        ComplexArray copy;
        copy.copyFrom(x);
        EXPECT_FALSE(fft(x));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(x[i].re, copy[i].re);
            EXPECT_EQ(x[i].im, copy[i].im);
        }
        EXPECT_TRUE(realSpectrum(floatArray(std::vector<float>(n, 1.0f))).empty());
    }
}

TEST(Fft, RealSpectrumOfCosine) {
    const size_t n = 32;
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(3.0 * std::cos(2 * kPi * 5 * i / n));
    ComplexArray s = realSpectrum(floatArray(x));
    ASSERT_EQ(s.size(), n);
    EXPECT_NEAR(s[5].re, 48, 1e-4);
    EXPECT_NEAR(s[27].re, 48, 1e-4);
    EXPECT_NEAR(s[5].im, 0, 1e-4);
    EXPECT_NEAR(magnitude(s[6]), 0, 1e-4);
}

// Random floats of every sign and a wide range of magnitudes.
ComplexArray randomBlock(size_t n, uint32_t seed) {
    ComplexArray a;
    a.resize(n);
    uint32_t s = seed;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(static_cast<int32_t>(s)) * 0x1p-24f;
    };
    for (Complex& c : a)
        c = {next(), next()};
    return a;
}

bool sameBits(const Complex* a, const Complex* b, size_t n) {
    return std::memcmp(a, b, n * sizeof(Complex)) == 0;
}

TEST(Fft, SameBitsAsPerButterflyFormOnEveryPowerOfTwo) {
    for (size_t n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        ComplexArray x = randomBlock(n, static_cast<uint32_t>(n) * 2654435761u + 1);
        const std::vector<Complex> expected = perButterflyFft(x);
        ASSERT_TRUE(fft(x));
        EXPECT_TRUE(sameBits(expected.data(), x.data(), n));
        // A second transform of that size reuses the table.
        ComplexArray y = randomBlock(n, 99);
        const std::vector<Complex> again = perButterflyFft(y);
        ASSERT_TRUE(fft(y));
        EXPECT_TRUE(sameBits(again.data(), y.data(), n));
    }
}

// Threads that meet a size for the first time together must all get a whole
// table (whichever one wins) and the same transform.
TEST(Fft, FirstUseOfASizeFromSeveralThreads) {
    const size_t n = 131072;
    const ComplexArray input = randomBlock(n, 5);
    const std::vector<Complex> expected = perButterflyFft(input);
    std::vector<ComplexArray> results(4);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (ComplexArray& r : results) {
        r.copyFrom(input);
        threads.emplace_back([&r, &ready] {
            ready.fetch_add(1);
            while (ready.load() < 4) {
            }
            fft(r);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const ComplexArray& r : results)
        EXPECT_TRUE(sameBits(expected.data(), r.data(), n));
}

TEST(Cyclic, OperandIsCycledOverTheTarget) {
    ComplexArray operand = complexArray({{0, 10}, {1, 11}, {2, 12}});
    ComplexArray target;
    target.resize(8);
    applyCyclic(target, addTo, operand);
    const float expected[] = {0, 1, 2, 0, 1, 2, 0, 1};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(target[i].re, expected[i]) << i;
        EXPECT_EQ(target[i].im, expected[i] + 10) << i;
    }

    applyCyclic(target, subtractFrom, ComplexArray());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(target[i].re, expected[i]) << i;

    // A longer operand is used only up to the target's length.
    ComplexArray shortTarget = complexArray({{1, 1}, {1, 1}});
    applyCyclic(shortTarget, subtractFrom, complexArray({{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(shortTarget.size(), 2u);
    EXPECT_EQ(shortTarget[1].re, -2);
    EXPECT_EQ(shortTarget[1].im, -3);
}

TEST(Cyclic, RealOperandsAndMaps) {
    ComplexArray target = complexArray({{2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}});
    applyCyclicReal(target, scaleBy, floatArray({0.5f, -1.0f}));
    EXPECT_EQ(target[2].re, 1);
    EXPECT_EQ(target[3].im, -4);
    EXPECT_EQ(target[4].im, 2);
    applyCyclicReal(target, assignReal, floatArray({7}));
    EXPECT_EQ(target[3].re, 7);
    EXPECT_EQ(target[3].im, 0);

    FloatArray p = productCyclic(floatArray({1, 2, 3, 4, 5}), floatArray({10, 100}));
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[3], 400);
    EXPECT_EQ(p[4], 50);
    FloatArray unchanged = productCyclic(floatArray({1, 2, 3}), FloatArray());
    ASSERT_EQ(unchanged.size(), 3u);
    EXPECT_EQ(unchanged[2], 3);

    ComplexArray c = complexArray({{3, -4}, {-1, 2}});
    FloatArray m = mapToFloat(c, magnitude);
    EXPECT_FLOAT_EQ(m[0], 5);
    EXPECT_EQ(mapToFloat(c, imagPart)[1], 2);
    EXPECT_EQ(mapToFloat(c, realPart)[1], -1);
    EXPECT_TRUE(mapToFloat(ComplexArray(), realPart).empty());
}

TEST(Scalars, PhasesAndFolding) {
    const float pi = static_cast<float>(kPi);
    EXPECT_FLOAT_EQ(phaseOf({0, 1}), pi / 2);
    EXPECT_FLOAT_EQ(phaseOf({-1, 0}), pi);
    EXPECT_EQ(phaseOf({0, 0}), 0.0f);

    struct Case {
        float x, folded;
    };
    const Case folds[] = {
        {3 * pi / 4, -pi / 4}, {-pi / 2, -pi / 2},    {pi / 2, -pi / 2},      {0.3f, 0.3f},
        {-3 * pi / 4, pi / 4}, {5 * pi + 0.1f, 0.1f}, {-2 * pi + 0.2f, 0.2f},
    };
    for (const Case& c : folds)
        EXPECT_NEAR(foldHalfTurn(c.x), c.folded, 2e-6) << c.x;
    EXPECT_GE(foldHalfTurn(1e30f), -pi / 2);
    EXPECT_LT(foldHalfTurn(1e30f), pi / 2);
    EXPECT_TRUE(std::isnan(foldHalfTurn(INFINITY)));
    EXPECT_TRUE(std::isnan(foldHalfTurn(NAN)));

    EXPECT_FLOAT_EQ(angleScaled(pi, 360), 180);
    EXPECT_FLOAT_EQ(angleScaled(-pi / 2, 360), -90);
    EXPECT_EQ(angleScaled(1.25f, 0), 1.25f);

    Complex quarter = fromPolar(2, 0.25f, 1);
    EXPECT_NEAR(quarter.re, 0, 1e-6);
    EXPECT_FLOAT_EQ(quarter.im, 2);
    Complex radians = fromPolar(3, pi, 0);
    EXPECT_FLOAT_EQ(radians.re, -3);
    Complex degrees = fromPolar(1, 90, 360);
    EXPECT_NEAR(degrees.re, 0, 1e-6);
    EXPECT_FLOAT_EQ(degrees.im, 1);
}

TEST(Scalars, Clamp) {
    EXPECT_EQ(clamp(NAN, -128, 127), -128);
    EXPECT_EQ(clamp(200, -128, 127), 127);
    EXPECT_EQ(clamp(-200, -128, 127), -128);
    EXPECT_EQ(clamp(12.5f, -128, 127), 12.5f);
}

TEST(Blackman, SymmetricAndBuiltOncePerLength) {
    FloatArray w;
    ASSERT_TRUE(makeBlackman(w, 33));
    ASSERT_EQ(w.size(), 33u);
    EXPECT_NEAR(w[0], 0, 1e-7);
    EXPECT_NEAR(w[32], 0, 1e-7);
    EXPECT_NEAR(w[16], 1, 1e-6);
    EXPECT_NEAR(w[8], w[24], 1e-6);

    // The same length again must not recompute: a marker survives.
    w[16] = 42;
    ASSERT_TRUE(makeBlackman(w, 33));
    EXPECT_EQ(w[16], 42);

    ASSERT_TRUE(makeBlackman(w, 64));
    ASSERT_EQ(w.size(), 64u);
    EXPECT_NEAR(w[0], 0, 1e-7);
    EXPECT_NEAR(w[63], 0, 1e-7);
    EXPECT_NEAR(w[31], w[32], 1e-6);
    EXPECT_GT(w[31], 0.99f);

    ASSERT_TRUE(makeBlackman(w, 1));
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_FALSE(makeBlackman(w, -1));
    EXPECT_EQ(w.size(), 1u);
}

TEST(Gate, ExampleValuesAndGain) {
    GateWindow g;
    ASSERT_TRUE(makeGate(g, 16, 4, 12, 4));
    const float expected[] = {0, 0, 0, 0.1464f, 0.5f, 0.8536f, 1, 1,
                              1, 1, 1, 0.8536f, 0.5f, 0.1464f, 0, 0};
    ASSERT_EQ(g.values.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(g.values[i], expected[i], 1e-4) << i;
    EXPECT_EQ(g.riseCentre, 4);
    EXPECT_EQ(g.fallCentre, 12);
    EXPECT_EQ(gateGain(g), 0.5f);

    // The gain is the window's mean.
    float sum = 0;
    for (float v : g.values)
        sum += v;
    EXPECT_NEAR(sum / 16, gateGain(g), 1e-6);

    // A window of that length is kept whatever the other arguments say.
    ASSERT_TRUE(makeGate(g, 16, 1, 3, 0));
    EXPECT_EQ(g.riseCentre, 4);
    EXPECT_NEAR(g.values[4], 0.5f, 1e-6);
}

TEST(Gate, ClampsAndRefusals) {
    struct Case {
        int n, a, b, r;
        bool accepted;
        int rise, fall;
    };
    const Case cases[] = {
        {16, 4, 20, 4, true, 4, 14},  // b lowered so the falling ramp ends inside
        {16, 0, 12, 4, true, 2, 12},  // a raised so the rising ramp starts inside
        {16, 4, 6, 4, false, 0, 0},   // the ramps would overlap
        {16, 4, 12, 9, false, 0, 0},  // ramp wider than half the window
        {16, 6, 6, 0, false, 0, 0},   // empty rectangle
        {16, -1, 6, 0, false, 0, 0}, {16, 2, 6, -2, false, 0, 0},
        {-4, 0, 2, 0, false, 0, 0},  {16, 20, 30, 0, false, 0, 0},  // entirely beyond the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << ", " << c.a << ", " << c.b << ", " << c.r);
        GateWindow g;
        EXPECT_EQ(makeGate(g, c.n, c.a, c.b, c.r), c.accepted);
        EXPECT_EQ(g.riseCentre, c.rise);
        EXPECT_EQ(g.fallCentre, c.fall);
        EXPECT_EQ(g.values.size(), c.accepted ? static_cast<size_t>(c.n) : 0u);
    }
    GateWindow hard;
    ASSERT_TRUE(makeGate(hard, 8, 2, 5, 0));
    const float rect[] = {0, 0, 1, 1, 1, 0, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(hard.values[i], rect[i]) << i;
    EXPECT_EQ(gateGain(GateWindow()), 0.0f);
}

TEST(Synthesis, SineSamples) {
    FloatArray s = synthSine(8, 0.25f, 0, 2);
    const float expected[] = {0, 2, 0, -2, 0, 2, 0, -2};
    ASSERT_EQ(s.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(s[i], expected[i], 1e-5) << i;
    FloatArray c = synthSine(4, 0, static_cast<float>(kPi / 2), 3);
    for (float v : c)
        EXPECT_FLOAT_EQ(v, 3);
    EXPECT_TRUE(synthSine(0, 0.1f, 0, 1).empty());
}

// Gates as the evaluation builds them for a block of n samples.
GateWindow middleGate(int n, int a, int b) {
    GateWindow g;
    makeGate(g, n, a, b, n / 16);
    return g;
}

FloatArray cosine(size_t n, float amplitude, double cycles, double phase) {
    FloatArray x;
    x.resize(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(amplitude * std::cos(2 * kPi * cycles * i / n + phase));
    }
    return x;
}

TEST(ToneFit, CosineAtBinEight) {
    GateWindow g = middleGate(64, 21, 42);
    ToneFit fit;
    ASSERT_TRUE(analyseTone(cosine(64, 20, 8, -2.0), g, fit));
    EXPECT_EQ(fit.bin, 8);
    EXPECT_NEAR(fit.amplitude, 20, 0.2);
    EXPECT_NEAR(fit.phase, -2.0, 0.03);
    ASSERT_EQ(fit.magnitudes.size(), 64u);
    ASSERT_EQ(fit.tone.size(), 64u);
    // The tone is seen through the gate: nothing outside it.
    EXPECT_EQ(fit.tone[5], 0);
    EXPECT_EQ(fit.tone[60], 0);
    EXPECT_NEAR(fit.tone[32], fit.amplitude * std::cos(2 * kPi * 8 * 32 / 64 + fit.phase), 1e-3);
}

TEST(ToneFit, ConstantLandsInBinZero) {
    GateWindow g = middleGate(64, 42, 64);
    ASSERT_EQ(g.fallCentre, 62);
    FloatArray x;
    x.resize(64);
    for (float& v : x)
        v = 7;
    ToneFit fit;
    ASSERT_TRUE(analyseTone(x, g, fit));
    EXPECT_EQ(fit.bin, 0);
    EXPECT_EQ(fit.phase, 0);
    EXPECT_NEAR(fit.amplitude, 14, 1e-4);
}

TEST(ToneFit, SilenceHasNoPeak) {
    GateWindow g = middleGate(64, 21, 42);
    FloatArray x;
    x.resize(64);
    ToneFit fit;
    ASSERT_TRUE(analyseTone(x, g, fit));
    EXPECT_EQ(fit.bin, -1);
    EXPECT_EQ(fit.phase, 0);
    EXPECT_EQ(fit.amplitude, 0);
    ASSERT_EQ(fit.tone.size(), 64u);
    for (float v : fit.tone)
        EXPECT_EQ(v, 0);
}

// A flat spectrum: every bin ties, and the lowest one wins.
TEST(ToneFit, LowestBinWinsATie) {
    FloatArray x;
    x.resize(32);
    x[0] = 1;
    ToneFit fit;
    ASSERT_TRUE(analyseTone(x, GateWindow(), fit));
    EXPECT_EQ(fit.bin, 0);
    EXPECT_FLOAT_EQ(fit.amplitude, 2.0f / 32);
}

std::string oneDecimal(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
    return text;
}

TEST(ToneFit, PhaseDifferencesFoldByHalfTurns) {
    GateWindow middle = middleGate(256, 84, 169);
    GateWindow end = middleGate(256, 169, 256);
    EXPECT_EQ(end.fallCentre, 248);
    EXPECT_FLOAT_EQ(gateGain(middle), 85.0f / 256);
    EXPECT_FLOAT_EQ(gateGain(end), 79.0f / 256);
    FloatArray i = cosine(256, 40, 20, 0.3);
    struct Case {
        double qLead;
        const char* difference;
    };
    const Case cases[] = {{0, "0.0"}, {kPi / 6, "30.0"}, {2 * kPi / 3, "-60.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qLead);
        FloatArray q = cosine(256, 40, 20, 0.3 + c.qLead);
        ToneFit fi, fq, ei, eq;
        ASSERT_TRUE(analyseTone(i, middle, fi));
        ASSERT_TRUE(analyseTone(q, middle, fq));
        ASSERT_TRUE(analyseTone(i, end, ei));
        ASSERT_TRUE(analyseTone(q, end, eq));
        PhaseReading r = phaseReading(fi.phase, fq.phase, ei.phase, eq.phase);
        EXPECT_EQ(oneDecimal(r.middlePhase), "17.2");
        EXPECT_EQ(oneDecimal(r.middleDifference), c.difference);
        EXPECT_EQ(oneDecimal(r.endDifference), c.difference);
        EXPECT_EQ(fi.bin, 20);
    }
}

TEST(BlockLength, OnlyPowersOfTwoFromThirtyTwo) {
    for (size_t n : {32u, 64u, 256u, 1024u, 32768u})
        EXPECT_TRUE(isEvaluableLength(n)) << n;
    for (size_t n : {0u, 1u, 2u, 16u, 48u, 100u, 65535u})
        EXPECT_FALSE(isEvaluableLength(n)) << n;
}

}  // namespace
