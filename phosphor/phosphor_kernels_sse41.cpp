// Built with -msse4.1: the floor is ROUNDPS, lanes are read with PEXTRD.
#include "phosphor/phosphor_kernels.h"

#include <smmintrin.h>

#include <algorithm>
#include <climits>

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

struct ViewVectors {
    __m128 scale;  // (scaleX, scaleY) twice, for two points
    __m128 offset;
};

ViewVectors viewVectors(const ViewTransform& view) {
    return {_mm_setr_ps(view.scaleX, view.scaleY, view.scaleX, view.scaleY),
            _mm_setr_ps(view.offsetX, view.offsetY, view.offsetX, view.offsetY)};
}

// Two points taken together: their cells (ix0, iy0, ix1, iy1) and each one's
// four weights.
struct PointPair {
    __m128i cell;
    int32_t ix[2];
    int32_t iy[2];
    __m128 first;
    __m128 second;
};

// With `both` false only the first point exists; it is loaded into both
// halves so that nothing past it is read.
[[gnu::always_inline]] inline PointPair pointPair(const CurvePoint* points,
                                                  bool both,
                                                  const ViewVectors& v) {
    __m128 xy;
    if (both) {
        xy = _mm_loadu_ps(&points[0].x);
    } else {
        xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(points));
        xy = _mm_movelh_ps(xy, xy);
    }
    __m128 pixel = _mm_add_ps(_mm_mul_ps(xy, v.scale), v.offset);
    __m128 floored = _mm_floor_ps(pixel);
    __m128 fraction = _mm_sub_ps(pixel, floored);
    __m128 rest = _mm_sub_ps(_mm_set1_ps(1.0f), fraction);
    PointPair p;
    p.cell = _mm_cvttps_epi32(floored);
    p.ix[0] = _mm_cvtsi128_si32(p.cell);
    p.iy[0] = _mm_extract_epi32(p.cell, 1);
    p.ix[1] = _mm_extract_epi32(p.cell, 2);
    p.iy[1] = _mm_extract_epi32(p.cell, 3);
    p.first = bilinearWeights(_mm_unpacklo_ps(rest, fraction));
    p.second = bilinearWeights(_mm_unpackhi_ps(rest, fraction));
    return p;
}

float horizontalMaximum(__m128 maximum) {
    maximum = _mm_max_ps(maximum, _mm_movehl_ps(maximum, maximum));
    maximum = _mm_max_ss(maximum, _mm_shuffle_ps(maximum, maximum, 1));
    return _mm_cvtss_f32(maximum);
}

}  // namespace

float addPointsInMemory(const Plane& intensity,
                        const CurvePoint* points,
                        size_t count,
                        const ViewTransform& view) {
    DepositTarget target = {static_cast<float*>(intensity.data),
                            intensity.stride,
                            static_cast<uint32_t>(intensity.stride - 1),
                            static_cast<uint32_t>(intensity.height),
                            {},
                            {}};
    const ViewVectors v = viewVectors(view);
    __m128 maximum = _mm_setzero_ps();
    for (size_t i = 0; i < count; i += 2) {
        PointPair p = pointPair(points + i, i + 1 < count, v);
        maximum = _mm_max_ps(maximum, depositPoint(target, p.ix[0], p.iy[0], p.first));
        if (i + 1 < count)
            maximum = _mm_max_ps(maximum, depositPoint(target, p.ix[1], p.iy[1], p.second));
    }
    return horizontalMaximum(maximum);
}

namespace {

// With `onto` the pixels are added, with saturation, to those in the image;
// without, the image is taken as zero and they are stored as they are, which
// is what adding them to zero gives.
template <bool onto>
void mapColours(const Plane& image, const Plane& intensity, uint32_t colour, float inverse) {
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
        if (onto)
            pixels = _mm_adds_epu8(_mm_load_si128(out), pixels);
        _mm_store_si128(out, pixels);
    }
}

}  // namespace

void addColors(const Plane& image, const Plane& intensity, uint32_t colour, float inverse) {
    mapColours<true>(image, intensity, colour, inverse);
}

void putColors(const Plane& image, const Plane& intensity, uint32_t colour, float inverse) {
    mapColours<false>(image, intensity, colour, inverse);
}

namespace {

// Per step in rows from the previous point's cells to this point's, in the
// same column: a byte shuffle that moves the previous sums (U0, U1, L0, L1)
// to the lanes of the cells this point shares with them and clears the other
// lanes (control bytes with the top bit set), and a mask that keeps the lanes
// whose cells come from memory and clears the shared ones, which are stale
// there. 32 bytes an entry.
struct Carry {
    alignas(16) uint8_t shuffle[16];
    alignas(16) uint32_t fromMemory[4];
};
static_assert(sizeof(Carry) == 32, "entries are indexed by step * 32");

constexpr uint8_t kClear = 0x80;
constexpr uint32_t kKeep = 0xFFFFFFFFu;
const Carry kCarry[4] = {
    // one row up: the new lower pair is the previous upper pair
    {{kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, 0, 1, 2, 3, 4, 5, 6, 7},
     {kKeep, kKeep, 0, 0}},
    // the same cells
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0, 0, 0, 0}},
    // one row down: the new upper pair is the previous lower pair
    {{8, 9, 10, 11, 12, 13, 14, 15, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear},
     {0, 0, kKeep, kKeep}},
    // further: nothing shared
    {{kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear,
      kClear, kClear, kClear, kClear, kClear},
     {kKeep, kKeep, kKeep, kKeep}},
};

// The previous point's four sums stay in a register and reach memory only
// with the next point, after that point's loads. A point in the same column
// and at most one row away takes the cells it shares with them from the
// register, so a run of points in the same cells never waits for a store to
// reach the next load. Every cell still receives its weights in the order of
// the points, so the sums are those of addPointsInMemory bit for bit.
struct HeldBlock {
    float* cells;
    int32_t stride;
    uint32_t columns;  // stride - 1: the right neighbour of the last column would leave the row
    uint32_t rows;
    // A pair outside the plane reads zeros and writes into the sink.
    const float* zero;
    float* sink;
    int32_t ix;  // cell of the previous point
    int32_t iy;
    __m128 sums;
    float* upperHome;  // where the held pairs belong: their cells or the sink
    float* lowerHome;
    // The columns whose cells this call deposits into; another thread may
    // own the cells beside them.
    int32_t firstColumn;
    int32_t endColumn;
};

void storeHeld(const HeldBlock& held) {
    storePair(held.upperHome, held.sums);
    storePair(held.lowerHome, _mm_movehl_ps(held.sums, held.sums));
}

bool inBand(const HeldBlock& held, int32_t column) {
    return column >= held.firstColumn && column < held.endColumn;
}

// A pair of which only one cell lies in the band, at the band's edge: its
// own cells are added to in memory at once, cell by cell, so that the
// neighbour's cell is neither read nor written. Nothing is held after it.
// The lanes are (upper left, upper right, lower left, lower right); a cell
// that is not added to sums to its bare weight.
__m128 depositAtBandEdge(HeldBlock& held, int32_t ix, int32_t iy, __m128 weights, bool left) {
    uint32_t upperRow = static_cast<uint32_t>(iy);
    const bool rowIn[2] = {upperRow < held.rows, upperRow + 1u < held.rows};
    alignas(16) float sums[4];
    _mm_store_ps(sums, weights);
    for (int lane = 0; lane < 4; ++lane) {
        bool owned = (lane % 2 == 0) == left;
        if (!owned || !rowIn[lane / 2])
            continue;
        float* cell =
            held.cells + (static_cast<ptrdiff_t>(iy) + lane / 2) * held.stride + ix + lane % 2;
        sums[lane] = *cell + sums[lane];
        *cell = sums[lane];
    }
    held.sums = _mm_setzero_ps();
    held.ix = INT32_MIN;
    held.iy = INT32_MIN;
    held.upperHome = held.sink;
    held.lowerHome = held.sink;
    return _mm_load_ps(sums);
}

// Any point, the held pairs written back first: a pair beside them shares a
// cell with them, and a pair outside the plane sums to its bare weights, as
// does a pair in the plane whose cells lie outside the band.
__m128 depositAnywhere(HeldBlock& held, int32_t ix, int32_t iy, __m128 weights) {
    storeHeld(held);
    uint32_t upperRow = static_cast<uint32_t>(iy);
    bool column = static_cast<uint32_t>(ix) < held.columns;
    if (column) {
        // ix + 1 cannot overflow: ix is below stride - 1.
        bool left = inBand(held, ix);
        bool right = inBand(held, ix + 1);
        if (left != right)
            return depositAtBandEdge(held, ix, iy, weights, left);
        column = left;
    }
    bool upperIn = column && upperRow < held.rows;
    bool lowerIn = column && upperRow + 1u < held.rows;
    ptrdiff_t index = upperIn || lowerIn ? static_cast<ptrdiff_t>(iy) * held.stride + ix : 0;
    float* upper = upperIn ? held.cells + index : held.sink;
    float* lower = lowerIn ? held.cells + index + held.stride : held.sink;
    __m128 loaded = loadPair(upperIn ? upper : held.zero);
    loaded = _mm_loadh_pi(loaded, reinterpret_cast<const __m64*>(lowerIn ? lower : held.zero));
    __m128 sums = _mm_add_ps(loaded, weights);
    held.sums = sums;
    held.ix = ix;
    held.iy = iy;
    held.upperHome = upper;
    held.lowerHome = lower;
    return sums;
}

// The view for four points whose coordinates lie in separate vectors.
struct QuadView {
    __m128 scaleX, offsetX, scaleY, offsetY;
};

QuadView quadView(const ViewTransform& view) {
    return {_mm_set1_ps(view.scaleX), _mm_set1_ps(view.offsetX), _mm_set1_ps(view.scaleY),
            _mm_set1_ps(view.offsetY)};
}

// Four points at once with their coordinates in separate vectors: the cells
// (ix, iy) of each, and the four weights of each point in a vector of its own.
struct PointQuad {
    __m128i ix;
    __m128i iy;
    __m128 weights[4];
};

[[gnu::always_inline]] inline PointQuad pointQuad(const CurvePoint* points, const QuadView& v) {
    __m128 a = _mm_loadu_ps(&points[0].x);
    __m128 b = _mm_loadu_ps(&points[2].x);
    // The same products and sums as for two points at a time, so the same bits.
    __m128 px =
        _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), v.scaleX), v.offsetX);
    __m128 py =
        _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), v.scaleY), v.offsetY);
    __m128 floorX = _mm_floor_ps(px);
    __m128 floorY = _mm_floor_ps(py);
    __m128 fx = _mm_sub_ps(px, floorX);
    __m128 fy = _mm_sub_ps(py, floorY);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 rx = _mm_sub_ps(one, fx);
    __m128 ry = _mm_sub_ps(one, fy);
    PointQuad q;
    q.ix = _mm_cvttps_epi32(floorX);
    q.iy = _mm_cvttps_epi32(floorY);
    q.weights[0] = _mm_mul_ps(rx, ry);  // w00 of each point, then w10, w01, w11
    q.weights[1] = _mm_mul_ps(fx, ry);
    q.weights[2] = _mm_mul_ps(rx, fy);
    q.weights[3] = _mm_mul_ps(fx, fy);
    _MM_TRANSPOSE4_PS(q.weights[0], q.weights[1], q.weights[2], q.weights[3]);
    return q;
}

float* atBytes(float* base, ptrdiff_t bytes) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + bytes);
}

// Four points of one column, their row starts (bytes) in rowv and their
// entries of kCarry (bytes) in carv. A pair shared with the previous point is
// stale in memory until that point's sums are stored, after this point's
// loads: its lanes are cleared and come from the register instead. Each lane
// of the new sums is a held sum plus (0 + w) or 0 plus (memory + w): the same
// bits as the one addition of the reference, since x + 0 is x.
// Row starts lie in [0, INT32_MAX], so PEXTRD's zero extension makes them
// whole offsets. Written out because the compiler keeps the lanes in wider
// registers that cost shifts, and spills; twelve instructions a point.
[[gnu::always_inline]] inline void depositFour(float* upperCells,
                                               float* lowerCells,
                                               __m128i rowv,
                                               __m128i carv,
                                               const __m128* weights,
                                               __m128& sums,
                                               __m128& top,
                                               ptrdiff_t& home) {
    ptrdiff_t at0, at1, at2, at3, entry;
    __m128 loaded;
    // clang-format off
#define PHOSPHOR_DEPOSIT(k, at, before)                   \
    "pextrd $" #k ", %[rowv], %k[" at "]\n\t"            \
    "pextrd $" #k ", %[carv], %k[entry]\n\t"             \
    "movq (%[upper],%[" at "]), %[loaded]\n\t"            \
    "movhps (%[lower],%[" at "]), %[loaded]\n\t"          \
    "andps 16(%[table],%[entry]), %[loaded]\n\t"          \
    "addps %[w" #k "], %[loaded]\n\t"                     \
    "movq %[sums], (%[upper],%[" before "])\n\t"          \
    "movhps %[sums], (%[lower],%[" before "])\n\t"        \
    "pshufb (%[table],%[entry]), %[sums]\n\t"             \
    "addps %[loaded], %[sums]\n\t"                        \
    "maxps %[sums], %[top]\n\t"
    // clang-format on
    asm(PHOSPHOR_DEPOSIT(0, "at0", "home") PHOSPHOR_DEPOSIT(1, "at1", "at0")
            PHOSPHOR_DEPOSIT(2, "at2", "at1") PHOSPHOR_DEPOSIT(3, "at3", "at2")
        : [sums] "+x"(sums), [top] "+x"(top), [loaded] "=&x"(loaded), [at0] "=&r"(at0),
          [at1] "=&r"(at1), [at2] "=&r"(at2), [at3] "=&r"(at3), [entry] "=&r"(entry)
        : [home] "r"(home), [rowv] "x"(rowv), [carv] "x"(carv), [upper] "r"(upperCells),
          [lower] "r"(lowerCells), [table] "r"(kCarry), [w0] "x"(weights[0]), [w1] "x"(weights[1]),
          [w2] "x"(weights[2]), [w3] "x"(weights[3])
        : "memory");
#undef PHOSPHOR_DEPOSIT
    home = at3;
}

// The points from i on, four at a time, as long as all four lie with their
// cells in the plane and in the held block's column, which the curve does for
// hundreds of points at most views. A loop of its own, so that its few values
// stay in registers. Returns where it stopped.
[[gnu::noinline]] size_t depositColumn(HeldBlock& held,
                                       const CurvePoint* points,
                                       size_t i,
                                       size_t count,
                                       const ViewTransform& view,
                                       __m128* maximum) {
    // Only from a point whose four cells lie in the plane, so that its lower
    // pair lies a row below its upper one like all that follow.
    // Row starts are computed in bytes in 32 bits, so the plane must fit in them.
    if (held.rows < 2 || static_cast<uint32_t>(held.ix) >= held.columns || !inBand(held, held.ix) ||
        !inBand(held, held.ix + 1) || static_cast<uint32_t>(held.iy) >= held.rows - 1u ||
        static_cast<int64_t>(held.stride) * held.rows * 4 > INT32_MAX) {
        return i;
    }
    const QuadView v = quadView(view);
    const __m128i column = _mm_set1_epi32(held.ix);
    const __m128i lastUpper = _mm_set1_epi32(static_cast<int32_t>(held.rows - 2));
    const int32_t strideBytes = held.stride * 4;
    const __m128i rowBytes = _mm_set1_epi32(strideBytes);
    const __m128i three = _mm_set1_epi32(3);
    // Pair addresses are a row start in bytes from the column's upper or lower cells.
    float* const upperCells = held.cells + held.ix;
    float* const lowerCells = upperCells + held.stride;
    __m128 sums = held.sums;
    ptrdiff_t home = static_cast<ptrdiff_t>(held.iy) * strideBytes;
    __m128i lastRow = _mm_set1_epi32(held.iy);  // lane 3: the row of the previous point
    __m128 top = *maximum;
    for (; i + 3 < count; i += 4) {
        PointQuad q = pointQuad(points + i, v);
        __m128i inColumn = _mm_cmpeq_epi32(q.ix, column);
        __m128i inRows = _mm_cmpeq_epi32(_mm_min_epu32(q.iy, lastUpper), q.iy);
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inColumn, inRows))) != 0xF) {
            break;
        }
        // Rows from each point's predecessor, plus one and limited to 3: the
        // index of its entry in kCarry, scaled to the entry's size.
        __m128i step = _mm_add_epi32(_mm_sub_epi32(q.iy, _mm_alignr_epi8(q.iy, lastRow, 12)),
                                     _mm_set1_epi32(1));
        step = _mm_slli_epi32(_mm_min_epu32(step, three), 5);
        __m128i rowv = _mm_mullo_epi32(q.iy, rowBytes);
        lastRow = q.iy;
        depositFour(upperCells, lowerCells, rowv, step, q.weights, sums, top, home);
    }
    held.sums = sums;
    held.upperHome = atBytes(upperCells, home);
    held.lowerHome = atBytes(lowerCells, home);
    held.iy = _mm_extract_epi32(lastRow, 3);
    *maximum = top;
    return i;
}

}  // namespace

float addPointsToColumns(const Plane& intensity,
                         const CurvePoint* points,
                         size_t count,
                         const ViewTransform& view,
                         int32_t firstColumn,
                         int32_t endColumn) {
    alignas(16) const float zero[4] = {};
    alignas(16) float sink[4] = {};
    // The start cell lies outside every plane, so the first point finds nothing held.
    HeldBlock held = {static_cast<float*>(intensity.data),
                      intensity.stride,
                      static_cast<uint32_t>(intensity.stride - 1),
                      static_cast<uint32_t>(intensity.height),
                      zero,
                      sink,
                      INT32_MIN,
                      INT32_MIN,
                      _mm_setzero_ps(),
                      sink,
                      sink,
                      firstColumn,
                      endColumn};
    const ViewVectors v = viewVectors(view);
    __m128 maximum = _mm_setzero_ps();
    size_t i = 0;
    while (i < count) {
        i = depositColumn(held, points, i, count, view, &maximum);
        if (i >= count)
            break;
        bool both = i + 1 < count;
        PointPair p = pointPair(points + i, both, v);
        maximum = _mm_max_ps(maximum, depositAnywhere(held, p.ix[0], p.iy[0], p.first));
        if (both)
            maximum = _mm_max_ps(maximum, depositAnywhere(held, p.ix[1], p.iy[1], p.second));
        i += 2;
    }
    storeHeld(held);
    return horizontalMaximum(maximum);
}

float addPoints(const Plane& intensity,
                const CurvePoint* points,
                size_t count,
                const ViewTransform& view) {
    return addPointsToColumns(intensity, points, count, view, 0, intensity.stride);
}

ColumnSpan columnSpan(const CurvePoint* points, size_t count, const ViewTransform& view) {
    const __m128 scale = _mm_set1_ps(view.scaleX);
    const __m128 offset = _mm_set1_ps(view.offsetX);
    __m128i first = _mm_set1_epi32(INT32_MAX);
    __m128i last = _mm_set1_epi32(INT32_MIN);
    size_t i = 0;
    for (; i + 3 < count; i += 4) {
        __m128 a = _mm_loadu_ps(&points[i].x);
        __m128 b = _mm_loadu_ps(&points[i + 2].x);
        // The same product, sum and floor as the accumulation's.
        __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        __m128i column = _mm_cvttps_epi32(_mm_floor_ps(_mm_add_ps(_mm_mul_ps(x, scale), offset)));
        first = _mm_min_epi32(first, column);
        last = _mm_max_epi32(last, column);
    }
    for (; i < count; ++i) {
        __m128 x = _mm_set1_ps(points[i].x);
        __m128i column = _mm_cvttps_epi32(_mm_floor_ps(_mm_add_ps(_mm_mul_ps(x, scale), offset)));
        first = _mm_min_epi32(first, column);
        last = _mm_max_epi32(last, column);
    }
    first = _mm_min_epi32(first, _mm_shuffle_epi32(first, _MM_SHUFFLE(1, 0, 3, 2)));
    first = _mm_min_epi32(first, _mm_shuffle_epi32(first, _MM_SHUFFLE(2, 3, 0, 1)));
    last = _mm_max_epi32(last, _mm_shuffle_epi32(last, _MM_SHUFFLE(1, 0, 3, 2)));
    last = _mm_max_epi32(last, _mm_shuffle_epi32(last, _MM_SHUFFLE(2, 3, 0, 1)));
    return {_mm_cvtsi128_si32(first), _mm_cvtsi128_si32(last)};
}

ColumnSpan columnSpanOfRising(const CurvePoint* points, size_t count, const ViewTransform& view) {
    if (count == 0)
        return {INT32_MAX, INT32_MIN};
    const __m128 scale = _mm_set_ss(view.scaleX);
    const __m128 offset = _mm_set_ss(view.offsetX);
    // The same product, sum and floor as the accumulation's, for the two
    // ends; every point between them lies between them under the view.
    auto floorOf = [&](float x) {
        return _mm_cvtss_f32(_mm_floor_ps(_mm_add_ss(_mm_mul_ss(_mm_set_ss(x), scale), offset)));
    };
    float a = floorOf(points[0].x);
    float b = floorOf(points[count - 1].x);
    // Beyond the int range (or NaN) the accumulation's column is INT32_MIN,
    // which no span of the ends would hold: then any column may occur.
    const float limit = 2147483648.0f;
    if (!(a >= -limit && a < limit && b >= -limit && b < limit))
        return {INT32_MIN, INT32_MAX};
    int32_t first = static_cast<int32_t>(std::min(a, b));
    int32_t last = static_cast<int32_t>(std::max(a, b));
    return {first, last};
}
