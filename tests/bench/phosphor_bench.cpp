// Speed of the phosphor stages for two window sizes, each beside the plain
// scalar version and beside a clear and a copy of the same planes, which
// bound what a pass over the planes can reach. Prints figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "tests/support/dib_canvas.h"
#endif

#include "phosphor/phosphor_frame.h"
#include "phosphor/phosphor_kernels.h"
#include "phosphor/phosphor_platform.h"
#include "phosphor/phosphor_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Fn>
double bestSeconds(int repeats, Fn&& fn) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

struct Buffer {
    explicit Buffer(size_t bytes) : data(defaultPhosphorPlatform().allocate(bytes)), size(bytes) {
        if (!data) {
            std::fprintf(stderr, "%zu bytes not available\n", bytes);
            std::exit(1);
        }
        std::memset(data, 0, size);
    }
    ~Buffer() { defaultPhosphorPlatform().release(data); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    void* data;
    size_t size;
};

// What the blit does to a 32-bit surface: the left `width` columns of each
// row into a packed picture.
#ifdef _WIN32
class Target {
  public:
    Target(int width, int height) : canvas_(width, height) {}
    void blit(const Plane& image, int width, int height) {
        BITMAPINFOHEADER header = {
            sizeof(header), image.stride, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBitsToDevice(canvas_.dc(), 0, 0, width, height, 0, 0, 0, height, image.data,
                          reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
        GdiFlush();
    }
    void* bits() { return const_cast<uint32_t*>(canvas_.pixels()); }

  private:
    testutil::DibCanvas canvas_;
};
const char kBlitName[] = "SetDIBitsToDevice";
#else
class Target {
  public:
    Target(int width, int height) : pixels_(static_cast<size_t>(width) * height) {}
    void blit(const Plane& image, int width, int height) {
        const uint32_t* rows = static_cast<const uint32_t*>(image.data);
        for (int y = 0; y < height; ++y) {
            std::memcpy(&pixels_[static_cast<size_t>(y) * width],
                        rows + static_cast<size_t>(y) * image.stride,
                        static_cast<size_t>(width) * 4);
        }
    }
    void* bits() { return pixels_.data(); }

  private:
    std::vector<uint32_t> pixels_;
};
const char kBlitName[] = "row copy";
#endif

// The blit done one pixel at a time; volatile keeps the compiler from
// turning it back into a block copy.
void blitScalar(const Plane& image, int width, int height, void* bits) {
    const uint32_t* rows = static_cast<const uint32_t*>(image.data);
    volatile uint32_t* out = static_cast<uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out[static_cast<size_t>(y) * width + x] =
                rows[static_cast<size_t>(y) * image.stride + x];
        }
    }
}

void benchWindow(int width, int height, const std::vector<CurvePoint>& curve) {
    const int repeats = 7;
    int32_t stride = planeStride(width);
    size_t cells = static_cast<size_t>(stride) * height;
    size_t points = static_cast<size_t>(width) * kPointsPerColumn;
    Buffer intensity(cells * 4), image(cells * 4), copy(cells * 4);
    Plane intensityPlane = {stride, height, intensity.data};
    Plane imagePlane = {stride, height, image.data};
    ViewTransform v = {1.0f, 0.0f, height / 250.0f, height * 0.5f};

    float maximum = 0.0f;
    auto points_ = [&](auto kernel) {
        return bestSeconds(repeats, [&] {
            std::memset(intensity.data, 0, intensity.size);
            maximum = kernel(intensityPlane, curve.data(), points, v);
        });
    };
    double clearSeconds =
        bestSeconds(repeats, [&] { std::memset(intensity.data, 0, intensity.size); });
    double pointsVector = points_(addPoints) - clearSeconds;
    double pointsMemory = points_(addPointsInMemory) - clearSeconds;
    double pointsScalar = points_(addPointsScalar) - clearSeconds;

    auto colours = [&](auto kernel) {
        return bestSeconds(
            repeats, [&] { kernel(imagePlane, intensityPlane, kInitialColour, 1.0f / maximum); });
    };
    double coloursVector = colours(addColors);
    double coloursScalar = colours(addColorsScalar);

    Target target(width, height);
    double blitVector = bestSeconds(repeats, [&] { target.blit(imagePlane, width, height); });
    double blitPlain =
        bestSeconds(repeats, [&] { blitScalar(imagePlane, width, height, target.bits()); });

    double clearBoth = bestSeconds(repeats, [&] {
        std::memset(intensity.data, 0, intensity.size);
        std::memset(image.data, 0, image.size);
    });
    double copyPlane =
        bestSeconds(repeats, [&] { std::memcpy(copy.data, image.data, image.size); });

    const double gb = 1e9;
    // The colour mapping reads both planes and writes the image: 12 bytes a cell.
    double colourBytes = 12.0 * cells;
    double blitBytes = 8.0 * width * height;
    std::printf("window %d x %d: stride %d, %zu points, planes %.1f MByte each\n", width, height,
                stride, points, cells * 4 / 1048576.0);
    std::printf("  addPoints  %7.3f ns/point   scalar %7.3f ns/point   scalar/vector %5.2f\n",
                pointsVector * 1e9 / points, pointsScalar * 1e9 / points,
                pointsScalar / pointsVector);
    std::printf("  addPoints  every deposit through memory %7.3f ns/point   that/held %5.2f\n",
                pointsMemory * 1e9 / points, pointsMemory / pointsVector);
    std::printf("  addColors  %7.2f GB/s       scalar %7.2f GB/s       vector/scalar %5.2f\n",
                colourBytes / coloursVector / gb, colourBytes / coloursScalar / gb,
                coloursScalar / coloursVector);
    std::printf("  blit (%s) %6.2f GB/s   per pixel %6.2f GB/s   %5.2f\n", kBlitName,
                blitBytes / blitVector / gb, blitBytes / blitPlain / gb, blitPlain / blitVector);
    std::printf("  bound: clear both planes %6.2f GB/s, copy one plane %6.2f GB/s\n",
                8.0 * cells / clearBoth / gb, 8.0 * cells / copyPlane / gb);
    std::printf("  times: addPoints %.2f ms, addColors %.2f ms, blit %.2f ms\n", pointsVector * 1e3,
                coloursVector * 1e3, blitVector * 1e3);
}

// The stage times of the lines a frame prints, in milliseconds.
struct StageTimes {
    double addPoints = 0, addColors = 0, blit = 0;
};
StageTimes printedStages;

void readStageLine(const char* line) {
    double ms = 0;
    if (std::sscanf(line, "addPoints dauerte %lf", &ms) == 1)
        printedStages.addPoints = ms;
    else if (std::sscanf(line, "addColors dauerte %lf", &ms) == 1)
        printedStages.addColors = ms;
    else if (std::sscanf(line, "SetDIBits dauerte %lf", &ms) == 1)
        printedStages.blit = ms;
}

void blitToTarget(void* target, const Plane& image, int width, int height) {
    static_cast<Target*>(target)->blit(image, width, height);
}

// The whole frame as glimmbild draws it (clearing the kept planes, the
// accumulation, the colours and the blit) on `threads` threads: the fastest
// of `repeats` frames and the stage times that frame printed.
double bestFrame(int width, int height, unsigned threads, Target& target, StageTimes* stages) {
    const int repeats = 9;
    setFrameThreads(threads);
    renderFrameWith(width, height, blitToTarget, &target);  // planes, pages, threads
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        renderFrameWith(width, height, blitToTarget, &target);
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (took < best) {
            best = took;
            *stages = printedStages;
        }
    }
    setFrameThreads(0);
    return best;
}

// One thread against 2, 4, 8 and all the frame would take at this size,
// side by side in one run.
void benchFrame(int width, int height) {
    calcpoints(width);
    view = {1.0f, 0.0f, height / 250.0f, height * 0.5f};
    Target target(width, height);
    const unsigned cores = frameThreads(width, height);
    size_t points = static_cast<size_t>(width) * kPointsPerColumn;
    std::printf("frame %d x %d as glimmbild draws it (best of 9; speed-up against one thread):\n",
                width, height);
    std::vector<unsigned> counts;
    for (unsigned threads : {1u, 2u, 4u, 8u}) {
        if (threads < cores)
            counts.push_back(threads);
    }
    counts.push_back(cores);
    StageTimes one;
    double single = 0;
    for (unsigned threads : counts) {
        StageTimes t;
        double seconds = bestFrame(width, height, threads, target, &t);
        if (threads == 1) {
            single = seconds;
            one = t;
        }
        std::printf(
            "  %2u thread%s %7.2f ms (addPoints %6.2f ms = %5.2f ns/point, addColors %5.2f ms, "
            "blit %5.2f ms, the rest %5.2f ms)  speed-up %5.2f = %.2f x threads "
            "(addPoints %5.2f, addColors %5.2f)\n",
            threads, threads == 1 ? " " : "s", seconds * 1e3, t.addPoints,
            t.addPoints * 1e6 / points, t.addColors, t.blit,
            seconds * 1e3 - t.addPoints - t.addColors - t.blit, single / seconds,
            single / seconds / threads, one.addPoints / t.addPoints, one.addColors / t.addColors);
    }
    releaseFrame();
    releasePoints();
}

// The best of `repeats` timings of calcpoints(columns), each after `prepare`.
template <typename Fn>
double bestGrowth(int repeats, int columns, Fn&& prepare) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        releasePoints();
        prepare();
        auto start = Clock::now();
        calcpoints(columns);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    releasePoints();
    return best;
}

// The curve from nothing for a window of `columns` pixel columns, and its
// growth by `step` columns at that width.
void benchCurve(int columns, int step) {
    const int repeats = 5;
    double scratch = bestGrowth(repeats, columns, [] {});
    double growth = bestGrowth(repeats, columns, [&] { calcpoints(columns - step); });
    size_t points = static_cast<size_t>(columns) * kPointsPerColumn;
    std::printf("calcpoints(%d) from nothing %7.2f ms (%.2f ns/point, %u hardware threads)\n",
                columns, scratch * 1e3, scratch * 1e9 / points,
                std::thread::hardware_concurrency());
    std::printf("calcpoints(%d) after calcpoints(%d) %6.2f ms (%.2f ns/new point)\n", columns,
                columns - step, growth * 1e3, growth * 1e9 / (step * kPointsPerColumn));
}

// A growth by `step` columns past a reservation that the curve fills: the
// curve moves into a new buffer.
void benchCurveMove(int step) {
    const int repeats = 5;
    const int full = kReservedColumns;
    double growth = bestGrowth(repeats, full + step, [&] {
        calcpoints(full / 2);
        calcpoints(full);
    });
    std::printf("calcpoints(%d) after calcpoints(%d), past the reservation %6.2f ms\n", full + step,
                full, growth * 1e3);
}

}  // namespace

int main() {
    const int sizes[][2] = {{1000, 600}, {1920, 1080}, {3840, 2160}};
    std::vector<CurvePoint> curve(static_cast<size_t>(3840) * kPointsPerColumn);
    curvePoints(0, curve.size(), curve.data());
    for (const auto& size : sizes)
        benchWindow(size[0], size[1], curve);
    // Quiet: the lines calcpoints prints would only repeat the figures; the
    // frames' lines are read for their stage times.
    phosphorPlatform.writeText = readStageLine;
    std::printf("%u hardware threads\n", std::thread::hardware_concurrency());
    benchFrame(1920, 1080);
    benchFrame(3840, 2160);
    benchCurve(1920, 10);
    benchCurve(952, 1);
    benchCurveMove(10);
    return 0;
}
