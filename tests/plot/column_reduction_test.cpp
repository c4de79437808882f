// The column reduction of the line pass and the bulk pixel arithmetic behind
// the point computation; the pixels themselves are compared under Wine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <vector>

#include "plot/axes/axis_transform.h"
#include "plot/column_reduction.h"
#include "plot/data_source.h"
#include "plot/point_mapping.h"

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

// The pixel arithmetic in bulk gives what the transform's own call gives.
TEST(PointMapping, LinearPixelsEqualTheTransform) {
    uint32_t s = 3;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int setup = 0; setup < 200; ++setup) {
        LinearTransform t;
        float lo = (next() - 0.5f) * 2000.0f, span = next() * 3000.0f + 0.001f;
        int32_t length = static_cast<int32_t>(next() * 1500.0f) + 1;
        bool flipped = setup % 2 == 1;
        t.setup(lo, lo + span, flipped ? length : 0, flipped ? 0 : length);
        for (int i = 0; i < 500; ++i) {
            float v = lo + (next() * 1.4f - 0.2f) * span;
            if (i % 50 == 0)
                v = lo + span * static_cast<float>(i / 50) / 9.0f;  // tick-like values
            ASSERT_EQ(linearPixel(v, t.scale, t.offset), t.toPixel(v)) << v;
        }
    }
    // Far from zero the origin leaves 32 bits (seconds since an epoch), and
    // huge products take the scalar way.
    const float kFar[][2] = {
        {1e7f, 2.0f}, {-1e7f - 2.0f, 2.0f}, {1.7e9f, 600.0f}, {-3e38f, 3e38f}, {1e-30f, 1e-33f}};
    for (const auto& r : kFar) {
        LinearTransform t;
        t.setup(r[0], r[0] + r[1], 0, 600);
        std::vector<float> v;
        for (int i = -20; i <= 140; ++i)
            v.push_back(r[0] + r[1] * static_cast<float>(i) / 120.0f);
        v.push_back(3.4e38f);
        v.push_back(-3.4e38f);
        std::vector<int32_t> px(v.size());
        linearPixels(v.data(), static_cast<uint32_t>(v.size()), t.scale, t.offset, px.data());
        for (size_t k = 0; k < v.size(); ++k) {
            ASSERT_EQ(linearPixel(v[k], t.scale, t.offset), t.toPixel(v[k])) << r[0] << " " << v[k];
            ASSERT_EQ(px[k], t.toPixel(v[k])) << r[0] << " " << v[k];
        }
    }
}

// Four at a time where the processor can, and the tail one by one: every
// length and every place of a value that is not finite.
TEST(PointMapping, BulkPixelsEqualOneByOne) {
    const float kOff[] = {std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
    uint32_t s = 9;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (uint32_t n = 0; n < 40; ++n) {
        std::vector<float> v(n);
        for (float& x : v)
            x = (next() - 0.5f) * 1e4f;
        if (n > 0 && n % 3 == 0)
            v[n - 1] = 3.4e38f;  // the product overflows to infinity
        for (int broken = -1; broken < static_cast<int>(n); broken += 5) {
            std::vector<float> w = v;
            if (broken >= 0)
                w[static_cast<size_t>(broken)] = kOff[broken % 3];
            std::vector<int32_t> px(n + 1, 77);
            bool all = linearPixels(w.data(), n, 0.37f, -12, px.data());
            EXPECT_EQ(all, broken < 0) << n << " " << broken;
            for (uint32_t k = 0; k < n; ++k) {
                if (std::isfinite(w[k])) {
                    ASSERT_EQ(px[k], linearPixel(w[k], 0.37f, -12)) << n << " " << k;
                }
            }
            EXPECT_EQ(px[n], 77) << "wrote past the end";
        }
    }
}

// The index source answers its range from its ends; a pass over every value
// must agree bit for bit, signed zeros and overflowing values included.
TEST(PointMapping, IndexRangeFromItsEnds) {
    const float kScales[] = {1.0f, 0.1f, -0.25f, 0.0f, -0.0f, 1e-30f, 3e34f, -3e34f};
    const float kOffsets[] = {0.0f, -0.0f, -5.0f, 1e6f};
    for (float scale : kScales) {
        for (float offset : kOffsets) {
            for (uint32_t n : {0u, 1u, 2u, 1000u, 65535u}) {
                IndexSource s(n);
                s.scale = scale;
                s.offset = offset;
                float got[2], want[2] = {std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity()};
                for (uint32_t i = 0; i < n; ++i) {
                    float v = s.value(i);
                    if (!std::isfinite(v))
                        continue;
                    if (v < want[0])
                        want[0] = v;
                    if (v > want[1])
                        want[1] = v;
                }
                EXPECT_TRUE(s.valueRange(got));
                EXPECT_EQ(std::memcmp(got, want, sizeof got), 0)
                    << scale << " " << offset << " " << n << ": " << got[0] << " " << got[1];
            }
        }
    }
}

class Squares : public DataSource {
  public:
    uint32_t count() const override { return 300; }
    float value(uint32_t i) const override { return static_cast<float>(i) * 0.5f - 7.0f; }
};

TEST(PointMapping, BulkReadsGiveEveryKindsValues) {
    IndexSource index(700);
    index.offset = -3.25f;
    index.scale = 0.1f;
    float* raw = new float[700];
    for (int i = 0; i < 700; ++i)
        raw[i] = std::sin(static_cast<float>(i));
    ArraySource array(700, raw);
    Squares other;
    for (const DataSource* s :
         {static_cast<const DataSource*>(&index), static_cast<const DataSource*>(&array),
          static_cast<const DataSource*>(&other)}) {
        std::vector<float> got(s->count() - 5);
        readValues(*s, 5, static_cast<uint32_t>(got.size()), got.data());
        for (uint32_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], s->value(i + 5)) << i;
    }
    array.destroy(0);
}

}  // namespace
