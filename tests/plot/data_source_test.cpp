// The data sources of a trace: their values, ranges and bulk reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "plot/data_source.h"

namespace {

TEST(DataSources, ValueRangeSkipsNonFinite) {
    float* values = new float[4]{1.0f, NAN, -2.0f, INFINITY};
    ArraySource* a = new ArraySource(4, values);
    float r[2];
    EXPECT_TRUE(a->valueRange(r));
    EXPECT_EQ(r[0], -2.0f);
    EXPECT_EQ(r[1], 1.0f);
    a->destroy(1);
    IndexSource* none = new IndexSource(0);
    none->valueRange(r);
    EXPECT_EQ(r[0], INFINITY);
    EXPECT_EQ(r[1], -INFINITY);
    none->scale = 0.5f;
    none->offset = 2;
    none->count_ = 3;
    EXPECT_EQ(none->value(2), 3.0f);
    EXPECT_EQ(none->pointFlags(0), 0u);
    EXPECT_EQ(none->resolution(), 0.0f);
    EXPECT_EQ(none->name(), nullptr);
    DataSource* s = none;
    destroySource(s);
    EXPECT_EQ(s, nullptr);
    // A missing array counts as no values.
    ArraySource* empty = new ArraySource(10, nullptr);
    EXPECT_EQ(empty->count(), 0u);
    empty->destroy(1);
}

// The index source answers its range from its ends; a pass over every value
// must agree bit for bit, signed zeros and overflowing values included.
TEST(DataSources, IndexRangeFromItsEnds) {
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

TEST(DataSources, BulkReadsGiveEveryKindsValues) {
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
