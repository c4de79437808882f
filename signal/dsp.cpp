#include "signal/dsp.h"

#include <emmintrin.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "common/float_math.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kFourPi = 12.5663706143592f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kInverseTwoPi = 0.15915494f;

// Up to this length the scratch copy of a transform lives on the stack
// (64 KiB); longer blocks, which the sensor can deliver up to 32768 samples,
// would put a worker thread's stack at risk and take the heap instead.
constexpr size_t kStackScratchLength = 8192;

Complex times(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// The twiddle of butterfly position i (even, below n) is that of i/2 in the
// table, computed exactly as the per-butterfly form would compute it.
Complex twiddle(size_t i, size_t n) {
    return fromPolar(1.0f, -0.5f * static_cast<float>(i) / static_cast<float>(n), 1);
}

// One table per power of two, built on first use and kept until exit. A
// table is published with a compare-and-swap, so that two threads building
// the same size at once both end up using one table and the loser frees its
// own.
class TwiddleTables {
  public:
    ~TwiddleTables() {
        for (auto& slot : tables_)
            delete[] slot.load(std::memory_order_acquire);
    }

    // n/2 twiddles for a power of two n >= 2; nullptr when storage fails.
    const Complex* forLength(size_t n) {
        std::atomic<Complex*>& slot = tables_[log2Of(n)];
        Complex* table = slot.load(std::memory_order_acquire);
        if (table)
            return table;
        Complex* built = new (std::nothrow) Complex[n / 2];
        if (!built)
            return nullptr;
        for (size_t j = 0; j < n / 2; ++j)
            built[j] = twiddle(2 * j, n);
        if (slot.compare_exchange_strong(table, built, std::memory_order_acq_rel))
            return built;
        delete[] built;
        return table;
    }

  private:
    static size_t log2Of(size_t n) {
        size_t k = 0;
        while ((size_t{1} << k) < n)
            ++k;
        return k;
    }

    std::atomic<Complex*> tables_[sizeof(size_t) * 8] = {};
};

TwiddleTables twiddleTables;

// Two butterflies at once, each complex number a (re, im) pair of lanes:
// t = w * odd, low = even + t, high = even - t, the same products, sums and
// differences in the same order as one butterfly at a time. The real part's
// w.im * odd.im is subtracted as the sum of its negation, which is the same
// operation: x - y is x + (-y) exactly, and (-a) * b is -(a * b).
struct ButterflyPair {
    __m128 low;
    __m128 high;
};

inline ButterflyPair butterflies(__m128 even, __m128 odd, __m128 wRe, __m128 wImSigned) {
    const __m128 swapped = _mm_shuffle_ps(odd, odd, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 t = _mm_add_ps(_mm_mul_ps(wRe, odd), _mm_mul_ps(wImSigned, swapped));
    return {_mm_add_ps(even, t), _mm_sub_ps(even, t)};
}

// (-w.im, w.im) in both halves from (w.re, w.im) in both: the sign of the real lanes flipped.
inline __m128 signedImaginary(__m128 wImBoth) {
    return _mm_xor_ps(wImBoth, _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f));
}

// One level of the radix-2 decimation in time with stride s: for every offset
// below s, the two halves interleaved at stride 2s in src combine into dst.
// The butterflies are those of the recursive ping-pong form, visited with the
// offsets innermost so that the reads and writes run along the arrays, two
// offsets (one twiddle) to a vector. At stride 1 there is one offset per
// twiddle, so two neighbouring positions (two twiddles) share a vector.
void fftLevel(Complex* dst, const Complex* src, const Complex* table, size_t n, size_t s) {
    float* low = &dst[0].re;
    float* high = &dst[n / 2].re;
    const float* in = &src[0].re;
    if (s == 1) {
        for (size_t i = 0; i < n; i += 4) {
            // src[i], src[i + 1], src[i + 2], src[i + 3]: even, odd, even, odd.
            const __m128 a = _mm_loadu_ps(in + 2 * i);
            const __m128 b = _mm_loadu_ps(in + 2 * i + 4);
            const __m128 w = _mm_loadu_ps(&table[i / 2].re);
            const ButterflyPair p =
                butterflies(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a),
                            _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0)),
                            signedImaginary(_mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1))));
            _mm_storeu_ps(low + i, p.low);
            _mm_storeu_ps(high + i, p.high);
        }
        return;
    }
    for (size_t i = 0; i < n; i += 2 * s) {
        const __m128 wRe = _mm_set1_ps(table[i / 2].re);
        const __m128 wIm = signedImaginary(_mm_set1_ps(table[i / 2].im));
        const float* even = in + 2 * i;
        const float* odd = in + 2 * (i + s);
        float* lowAt = low + i;
        float* highAt = high + i;
        for (size_t o = 0; o < 2 * s; o += 4) {
            const ButterflyPair p =
                butterflies(_mm_loadu_ps(even + o), _mm_loadu_ps(odd + o), wRe, wIm);
            _mm_storeu_ps(lowAt + o, p.low);
            _mm_storeu_ps(highAt + o, p.high);
        }
    }
}

// Two levels in one pass, strides s and s/2 (s at least 4): the butterflies
// of one twiddle at stride s make the two blocks of s values that the next
// level combines, each with a twiddle of its own, so those values stay in
// registers instead of passing through memory. Every butterfly is still the
// one of its level with its own inputs and twiddle.
void fftTwoLevels(Complex* dst, const Complex* src, const Complex* table, size_t n, size_t s) {
    const size_t h = s / 2;
    float* out = &dst[0].re;
    const float* in = &src[0].re;
    for (size_t i = 0; i < n; i += 2 * s) {
        const __m128 wRe = _mm_set1_ps(table[i / 2].re);
        const __m128 wIm = signedImaginary(_mm_set1_ps(table[i / 2].im));
        // The next level's blocks start at i/2 and (i + n)/2, their twiddles
        // are those of these positions.
        const Complex lowTwiddle = table[i / 4];
        const Complex highTwiddle = table[(i / 2 + n / 2) / 2];
        const __m128 lowRe = _mm_set1_ps(lowTwiddle.re);
        const __m128 lowIm = signedImaginary(_mm_set1_ps(lowTwiddle.im));
        const __m128 highRe = _mm_set1_ps(highTwiddle.re);
        const __m128 highIm = signedImaginary(_mm_set1_ps(highTwiddle.im));
        const float* even = in + 2 * i;
        const float* odd = in + 2 * (i + s);
        // Where the next level puts its results, in floats.
        float* q0 = out + i / 2;
        float* q1 = out + i / 2 + n;
        float* q2 = out + i / 2 + n / 2;
        float* q3 = out + i / 2 + 3 * n / 2;
        for (size_t o = 0; o < 2 * h; o += 4) {
            const ButterflyPair first =
                butterflies(_mm_loadu_ps(even + o), _mm_loadu_ps(odd + o), wRe, wIm);
            const ButterflyPair second = butterflies(_mm_loadu_ps(even + 2 * h + o),
                                                     _mm_loadu_ps(odd + 2 * h + o), wRe, wIm);
            const ButterflyPair low = butterflies(first.low, second.low, lowRe, lowIm);
            const ButterflyPair high = butterflies(first.high, second.high, highRe, highIm);
            _mm_storeu_ps(q0 + o, low.low);
            _mm_storeu_ps(q1 + o, low.high);
            _mm_storeu_ps(q2 + o, high.low);
            _mm_storeu_ps(q3 + o, high.high);
        }
    }
}

// The last two levels, strides 2 and 1, in one pass, for n of at least 8:
// a stride-2 butterfly holds both offsets in one vector, which is then the
// even and odd input of one stride-1 butterfly; two positions side by side
// give the stride-1 level its two twiddles to a vector.
void fftLastTwoLevels(Complex* dst, const Complex* src, const Complex* table, size_t n) {
    float* out = &dst[0].re;
    const float* in = &src[0].re;
    for (size_t i = 0; i < n; i += 8) {
        // Stride 2 at positions i and i + 4.
        const __m128 a0 = _mm_loadu_ps(in + 2 * i);
        const __m128 a1 = _mm_loadu_ps(in + 2 * i + 4);
        const __m128 b0 = _mm_loadu_ps(in + 2 * i + 8);
        const __m128 b1 = _mm_loadu_ps(in + 2 * i + 12);
        const ButterflyPair a = butterflies(a0, a1, _mm_set1_ps(table[i / 2].re),
                                            signedImaginary(_mm_set1_ps(table[i / 2].im)));
        const ButterflyPair b = butterflies(b0, b1, _mm_set1_ps(table[i / 2 + 2].re),
                                            signedImaginary(_mm_set1_ps(table[i / 2 + 2].im)));
        // Stride 1 on the blocks at i/2 and (i + n)/2, positions side by side.
        const __m128 wLow = _mm_loadu_ps(&table[i / 4].re);
        const __m128 wHigh = _mm_loadu_ps(&table[i / 4 + n / 4].re);
        const ButterflyPair low =
            butterflies(_mm_movelh_ps(a.low, b.low), _mm_movehl_ps(b.low, a.low),
                        _mm_shuffle_ps(wLow, wLow, _MM_SHUFFLE(2, 2, 0, 0)),
                        signedImaginary(_mm_shuffle_ps(wLow, wLow, _MM_SHUFFLE(3, 3, 1, 1))));
        const ButterflyPair high =
            butterflies(_mm_movelh_ps(a.high, b.high), _mm_movehl_ps(b.high, a.high),
                        _mm_shuffle_ps(wHigh, wHigh, _MM_SHUFFLE(2, 2, 0, 0)),
                        signedImaginary(_mm_shuffle_ps(wHigh, wHigh, _MM_SHUFFLE(3, 3, 1, 1))));
        _mm_storeu_ps(out + i / 2, low.low);
        _mm_storeu_ps(out + i / 2 + n, low.high);
        _mm_storeu_ps(out + i / 2 + n / 2, high.low);
        _mm_storeu_ps(out + i / 2 + 3 * n / 2, high.high);
    }
}

// The one butterfly of a two-point transform.
void fftOfTwo(Complex* data) {
    const Complex u = data[0];
    const Complex b = data[1];
    const Complex w = twiddle(0, 2);
    const Complex t = times(w, b);
    data[0] = {u.re + t.re, u.im + t.im};
    data[1] = {u.re - t.re, u.im - t.im};
}

}  // namespace

void addTo(Complex& a, Complex b) {
    a.re += b.re;
    a.im += b.im;
}

void subtractFrom(Complex& a, Complex b) {
    a.re -= b.re;
    a.im -= b.im;
}

void assignReal(Complex& a, float v) {
    a = {v, 0.0f};
}

void scaleBy(Complex& a, float v) {
    a.re *= v;
    a.im *= v;
}

float realPart(Complex c) {
    return c.re;
}
float imagPart(Complex c) {
    return c.im;
}
float magnitude(Complex c) {
    return fmath::hypot(c.re, c.im);
}

namespace {

// The target's length governs; the operand is read from its start again
// whenever it runs out.
template <typename Operand, typename Operation>
void applyCycled(ComplexArray& target, Operation op, const GrowableArray<Operand>& operand) {
    const size_t m = operand.size();
    if (m == 0)
        return;
    size_t j = 0;
    for (Complex& a : target) {
        op(a, operand[j]);
        if (++j == m)
            j = 0;
    }
}

}  // namespace

void applyCyclic(ComplexArray& target, ComplexOperation op, const ComplexArray& operand) {
    applyCycled(target, op, operand);
}

void applyCyclicReal(ComplexArray& target, RealOperation op, const FloatArray& operand) {
    applyCycled(target, op, operand);
}

FloatArray productCyclic(const FloatArray& source, const FloatArray& operand) {
    FloatArray out;
    if (!out.assign(source.data(), source.size()))
        return FloatArray();
    const size_t m = operand.size();
    if (m == 0)
        return out;
    size_t j = 0;
    for (float& v : out) {
        v *= operand[j];
        if (++j == m)
            j = 0;
    }
    return out;
}

FloatArray mapToFloat(const ComplexArray& source, ComplexToFloat fn) {
    FloatArray out;
    if (!out.resize(source.size()))
        return out;
    for (size_t i = 0; i < source.size(); ++i)
        out[i] = fn(source[i]);
    return out;
}

float phaseOf(Complex c) {
    return fmath::atan2(c.im, c.re);
}

float angleScaled(float x, int k) {
    if (k == 0)
        return x;
    return x * (static_cast<float>(k) * kInverseTwoPi);
}

float foldHalfTurn(float x) {
    if (!std::isfinite(x))
        return NAN;
    // Far out, subtracting pi no longer changes the float; bring it near first.
    if (std::fabs(x) > 1024.0f)
        x = std::fmod(x, kPi);
    while (x >= kHalfPi)
        x -= kPi;
    while (x < -kHalfPi)
        x += kPi;
    return x;
}

float clamp(float x, float lo, float hi) {
    float t = x > lo ? x : lo;
    return hi > t ? t : hi;
}

Complex fromPolar(float amplitude, float angle, int k) {
    if (k != 0)
        angle = angle / static_cast<float>(k) * kTwoPi;
    float s, c;
    fmath::sinCos(angle, &s, &c);
    return {amplitude * c, amplitude * s};
}

bool isPowerOfTwo(size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

bool fft(ComplexArray& data) {
    const size_t n = data.size();
    if (!isPowerOfTwo(n))
        return false;
    if (n == 1)
        return true;
    if (n == 2) {
        fftOfTwo(data.data());
        return true;
    }
    const Complex* table = twiddleTables.forLength(n);
    if (!table)
        return false;
    Complex stackScratch[kStackScratchLength];
    std::unique_ptr<Complex[]> heapScratch;
    Complex* tmp = stackScratch;
    if (n > kStackScratchLength) {
        heapScratch.reset(new (std::nothrow) Complex[n]);
        if (!heapScratch)
            return false;
        tmp = heapScratch.get();
    }
    // The levels from stride n/2 down to 1, two at a time while the second
    // of them still has two offsets to a vector. Each pass reads one array
    // and writes the other, the last one data, so the first reads the input
    // from tmp when the count of passes is odd.
    size_t strides[sizeof(size_t) * 8];
    bool twoLevels[sizeof(size_t) * 8];
    size_t passes = 0;
    for (size_t s = n / 2; s >= 1;) {
        strides[passes] = s;
        twoLevels[passes] = s >= 4 || (s == 2 && n >= 8);
        s = twoLevels[passes] ? s / 4 : s / 2;
        ++passes;
    }
    if (passes % 2 == 1)
        std::memcpy(static_cast<void*>(tmp), data.data(), n * sizeof(Complex));
    for (size_t p = 0; p < passes; ++p) {
        const bool toData = (passes - 1 - p) % 2 == 0;
        Complex* dst = toData ? data.data() : tmp;
        const Complex* src = toData ? tmp : data.data();
        if (twoLevels[p] && strides[p] == 2)
            fftLastTwoLevels(dst, src, table, n);
        else if (twoLevels[p])
            fftTwoLevels(dst, src, table, n, strides[p]);
        else
            fftLevel(dst, src, table, n, strides[p]);
    }
    return true;
}

ComplexArray realSpectrum(const FloatArray& x) {
    ComplexArray spectrum;
    if (!spectrum.resize(x.size()))
        return ComplexArray();
    applyCyclicReal(spectrum, assignReal, x);
    if (!fft(spectrum))
        return ComplexArray();
    return spectrum;
}

bool makeBlackman(FloatArray& window, int n) {
    if (n < 0)
        return false;
    const size_t len = static_cast<size_t>(n);
    if (window.size() == len)
        return true;
    if (!window.resize(len))
        return false;
    if (n == 1) {
        // The symmetric formula divides by n - 1; a single sample passes.
        window[0] = 1.0f;
        return true;
    }
    const float last = static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        window[i] =
            0.42f - 0.5f * fmath::cos(fi * kTwoPi / last) + 0.08f * fmath::cos(fi * kFourPi / last);
    }
    return true;
}

bool makeGate(GateWindow& window, int n, int a, int b, int r) {
    if (n >= 0 && window.values.size() == static_cast<size_t>(n))
        return true;
    if (n < 0 || a < 0 || b < 0 || r < 0 || r > n / 2 || a >= b)
        return false;
    const int h = r / 2;
    const int r2 = r - h;
    if (a < h)
        a = h;
    if (b > n - r2)
        b = n - r2;
    if (a + r > b)
        return false;
    if (!window.values.resize(static_cast<size_t>(n)))
        return false;
    window.riseCentre = a;
    window.fallCentre = b;
    const float rf = static_cast<float>(r);
    for (int i = 0; i < n; ++i) {
        float v = 0.0f;
        if (i < a - h) {
            v = 0.0f;
        } else if (i < a + r2) {
            v = (1.0f + fmath::sin(kPi * static_cast<float>(i - a) / rf)) / 2.0f;
        } else if (i < b - h) {
            v = 1.0f;
        } else if (i < b + r2) {
            v = (1.0f - fmath::sin(kPi * static_cast<float>(i - b) / rf)) / 2.0f;
        }
        window.values[static_cast<size_t>(i)] = v;
    }
    return true;
}

float gateGain(const GateWindow& window) {
    if (window.values.empty())
        return 0.0f;
    return static_cast<float>(window.fallCentre - window.riseCentre) /
           static_cast<float>(window.values.size());
}

FloatArray synthSine(int n, float f, float phase, float amplitude) {
    FloatArray out;
    if (n <= 0 || !out.resize(static_cast<size_t>(n)))
        return out;
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = static_cast<float>(i) * f * kTwoPi + phase;
    fmath::sinBlock(out.data(), out.data(), out.size());
    for (float& v : out)
        v *= amplitude;
    return out;
}
