// The plot's small geometry.
#include <gtest/gtest.h>

#include <cstdint>

#include "plot/geometry.h"

namespace {

TEST(Geometry, PointSegmentDistance) {
    const int32_t seg[4] = {0, 0, 10, 0};
    float t = 99;
    EXPECT_FLOAT_EQ(pointSegmentDistance(seg, 5, 5, &t), 5);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(pointSegmentDistance(seg, -3, 4, &t), 5);
    EXPECT_LT(t, 0);
    EXPECT_FLOAT_EQ(pointSegmentDistance(seg, 13, 4, &t), 5);
    EXPECT_GT(t, 1);
    const int32_t dot[4] = {2, 2, 2, 2};
    EXPECT_FLOAT_EQ(pointSegmentDistance(dot, 5, 6, &t), 5);
    EXPECT_EQ(t, 0);
}

TEST(Geometry, UnionRect) {
    struct R {
        int32_t left, top, right, bottom;
    };
    R a = {10, 10, 20, 20};
    EXPECT_EQ(unionRect(a, R{5, 12, 25, 18}), 5u);
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.right, 25);
    EXPECT_EQ(unionRect(a, R{6, 0, 7, 30}), 10u);
    EXPECT_EQ(unionRect(a, R{6, 1, 7, 2}), 0u);
}

}  // namespace
