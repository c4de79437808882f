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

// Part p of n of [0, total): the parts tile the range in order.
size_t partBegin(size_t total, unsigned p, unsigned n) {
    return total * p / n;
}

// A plane's rows [first, end) as a plane of its own.
Plane rowsOf(const Plane& plane, size_t cellBytes, int32_t first, int32_t end) {
    char* start = static_cast<char*>(plane.data) +
                  static_cast<size_t>(first) * static_cast<size_t>(plane.stride) * cellBytes;
    return {plane.stride, end - first, start};
}

struct RowJob {
    Plane image;
    Plane intensity;
    unsigned parts;
    uint32_t colour;
    float inverse;
};

template <typename Fn>
void forRowsOf(const RowJob& job, unsigned part, Fn&& fn) {
    size_t height = static_cast<size_t>(job.image.height);
    int32_t first = static_cast<int32_t>(partBegin(height, part, job.parts));
    int32_t end = static_cast<int32_t>(partBegin(height, part + 1, job.parts));
    fn(rowsOf(job.image, 4, first, end), rowsOf(job.intensity, 4, first, end));
}

void clearRows(void* context, unsigned part) {
    forRowsOf(*static_cast<RowJob*>(context), part, [](const Plane& image, const Plane& cells) {
        size_t bytes = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height) * 4;
        std::memset(image.data, 0, bytes);
        std::memset(cells.data, 0, bytes);
    });
}

void colourRows(void* context, unsigned part) {
    const RowJob& job = *static_cast<RowJob*>(context);
    forRowsOf(job, part, [&job](const Plane& image, const Plane& cells) {
        addColors(image, cells, job.colour, job.inverse);
    });
}

unsigned rowParts(unsigned threads, int32_t height) {
    return static_cast<unsigned>(std::max<int64_t>(1, std::min<int64_t>(threads, height)));
}

struct PointJob {
    Plane intensity;
    const CurvePoint* points;
    size_t count;
    ViewTransform view;
    unsigned parts;
    ColumnSpan* spans;
    size_t chunks;
    float maxima[FrameWorkers::kMaxParts];
};

void findSpans(void* context, unsigned part) {
    PointJob& job = *static_cast<PointJob*>(context);
    size_t end = partBegin(job.chunks, part + 1, job.parts);
    for (size_t c = partBegin(job.chunks, part, job.parts); c < end; ++c) {
        size_t first = c * kPointsPerChunk;
        size_t count = std::min(kPointsPerChunk, job.count - first);
        job.spans[c] = columnSpan(job.points + first, count, job.view);
    }
}

// The band of columns [first, end) takes every chunk that reaches a pair with
// a cell in it (pairs start one column to its left) and, at the plane's
// edges, every chunk that reaches beyond them, so that the points outside
// the plane count for the maximum too. Runs of such chunks go to the kernel
// in one call.
void depositBand(void* context, unsigned part) {
    PointJob& job = *static_cast<PointJob*>(context);
    size_t stride = static_cast<size_t>(job.intensity.stride);
    int32_t first = static_cast<int32_t>(partBegin(stride, part, job.parts));
    int32_t end = static_cast<int32_t>(partBegin(stride, part + 1, job.parts));
    int32_t lowest = part == 0 ? INT32_MIN : first - 1;
    int32_t highest = part + 1 == job.parts ? INT32_MAX : end - 1;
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

void clearPlanes(const Plane& image, const Plane& intensity, unsigned threads) {
    RowJob job = {image, intensity, rowParts(threads, image.height), 0, 0.0f};
    workers.run(job.parts, clearRows, &job);
}

float accumulatePoints(const Plane& intensity,
                       const CurvePoint* points,
                       size_t count,
                       const ViewTransform& view,
                       unsigned threads,
                       ColumnSpan* spans) {
    unsigned parts = std::min(threads, static_cast<unsigned>(intensity.stride));
    if (parts <= 1 || !spans)
        return addPoints(intensity, points, count, view);
    PointJob job = {intensity, points, count, view, parts, spans, chunkCount(count), {}};
    workers.run(parts, findSpans, &job);
    workers.run(parts, depositBand, &job);
    // All sums are at least 0, so the order of the bands does not matter.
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
    RowJob job = {image, intensity, rowParts(threads, image.height), colour, inverse};
    workers.run(job.parts, colourRows, &job);
}

void stopFrameThreads() {
    workers.stop();
}
