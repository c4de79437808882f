#include "phosphor/phosphor_frame.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "phosphor/frame_workers.h"

namespace {

FrameWorkers workers;
std::atomic<unsigned> fixedThreads{0};

// Below this many columns a band's work no longer pays for waking its thread.
constexpr int kColumnsPerThread = 64;

// Piece p of n of [0, total): the pieces tile the range in order.
size_t pieceBegin(size_t total, size_t p, size_t n) {
    return total * p / n;
}

// Work is cut into more pieces than there are threads, and each thread takes
// the next piece from a shared counter until none is left: on a machine
// shared with other work a thread that loses its core takes fewer pieces
// instead of holding up the frame. Which thread takes a piece does not
// change its bits.
constexpr size_t kPiecesPerThread = 8;

template <typename Fn>
void takePieces(std::atomic<size_t>& next, size_t pieces, Fn&& fn) {
    for (size_t p = next.fetch_add(1); p < pieces; p = next.fetch_add(1))
        fn(p);
}

// Rows to a piece of the clearing and the colour mapping.
constexpr int32_t kRowsPerPiece = 16;

// A plane's rows [first, end) as a plane of its own.
Plane rowsOf(const Plane& plane, int32_t first, int32_t end) {
    char* start = static_cast<char*>(plane.data) +
                  static_cast<size_t>(first) * static_cast<size_t>(plane.stride) * 4;
    return {plane.stride, end - first, start};
}

struct RowJob {
    Plane image;
    Plane intensity;
    uint32_t colour;
    float inverse;
    size_t pieces;
    std::atomic<size_t> next{0};
};

template <typename Fn>
void forRowPieces(RowJob& job, Fn&& fn) {
    const int32_t height = job.intensity.height;
    takePieces(job.next, job.pieces, [&](size_t p) {
        int32_t first = static_cast<int32_t>(p) * kRowsPerPiece;
        int32_t end = std::min(first + kRowsPerPiece, height);
        fn(rowsOf(job.image, first, end), rowsOf(job.intensity, first, end));
    });
}

void clearRows(void* context, unsigned) {
    forRowPieces(*static_cast<RowJob*>(context), [](const Plane&, const Plane& cells) {
        size_t bytes = static_cast<size_t>(cells.stride) * static_cast<size_t>(cells.height) * 4;
        std::memset(cells.data, 0, bytes);
    });
}

void colourRows(void* context, unsigned) {
    RowJob& job = *static_cast<RowJob*>(context);
    forRowPieces(job, [&job](const Plane& image, const Plane& cells) {
        putColors(image, cells, job.colour, job.inverse);
    });
}

// Runs a row job on `threads` threads, none of them without a piece.
void runRows(RowJob& job, unsigned threads, FrameWorkers::Task task) {
    job.pieces = static_cast<size_t>((job.intensity.height + kRowsPerPiece - 1) / kRowsPerPiece);
    unsigned parts = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), job.pieces));
    workers.run(parts, task, &job);
}

struct PointJob {
    Plane intensity;
    const CurvePoint* points;
    size_t count;
    ViewTransform view;
    ColumnSpan* spans;
    size_t chunks;
    size_t bands;
    std::atomic<size_t> nextChunk{0};
    std::atomic<size_t> nextBand{0};
    float maxima[FrameWorkers::kMaxParts];
};

void findSpans(void* context, unsigned) {
    PointJob& job = *static_cast<PointJob*>(context);
    // Pieces of 16 chunks, so that the counter is not taken for every chunk.
    constexpr size_t kChunksPerPiece = 16;
    size_t pieces = (job.chunks + kChunksPerPiece - 1) / kChunksPerPiece;
    takePieces(job.nextChunk, pieces, [&job](size_t p) {
        size_t end = std::min((p + 1) * kChunksPerPiece, job.chunks);
        for (size_t c = p * kChunksPerPiece; c < end; ++c) {
            size_t first = c * kPointsPerChunk;
            size_t count = std::min(kPointsPerChunk, job.count - first);
            job.spans[c] = columnSpan(job.points + first, count, job.view);
        }
    });
}

// The band of columns [first, end) takes every chunk that reaches a pair with
// a cell in it (pairs start one column to its left) and, at the plane's
// edges, every chunk that reaches beyond them, so that the points outside
// the plane count for the maximum too. Runs of such chunks go to the kernel
// in one call.
float depositBand(const PointJob& job, size_t band) {
    size_t stride = static_cast<size_t>(job.intensity.stride);
    int32_t first = static_cast<int32_t>(pieceBegin(stride, band, job.bands));
    int32_t end = static_cast<int32_t>(pieceBegin(stride, band + 1, job.bands));
    int32_t lowest = band == 0 ? INT32_MIN : first - 1;
    int32_t highest = band + 1 == job.bands ? INT32_MAX : end - 1;
    auto reaches = [&](size_t c) {
        return job.spans[c].last >= lowest && job.spans[c].first <= highest;
    };
    float maximum = 0.0f;
    for (size_t c = 0; c < job.chunks;) {
        if (!reaches(c)) {
            ++c;
            continue;
        }
        size_t runEnd = c + 1;
        while (runEnd < job.chunks && reaches(runEnd))
            ++runEnd;
        size_t from = c * kPointsPerChunk;
        size_t to = std::min(runEnd * kPointsPerChunk, job.count);
        maximum = std::max(maximum, addPointsToColumns(job.intensity, job.points + from, to - from,
                                                       job.view, first, end));
        c = runEnd;
    }
    return maximum;
}

void depositBands(void* context, unsigned part) {
    PointJob& job = *static_cast<PointJob*>(context);
    float maximum = 0.0f;
    takePieces(job.nextBand, job.bands,
               [&](size_t band) { maximum = std::max(maximum, depositBand(job, band)); });
    job.maxima[part] = maximum;
}

}  // namespace

unsigned frameThreads(int width, int height) {
    unsigned fixed = fixedThreads.load();
    if (fixed > 0)
        return std::min(fixed, FrameWorkers::kMaxParts);
    if (width <= 0 || height <= 0)
        return 1;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned byWidth = static_cast<unsigned>(std::max(1, width / kColumnsPerThread));
    return std::min({cores, byWidth, FrameWorkers::kMaxParts});
}

void setFrameThreads(unsigned threads) {
    fixedThreads.store(threads);
}

void clearIntensity(const Plane& intensity, unsigned threads) {
    RowJob job = {intensity, intensity, 0, 0.0f, 0};
    runRows(job, threads, clearRows);
}

namespace {

// The clearing under way while the picture is blitted; `threads` 0 when none is.
struct Clearing {
    RowJob job = {{}, {}, 0, 0.0f, 0};
    unsigned threads = 0;
};
Clearing clearing;

}  // namespace

void startClearing(const Plane& intensity, unsigned threads) {
    clearing.job.image = intensity;
    clearing.job.intensity = intensity;
    clearing.job.pieces =
        static_cast<size_t>((intensity.height + kRowsPerPiece - 1) / kRowsPerPiece);
    clearing.job.next.store(0);
    // The calling thread takes no piece, so one more part than it would.
    unsigned parts = static_cast<unsigned>(
        std::min<size_t>(std::min(threads, FrameWorkers::kMaxParts - 1), clearing.job.pieces) + 1);
    clearing.threads = threads;
    if (threads > 1)
        workers.post(parts, clearRows, &clearing.job);
}

void finishClearing() {
    if (clearing.threads > 1)
        workers.wait();
    else if (clearing.threads == 1)
        clearRows(&clearing.job, 0);
    clearing.threads = 0;
}

float accumulatePoints(const Plane& intensity,
                       const CurvePoint* points,
                       size_t count,
                       const ViewTransform& view,
                       unsigned threads,
                       ColumnSpan* spans,
                       PointOrder order) {
    // Bands at least 8 columns wide, so that few pairs lie across an edge.
    size_t bands = std::min<size_t>(threads * kPiecesPerThread, intensity.stride / 8);
    unsigned parts = static_cast<unsigned>(std::min<size_t>(threads, bands));
    if (parts <= 1 || !spans)
        return addPoints(intensity, points, count, view);
    PointJob job = {intensity, points, count, view, spans, chunkCount(count), bands, {0}, {0}, {}};
    if (order == PointOrder::RISING_X) {
        // Two points a chunk: not worth waking the threads for.
        for (size_t c = 0; c < job.chunks; ++c) {
            size_t first = c * kPointsPerChunk;
            spans[c] =
                columnSpanOfRising(points + first, std::min(kPointsPerChunk, count - first), view);
        }
    } else {
        workers.run(parts, findSpans, &job);
    }
    workers.run(parts, depositBands, &job);
    // All sums are at least 0, so the order of the threads does not matter.
    float maximum = 0.0f;
    for (unsigned p = 0; p < parts; ++p)
        maximum = std::max(maximum, job.maxima[p]);
    return maximum;
}

void colourPlanes(const Plane& image,
                  const Plane& intensity,
                  uint32_t colour,
                  float inverse,
                  unsigned threads) {
    RowJob job = {image, intensity, colour, inverse, 0};
    runRows(job, threads, colourRows);
}

void stopFrameThreads() {
    workers.stop();
}
