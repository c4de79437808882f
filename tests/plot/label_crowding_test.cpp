#include "plot/axes/label_crowding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/dpi_scale.h"

namespace {

// Labels as "begin-end" along the axis and the expected choice ("1" shown).
struct CrowdingCase {
    const char* name;
    std::vector<LabelSpan> spans;
    int32_t gap;
    const char* shown;
};

std::string choose(const CrowdingCase& c) {
    bool shown[16] = {};
    chooseShownLabels(c.spans.data(), c.spans.size(), c.gap, shown);
    std::string out;
    for (size_t i = 0; i < c.spans.size(); ++i)
        out += shown[i] ? '1' : '0';
    return out;
}

TEST(LabelCrowding, KeepsTheEndValuesAndDropsTheirNeighbours) {
    const CrowdingCase cases[] = {
        {"apart", {{0, 10}, {20, 30}, {40, 50}}, 4, "111"},
        // "250" running into the extra end tick "255".
        {"last runs into its neighbour", {{0, 10}, {20, 30}, {40, 50}, {48, 58}}, 4, "1101"},
        // Nearly touching counts: 2 pixels apart with a spacing of 4.
        {"closer than the spacing", {{0, 10}, {20, 30}, {40, 50}, {52, 62}}, 4, "1101"},
        {"exactly the spacing apart", {{0, 10}, {24, 34}, {48, 58}, {62, 72}}, 4, "1111"},
        // A start value off the step crowds the first regular label.
        {"first runs into its neighbour", {{0, 10}, {8, 18}, {30, 40}, {52, 62}}, 4, "1011"},
        // A vertical axis lists its labels bottom up.
        {"descending", {{90, 100}, {60, 70}, {30, 40}, {25, 35}}, 4, "1101"},
        // Ends on the step: their neighbours keep the step's spacing.
        {"regular ends", {{0, 10}, {12, 22}, {24, 34}, {36, 46}}, 4, "1111"},
        {"both ends off the step", {{0, 10}, {11, 21}, {30, 40}, {49, 59}, {60, 70}}, 4, "10101"},
        {"two that collide", {{0, 10}, {5, 15}}, 4, "01"},
        {"one", {{0, 10}}, 4, "1"},
    };
    for (const CrowdingCase& c : cases)
        EXPECT_EQ(choose(c), c.shown) << c.name;
}

TEST(LabelCrowding, EmptyAxisTouchesNothing) {
    bool shown[1] = {false};
    chooseShownLabels(nullptr, 0, 4, shown);
    EXPECT_FALSE(shown[0]);
}

TEST(DpiScale, SizesGrowWithTheScreen) {
    EXPECT_EQ(scaleToDpi(14, 96), 14);
    EXPECT_EQ(scaleToDpi(14, 144), 21);
    EXPECT_EQ(scaleToDpi(15, 144), 23);  // 22.5: halves away from zero
    EXPECT_EQ(scaleToDpi(1, 144), 2);
    EXPECT_EQ(scaleToDpi(8, 120), 10);
    EXPECT_EQ(scaleToDpi(-3, 144), -5);
}

}  // namespace
