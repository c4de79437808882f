// Built with -msse4.1: the floor is ROUNDPS, lanes are read with PEXTRD.
#include "phosphor/phosphor_kernels.h"

#include <smmintrin.h>

namespace {

struct DepositTarget {
    float* cells;
    int32_t stride;
    uint32_t columns;  // stride - 1: the right neighbour of the last column would leave the row
    uint32_t rows;
    // A pair outside the plane reads zeros and writes into the sink, so that
    // every point takes the same instructions and its sums are the bare weights.
    alignas(16) float zero[4];
    alignas(16) float sink[4];
};

float* pairAddress(DepositTarget& t, int32_t ix, uint32_t iy, float* outside) {
    bool inside = static_cast<uint32_t>(ix) < t.columns && iy < t.rows;
    ptrdiff_t index = inside ? static_cast<ptrdiff_t>(iy) * t.stride + ix : 0;
    return inside ? t.cells + index : outside;
}

__m128 loadPair(const float* cells) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cells)));
}

void storePair(float* cells, __m128 pair) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells), _mm_castps_si128(pair));
}

// weights holds (w00, w10, w01, w11) of one point: the upper row's pair in the
// low half, the lower row's in the high half. Returns the four sums.
__m128 depositPoint(DepositTarget& t, int32_t ix, int32_t iy, __m128 weights) {
    uint32_t upper = static_cast<uint32_t>(iy);
    uint32_t lower = upper + 1u;
    float* upperLoad = pairAddress(t, ix, upper, t.zero);
    float* lowerLoad = pairAddress(t, ix, lower, t.zero);
    float* upperStore = pairAddress(t, ix, upper, t.sink);
    float* lowerStore = pairAddress(t, ix, lower, t.sink);
    // Each row is loaded, summed and stored as a pair of its own (MOVQ), so
    // that the next point's loads of the same cells are forwarded from the
    // stores; the halves are joined only for the maximum.
    __m128 upperSum = _mm_add_ps(loadPair(upperLoad), weights);
    __m128 lowerSum = _mm_add_ps(loadPair(lowerLoad), _mm_movehl_ps(weights, weights));
    storePair(upperStore, upperSum);
    storePair(lowerStore, lowerSum);
    return _mm_movelh_ps(upperSum, lowerSum);
}

// From (1 - fx, fx, 1 - fy, fy) of one point, its four bilinear weights.
__m128 bilinearWeights(__m128 factors) {
    __m128 columns = _mm_movelh_ps(factors, factors);
    __m128 rows = _mm_shuffle_ps(factors, factors, _MM_SHUFFLE(3, 3, 2, 2));
    return _mm_mul_ps(columns, rows);
}

}  // namespace

float addPoints(const Plane& intensity,
                const CurvePoint* points,
                size_t count,
                const ViewTransform& view) {
    DepositTarget target = {static_cast<float*>(intensity.data),
                            intensity.stride,
                            static_cast<uint32_t>(intensity.stride - 1),
                            static_cast<uint32_t>(intensity.height),
                            {},
                            {}};
    const __m128 scale = _mm_setr_ps(view.scale_x, view.scale_y, view.scale_x, view.scale_y);
    const __m128 offset = _mm_setr_ps(view.offset_x, view.offset_y, view.offset_x, view.offset_y);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 maximum = _mm_setzero_ps();
    size_t i = 0;
    while (i < count) {
        // Two points (x0, y0, x1, y1) per step; a last odd point is loaded
        // into both halves and deposited once.
        __m128 xy;
        if (i + 1 < count) {
            xy = _mm_loadu_ps(&points[i].x);
        } else {
            xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&points[i]));
            xy = _mm_movelh_ps(xy, xy);
        }
        __m128 pixel = _mm_add_ps(_mm_mul_ps(xy, scale), offset);
        __m128 floored = _mm_floor_ps(pixel);
        __m128 fraction = _mm_sub_ps(pixel, floored);
        __m128 rest = _mm_sub_ps(one, fraction);
        __m128i cell = _mm_cvttps_epi32(floored);
        __m128 first = bilinearWeights(_mm_unpacklo_ps(rest, fraction));
        maximum = _mm_max_ps(maximum, depositPoint(target, _mm_cvtsi128_si32(cell),
                                                   _mm_extract_epi32(cell, 1), first));
        if (i + 1 < count) {
            __m128 second = bilinearWeights(_mm_unpackhi_ps(rest, fraction));
            maximum = _mm_max_ps(maximum, depositPoint(target, _mm_extract_epi32(cell, 2),
                                                       _mm_extract_epi32(cell, 3), second));
        }
        i += 2;
    }
    maximum = _mm_max_ps(maximum, _mm_movehl_ps(maximum, maximum));
    maximum = _mm_max_ss(maximum, _mm_shuffle_ps(maximum, maximum, 1));
    return _mm_cvtss_f32(maximum);
}

void addColors(const Plane& image, const Plane& intensity, uint32_t colour, float inverse) {
    const __m128 channels = _mm_setr_ps(static_cast<float>((colour >> 16) & 0xFF),
                                        static_cast<float>((colour >> 8) & 0xFF),
                                        static_cast<float>(colour & 0xFF), 0.0f);
    const __m128 scale = _mm_set1_ps(inverse);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 weight = _mm_set1_ps(brightening);
    size_t cells = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height);
    const float* in = static_cast<const float*>(intensity.data);
    __m128i* out = static_cast<__m128i*>(image.data);
    for (size_t i = 0; i < cells; i += 4, ++out) {
        __m128 v = _mm_mul_ps(_mm_load_ps(in + i), scale);
        __m128 centred = _mm_sub_ps(v, half);
        __m128 s =
            _mm_add_ps(v, _mm_mul_ps(weight, _mm_sub_ps(quarter, _mm_mul_ps(centred, centred))));
        // CVTPS2DQ rounds halves to even; the two packs limit to 0..255.
        __m128i p0 = _mm_cvtps_epi32(_mm_mul_ps(_mm_shuffle_ps(s, s, 0x00), channels));
        __m128i p1 = _mm_cvtps_epi32(_mm_mul_ps(_mm_shuffle_ps(s, s, 0x55), channels));
        __m128i p2 = _mm_cvtps_epi32(_mm_mul_ps(_mm_shuffle_ps(s, s, 0xAA), channels));
        __m128i p3 = _mm_cvtps_epi32(_mm_mul_ps(_mm_shuffle_ps(s, s, 0xFF), channels));
        __m128i pixels = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
        _mm_store_si128(out, _mm_adds_epu8(_mm_load_si128(out), pixels));
    }
}
