// The column reduction of the line pass; the pixels themselves are compared
// under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plot/column_reduction.h"

namespace {

struct Pt {
    int32_t x, y;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
};

std::vector<Pt> reduce(const std::vector<Pt>& in) {
    std::vector<Pt> out(in.size());
    out.resize(reduceColumns(in.data(), static_cast<uint32_t>(in.size()), out.data()));
    return out;
}

TEST(ColumnReduction, FirstLowestHighestLastPerColumn) {
    // Column 0 climbs and falls, column 1 has one point, column 2 ends the run.
    // The extremes keep the order they came in: the highest first here.
    std::vector<Pt> in = {{0, 5}, {0, 9}, {0, 1}, {0, 7}, {0, 3}, {1, 4},
                          {1, 0}, {1, 8}, {1, 2}, {2, 6}, {2, 2}, {2, 8}};
    std::vector<Pt> want = {{0, 5}, {0, 9}, {0, 1}, {0, 3}, {1, 4}, {1, 0},
                            {1, 8}, {1, 2}, {2, 6}, {2, 2}, {2, 8}};
    EXPECT_EQ(reduce(in), want);
}

TEST(ColumnReduction, EqualNeighboursOnce) {
    // First is the lowest and last the highest: two points stay of five.
    std::vector<Pt> in = {{3, 1}, {3, 2}, {3, 2}, {3, 4}, {3, 4}, {4, 0}};
    std::vector<Pt> want = {{3, 1}, {3, 4}, {4, 0}};
    EXPECT_EQ(reduce(in), want);
}

TEST(ColumnReduction, OnePixelKeepsTwoPoints) {
    EXPECT_EQ(reduce({{2, 2}, {2, 2}, {2, 2}}), (std::vector<Pt>{{2, 2}, {2, 2}}));
    EXPECT_EQ(reduce({{2, 2}}), (std::vector<Pt>{{2, 2}}));
    EXPECT_TRUE(reduce({}).empty());
}

// Columns need not come in order: a curve that turns back is reduced where
// its consecutive points share a column, and never reordered.
TEST(ColumnReduction, ColumnsRevisitedAreSeparateGroups) {
    std::vector<Pt> in = {{0, 0}, {0, 5}, {0, 2}, {1, 1}, {0, 9}, {0, 3}, {0, 4}, {5, 5}};
    std::vector<Pt> want = {{0, 0}, {0, 5}, {0, 2}, {1, 1}, {0, 9}, {0, 3}, {0, 4}, {5, 5}};
    EXPECT_EQ(reduce(in), want);
}

TEST(ColumnReduction, NeverLongerThanTheRun) {
    // Three points, the last the lowest: no point is written twice.
    EXPECT_EQ(reduce({{0, 5}, {0, 9}, {0, 0}, {1, 1}}),
              (std::vector<Pt>{{0, 5}, {0, 9}, {0, 0}, {1, 1}}));
}

TEST(ColumnReduction, AtMostFourPointsPerColumnBeforeTheLast) {
    std::vector<Pt> in;
    uint32_t s = 1;
    for (int i = 0; i < 4096; ++i) {
        s = s * 1664525u + 1013904223u;
        in.push_back(Pt{i / 11, static_cast<int32_t>(s >> 22)});
    }
    std::vector<Pt> out = reduce(in);
    EXPECT_LE(out.size(), 4u * (4095 / 11) + 11u);
    EXPECT_EQ(out.front(), in.front());
    EXPECT_EQ(out.back(), in.back());
}

}  // namespace
