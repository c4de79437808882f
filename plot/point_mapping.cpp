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

bool linearPixels(const float* values, uint32_t n, float scale, int32_t offset, int32_t* pixels) {
    uint32_t k = 0;
    bool allFinite = true;
#if defined(__SSE2__)
    // Four at a time, in the same steps: the float product, widened to double,
    // held to +-2^30 and converted in the current rounding mode, as
    // roundToPixel does (a product cannot be NaN: the scale is finite).
    const __m128 s = _mm_set1_ps(scale);
    const __m128d high = _mm_set1_pd(1073741824.0);
    const __m128d low = _mm_set1_pd(-1073741824.0);
    const __m128i shift = _mm_set1_epi32(offset);
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(kExponentBits));
    __m128i nonFinite = _mm_setzero_si128();
    for (; k + 4 <= n; k += 4) {
        __m128 v = _mm_loadu_ps(values + k);
        __m128i e = _mm_and_si128(_mm_castps_si128(v), exponent);
        nonFinite = _mm_or_si128(nonFinite, _mm_cmpeq_epi32(e, exponent));
        __m128 product = _mm_mul_ps(v, s);
        __m128d a = _mm_cvtps_pd(product);
        __m128d b = _mm_cvtps_pd(_mm_movehl_ps(product, product));
        a = _mm_min_pd(_mm_max_pd(a, low), high);
        b = _mm_min_pd(_mm_max_pd(b, low), high);
        __m128i whole = _mm_unpacklo_epi64(_mm_cvtpd_epi32(a), _mm_cvtpd_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k), _mm_add_epi32(whole, shift));
    }
    allFinite = _mm_movemask_epi8(nonFinite) == 0;
#endif
    for (; k < n; ++k) {
        allFinite = allFinite && finite(values[k]);
        pixels[k] = linearPixel(values[k], scale, offset);
    }
    return allFinite;
}
