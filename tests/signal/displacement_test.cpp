#include "signal/displacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The phase a result line reports, folded into (-180, 180].
float reportedDegrees(double radians) {
    double d = std::remainder(radians * 180.0 / kPi, 360.0);
    if (d == -180.0)
        d = 180.0;
    return static_cast<float>(d);
}

TEST(Displacement, PhaseAdvancingSteadilyGivesAStraightLineTowardsTheSensor) {
    PhaseUnwrap unwrap(millimetresPerDegree(24.125));
    // Over 2000 blocks the phase wraps several times.
    std::vector<float> mm;
    for (int k = 0; k < 2000; ++k)
        mm.push_back(unwrap.add(reportedDegrees(0.02 * k)));
    EXPECT_EQ(mm[0], 0.0f);
    for (int k = 1; k < 2000; ++k) {
        ASSERT_FALSE(std::isnan(mm[k])) << "block " << k;
        EXPECT_NEAR(mm[k] - mm[k - 1], -0.01978, 0.01978e-3) << "block " << k;
    }
    EXPECT_NEAR(mm[1999] / 1999.0, -0.01978, 0.01978e-3);
}

TEST(Displacement, AWholeTurnIsHalfAWavelength) {
    // 24.125 GHz: lambda = 12.4266 mm.
    PhaseUnwrap unwrap(millimetresPerDegree(24.125));
    float last = 0.0f;
    for (int k = 0; k <= 36; ++k)
        last = unwrap.add(foldDegrees(static_cast<float>(-10 * k)));
    EXPECT_NEAR(last, 299.792458 / 24.125 / 2.0, 1e-5);
}

TEST(Displacement, FoldsIntoAHalfOpenTurn) {
    struct Case {
        float in, out;
    } cases[] = {{0, 0},      {179, 179}, {180, -180}, {-180, -180}, {181, -179},
                 {-181, 179}, {350, -10}, {-350, 10},  {540, -180},  {719.5f, -0.5f}};
    for (const Case& c : cases)
        EXPECT_EQ(foldDegrees(c.in), c.out) << c.in;
}

TEST(Displacement, BreaksExactlyWhereAStepExceedsAQuarterTurn) {
    const double mmPerDegree = millimetresPerDegree(24.125);
    struct Step {
        float degrees;
        bool breaks;
        double unwrapped;  // the phase summed so far, where the trace goes on
    } steps[] = {
        {0, false, 0},            // the first block sets the origin
        {90, false, 90},          // +90: the bound itself is taken
        {180, false, 180},        // +90
        {-90, false, 270},        // -270 folds to +90
        {0.5f, true, 270},        // +90.5
        {10, false, 279.5},       // +9.5, from the phase that broke
        {-80.5f, true, 279.5},    // -90.5
        {-170.5f, false, 189.5},  // -90
        {100, false, 100},        // +270.5 folds to -89.5
        {-169, true, 100},        // -269 folds to +91
        {-169, false, 100},       // still: the trace goes on from its last value
        {11, true, 100},          // +180 folds to -180
    };
    PhaseUnwrap unwrap(mmPerDegree);
    for (const Step& s : steps) {
        const float mm = unwrap.add(s.degrees);
        if (s.breaks) {
            EXPECT_TRUE(std::isnan(mm)) << s.degrees;
        } else {
            EXPECT_EQ(mm, static_cast<float>(s.unwrapped * mmPerDegree)) << s.degrees;
        }
    }
}

TEST(Displacement, FailedBlockLeavesAGapAndTheNextGoesOnFromTheLastValue) {
    DisplacementTrack track(24.125);
    const double mmPerDegree = millimetresPerDegree(24.125);
    DisplacementPoint p = track.evaluated(250000, 10, -20);
    EXPECT_EQ(p.seconds, 0.25f);
    EXPECT_EQ(p.middleMm, 0.0f);
    EXPECT_EQ(p.endMm, 0.0f);
    p = track.evaluated(500000, 40, -50);
    EXPECT_EQ(p.middleMm, static_cast<float>(30 * mmPerDegree));
    EXPECT_EQ(p.endMm, static_cast<float>(-30 * mmPerDegree));
    p = track.failed(750000);
    EXPECT_EQ(p.seconds, 0.75f);
    EXPECT_TRUE(std::isnan(p.middleMm));
    EXPECT_TRUE(std::isnan(p.endMm));
    // 170 degrees on: no step is taken across the gap.
    p = track.evaluated(1000000, -150, 120);
    EXPECT_EQ(p.middleMm, static_cast<float>(30 * mmPerDegree));
    EXPECT_EQ(p.endMm, static_cast<float>(-30 * mmPerDegree));
    p = track.evaluated(1250000, -140, 110);
    EXPECT_EQ(p.middleMm, static_cast<float>(40 * mmPerDegree));
    EXPECT_EQ(p.endMm, static_cast<float>(-40 * mmPerDegree));
    // Each range breaks on its own.
    p = track.evaluated(1500000, 0, 110);
    EXPECT_TRUE(std::isnan(p.middleMm));
    EXPECT_EQ(p.endMm, static_cast<float>(-40 * mmPerDegree));
}

TEST(Displacement, CarrierRangeAndWavelength) {
    struct Case {
        double ghz;
        bool accepted;
    } cases[] = {{0.999, false},   {1, true},    {24.125, true}, {300, true},
                 {300.001, false}, {-24, false}, {0, false},     {NAN, false}};
    for (const Case& c : cases)
        EXPECT_EQ(carrierAccepted(c.ghz), c.accepted) << c.ghz;
    // A 10 GHz carrier: lambda 29.98 mm, a degree of phase 41.6 um away.
    EXPECT_NEAR(millimetresPerDegree(10), -29.9792458 / 720, 1e-15);
}

TEST(Displacement, CarrierTextTakesCommaAndPoint) {
    struct Case {
        const char* text;
        bool parsed;
        double ghz;
    } cases[] = {
        {"24,125", true, 24.125}, {"24.125", true, 24.125}, {" 61 ", true, 61},
        {"0,5", true, 0.5},       {",5", true, 0.5},        {"77,", true, 77},
        {"", false, 0},           {",", false, 0},          {"24,1,2", false, 0},
        {"24.1,2", false, 0},     {"-24", false, 0},        {"24 GHz", false, 0},
        {"1e2", false, 0},        {"2 4", false, 0},        {"1234567890123456", false, 0},
    };
    for (const Case& c : cases) {
        double ghz = -1;
        EXPECT_EQ(parseCarrierText(c.text, &ghz), c.parsed) << c.text;
        if (c.parsed)
            EXPECT_EQ(ghz, c.ghz) << c.text;
        else
            EXPECT_EQ(ghz, -1) << c.text;
    }
}

}  // namespace
