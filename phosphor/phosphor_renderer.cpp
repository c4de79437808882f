#include "phosphor/phosphor_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/float_math.h"
#include "phosphor/phosphor_frame.h"
#include "phosphor/phosphor_platform.h"

ViewTransform view = {1.0f, 0.0f, 1.0f, 0.0f};
uint32_t curveColour = kInitialColour;
CurvePoint* pointBuffer = nullptr;
size_t pointCapacity = 0;
int64_t counterFrequency = defaultCounterFrequency();

namespace {

// The planes of the frames of one window size and the accumulation's scratch,
// from the platform allocator, kept from frame to frame and replaced only
// when the size changes; all or none of them exist.
class FrameStore {
  public:
    ~FrameStore() { release(); }

    // Planes of stride x height cells and room for `spans` column spans.
    bool prepare(int32_t stride, int32_t height, size_t spans) {
        if (image_ && (stride != stride_ || height != height_ || spans > spanCapacity_))
            release();
        if (image_)
            return true;
        size_t bytes = planeBytes(stride, height);
        image_ = phosphorPlatform.allocate(bytes);
        intensity_ = image_ ? phosphorPlatform.allocate(bytes) : nullptr;
        spans_ = intensity_ && spans > 0 ? phosphorPlatform.allocate(spans * sizeof(ColumnSpan))
                                         : nullptr;
        if (!intensity_ || (spans > 0 && !spans_)) {
            release();
            return false;
        }
        stride_ = stride;
        height_ = height;
        spanCapacity_ = spans;
        cleared_ = false;
        return true;
    }

    void release() {
        for (void** block : {&image_, &intensity_, &spans_}) {
            if (*block)
                phosphorPlatform.release(*block);
            *block = nullptr;
        }
        spanCapacity_ = 0;
    }

    static size_t planeBytes(int32_t stride, int32_t height) {
        return static_cast<size_t>(stride) * static_cast<size_t>(height) * 4;
    }

    // Whether the intensity plane is zero, as the frame before left it.
    bool cleared() const { return cleared_; }
    void setCleared(bool cleared) { cleared_ = cleared; }

    Plane image() const { return {stride_, height_, image_}; }
    Plane intensity() const { return {stride_, height_, intensity_}; }
    ColumnSpan* spans() const { return static_cast<ColumnSpan*>(spans_); }

  private:
    void* image_ = nullptr;
    void* intensity_ = nullptr;
    void* spans_ = nullptr;
    int32_t stride_ = 0;
    int32_t height_ = 0;
    size_t spanCapacity_ = 0;
    bool cleared_ = false;
};

FrameStore frameStore;

// The one place where the curve takes its sines: in place, n values.
void sineBlock(float* values, size_t n) {
    fmath::sinBlock(values, values, n);
}

double elapsedMs(int64_t from, int64_t to) {
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(counterFrequency);
}

}  // namespace

CurvePoint curvePoint(size_t i) {
    CurvePoint p;
    curvePoints(i, 1, &p);
    return p;
}

void curvePoints(size_t first, size_t count, CurvePoint* out) {
    // Blocks small enough for the stack; the sines of a block go through the
    // vector sine in two calls, one per frequency.
    constexpr size_t kBlock = 256;
    float x[kBlock], slow[kBlock], fast[kBlock];
    for (size_t done = 0; done < count; done += kBlock) {
        size_t n = std::min(kBlock, count - done);
        for (size_t k = 0; k < n; ++k) {
            x[k] = static_cast<float>(first + done + k) * 0.001f;
            slow[k] = x[k] * 0.1f;
            fast[k] = x[k] * 10.0f;
        }
        sineBlock(slow, n);
        sineBlock(fast, n);
        for (size_t k = 0; k < n; ++k) {
            out[done + k] = {x[k], (slow[k] * 0.25f + 1.0f) * (fast[k] * 80.0f)};
        }
    }
}

namespace {

// The address space at pointBuffer; its first pointCapacity points are
// committed, the rest waits for wider windows.
size_t reservedBytes = 0;

size_t curveBytes(size_t count) {
    return (count * sizeof(CurvePoint) + 63) & ~static_cast<size_t>(63);
}

// Address space from the platform, given back unless handed over.
class Reservation {
  public:
    explicit Reservation(size_t bytes) : start_(phosphorPlatform.reserve(bytes)), bytes_(bytes) {}
    ~Reservation() {
        if (start_)
            phosphorPlatform.unreserve(start_, bytes_);
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    void* get() const { return start_; }
    void* handOver() {
        void* start = start_;
        start_ = nullptr;
        return start;
    }

  private:
    void* start_;
    size_t bytes_;
};

// The points [from, to) of a grown buffer: those below `kept` copied from
// the old buffer, the others made. A buffer grown in place is its own old
// buffer and starts at `kept`, so nothing is copied.
void fillCurve(CurvePoint* grown, const CurvePoint* old, size_t kept, size_t from, size_t to) {
    size_t copyEnd = std::min(std::max(kept, from), to);
    if (copyEnd > from)
        std::memcpy(grown + from, old + from, (copyEnd - from) * sizeof(CurvePoint));
    curvePoints(copyEnd, to - copyEnd, grown + copyEnd);
}

// Fills the points [from, capacity) of a grown buffer on several threads
// once there are enough of them to pay for starting one. A moved buffer
// shares out the copy too: its fresh pages are slow to touch for the first
// time (under Wine about 10 ms for the 15 MByte of 1920 columns), and they
// are touched by whoever copies.
void fillCurveInParts(CurvePoint* grown,
                      const CurvePoint* old,
                      size_t kept,
                      size_t from,
                      size_t capacity) {
    constexpr size_t kPointsPerThread = 1 << 17;
    constexpr unsigned kMaxThreads = 8;
    size_t points = capacity - from;
    unsigned threads = static_cast<unsigned>(
        std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), kMaxThreads,
                          std::max<size_t>(1, points / kPointsPerThread)}));
    // Whole blocks of 8 points a part (from is one too), so that the parts
    // meet on cache lines.
    size_t part = ((points + threads - 1) / threads + 7) & ~static_cast<size_t>(7);
    std::thread helpers[kMaxThreads];
    unsigned started = 0;
    for (size_t begin = from + part; begin < capacity; begin += part) {
        helpers[started++] =
            std::thread(fillCurve, grown, old, kept, begin, std::min(begin + part, capacity));
    }
    fillCurve(grown, old, kept, from, std::min(from + part, capacity));
    for (unsigned t = 0; t < started; ++t)
        helpers[t].join();
}

// Commits the pages the new points need behind the ones there are and makes
// only those points: the old pages are neither moved nor written.
bool growInPlace(size_t bytes) {
    size_t kept = pointCapacity;
    if (!phosphorPlatform.commit(pointBuffer, kept * sizeof(CurvePoint), bytes))
        return false;
    size_t capacity = bytes / sizeof(CurvePoint);
    fillCurveInParts(pointBuffer, pointBuffer, kept, kept, capacity);
    pointCapacity = capacity;
    return true;
}

// A first curve, or one wider than its reservation: a new reservation with
// room for twice the width, so that a window dragged wider still grows in
// place again. The old buffer stays until the new one is filled.
bool growElsewhere(size_t bytes) {
    size_t want =
        std::max(curveBytes(static_cast<size_t>(kReservedColumns) * kPointsPerColumn), 2 * bytes);
    Reservation fresh(want);
    if (!fresh.get() || !phosphorPlatform.commit(fresh.get(), 0, bytes))
        return false;
    CurvePoint* grown = static_cast<CurvePoint*>(fresh.get());
    size_t capacity = bytes / sizeof(CurvePoint);
    fillCurveInParts(grown, pointBuffer, pointBuffer ? pointCapacity : 0, 0, capacity);
    releasePoints();
    pointBuffer = static_cast<CurvePoint*>(fresh.handOver());
    pointCapacity = capacity;
    reservedBytes = want;
    return true;
}

}  // namespace

void calcpoints(int n) {
    size_t count = static_cast<size_t>(std::max(n, 0)) * kPointsPerColumn;
    if (pointBuffer && pointCapacity >= count) {
        return;
    }
    size_t bytes = curveBytes(count);
    if (bytes == 0) {
        return;
    }
    int64_t start = phosphorPlatform.readCounter();
    // Point i depends on i alone, so the points made for a narrower window
    // are kept and only the new ones are computed. A failed growth leaves the
    // narrower curve in place.
    bool grown = pointBuffer && bytes <= reservedBytes ? growInPlace(bytes) : growElsewhere(bytes);
    if (!grown) {
        printLine("calcpoints(%d): %u KByte Speicher nicht erhalten", n,
                  static_cast<unsigned>(bytes / 1024));
        return;
    }
    int64_t stop = phosphorPlatform.readCounter();
    printLine("calcpoints(%d) dauerte %.2f ms, belegt %u KByte", n, elapsedMs(start, stop),
              static_cast<unsigned>(bytes / 1024));
}

void releasePoints() {
    if (pointBuffer)
        phosphorPlatform.unreserve(pointBuffer, reservedBytes);
    pointBuffer = nullptr;
    pointCapacity = 0;
    reservedBytes = 0;
}

void renderFrameWith(int width, int height, FrameBlit blit, void* target) {
    if (!pointBuffer || width <= 0 || height <= 0) {
        return;
    }
    int32_t stride = planeStride(width);
    // The curve was made for the width of the last resize; a frame of another
    // width (a print into a larger device) must not read past it.
    size_t count = std::min(static_cast<size_t>(width) * kPointsPerColumn, pointCapacity);
    unsigned threads = frameThreads(width, height);
    size_t spans = threads > 1 ? chunkCount(count) : 0;
    if (!frameStore.prepare(stride, height, spans)) {
        size_t bytes = 2 * FrameStore::planeBytes(stride, height) + spans * sizeof(ColumnSpan);
        printLine("render_frame(%d, %d): %u KByte Speicher nicht erhalten", width, height,
                  static_cast<unsigned>(bytes / 1024));
        return;
    }
    Plane image = frameStore.image();
    Plane intensity = frameStore.intensity();
    if (!frameStore.cleared())
        clearIntensity(intensity, threads);

    int64_t t0 = phosphorPlatform.readCounter();
    // The curve's x grows with the point's index.
    float maximum = accumulatePoints(intensity, pointBuffer, count, view, threads,
                                     frameStore.spans(), PointOrder::RISING_X);
    int64_t t1 = phosphorPlatform.readCounter();
    colourPlanes(image, intensity, curveColour, maximum > 0.0f ? 1.0f / maximum : 0.0f, threads);
    int64_t t2 = phosphorPlatform.readCounter();
    // The next frame's empty plane is made while this one's picture goes out,
    // by the threads the blit leaves idle.
    frameStore.setCleared(false);
    startClearing(intensity, threads);
    blit(target, image, width, height);
    int64_t t3 = phosphorPlatform.readCounter();
    printLine("addPoints dauerte %.2f ms", elapsedMs(t0, t1));
    printLine("addColors dauerte %.2f ms", elapsedMs(t1, t2));
    printLine("SetDIBits dauerte %.2f ms", elapsedMs(t2, t3));
    finishClearing();
    frameStore.setCleared(true);
}

void releaseFrame() {
    frameStore.release();
    stopFrameThreads();
}

void printLine(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, 254, format, args);
    va_end(args);
    length = length < 0 ? 0 : std::min(length, 253);
    line[length] = '\r';
    line[length + 1] = '\n';
    line[length + 2] = '\0';
    phosphorPlatform.writeText(line);
}

void reportCpuFeatures() {
    struct Feature {
        const char* name;
        int bit;
    };
    static const Feature kLeaf1Ecx[] = {{"SSE3", 0},    {"SSSE3", 9}, {"SSE4.1", 19},
                                        {"SSE4.2", 20}, {"AES", 25},  {"AVX", 28}};
    uint32_t regs[4] = {};
    phosphorPlatform.cpuid(0, 0, regs);
    uint32_t highest = regs[0];
    if (highest >= 1) {
        phosphorPlatform.cpuid(1, 0, regs);
        for (const Feature& f : kLeaf1Ecx) {
            printLine("%-7s: %s", f.name, (regs[2] >> f.bit) & 1 ? "Ja" : "Nein");
        }
    }
    if (highest >= 7) {
        phosphorPlatform.cpuid(7, 0, regs);
        printLine("%-7s: %s", "AVX2", (regs[1] >> 5) & 1 ? "Ja" : "Nein");
    }
}

namespace {

void zoomAxis(float& scale, float& offset, float cursor, float factor) {
    float zoomed = std::min(std::max(scale * factor, kMinScale), kMaxScale);
    if (zoomed == scale) {
        // At a limit: recomputing the offset would only add rounding drift.
        return;
    }
    float u = (cursor - offset) / scale;
    scale = zoomed;
    offset = cursor - scale * u;
}

}  // namespace

bool zoomView(ViewTransform& transform, int cx, int cy, int wheelDelta, bool control, bool shift) {
    float d = static_cast<float>(wheelDelta) * 0.001f;
    if (d == 0.0f) {
        return false;
    }
    // A burst of many notches in one message must not flip or collapse the
    // scale: at most a factor of 8 out per message.
    float factor = std::max(1.0f + d, 0.125f);
    if (!control) {
        zoomAxis(transform.scaleX, transform.offsetX, static_cast<float>(cx), factor);
    }
    if (shift) {
        zoomAxis(transform.scaleY, transform.offsetY, static_cast<float>(cy), factor);
    }
    return true;
}
