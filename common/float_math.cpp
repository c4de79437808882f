#include "common/float_math.h"

#include "common/float_bits.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// Everything is computed in double (SSE2 on x86-64 in both builds, no x87, no
// fused operations) and rounded to float once at the end. The double result
// is within about 2^-51 of the true value, so the float is the correctly
// rounded one unless the true value lies that close to a midpoint between two
// floats. Only std::sqrt, which IEEE 754 defines exactly, comes from the C
// library.

namespace {

using Pair = double __attribute__((vector_size(16)));
using PairBits = unsigned long long __attribute__((vector_size(16)));
using Wide = unsigned __int128;

// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer,
// ties to even, and leaves that integer in the low mantissa bits.
constexpr double kRoundShift = 0x1.8p52;
constexpr double kInverseHalfPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts: the first two have 33 significant bits, so that k times
// either is exact for |k| < 2^20; the third is the rest rounded to double.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
// Below this magnitude the three-part reduction is accurate to about 2^-53 of
// the remainder: no float this small lies closer than 2^-30 to a multiple of
// pi/2, while the reduction's absolute error stays near 2^-99.
constexpr float kNearLimit = 0x1p20f;

constexpr double kPiHi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
constexpr double kHalfPiHi = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLo = 0x1.1a62633145c07p-54;
constexpr double kQuarterPiHi = 0x1.921fb54442d18p-1;
constexpr double kQuarterPiLo = 0x1.1a62633145c07p-55;
// tan(pi/8) as a double, and the arc tangent of exactly that double.
constexpr double kTanEighthPi = 0x1.a827999fcef32p-2;
constexpr double kAtanOfTanEighthPiHi = 0x1.921fb54442d18p-2;
constexpr double kAtanOfTanEighthPiLo = 0x1.c398861b78b55p-59;
// tan(pi/16) and tan(3pi/16): the breakpoints that keep the series argument
// within tan(pi/16).
constexpr double kTanSixteenthPi = 0.198912367379658;
constexpr double kTanThreeSixteenthPi = 0.668178637919299;

// 2/pi in binary, 64 bits a word, most significant first, preceded by one zero
// word so that a window may start a few bits before the binary point.
// Word 1 holds the bits of weight 2^-1 to 2^-64.
constexpr uint64_t kTwoOverPi[] = {
    0x0000000000000000ULL, 0xA2F9836E4E441529ULL, 0xFC2757D1F534DDC0ULL, 0xDB6295993C439041ULL,
    0xFE5163ABDEBBC561ULL, 0xB7246E3A424DD2E0ULL, 0x06492EEA09D1921CULL,
};

bool isFinite(float x) {
    return (bitsOf(x) & 0x7F800000u) != 0x7F800000u;
}

bool isInfinite(float x) {
    return (bitsOf(x) & 0x7FFFFFFFu) == 0x7F800000u;
}

// Taylor series, truncated where the next term falls below 2^-60 of the
// value for |r| <= 0.8 (the remainder never exceeds pi/4 by more than a hair).
// T is double or Pair, so that the block form runs the very same operations.
template <typename T>
T sinSeries(T r) {
    const T w = r * r;
    T p = w * (1.0 / 355687428096000) - 1.0 / 1307674368000;
    p = w * p + 1.0 / 6227020800;
    p = w * p - 1.0 / 39916800;
    p = w * p + 1.0 / 362880;
    p = w * p - 1.0 / 5040;
    p = w * p + 1.0 / 120;
    p = w * p - 1.0 / 6;
    return r + (r * w) * p;
}

template <typename T>
T cosSeries(T r) {
    const T w = r * r;
    T p = w * (1.0 / 20922789888000) - 1.0 / 87178291200;
    p = w * p + 1.0 / 479001600;
    p = w * p - 1.0 / 3628800;
    p = w * p + 1.0 / 40320;
    p = w * p - 1.0 / 720;
    p = w * p + 1.0 / 24;
    return (1.0 - 0.5 * w) + (w * w) * p;
}

// x = k pi/2 + r with |r| <= about pi/4; the quadrant is k mod 4.
struct Reduced {
    double r;
    unsigned quadrant;
};

template <typename T>
T nearRemainder(T x, T& shifted) {
    shifted = x * kInverseHalfPi + kRoundShift;
    const T k = shifted - kRoundShift;
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

Reduced reduceNear(double x) {
    double shifted;
    Reduced out;
    out.r = nearRemainder(x, shifted);
    out.quadrant = static_cast<unsigned>(bitsOf(shifted)) & 3u;
    return out;
}

// 128 bits of 2/pi starting with the bit of weight 2^-first (first >= -63).
Wide twoOverPiWindow(int first) {
    const int start = first + 63;
    const int word = start / 64;
    const int shift = start % 64;
    uint64_t w0 = kTwoOverPi[word], w1 = kTwoOverPi[word + 1], w2 = kTwoOverPi[word + 2];
    if (shift != 0) {
        w0 = (w0 << shift) | (w1 >> (64 - shift));
        w1 = (w1 << shift) | (w2 >> (64 - shift));
    }
    return (static_cast<Wide>(w0) << 64) | w1;
}

// Exact reduction of a large positive float: with ax = m 2^e, the bits of 2/pi
// above the window only add multiples of four quarter turns, and those below
// it less than 2^-100 of one. The window times m, taken modulo 2^128, holds
// the quadrant in its top two bits and 126 bits of the fraction below.
Reduced reduceFar(float ax) {
    const uint32_t bits = bitsOf(ax);
    const int e = static_cast<int>(bits >> 23) - 150;
    const uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
    const Wide product = twoOverPiWindow(e - 1) * m;
    unsigned quadrant = static_cast<unsigned>(product >> 126);
    Wide fraction = product << 2;
    const bool roundUp = (fraction >> 127) != 0;
    if (roundUp) {
        fraction = -fraction;  // 1 - fraction, the distance to the next quarter turn
        quadrant += 1;
    }
    // No float is a multiple of pi/2, so the fraction is never zero.
    const uint64_t hi = static_cast<uint64_t>(fraction >> 64);
    const uint64_t lo = static_cast<uint64_t>(fraction);
    const int zeros = hi != 0 ? __builtin_clzll(hi) : 64 + __builtin_clzll(lo);
    const Wide normal = fraction << zeros;
    const double top = static_cast<double>(static_cast<int64_t>(normal >> 65));
    const double scale = doubleOf(static_cast<uint64_t>(1023 - 63 - zeros) << 52);
    const double turns = top * scale;
    Reduced out;
    out.r = (roundUp ? -turns : turns) * kHalfPiHi;
    out.quadrant = quadrant & 3u;
    return out;
}

Reduced reduce(float x) {
    if (std::fabs(x) < kNearLimit)
        return reduceNear(x);
    Reduced out = reduceFar(std::fabs(x));
    if (x < 0) {
        out.r = -out.r;
        out.quadrant = (4u - out.quadrant) & 3u;
    }
    return out;
}

// sin of k pi/2 + r; cos is the same one quadrant on.
double sinOfReduced(Reduced v) {
    const double s = (v.quadrant & 1u) ? cosSeries(v.r) : sinSeries(v.r);
    return (v.quadrant & 2u) ? -s : s;
}

// Arc tangent of 0 <= t <= 1: t is moved next to 0, tan(pi/8) or 1 and the
// series is summed for the difference angle, whose tangent stays within
// tan(pi/16).
double atanUnit(double t) {
    double baseHi = 0.0, baseLo = 0.0, u = t;
    if (t > kTanThreeSixteenthPi) {
        baseHi = kQuarterPiHi;
        baseLo = kQuarterPiLo;
        u = (t - 1.0) / (t + 1.0);
    } else if (t > kTanSixteenthPi) {
        baseHi = kAtanOfTanEighthPiHi;
        baseLo = kAtanOfTanEighthPiLo;
        u = (t - kTanEighthPi) / (1.0 + t * kTanEighthPi);
    }
    const double w = u * u;
    double p = w * (-1.0 / 23) + 1.0 / 21;
    p = w * p - 1.0 / 19;
    p = w * p + 1.0 / 17;
    p = w * p - 1.0 / 15;
    p = w * p + 1.0 / 13;
    p = w * p - 1.0 / 11;
    p = w * p + 1.0 / 9;
    p = w * p - 1.0 / 7;
    p = w * p + 1.0 / 5;
    p = w * p - 1.0 / 3;
    const double a = u + (u * w) * p;
    return baseHi + (a + baseLo);
}

}  // namespace

namespace fmath {

float sin(float x) {
    if (!isFinite(x))
        return x - x;
    if (x == 0.0f)
        return x;  // keeps the sign of zero, which the series would lose
    return static_cast<float>(sinOfReduced(reduce(x)));
}

float cos(float x) {
    if (!isFinite(x))
        return x - x;
    Reduced v = reduce(x);
    v.quadrant = (v.quadrant + 1u) & 3u;
    return static_cast<float>(sinOfReduced(v));
}

void sinCos(float x, float* s, float* c) {
    if (!isFinite(x)) {
        *s = *c = x - x;
        return;
    }
    Reduced v = reduce(x);
    *s = x == 0.0f ? x : static_cast<float>(sinOfReduced(v));
    v.quadrant = (v.quadrant + 1u) & 3u;
    *c = static_cast<float>(sinOfReduced(v));
}

float atan2(float y, float x) {
    if (x != x || y != y)
        return x + y;
    const bool yNegative = std::signbit(y);
    const bool xNegative = std::signbit(x);
    double ay = std::fabs(static_cast<double>(y));
    double ax = std::fabs(static_cast<double>(x));
    double a;
    if (y == 0.0f) {
        a = xNegative ? kPiHi : 0.0;
    } else {
        if (isInfinite(x) && isInfinite(y))
            ax = ay = 1.0;  // the diagonal: pi/4 or 3pi/4
        // Float quotients lie between 2^-277 and 2^277: no double overflow or
        // underflow.
        if (ay <= ax) {
            a = atanUnit(ay / ax);
            if (xNegative)
                a = kPiHi - (a - kPiLo);
        } else {
            const double b = atanUnit(ax / ay);
            a = xNegative ? kHalfPiHi + (b + kHalfPiLo) : kHalfPiHi - (b - kHalfPiLo);
        }
    }
    const float r = static_cast<float>(a);
    return yNegative ? -r : r;
}

float hypot(float x, float y) {
    if (isInfinite(x) || isInfinite(y))
        return HUGE_VALF;
    // The squares of floats are exact in double and cannot overflow it.
    const double a = x, b = y;
    return static_cast<float>(std::sqrt(a * a + b * b));
}

void sinBlock(const float* in, float* out, size_t n) {
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const float x0 = in[i], x1 = in[i + 1];
        const Pair x = _mm_cvtps_pd(_mm_setr_ps(x0, x1, 0.0f, 0.0f));
        Pair shifted;
        const Pair r = nearRemainder(x, shifted);
        const PairBits quadrant = reinterpret_cast<PairBits>(shifted) & 3;
        const PairBits useCos = -(quadrant & 1);
        const PairBits negate = (quadrant & 2) << 62;
        const PairBits s = reinterpret_cast<PairBits>(sinSeries(r));
        const PairBits c = reinterpret_cast<PairBits>(cosSeries(r));
        const Pair v = reinterpret_cast<Pair>(((c & useCos) | (s & ~useCos)) ^ negate);
        const __m128 f = _mm_cvtpd_ps(v);
        out[i] = _mm_cvtss_f32(f);
        out[i + 1] = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
        // Zeros keep their sign; far, infinite and NaN arguments take the
        // scalar path.
        if (!(std::fabs(x0) < kNearLimit) || x0 == 0.0f)
            out[i] = sin(x0);
        if (!(std::fabs(x1) < kNearLimit) || x1 == 0.0f)
            out[i + 1] = sin(x1);
    }
    for (; i < n; ++i)
        out[i] = sin(in[i]);
}

}  // namespace fmath
