#pragma once

#include <vector>

#include "common/growable_array.h"
#include "signal/dsp.h"

// The transform as first written: the recursive ping-pong form computing
// each butterfly's twiddle on the spot. The table-driven fft must give
// exactly its bits (dsp_test), and the benchmark sets the two side by side.
struct ReferenceFft {
    size_t n;
    size_t stride;

    void step(Complex* dst, Complex* src) {
        const size_t s = stride;
        stride = 2 * s;
        if (2 * s < n) {
            step(src, dst);
            step(src + s, dst + s);
        }
        const float nf = static_cast<float>(n);
        for (size_t i = 0; i < n; i += 2 * s) {
            const Complex w = fromPolar(1.0f, -0.5f * static_cast<float>(i) / nf, 1);
            const Complex b = src[i + s];
            const Complex t = {w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re};
            const Complex u = src[i];
            dst[i / 2] = {u.re + t.re, u.im + t.im};
            dst[(i + n) / 2] = {u.re - t.re, u.im - t.im};
        }
        stride = s;
    }
};

inline std::vector<Complex> perButterflyFft(const ComplexArray& x) {
    std::vector<Complex> data(x.begin(), x.end());
    std::vector<Complex> tmp = data;
    ReferenceFft state{data.size(), 1};
    state.step(data.data(), tmp.data());
    return data;
}
