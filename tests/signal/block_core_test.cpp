// The dialog-free part of a block's way: conditioning by a check-box snapshot,
// the phase evaluation and the bytes of its log line; natively and under Wine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "signal/block_analysis.h"
#include "signal/block_conditioning.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ComplexArray blockOf(const std::vector<Complex>& values) {
    ComplexArray a;
    a.assign(values.data(), values.size());
    return a;
}

ComplexArray constant(size_t n, float i, float q) {
    return blockOf(std::vector<Complex>(n, Complex{i, q}));
}

// I = 40 cos(2 pi 20 i / 256 + 0.3), Q the same tone qLead radians ahead.
ComplexArray toneBlock(size_t n, double qLead) {
    std::vector<Complex> b(n);
    for (size_t i = 0; i < n; ++i) {
        double a = 2 * kPi * 20 * static_cast<double>(i) / 256 + 0.3;
        b[i] = {static_cast<float>(40 * std::cos(a)), static_cast<float>(40 * std::cos(a + qLead))};
    }
    return blockOf(b);
}

std::string lineOf(const BlockAnalysis& a) {
    char line[256];
    int n = formatAnalysisLine(a, line, sizeof line);
    EXPECT_EQ(static_cast<size_t>(n), std::string(line).size());
    return line;
}

struct Conditioner {
    ReferenceState reference;
    FloatArray blackman;
    ConditioningResult run(ComplexArray& block, const CheckBoxes& boxes) {
        return conditionBlock(block, boxes, reference, blackman);
    }
};

TEST(Conditioning, CaptureOfThirtyTwoBlocksThenTheMean) {
    Conditioner c;
    CheckBoxes remember;
    remember.remember = true;
    for (int k = 1; k <= 32; ++k) {
        ComplexArray block = constant(8, static_cast<float>(k), -static_cast<float>(k));
        EXPECT_EQ(c.run(block, remember).uncheckRemember, k == 32) << k;
        EXPECT_EQ(c.reference.count, k);
    }
    EXPECT_EQ(c.reference.samples[0].re, 528);  // 1 + 2 + ... + 32
    ComplexArray next = constant(8, 99, 99);
    EXPECT_FALSE(c.run(next, CheckBoxes()).uncheckRemember);
    EXPECT_EQ(c.reference.count, 0);
    EXPECT_FLOAT_EQ(c.reference.samples[7].re, 16.5f);
    EXPECT_FLOAT_EQ(c.reference.samples[7].im, -16.5f);
    EXPECT_EQ(next[0].re, 99) << "without the boxes the block passes unchanged";

    // Checked again before the next block: a new capture replaces the mean.
    ComplexArray fresh = constant(4, 7, 7);
    c.run(fresh, remember);
    EXPECT_EQ(c.reference.count, 1);
    EXPECT_EQ(c.reference.samples.size(), 4u);
    EXPECT_EQ(c.reference.samples[0].re, 7);
}

TEST(Conditioning, CaptureSubtractWindowInThatOrder) {
    Conditioner c;
    CheckBoxes all;
    all.remember = all.subtract = all.windowing = true;
    ComplexArray block = constant(16, 30, 40);
    ConditioningResult r = c.run(block, all);
    EXPECT_FALSE(r.windowFailed);
    // The reference is the raw block; the subtraction leaves nothing to window.
    EXPECT_EQ(c.reference.samples[8].im, 40);
    for (const Complex& s : block) {
        EXPECT_EQ(s.re, 0);
        EXPECT_EQ(s.im, 0);
    }

    CheckBoxes windowOnly;
    windowOnly.windowing = true;
    ComplexArray plain = constant(16, 10, -10);
    c.run(plain, windowOnly);
    EXPECT_NEAR(plain[0].re, 0, 1e-5);
    EXPECT_NEAR(plain[15].im, 0, 1e-5);
    EXPECT_GT(plain[8].re, 9.0f);
    ComplexArray longer = constant(32, 10, 10);
    c.run(longer, windowOnly);
    EXPECT_EQ(c.blackman.size(), 32u) << "another length rebuilds the window";
    EXPECT_NEAR(longer[31].re, 0, 1e-5);
}

TEST(Conditioning, SubtractingWithoutReferenceChangesNothing) {
    Conditioner c;
    CheckBoxes subtract;
    subtract.subtract = true;
    ComplexArray block = constant(8, 5, 6);
    c.run(block, subtract);
    EXPECT_EQ(block[3].re, 5);
    EXPECT_EQ(block[3].im, 6);
}

TEST(Analysis, GatesComeFromTheFirstEvaluatedBlock) {
    PhaseGates gates;
    BlockAnalysis a;
    analyseBlock(toneBlock(48, 0), gates, a);
    EXPECT_EQ(a.outcome, AnalysisOutcome::LengthRefused);
    EXPECT_FALSE(gates.built());
    EXPECT_EQ(lineOf(a), "evaluate_phases: Blockl\xE4nge 48 nicht auswertbar!");

    analyseBlock(toneBlock(64, 0), gates, a);
    EXPECT_EQ(a.outcome, AnalysisOutcome::Evaluated);
    EXPECT_TRUE(a.gatesBuilt);
    EXPECT_EQ(gates.middle.riseCentre, 21);
    EXPECT_EQ(gates.middle.fallCentre, 42);
    EXPECT_EQ(gates.end.riseCentre, 42);
    EXPECT_EQ(gates.end.fallCentre, 62);
    for (int k = 0; k < kFitCount; ++k) {
        EXPECT_TRUE(a.fitted[k]);
        EXPECT_EQ(a.fits[k].tone.size(), 64u);
    }

    analyseBlock(toneBlock(256, 0), gates, a);
    EXPECT_FALSE(a.gatesBuilt);
    EXPECT_EQ(gates.middle.values.size(), 64u) << "another length keeps the windows";
    EXPECT_EQ(a.fits[kIEnd].magnitudes.size(), 256u);
}

TEST(Analysis, ResultLineBytes) {
    struct Case {
        double qLead;
        const char* difference;
    };
    const Case cases[] = {{0, "0.0"}, {kPi / 6, "30.0"}, {2 * kPi / 3, "-60.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qLead);
        PhaseGates gates;
        BlockAnalysis a;
        analyseBlock(toneBlock(256, c.qLead), gates, a);
        const std::string line = lineOf(a);
        const std::string d = c.difference;
        EXPECT_EQ(line.rfind("Mitte: Phase=17.2\xB0, Differenz=" + d + "\xB0; Ende: Phase=", 0), 0u)
            << line;
        const std::string tail = ", Differenz=" + d + "\xB0";
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    }
    PhaseGates gates;
    BlockAnalysis silent;
    analyseBlock(constant(64, 0, 0), gates, silent);
    EXPECT_EQ(lineOf(silent),
              "Mitte: Phase=0.0\xB0, Differenz=0.0\xB0; Ende: Phase=0.0\xB0, Differenz=0.0\xB0");
}

// Exact ties go to the even digit; 9.95f lies below 9.95, so it rounds down,
// as printf does with the float's exact value.
TEST(Analysis, NumbersRoundToOneDecimalHalvesToEven) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{0.25f, "0.2"},      {0.75f, "0.8"},     {-0.25f, "-0.2"},
                          {-0.04f, "-0.0"},    {-0.0f, "-0.0"},    {179.96f, "180.0"},
                          {-180.0f, "-180.0"}, {17.1875f, "17.2"}, {9.95f, "9.9"}};
    for (const Case& c : cases) {
        PhaseReading r = {c.value, 0, 0, 0};
        char line[256];
        formatResultLine(r, line, sizeof line);
        const std::string expected = std::string("Mitte: Phase=") + c.text + "\xB0, ";
        EXPECT_EQ(std::string(line).rfind(expected, 0), 0u) << c.value << ": " << line;
    }
    char shortLine[10];
    EXPECT_EQ(formatResultLine(PhaseReading{}, shortLine, sizeof shortLine), 9);
    EXPECT_EQ(std::string(shortLine), "Mitte: Ph");
}

TEST(Analysis, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        int a, b, c, result;
    };
    const Case cases[] = {{256, 33, 100, 84}, {256, 66, 100, 169}, {64, 33, 100, 21},
                          {50, 1, 100, 1},    {-50, 1, 100, -1},   {49, 1, 100, 0},
                          {5, 1, -2, -3},     {7, 3, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(mulDivRounded(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Analysis, TraceMap) {
    EXPECT_EQ(toneTrace(kIMiddle), 4);
    EXPECT_EQ(toneTrace(kQEnd), 7);
    EXPECT_EQ(spectrumTrace(kIMiddle), 8);
    EXPECT_EQ(spectrumTrace(kIEnd), 9);
    EXPECT_EQ(spectrumTrace(kQMiddle), -1);
}

}  // namespace
