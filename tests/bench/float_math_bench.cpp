// Prints how close fmath comes to the correctly rounded results: for sin and
// cos over every float (or every stride-th bit pattern), for atan2 and hypot
// over random pairs, against the C library's long double functions. Native
// only (glibc's long double functions are the reference); not part of the
// test run. Usage: float_math_bench [stride] [pairs]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/float_bits.h"
#include "common/float_math.h"

namespace {

// Distance of got from the exact value in units of the last place of the
// float binade the exact value lies in.
double ulpError(float got, long double exact) {
    if (std::isnan(exact) || std::isnan(got))
        return std::isnan(exact) == std::isnan(got) ? 0.0 : 1e9;
    if (std::isinf(got) || std::isinf(static_cast<float>(exact)))
        return got == static_cast<float>(exact) ? 0.0 : 1e9;
    int e = 0;
    std::frexp(static_cast<double>(exact), &e);
    const long double ulp = std::ldexp(1.0L, std::max(e, -125) - 24);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

struct Tally {
    uint64_t count = 0;
    uint64_t wrong = 0;  // not the correctly rounded float
    double worst = 0;
    float worstArgument = 0;
    float worstSecond = 0;

    void add(float got, long double exact, float a, float b) {
        ++count;
        const float rounded = static_cast<float>(exact);
        if (bitsOf(got) != bitsOf(rounded) && !(std::isnan(got) && std::isnan(rounded)))
            ++wrong;
        const double u = ulpError(got, exact);
        if (u > worst) {
            worst = u;
            worstArgument = a;
            worstSecond = b;
        }
    }
    void merge(const Tally& t) {
        count += t.count;
        wrong += t.wrong;
        if (t.worst > worst) {
            worst = t.worst;
            worstArgument = t.worstArgument;
            worstSecond = t.worstSecond;
        }
    }
    void print(const char* name) const {
        std::printf(
            "  %-7s %12llu arguments, max error %.4f ulp (at %.9g, %.9g), "
            "%llu not correctly rounded (%.3g), %.9f%% correctly rounded\n",
            name, static_cast<unsigned long long>(count), worst, static_cast<double>(worstArgument),
            static_cast<double>(worstSecond), static_cast<unsigned long long>(wrong),
            static_cast<double>(wrong) / static_cast<double>(count),
            100.0 * (1.0 - static_cast<double>(wrong) / static_cast<double>(count)));
    }
};

struct Survey {
    Tally sin, cos, sinCos, block;
    uint64_t blockMismatches = 0;
};

void surveySlice(uint64_t first, uint64_t end, uint64_t stride, Survey& s) {
    std::vector<float> in, out;
    for (uint64_t b = first; b < end; b += stride) {
        const float x = floatOf(static_cast<uint32_t>(b));
        const long double lx = x;
        const float fs = fmath::sin(x);
        const float fc = fmath::cos(x);
        s.sin.add(fs, sinl(lx), x, 0);
        s.cos.add(fc, cosl(lx), x, 0);
        float ss, cc;
        fmath::sinCos(x, &ss, &cc);
        if (bitsOf(ss) != bitsOf(fs) || bitsOf(cc) != bitsOf(fc))
            ++s.blockMismatches;
        in.push_back(x);
        if (in.size() == 1024) {
            out.resize(in.size());
            fmath::sinBlock(in.data(), out.data(), in.size());
            for (size_t i = 0; i < in.size(); ++i)
                if (bitsOf(out[i]) != bitsOf(fmath::sin(in[i])))
                    ++s.blockMismatches;
            in.clear();
        }
    }
}

void surveyPairs(uint64_t seed, uint64_t pairs, Survey& s) {
    uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (uint64_t i = 0; i < pairs; ++i) {
        const uint64_t r = next();
        // Half of the pairs from every bit pattern, half of ordinary size.
        float y = floatOf(static_cast<uint32_t>(r));
        float x = floatOf(static_cast<uint32_t>(r >> 32));
        if (i & 1) {
            y = static_cast<float>(static_cast<int32_t>(r) % 100000) / 128.0f;
            x = static_cast<float>(static_cast<int32_t>(r >> 32) % 100000) / 128.0f;
        }
        s.sin.add(fmath::atan2(y, x), atan2l(y, x), y, x);
        s.cos.add(fmath::hypot(x, y), hypotl(x, y), x, y);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t stride = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    const uint64_t pairs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000000;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Survey> parts(threads);
    std::vector<std::thread> pool;
    const uint64_t all = 1ULL << 32;
    const uint64_t slice = (all / threads / stride + 1) * stride;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const uint64_t first = t * slice;
            surveySlice(first, std::min(all, first + slice), stride, parts[t]);
        });
    }
    for (auto& th : pool)
        th.join();
    Survey total;
    for (const Survey& p : parts) {
        total.sin.merge(p.sin);
        total.cos.merge(p.cos);
        total.blockMismatches += p.blockMismatches;
    }
    std::printf("fmath against the correctly rounded float (reference: long double)\n");
    std::printf(" every %llu-th float bit pattern:\n", static_cast<unsigned long long>(stride));
    total.sin.print("sin");
    total.cos.print("cos");
    std::printf("  sin_cos and sin_block differing from sin/cos: %llu\n",
                static_cast<unsigned long long>(total.blockMismatches));
    pool.clear();
    std::vector<Survey> pairParts(threads);
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { surveyPairs(t + 1, pairs / threads, pairParts[t]); });
    for (auto& th : pool)
        th.join();
    Survey pairTotal;
    for (const Survey& p : pairParts) {
        pairTotal.sin.merge(p.sin);
        pairTotal.cos.merge(p.cos);
    }
    std::printf(" random pairs:\n");
    pairTotal.sin.print("atan2");
    pairTotal.cos.print("hypot");
    return total.blockMismatches == 0 ? 0 : 1;
}
