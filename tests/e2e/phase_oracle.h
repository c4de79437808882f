#pragma once

// The phases Peilwerk should print for a block of noise-free tones, worked
// out in double precision from the tone parameters alone, independently of
// the program's single-precision code. The sensor's 8-bit quantisation is
// reproduced exactly (nearest, halves to even, limited to -128 ... 127), so
// what remains between the program and this model is float rounding.

#include <cmath>
#include <complex>
#include <vector>

namespace e2e {

constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double bins = 8;  // cycles per block
    double amp = 90;
    double phaseDeg = 0;
    double dc = 0;
};

// One log line's four numbers, in degrees.
struct Reading {
    double midPhase = 0;
    double midDiff = 0;
    double endPhase = 0;
    double endDiff = 0;
};

inline double sensorSample(const Tone& tone,
                           int n,
                           int count,
                           double extraDeg,
                           bool quantised = true) {
    double phase = (tone.phaseDeg + extraDeg) * kPi / 180.0;
    double value = tone.dc + tone.amp * std::cos(2.0 * kPi * tone.bins / count * n + phase);
    if (!quantised)
        return value;
    double rounded = std::nearbyint(value);
    if (rounded < -128.0)
        rounded = -128.0;
    if (rounded > 127.0)
        rounded = 127.0;
    return rounded;
}

// N * percent / 100, rounded to nearest with halves away from zero.
inline int percentOf(int n, int percent) {
    return (n * percent + 50) / 100;
}

// A rectangle from a to b with raised-sine edges r samples wide, the falling
// edge pulled in to end at the last sample.
inline std::vector<double> gate(int n, int a, int b, int r) {
    int h = r / 2;
    int r2 = r - h;
    if (a < h)
        a = h;
    if (b > n - r2)
        b = n - r2;
    std::vector<double> w(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        if (i < a - h)
            w[i] = 0;
        else if (i < a + r2)
            w[i] = (1 + std::sin(kPi * (i - a) / r)) / 2;
        else if (i < b - h)
            w[i] = 1;
        else if (i < b + r2)
            w[i] = (1 - std::sin(kPi * (i - b) / r)) / 2;
        else
            w[i] = 0;
    }
    return w;
}

// Phase in radians of the strongest bin of the lower half; the lowest bin
// wins a tie, as in the program.
inline double strongestPhase(const std::vector<double>& x, const std::vector<double>& w) {
    const size_t n = x.size();
    double peak = 0;
    std::complex<double> best(0, 0);
    for (size_t k = 0; k < n / 2; ++k) {
        std::complex<double> sum(0, 0);
        for (size_t m = 0; m < n; ++m) {
            double angle = -2.0 * kPi * static_cast<double>((k * m) % n) / static_cast<double>(n);
            sum += x[m] * w[m] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        if (!(peak >= std::abs(sum))) {
            peak = std::abs(sum);
            best = sum;
        }
    }
    return std::arg(best);
}

// Folds into [-pi/2, pi/2) by whole half turns.
inline double foldHalfTurn(double x) {
    while (x >= kPi / 2)
        x -= kPi;
    while (x < -kPi / 2)
        x += kPi;
    return x;
}

inline double degrees(double radians) {
    return radians * 180.0 / kPi;
}

// The reading of one block of `count` samples; `extraDeg` is the phase a
// moving target has added to both channels by the time of this block.
inline Reading expectedReading(int count,
                               const Tone& i,
                               const Tone& q,
                               double extraDeg = 0,
                               bool quantised = true,
                               bool blackman = false) {
    std::vector<double> xi(static_cast<size_t>(count));
    std::vector<double> xq(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        xi[n] = sensorSample(i, n, count, extraDeg, quantised);
        xq[n] = sensorSample(q, n, count, extraDeg, quantised);
        if (blackman) {
            // "Fenstern": the symmetric Blackman window over the whole block,
            // applied to the received samples before the gates.
            double w = 0.42 - 0.5 * std::cos(2.0 * kPi * n / (count - 1)) +
                       0.08 * std::cos(4.0 * kPi * n / (count - 1));
            xi[n] *= w;
            xq[n] *= w;
        }
    }
    int edge = count / 16;
    std::vector<double> middle = gate(count, percentOf(count, 33), percentOf(count, 66), edge);
    std::vector<double> end = gate(count, percentOf(count, 66), count, edge);
    double iMid = strongestPhase(xi, middle);
    double qMid = strongestPhase(xq, middle);
    double iEnd = strongestPhase(xi, end);
    double qEnd = strongestPhase(xq, end);
    return {degrees(iMid), degrees(foldHalfTurn(qMid - iMid)), degrees(iEnd),
            degrees(foldHalfTurn(qEnd - iEnd))};
}

// Distance between two angles in degrees on a circle of `period` degrees.
inline double angleDistance(double a, double b, double period) {
    double d = std::fmod(a - b, period);
    if (d < 0)
        d += period;
    return d > period / 2 ? period - d : d;
}

// The program prints one decimal, so a correct value is off by up to 0.05°.
// Its single-precision arithmetic adds far less: the 256-point transform
// loses about 1e-6 of the peak's magnitude, which turns the phase by about
// 1e-6 rad (6e-5°), and the float conversion to degrees about 2e-5° at 180°.
// The 8-bit quantisation is modelled exactly above and costs nothing here;
// left out, it would move a 90-unit tone's phase by a few hundredths of a
// degree and a 40-unit tone's difference by up to 0.25°.
constexpr double kPrintedTolerance = 0.06;

}  // namespace e2e
