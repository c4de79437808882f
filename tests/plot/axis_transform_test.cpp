// The value-to-pixel transforms and their rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "plot/axes/axis_transform.h"
#include "plot/axes/pixel_rounding.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What the library's rounding gives, held as the transforms hold it.
int32_t libraryPixel(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(
        std::nearbyint(std::fmax(-1073741824.0, std::fmin(v, 1073741824.0))));
}

int64_t libraryWhole(double v) {
    constexpr double kLimit = 1152921504606846976.0;  // 2^60
    if (std::isnan(v))
        return 0;
    return static_cast<int64_t>(std::nearbyint(std::fmax(-kLimit, std::fmin(v, kLimit))));
}

// The rounding without a library call, which the transforms and the bulk
// mapping share, gives what nearbyint gives: halves to even, held, NaN 0.
TEST(PixelRounding, AgreesWithTheLibrary) {
    const double kInfD = std::numeric_limits<double>::infinity();
    const double kCases[] = {
        0.0,          -0.0,          0.5,    1.5,        2.5,
        -0.5,         -1.5,          -2.5,   0.49999999, 1e9,
        1073741824.0, 1.1e9,         -1.1e9, 1e300,      -1e300,
        1073741823.5, -1073741824.5, kInfD,  -kInfD,     std::numeric_limits<double>::quiet_NaN()};
    for (double v : kCases)
        EXPECT_EQ(nearestPixel(v), libraryPixel(v)) << v;
    // Products of two floats on both sides of 2^51 (where the sum trick
    // stops) and of 2^60 (where the whole number is held).
    const float kPairs[][2] = {{1.5f, 0.5f},
                               {2.5f, 1.0f},
                               {-2.5f, 1.0f},
                               {3.0f, 0.5f},
                               {16777215.0f, 0.5f},
                               {8388609.0f, 268435456.0f},
                               {8388607.5f, 268435456.0f},
                               {-8388609.0f, 268435456.0f},
                               {16777215.0f, 134217728.0f},
                               {1e10f, 1e10f},
                               {-3e38f, 3e38f},
                               {kInf, 2.0f},
                               {kNaN, 1.0f}};
    for (const auto& p : kPairs) {
        double product = static_cast<double>(p[0]) * p[1];
        EXPECT_EQ(nearestWhole(product), libraryWhole(product)) << p[0] << " * " << p[1];
    }
    uint32_t s = 5;
    for (int i = 0; i < 20000; ++i) {
        s = s * 1664525u + 1013904223u;
        float mantissa = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
        float a = std::ldexp(mantissa, static_cast<int>(s % 64) - 4);
        float b = std::ldexp(1.0f + mantissa * 0.37f, static_cast<int>((s >> 6) % 40) - 2);
        double product = static_cast<double>(a) * b;
        ASSERT_EQ(nearestWhole(product), libraryWhole(product)) << a << " * " << b;
        ASSERT_EQ(nearestPixel(product), libraryPixel(product)) << a << " * " << b;
    }
}

TEST(Transforms, Linear) {
    LinearTransform t;
    EXPECT_EQ(t.setup(0, 10, 0, 100), 100);
    EXPECT_EQ(t.scale, 10);
    EXPECT_EQ(t.offset, 0);
    EXPECT_EQ(t.toPixel(2.5f), 25);
    EXPECT_EQ(t.toValue(25), 2.5f);
    t.setup(0, 10, 100, 0);
    EXPECT_EQ(t.toPixel(2.5f), 75);
    EXPECT_EQ(t.toPixel(0), 100);
    // Halves go to even.
    t.setup(0, 100, 0, 50);
    EXPECT_EQ(t.toPixel(1), 0);
    EXPECT_EQ(t.toPixel(3), 2);
    LinearTransform kept = t;
    for (auto range : {std::pair<float, float>{5, 5}, {kNaN, 1}, {0, kInf}}) {
        t.setup(range.first, range.second, 0, 300);
        EXPECT_EQ(t.scale, kept.scale);
        EXPECT_EQ(t.offset, kept.offset);
    }
    t.setup(0, 1, 7, 7);
    EXPECT_EQ(t.scale, kept.scale);
    // Wild values stay inside the pixel arithmetic.
    EXPECT_LE(t.toPixel(3e38f), 1 << 30);
}

// A narrow range far from zero (seconds since an epoch): scale * min is
// beyond int32, yet the pixels of the range are small.
TEST(Transforms, FarFromZero) {
    LinearTransform t;
    t.setup(1e7f, 1e7f + 2, 0, 600);
    EXPECT_EQ(t.scale, 300);
    EXPECT_EQ(t.toPixel(1e7f), 0);
    EXPECT_EQ(t.toPixel(1e7f + 1), 300);
    EXPECT_EQ(t.toPixel(1e7f + 2), 600);
    EXPECT_EQ(t.toValue(300), 1e7f + 1);
    t.setup(-1e7f - 2, -1e7f, 0, 600);
    EXPECT_EQ(t.toPixel(-1e7f - 1), 300);
    EXPECT_EQ(t.toPixel(1e7f), 1 << 30);  // far off the cell, held, no overflow
    EXPECT_EQ(t.toPixel(-3e38f), -(1 << 30));
    const float epoch = 1.7e9f;  // float spacing 128 there
    t.setup(epoch, epoch + 3584, 1200, 0);
    EXPECT_EQ(t.toPixel(epoch + 1792), 600);
    EXPECT_EQ(t.toPixel(epoch), 1200);
    EXPECT_EQ(t.toValue(600), epoch + 1792);

    LogTransform g;
    g.setup(1e7f, 1e7f + 64, 0, 600);
    int32_t low = g.toPixel(1e7f), middle = g.toPixel(1e7f + 32), high = g.toPixel(1e7f + 64);
    EXPECT_EQ(low, 0);
    EXPECT_GT(middle, low);
    EXPECT_GT(high, middle);
    EXPECT_LT(high, 1000);
}

TEST(Transforms, Logarithmic) {
    LogTransform t;
    t.setup(1, 1000, 0, 300);
    EXPECT_EQ(t.negative, 0);
    EXPECT_EQ(t.toPixel(10), 100);
    EXPECT_EQ(t.toPixel(100), 200);
    EXPECT_NEAR(t.toValue(200), 100, 0.5);
    t.setup(-1000, -1, 0, 300);
    EXPECT_EQ(t.negative, 1);
    int32_t p = t.toPixel(-10);
    EXPECT_GT(p, 0);
    EXPECT_LT(p, 300);
    EXPECT_NEAR(t.toValue(p), -10, 0.5);
    LogTransform kept = t;
    for (auto range : {std::pair<float, float>{0, 10}, {-1, 1}, {kNaN, 10}}) {
        t.setup(range.first, range.second, 0, 300);
        EXPECT_EQ(t.scale, kept.scale);
        EXPECT_EQ(t.offset, kept.offset);
        EXPECT_EQ(t.negative, kept.negative);
    }
    t.setup(1, 10, 5, 5);
    EXPECT_EQ(t.scale, kept.scale);
    // A ratio beyond the float range (or a denormal one) still has a scale.
    LogTransform wide;
    wide.setup(1e-30f, 1e30f, 0, 600);
    EXPECT_EQ(wide.toPixel(1), 300);
    EXPECT_EQ(wide.toPixel(1e30f), 600);
    wide.setup(1e7f, 1.3775324e-38f, 0, 600);
    EXPECT_EQ(wide.toPixel(1.3775324e-38f), 600);
    // A value of the wrong sign lies off the scale, not at a random pixel.
    LogTransform positive;
    positive.setup(1, 1000, 0, 300);
    EXPECT_LT(positive.toPixel(-5), -1000);
}

}  // namespace
