// The bulk pixel arithmetic behind the point computation against the
// transform's own call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "plot/axes/axis_transform.h"
#include "plot/point_mapping.h"

namespace {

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

}  // namespace
