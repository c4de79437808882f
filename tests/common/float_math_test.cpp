// The project's own sin, cos, atan2 and hypot: special values, agreement of
// the block and pair forms with the scalar ones, the same bits in every build
// (a digest against a checked-in value) and, natively, the distance from the
// correctly rounded result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/float_bits.h"
#include "common/float_math.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kPiF = 3.14159274f;      // pi rounded to float
constexpr float kHalfPiF = 1.57079637f;  // pi/2 rounded to float

// Same value and, for zeros, the same sign; any NaN matches any NaN.
::testing::AssertionResult sameFloat(float expected, float got) {
    if (std::isnan(expected) && std::isnan(got))
        return ::testing::AssertionSuccess();
    if (bitsOf(expected) == bitsOf(got))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << expected << " (0x" << std::hex << bitsOf(expected) << "), got " << got
           << " (0x" << bitsOf(got) << ")";
}

// Reproducible arguments: every kind of bit pattern, ordinary angles, large
// ones and the floats nearest to multiples of pi/2, where the reduction is
// hardest.
std::vector<float> arguments() {
    std::vector<float> v = {0.0f,       -0.0f,     kTiny, -kTiny,     1e-30f,     1e-8f,
                            0.5f,       0.785398f, 1.0f,  1.5707963f, 3.1415927f, 4.712389f,
                            6.2831855f, 100.0f,    1e4f,  0x1p20f,    -0x1p20f,   1048575.9f,
                            1e7f,       1e22f,     1e30f, kMax,       -kMax,      kInf,
                            -kInf,      kNaN};
    uint32_t s = 12345u;
    for (int i = 0; i < 20000; ++i) {
        s = s * 1664525u + 1013904223u;
        v.push_back(floatOf(s));
        v.push_back(static_cast<float>(static_cast<int32_t>(s) >> 8) * 1e-4f);
    }
    for (double k = 1; k < 1e38; k *= 1.37)
        v.push_back(static_cast<float>(k * 1.5707963267948966));
    return v;
}

uint64_t fnv1a(uint64_t h, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        h ^= (value >> (8 * i)) & 0xFFu;
        h *= 0x100000001B3ULL;
    }
    return h;
}

TEST(FloatMath, SpecialValues) {
    struct Case {
        const char* name;
        float got;
        float expected;
    };
    const Case cases[] = {
        {"sin(+0)", fmath::sin(0.0f), 0.0f},
        {"sin(-0)", fmath::sin(-0.0f), -0.0f},
        {"sin(denorm)", fmath::sin(kTiny), kTiny},
        {"sin(-denorm)", fmath::sin(-kTiny), -kTiny},
        {"sin(1e-30)", fmath::sin(1e-30f), 1e-30f},
        {"sin(inf)", fmath::sin(kInf), kNaN},
        {"sin(-inf)", fmath::sin(-kInf), kNaN},
        {"sin(nan)", fmath::sin(kNaN), kNaN},
        {"cos(+0)", fmath::cos(0.0f), 1.0f},
        {"cos(-0)", fmath::cos(-0.0f), 1.0f},
        {"cos(denorm)", fmath::cos(kTiny), 1.0f},
        {"cos(inf)", fmath::cos(kInf), kNaN},
        {"cos(nan)", fmath::cos(kNaN), kNaN},
        {"sin(pi/2)", fmath::sin(kHalfPiF), 1.0f},
        {"cos(pi)", fmath::cos(kPiF), -1.0f},
        // sin(float(pi)) is pi - float(pi), about -8.74e-8, correctly rounded
        {"sin(pi)", fmath::sin(kPiF), -8.74227766e-08f},
        {"atan2(+0,+0)", fmath::atan2(0.0f, 0.0f), 0.0f},
        {"atan2(-0,+0)", fmath::atan2(-0.0f, 0.0f), -0.0f},
        {"atan2(+0,-0)", fmath::atan2(0.0f, -0.0f), kPiF},
        {"atan2(-0,-0)", fmath::atan2(-0.0f, -0.0f), -kPiF},
        {"atan2(+0,-1)", fmath::atan2(0.0f, -1.0f), kPiF},
        {"atan2(-0,-1)", fmath::atan2(-0.0f, -1.0f), -kPiF},
        {"atan2(-0,1)", fmath::atan2(-0.0f, 1.0f), -0.0f},
        {"atan2(1,0)", fmath::atan2(1.0f, 0.0f), kHalfPiF},
        {"atan2(-1,-0)", fmath::atan2(-1.0f, -0.0f), -kHalfPiF},
        {"atan2(1,inf)", fmath::atan2(1.0f, kInf), 0.0f},
        {"atan2(-1,inf)", fmath::atan2(-1.0f, kInf), -0.0f},
        {"atan2(1,-inf)", fmath::atan2(1.0f, -kInf), kPiF},
        {"atan2(inf,5)", fmath::atan2(kInf, 5.0f), kHalfPiF},
        {"atan2(inf,inf)", fmath::atan2(kInf, kInf), 0.785398185f},
        {"atan2(-inf,-inf)", fmath::atan2(-kInf, -kInf), -2.35619450f},
        {"atan2(nan,1)", fmath::atan2(kNaN, 1.0f), kNaN},
        {"atan2(1,nan)", fmath::atan2(1.0f, kNaN), kNaN},
        {"atan2(denorm,1)", fmath::atan2(kTiny, 1.0f), kTiny},
        {"atan2(denorm,max)", fmath::atan2(kTiny, kMax), 0.0f},
        {"atan2(max,denorm)", fmath::atan2(kMax, kTiny), kHalfPiF},
        {"atan2(1,1)", fmath::atan2(1.0f, 1.0f), 0.785398185f},
        {"atan2(1,-1)", fmath::atan2(1.0f, -1.0f), 2.35619450f},
        {"hypot(3,4)", fmath::hypot(3.0f, 4.0f), 5.0f},
        {"hypot(-3,-4)", fmath::hypot(-3.0f, -4.0f), 5.0f},
        {"hypot(-0,0)", fmath::hypot(-0.0f, 0.0f), 0.0f},
        {"hypot(inf,nan)", fmath::hypot(kInf, kNaN), kInf},
        {"hypot(nan,-inf)", fmath::hypot(kNaN, -kInf), kInf},
        {"hypot(nan,1)", fmath::hypot(kNaN, 1.0f), kNaN},
        {"hypot(max,max)", fmath::hypot(kMax, kMax), kInf},
        {"hypot(max,1)", fmath::hypot(kMax, 1.0f), kMax},
        {"hypot(denorm,denorm)", fmath::hypot(kTiny, kTiny), kTiny},
        {"hypot(3e-39,4e-39)", fmath::hypot(3e-39f, 4e-39f), 5e-39f},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameFloat(c.expected, c.got)) << c.name;
}

// The block form and the pair form are what the transforms and the tone
// synthesis use; they must not differ in a single bit from the scalar forms,
// whatever the alignment, the length or the kind of argument.
TEST(FloatMath, BlockAndPairFormsMatchScalar) {
    const std::vector<float> in = arguments();
    for (size_t start : {size_t{0}, size_t{1}}) {
        for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}, in.size() - 1}) {
            std::vector<float> out(n + 1, 42.0f);
            fmath::sinBlock(in.data() + start, out.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(sameFloat(fmath::sin(in[start + i]), out[i])) << in[start + i];
            EXPECT_EQ(out[n], 42.0f) << "wrote past the end";
        }
    }
    std::vector<float> inPlace = in;
    fmath::sinBlock(inPlace.data(), inPlace.data(), inPlace.size());
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_TRUE(sameFloat(fmath::sin(in[i]), inPlace[i])) << in[i];
        float s = 0, c = 0;
        fmath::sinCos(in[i], &s, &c);
        ASSERT_TRUE(sameFloat(fmath::sin(in[i]), s)) << in[i];
        ASSERT_TRUE(sameFloat(fmath::cos(in[i]), c)) << in[i];
    }
}

// Odd and even symmetry hold exactly, far out as well.
TEST(FloatMath, Symmetries) {
    for (float x : arguments()) {
        if (std::isnan(x))
            continue;
        ASSERT_TRUE(sameFloat(-fmath::sin(x), fmath::sin(-x))) << x;
        ASSERT_TRUE(sameFloat(fmath::cos(x), fmath::cos(-x))) << x;
        ASSERT_TRUE(sameFloat(-fmath::atan2(x, 1.5f), fmath::atan2(-x, 1.5f))) << x;
        ASSERT_TRUE(sameFloat(fmath::hypot(x, 2.0f), fmath::hypot(-2.0f, -x))) << x;
    }
}

// Both builds must give these very bits: the value below was computed by the
// native build and is checked by the Windows build under Wine as well.
TEST(FloatMath, SameBitsInEveryBuild) {
    uint64_t h = 0xCBF29CE484222325ULL;
    const std::vector<float> in = arguments();
    for (size_t i = 0; i < in.size(); ++i) {
        const float x = in[i], y = in[in.size() - 1 - i];
        h = fnv1a(h, bitsOf(fmath::sin(x)));
        h = fnv1a(h, bitsOf(fmath::cos(x)));
        h = fnv1a(h, bitsOf(fmath::atan2(x, y)));
        h = fnv1a(h, bitsOf(fmath::hypot(x, y)));
    }
    EXPECT_EQ(h, 0x1c1a09b0541b6c64ULL) << std::hex << h;
}

#ifndef _WIN32
// glibc's long double functions serve as the reference (MinGW's x87 ones are
// not accurate enough far out). Every result must be the correctly rounded
// float or, in the rare case of a value within about 2^-50 of a midpoint,
// its neighbour; the full survey over all floats is float_math_bench.
long double ulpsOff(float got, long double exact) {
    int e = 0;
    std::frexp(static_cast<double>(exact), &e);
    return std::fabs(static_cast<long double>(got) - exact) /
           std::ldexp(1.0L, std::max(e, -125) - 24);
}

TEST(FloatMath, CloseToCorrectlyRoundedNatively) {
    size_t checked = 0, misrounded = 0;
    long double worst = 0;
    auto check = [&](float got, long double exact) {
        if (std::isnan(exact) || std::isinf(static_cast<float>(exact)))
            return;
        ++checked;
        if (got != static_cast<float>(exact))
            ++misrounded;
        worst = std::max(worst, ulpsOff(got, exact));
    };
    const std::vector<float> in = arguments();
    for (size_t i = 0; i < in.size(); ++i) {
        const float x = in[i], y = in[in.size() - 1 - i];
        check(fmath::sin(x), sinl(x));
        check(fmath::cos(x), cosl(x));
        check(fmath::atan2(x, y), atan2l(x, y));
        check(fmath::hypot(x, y), hypotl(x, y));
    }
    EXPECT_GT(checked, 150000u);
    EXPECT_LT(static_cast<double>(worst), 0.5001);
    EXPECT_LE(misrounded, checked / 1000000);
}
#endif

}  // namespace
