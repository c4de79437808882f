#include "signal/dsp.h"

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

// One level of the radix-2 decimation in time with stride s: for every offset
// below s, the two halves interleaved at stride 2s in src combine into dst.
// The butterflies are those of the recursive ping-pong form, visited with the
// offsets innermost so that the reads and writes run along the arrays.
void fftLevel(Complex* dst, const Complex* src, const Complex* table, size_t n, size_t s) {
    for (size_t i = 0; i < n; i += 2 * s) {
        const Complex w = table[i / 2];
        const Complex* even = src + i;
        const Complex* odd = src + i + s;
        Complex* low = dst + i / 2;
        Complex* high = dst + (i + n) / 2;
        for (size_t o = 0; o < s; ++o) {
            const Complex t = times(w, odd[o]);
            const Complex u = even[o];
            low[o] = {u.re + t.re, u.im + t.im};
            high[o] = {u.re - t.re, u.im - t.im};
        }
    }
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
    // Level k (stride 2^k) writes data when k is even and tmp when it is odd;
    // the deepest level reads the input from the other array.
    size_t levels = 0;
    while ((size_t{2} << levels) <= n)
        ++levels;
    if ((levels - 1) % 2 == 0)
        std::memcpy(static_cast<void*>(tmp), data.data(), n * sizeof(Complex));
    for (size_t k = levels; k-- > 0;) {
        const bool toData = k % 2 == 0;
        fftLevel(toData ? data.data() : tmp, toData ? tmp : data.data(), table, n, size_t{1} << k);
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
