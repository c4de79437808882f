// The expected phases that the end-to-end tests compare Peilwerk against
// must themselves be right: check them against hand-worked readings.
#include <gtest/gtest.h>

#include "tests/e2e/log_reading.h"
#include "tests/e2e/phase_oracle.h"

namespace {

using e2e::Reading;
using e2e::Tone;

struct Case {
    const char* name;
    double qAheadDeg;
    double midDiff;
};

// I = 40 cos(2 pi 20 i / 256 + 0.3), taken exactly: the middle phase prints
// as 17.2°, and the difference is folded by whole half turns.
TEST(PhaseOracle, ReadingsOfAKnownToneAgreeToThePrintedDecimal) {
    const Case cases[] = {
        {"Q equal to I", 0, 0.0}, {"Q 30° ahead", 30, 30.0}, {"Q 120° ahead", 120, -60.0}};
    const double phaseDeg = e2e::degrees(0.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tone i{20, 40, phaseDeg, 0};
        Tone q{20, 40, phaseDeg + c.qAheadDeg, 0};
        Reading r = e2e::expectedReading(256, i, q, 0, false);
        EXPECT_NEAR(r.midPhase, 17.2, 0.05);
        EXPECT_NEAR(r.midDiff, c.midDiff, 0.05);
        EXPECT_NEAR(r.endDiff, c.midDiff, 0.05);
    }
}

TEST(PhaseOracle, GateEdgesAndGainsOfA256Block) {
    std::vector<double> middle =
        e2e::gate(256, e2e::percentOf(256, 33), e2e::percentOf(256, 66), 16);
    std::vector<double> end = e2e::gate(256, e2e::percentOf(256, 66), 256, 16);
    double middleSum = 0;
    double endSum = 0;
    for (double v : middle)
        middleSum += v;
    for (double v : end)
        endSum += v;
    EXPECT_DOUBLE_EQ(middle[84], 0.5);
    EXPECT_DOUBLE_EQ(middle[169], 0.5);
    EXPECT_DOUBLE_EQ(end[248], 0.5);
    EXPECT_DOUBLE_EQ(end[160], 0.0);
    EXPECT_NEAR(middleSum, 85, 1e-9);
    EXPECT_NEAR(endSum, 79, 1e-9);
}

// Quantised like the sensor, a weak tone's difference visibly moves: the
// model must not leave that out.
TEST(PhaseOracle, QuantisationMovesTheDifferenceOfAWeakTone) {
    Tone i{20, 40, e2e::degrees(0.3), 0};
    Tone q{20, 40, e2e::degrees(0.3) + 30, 0};
    Reading exact = e2e::expectedReading(256, i, q, 0, false);
    Reading sampled = e2e::expectedReading(256, i, q);
    EXPECT_GT(e2e::angleDistance(exact.midDiff, sampled.midDiff, 180), 0.1);
}

TEST(PhaseOracle, QuantisedSamplesRoundHalvesToEvenAndClamp) {
    Tone big{0, 300, 0, 0};
    EXPECT_EQ(e2e::sensorSample(big, 0, 256, 0), 127);
    EXPECT_EQ(e2e::sensorSample(big, 0, 256, 180), -128);
    Tone half{0, 2.5, 0, 0};
    EXPECT_EQ(e2e::sensorSample(half, 0, 256, 0), 2);
}

TEST(LogReading, ParsesAResultLineAndRejectsOthers) {
    Reading r;
    ASSERT_TRUE(
        e2e::parseReading(L"Mitte: Phase=17.2\u00B0, Differenz=-60.0\u00B0; Ende: "
                          L"Phase=-179.9\u00B0, Differenz=0.0\u00B0",
                          r));
    EXPECT_DOUBLE_EQ(r.midPhase, 17.2);
    EXPECT_DOUBLE_EQ(r.midDiff, -60.0);
    EXPECT_DOUBLE_EQ(r.endPhase, -179.9);
    EXPECT_DOUBLE_EQ(r.endDiff, 0.0);
    EXPECT_FALSE(e2e::parseReading(L"get_measurement: Fehler!", r));
    EXPECT_FALSE(e2e::parseReading(L"Mitte: Phase=1.0\u00B0, Differenz=", r));
}

TEST(PhaseOracle, AngleDistanceWrapsAroundThePeriod) {
    EXPECT_NEAR(e2e::angleDistance(179.95, -179.95, 360), 0.1, 1e-9);
    EXPECT_NEAR(e2e::angleDistance(-89.97, 89.99, 180), 0.04, 1e-9);
    EXPECT_NEAR(e2e::angleDistance(10, 40, 360), 30, 1e-9);
}

}  // namespace
