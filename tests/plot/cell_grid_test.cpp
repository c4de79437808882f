// Distribution of a length over the cells of a track, and cell lookup.
#include <gtest/gtest.h>

#include "plot/cell_grid.h"

namespace {

// strips of the given sizes around flexible plot cells of `plot` pixels.
void buildTrack(CellTrack& track, int plots, int plotSize, int strip = kStripSize) {
    for (int i = 0; i < plots; ++i)
        addPlotCell(track, false, plotSize);
    for (int i = 0; i < track.count(); i += 2)
        track.cell(i)->setSize(strip);
}

TEST(LayoutTrack, OnePlotColumnTakesTheRest) {
    CellTrack t;
    addPlotCell(t, false, 100);
    t.cell(0)->setSize(40);
    EXPECT_TRUE(t.layoutTrack(300));
    EXPECT_EQ(t.cell(1)->size(), 252);
    EXPECT_EQ(t.sumSizes(), 300);
    // Sizes that already add up change nothing.
    EXPECT_FALSE(t.layoutTrack(300));
}

TEST(LayoutTrack, HalfPixelsStayInTheEntries) {
    CellTrack t;
    buildTrack(t, 2, 100, 0);
    EXPECT_TRUE(t.layoutTrack(301));
    EXPECT_DOUBLE_EQ(t.entries[1].size, 150.5);
    EXPECT_DOUBLE_EQ(t.entries[3].size, 150.5);
    EXPECT_EQ(t.cell(1)->size(), 150);
    EXPECT_EQ(t.cell(3)->size(), 150);
    t.cell(1)->setSize(150);
    EXPECT_TRUE(t.layoutTrack(302));
    EXPECT_DOUBLE_EQ(t.entries[1].size, 151.0);
    EXPECT_EQ(t.cell(1)->size() + t.cell(3)->size(), 302);
}

TEST(LayoutTrack, MinimumKeptAndRestPassedOn) {
    CellTrack t;
    buildTrack(t, 2, 100, 0);
    t.cell(1)->setMinimum(120);
    t.cell(1)->setSize(120);
    t.cell(3)->setMinimum(10);
    // 200 pixels leave the first cell only 100 of its 120 as an equal share.
    EXPECT_TRUE(t.layoutTrack(200));
    EXPECT_EQ(t.cell(1)->size(), 120);
    EXPECT_EQ(t.cell(3)->size(), 80);
    // Minimums above the total: the grid extends beyond the window.
    EXPECT_TRUE(t.layoutTrack(50));
    EXPECT_EQ(t.cell(1)->size(), 120);
    EXPECT_EQ(t.cell(3)->size(), 10);
}

// A strip resized by a single pixel (a tick label one pixel wider) keeps
// that size; only the flexible cells give or take the difference. The
// entry of a fixed cell has nothing fractional worth keeping.
TEST(LayoutTrack, StripChangedByOnePixelKeepsItsSize) {
    for (int change : {1, -1}) {
        CellTrack t;
        addPlotCell(t, false, 100);
        ASSERT_TRUE(t.layoutTrack(300));
        t.cell(0)->setMinimum(kStripSize + change);
        EXPECT_TRUE(t.layoutTrack(300)) << change;
        EXPECT_EQ(t.cell(0)->size(), kStripSize + change) << change;
        EXPECT_EQ(t.cell(1)->size(), 300 - 2 * kStripSize - change) << change;
        EXPECT_EQ(t.sumSizes(), 300) << change;
    }
}

TEST(LayoutTrack, AllFixedCellsKeepTheirSizes) {
    CellTrack t;
    addPlotCell(t, true, 100);
    EXPECT_EQ(t.sumSizes(), 8 + 16 + 8);
    EXPECT_EQ(t.sumWeights(), 0);
    EXPECT_TRUE(t.layoutTrack(100));
    EXPECT_EQ(t.sumSizes(), 32);
    EXPECT_TRUE(t.layoutTrack(100));
    EXPECT_FALSE(t.layoutTrack(32));
}

TEST(CellTrack, SumsOverStripsAndCells) {
    CellTrack t;
    buildTrack(t, 2, 100);
    EXPECT_EQ(t.count(), 5);
    EXPECT_EQ(t.sumMinimums(), 8 * 3 + 200);
    EXPECT_EQ(t.sumMaximums(), 8 * 3 + 2 * 32766);
    EXPECT_EQ(t.sumWeights(), 200);
}

TEST(TrackSpan, StartAndSpanRules) {
    CellTrack t;
    buildTrack(t, 2, 100);  // 8 100 8 100 8
    struct Case {
        int8_t start, span;
        int32_t begin, length;
    } cases[] = {
        {1, 1, 8, 100},  {0, 3, 0, 116},   {-1, 1, 216, 8}, {100, 1, 216, 8},
        {1, -1, 8, 208}, {3, 9, 116, 108}, {2, -4, 108, 0}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t b = -1, len = -1;
        trackSpan(t, c.start, c.span, &b, &len);
        EXPECT_EQ(b, c.begin) << int(c.start) << "/" << int(c.span);
        EXPECT_EQ(len, c.length) << int(c.start) << "/" << int(c.span);
    }
}

TEST(TrackCellAt, EdgesAndRelativeCoordinates) {
    CellTrack t;
    buildTrack(t, 1, 100);  // 8 100 8
    struct Case {
        int32_t x;
        uint8_t cell;
        int32_t relative;
    } cases[] = {{-1, kNoCell, -1}, {0, 0, 0},   {7, 0, 7},   {8, 1, 0},
                 {107, 1, 99},      {108, 2, 0}, {115, 2, 7}, {116, kNoCell, 116}};
    for (const Case& c : cases) {
        int32_t x = c.x;
        EXPECT_EQ(trackCellAt(t, &x), c.cell) << c.x;
        if (c.cell != kNoCell) {
            EXPECT_EQ(x, c.relative) << c.x;
        }
    }
}

}  // namespace
