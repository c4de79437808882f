#include "plot/point_mapping.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kExponentBits = 0x7F800000u;

bool finite(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & kExponentBits) != kExponentBits;
}

}  // namespace

bool linearPixels(const float* values, uint32_t n, float scale, int64_t offset, int32_t* pixels) {
    uint32_t k = 0;
    bool allFinite = true;
#if defined(__SSE2__)
    // Two at a time in double, in the same steps as linearPixel. The fast
    // steps hold while the products stay below 2^51 and the origin below
    // 2^52, so that every sum is exact; other pairs take the scalar way.
    constexpr int64_t kOriginLimit = 4503599627370496;  // 2^52
    if (offset < kOriginLimit && offset > -kOriginLimit) {
        const __m128d s = _mm_set1_pd(static_cast<double>(scale));
        const __m128d origin = _mm_set1_pd(static_cast<double>(offset));
        const __m128d shift = _mm_set1_pd(kRoundingShift);
        const __m128d whole = _mm_set1_pd(kExactWhole);
        const __m128d high = _mm_set1_pd(kMaxPixel);
        const __m128d low = _mm_set1_pd(-kMaxPixel);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        const __m128i exponent = _mm_set1_epi32(static_cast<int>(kExponentBits));
        __m128i nonFinite = _mm_setzero_si128();
        for (; k + 4 <= n; k += 4) {
            __m128 v = _mm_loadu_ps(values + k);
            __m128i e = _mm_and_si128(_mm_castps_si128(v), exponent);
            nonFinite = _mm_or_si128(nonFinite, _mm_cmpeq_epi32(e, exponent));
            __m128d a = _mm_mul_pd(_mm_cvtps_pd(v), s);
            __m128d b = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), s);
            __m128d inA = _mm_cmplt_pd(_mm_and_pd(a, magnitude), whole);
            __m128d inB = _mm_cmplt_pd(_mm_and_pd(b, magnitude), whole);
            if (_mm_movemask_pd(_mm_and_pd(inA, inB)) != 3) {
                for (uint32_t j = k; j < k + 4; ++j)
                    pixels[j] = linearPixel(values[j], scale, offset);
                continue;
            }
            a = _mm_add_pd(_mm_sub_pd(_mm_add_pd(a, shift), shift), origin);
            b = _mm_add_pd(_mm_sub_pd(_mm_add_pd(b, shift), shift), origin);
            a = _mm_min_pd(_mm_max_pd(a, low), high);
            b = _mm_min_pd(_mm_max_pd(b, low), high);
            __m128i px = _mm_unpacklo_epi64(_mm_cvtpd_epi32(a), _mm_cvtpd_epi32(b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k), px);
        }
        allFinite = _mm_movemask_epi8(nonFinite) == 0;
    }
#endif
    for (; k < n; ++k) {
        allFinite = allFinite && finite(values[k]);
        pixels[k] = linearPixel(values[k], scale, offset);
    }
    return allFinite;
}
