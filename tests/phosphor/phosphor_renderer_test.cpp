// The renderer's stages on a fake machine: the curve buffer, a whole frame,
// its output lines, allocation failures, the processor report and the zoom.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "phosphor/phosphor_renderer.h"
#include "tests/phosphor/fake_platform.h"

namespace {

using phosphortest::machine;

class Renderer : public ::testing::Test {
  protected:
    void SetUp() override { phosphortest::installFakeMachine(); }
    void TearDown() override {
        phosphortest::removeFakeMachine();
        EXPECT_EQ(machine().liveBlocks, 0) << "blocks not released";
        EXPECT_EQ(machine().liveReservations, 0) << "reservations not given back";
    }
    std::vector<std::string>& lines() { return machine().lines; }
};

// Keeps a copy of the frame's left `width` columns.
struct CapturedFrame {
    int calls = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

void capture(void* target, const Plane& image, int width, int height) {
    CapturedFrame& frame = *static_cast<CapturedFrame*>(target);
    ++frame.calls;
    frame.width = width;
    frame.height = height;
    frame.pixels.clear();
    const uint32_t* rows = static_cast<const uint32_t*>(image.data);
    for (int y = 0; y < height; ++y) {
        frame.pixels.insert(frame.pixels.end(), rows + y * image.stride,
                            rows + y * image.stride + width);
    }
}

// The frame the plain scalar kernels make of the current curve and view.
std::vector<uint32_t> referenceFrame(int width, int height) {
    int stride = planeStride(width);
    std::vector<float> intensities(static_cast<size_t>(stride) * height, 0.0f);
    std::vector<uint32_t> pixels(intensities.size(), 0);
    Plane intensity = {stride, height, intensities.data()};
    Plane image = {stride, height, pixels.data()};
    float maximum = addPointsScalar(intensity, pointBuffer, width * kPointsPerColumn, view);
    addColorsScalar(image, intensity, curveColour, 1.0f / maximum);
    std::vector<uint32_t> visible;
    for (int y = 0; y < height; ++y) {
        visible.insert(visible.end(), pixels.begin() + y * stride,
                       pixels.begin() + y * stride + width);
    }
    return visible;
}

TEST_F(Renderer, CurveIsMadeOncePerWidthIncrease) {
    calcpoints(800);
    ASSERT_EQ(lines().size(), 1u);
    // 800 000 points of 8 bytes; the fake counter moves 2500 ticks of a MHz per read.
    EXPECT_EQ(lines()[0], "calcpoints(800) dauerte 2.50 ms, belegt 6250 KByte");
    EXPECT_EQ(pointCapacity, 800000u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointBuffer) % 64, 0u);
    ASSERT_EQ(machine().reservations.size(), 1u);
    EXPECT_EQ(machine().reservations[0], size_t(kReservedColumns) * kPointsPerColumn * 8);
    CurvePoint* first = pointBuffer;

    calcpoints(500);
    calcpoints(800);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(machine().commits.size(), 1u);

    calcpoints(801);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[1], "calcpoints(801) dauerte 2.50 ms, belegt 6257 KByte");
    EXPECT_EQ(pointCapacity, 801000u);
    // The curve grew where it was, and only the new points' bytes were asked for.
    EXPECT_EQ(pointBuffer, first);
    ASSERT_EQ(machine().commits.size(), 2u);
    EXPECT_EQ(machine().commits[1], std::make_pair(size_t(6400000), size_t(6408000)));
    EXPECT_EQ(machine().reservations.size(), 1u);
    EXPECT_EQ(machine().liveReservations, 1);
    EXPECT_EQ(machine().allocations, 0);
}

// Stands for releasePoints() in a sequence of widths.
constexpr int kRelease = INT_MIN;

// A curve that grew in steps keeps the points it has and makes only the new
// ones, on several threads when there are many, in place or moved past its
// reservation: it must be the one a window of the last width would have got
// at once, and each point the one curvePoint gives.
TEST_F(Renderer, GrownCurveEqualsOneMadeAtOnce) {
    const int past = kReservedColumns + 1;
    const struct {
        const char* name;
        std::vector<int> widths;
        size_t reservations;  // made for the whole sequence
    } cases[] = {
        {"a few points, one step, many threads", {3, 300, 301, 1300}, 1},
        {"narrower calls between", {300, 100, 0, -5, 300, 299, 302}, 1},
        {"released and grown again", {300, kRelease, 7, 301}, 2},
        {"to the reservation and past it", {1300, kReservedColumns, past, past + 1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phosphortest::installFakeMachine();
        for (int w : c.widths) {
            if (w == kRelease)
                releasePoints();
            else
                calcpoints(w);
        }
        EXPECT_EQ(machine().reservations.size(), c.reservations);
        EXPECT_EQ(machine().liveReservations, 1);
        std::vector<CurvePoint> grown(pointBuffer, pointBuffer + pointCapacity);

        releasePoints();
        calcpoints(c.widths.back());
        ASSERT_EQ(pointCapacity, grown.size());
        EXPECT_EQ(std::memcmp(pointBuffer, grown.data(), grown.size() * sizeof(CurvePoint)), 0);
        // Where each step began and ended.
        for (int w : c.widths) {
            size_t end = static_cast<size_t>(std::max(w, 0)) * kPointsPerColumn;
            for (size_t i : {end - 1, end}) {
                if (i >= grown.size())
                    continue;
                CurvePoint p = curvePoint(i);
                EXPECT_EQ(std::memcmp(&p, &grown[i], sizeof p), 0) << "point " << i;
            }
        }
        releasePoints();
    }
}

// A curve fills its first reservation exactly; a growth past it moves the
// curve once into room for twice its width, and grows there in place again.
TEST_F(Renderer, CurvePastItsReservationMovesOnce) {
    const int past = kReservedColumns + 1;
    calcpoints(kReservedColumns / 2);
    CurvePoint* first = pointBuffer;
    calcpoints(kReservedColumns);
    EXPECT_EQ(pointBuffer, first);
    EXPECT_EQ(machine().reservations.size(), 1u);
    calcpoints(past);
    CurvePoint* moved = pointBuffer;
    EXPECT_NE(moved, first);
    ASSERT_EQ(machine().reservations.size(), 2u);
    EXPECT_EQ(machine().reservations[1], 2 * size_t(past) * kPointsPerColumn * 8);
    EXPECT_EQ(machine().liveReservations, 1);
    calcpoints(2 * past);
    EXPECT_EQ(pointBuffer, moved);
    EXPECT_EQ(machine().reservations.size(), 2u);
    EXPECT_EQ(lines().back(), "calcpoints(16386) dauerte 2.50 ms, belegt 128015 KByte");
}

// Growths refused in each way the machine can refuse them: the narrower
// curve stays where it is, still drawn, nothing of the failed growth is kept,
// and the same growth asked again succeeds.
TEST_F(Renderer, FailedGrowthKeepsTheNarrowerCurve) {
    const struct {
        const char* name;
        int phosphortest::FakeMachine::*failing;
        int width;
        const char* line;
    } cases[] = {
        {"pages in place", &phosphortest::FakeMachine::failCommit, 60,
         "calcpoints(60): 468 KByte Speicher nicht erhalten"},
        {"reservation past the first", &phosphortest::FakeMachine::failReservation,
         kReservedColumns + 1, "calcpoints(8193): 64007 KByte Speicher nicht erhalten"},
        {"pages of the new reservation", &phosphortest::FakeMachine::failCommit,
         kReservedColumns + 1, "calcpoints(8193): 64007 KByte Speicher nicht erhalten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phosphortest::installFakeMachine();
        calcpoints(50);
        CurvePoint* before = pointBuffer;
        CurvePoint last = pointBuffer[pointCapacity - 1];
        machine().*c.failing = 1;
        calcpoints(c.width);
        EXPECT_EQ(lines().back(), c.line);
        EXPECT_EQ(pointBuffer, before);
        EXPECT_EQ(pointCapacity, 50000u);
        EXPECT_EQ(std::memcmp(&last, &pointBuffer[pointCapacity - 1], sizeof last), 0);
        EXPECT_EQ(machine().liveReservations, 1);
        CapturedFrame frame;
        renderFrameWith(60, 20, capture, &frame);
        EXPECT_EQ(frame.calls, 1);  // the columns the curve reaches

        calcpoints(c.width);
        EXPECT_EQ(pointCapacity, size_t(c.width) * kPointsPerColumn);
        CurvePoint p = curvePoint(pointCapacity - 1);
        EXPECT_EQ(std::memcmp(&p, &pointBuffer[pointCapacity - 1], sizeof p), 0);
        EXPECT_EQ(machine().liveReservations, 1);
        releasePoints();
    }
}

TEST_F(Renderer, CurveRunsOneUnitOfXPerThousandPoints) {
    calcpoints(20);
    EXPECT_EQ(pointBuffer[0].x, 0.0f);
    EXPECT_EQ(pointBuffer[0].y, 0.0f);
    EXPECT_FLOAT_EQ(pointBuffer[1000].x, 1.0f);
    float top = 0.0f;
    for (size_t i = 0; i < pointCapacity; ++i)
        top = std::max(top, std::fabs(pointBuffer[i].y));
    // Amplitude 80, raised by at most 25 % by the modulation (sin 2 is about 0.91 at x = 20).
    EXPECT_GT(top, 95.0f);
    EXPECT_LE(top, 100.0f);
    // At x = pi / 20 the fast sine has its first peak.
    CurvePoint peak = curvePoint(157);
    EXPECT_NEAR(peak.y, 80.0f * (1.0f + 0.25f * std::sin(0.0157f)), 0.01f);
}

TEST_F(Renderer, FrameMatchesTheScalarKernelsAndPrintsItsStages) {
    const int width = 120, height = 90;
    calcpoints(width);
    view.offsetY = height * 0.5f;
    view.scaleY = 0.4f;
    lines().clear();
    CapturedFrame frame;
    renderFrameWith(width, height, capture, &frame);
    ASSERT_EQ(frame.calls, 1);
    EXPECT_EQ(frame.width, width);
    EXPECT_EQ(frame.height, height);
    EXPECT_EQ(frame.pixels, referenceFrame(width, height));
    const std::vector<std::string> expected = {
        "addPoints dauerte 2.50 ms", "addColors dauerte 2.50 ms", "SetDIBits dauerte 2.50 ms"};
    EXPECT_EQ(lines(), expected);

    int lit = 0, full = 0;
    for (uint32_t p : frame.pixels) {
        EXPECT_EQ(p & 0xFF0000FFu, 0u) << "blue and the fourth byte stay 0 with yellow";
        lit += p != 0;
        full += p == 0x00FFFF00u;
    }
    EXPECT_GT(lit, width);  // a curve, not a dot
    EXPECT_GE(full, 1);     // the brightest cell takes the colour itself
}

TEST_F(Renderer, EveryFrameStartsEmpty) {
    calcpoints(64);
    view.offsetY = 32.0f;
    CapturedFrame first, second;
    renderFrameWith(64, 64, capture, &first);
    renderFrameWith(64, 64, capture, &second);
    EXPECT_EQ(first.pixels, second.pixels);
}

TEST_F(Renderer, NothingIsDrawnWithoutACurveOrAnArea) {
    CapturedFrame frame;
    renderFrameWith(100, 100, capture, &frame);
    calcpoints(100);
    renderFrameWith(0, 100, capture, &frame);
    renderFrameWith(100, 0, capture, &frame);
    EXPECT_EQ(frame.calls, 0);
}

TEST_F(Renderer, WiderFrameThanTheCurveReadsOnlyTheCurve) {
    calcpoints(16);
    view.offsetY = 20.0f;
    CapturedFrame frame;
    renderFrameWith(64, 40, capture, &frame);  // ASan would see a read past the buffer
    EXPECT_EQ(frame.calls, 1);
}

// The curve's reservation and its pages, then per frame the image and the
// intensity plane.
TEST_F(Renderer, FailedAllocationDrawsNothingAndTheNextFrameRecovers) {
    using phosphortest::FakeMachine;
    const struct {
        const char* name;
        int FakeMachine::*failing;
        int number;
        const char* line;
    } cases[] = {
        {"curve's reservation", &FakeMachine::failReservation, 0,
         "calcpoints(50): 390 KByte Speicher nicht erhalten"},
        {"curve's pages", &FakeMachine::failCommit, 0,
         "calcpoints(50): 390 KByte Speicher nicht erhalten"},
        {"image plane", &FakeMachine::failAllocation, 0,
         "render_frame(50, 30): 15 KByte Speicher nicht erhalten"},
        {"intensity plane", &FakeMachine::failAllocation, 1,
         "render_frame(50, 30): 15 KByte Speicher nicht erhalten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phosphortest::installFakeMachine();
        machine().*c.failing = c.number;
        calcpoints(50);
        view.offsetY = 15.0f;
        CapturedFrame frame;
        renderFrameWith(50, 30, capture, &frame);
        EXPECT_EQ(frame.calls, 0);
        ASSERT_FALSE(lines().empty());
        EXPECT_EQ(lines().back(), c.line);
        EXPECT_EQ(machine().liveBlocks, 0);
        EXPECT_EQ(machine().liveReservations, pointBuffer ? 1 : 0);

        calcpoints(50);
        renderFrameWith(50, 30, capture, &frame);
        EXPECT_EQ(frame.calls, 1);
        EXPECT_EQ(lines().back(), "SetDIBits dauerte 2.50 ms");
        releasePoints();
    }
}

TEST_F(Renderer, OutputLinesAreCutAt253Characters) {
    printLine("\r\033[K");
    printLine("%s", std::string(300, 'x').c_str());
    printLine("%-7s: %s", "AES", "Nein");
    EXPECT_EQ(machine().raw, "\r\033[K\r\n" + std::string(253, 'x') + "\r\nAES    : Nein\r\n");
}

struct CpuCase {
    const char* name;
    uint32_t highestLeaf;
    uint32_t leaf1Ecx;
    uint32_t leaf7Ebx;
    std::vector<std::string> lines;
};

TEST_F(Renderer, ProcessorReportFollowsTheLeavesThereAre) {
    const uint32_t all = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 25) | (1u << 28);
    const CpuCase cases[] = {
        {"no leaf 1", 0, all, 1u << 5, {}},
        {"leaf 1 only",
         6,
         (1u << 19) | (1u << 0),
         1u << 5,
         {"SSE3   : Ja", "SSSE3  : Nein", "SSE4.1 : Ja", "SSE4.2 : Nein", "AES    : Nein",
          "AVX    : Nein"}},
        {"with leaf 7",
         0x16,
         all,
         1u << 5,
         {"SSE3   : Ja", "SSSE3  : Ja", "SSE4.1 : Ja", "SSE4.2 : Ja", "AES    : Ja", "AVX    : Ja",
          "AVX2   : Ja"}},
        {"leaf 7 without AVX2",
         7,
         0,
         ~(1u << 5),
         {"SSE3   : Nein", "SSSE3  : Nein", "SSE4.1 : Nein", "SSE4.2 : Nein", "AES    : Nein",
          "AVX    : Nein", "AVX2   : Nein"}},
    };
    for (const CpuCase& c : cases) {
        SCOPED_TRACE(c.name);
        lines().clear();
        machine().leaves[0][0] = c.highestLeaf;
        machine().leaves[1][2] = c.leaf1Ecx;
        machine().leaves[1][3] = ~0u;  // EDX bits must not be read as ECX's
        machine().leaves[7][1] = c.leaf7Ebx;
        reportCpuFeatures();
        EXPECT_EQ(lines(), c.lines);
    }
}

TEST(Zoom, OneNotchAboutTheCursor) {
    ViewTransform v = {1.0f, 0.0f, 1.0f, 300.0f};
    EXPECT_TRUE(zoomView(v, 100, 40, 120, false, false));
    EXPECT_FLOAT_EQ(v.scaleX, 1.12f);
    EXPECT_FLOAT_EQ(v.offsetX, -12.0f);
    EXPECT_EQ(v.scaleY, 1.0f);
    EXPECT_EQ(v.offsetY, 300.0f);
}

TEST(Zoom, ControlAndShiftChooseTheAxes) {
    const struct {
        const char* name;
        bool control, shift;
        bool x, y;
    } cases[] = {
        {"plain", false, false, true, false},
        {"shift", false, true, true, true},
        {"control and shift", true, true, false, true},
        {"control", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTransform v = {2.0f, 10.0f, 0.5f, 50.0f};
        EXPECT_TRUE(zoomView(v, 30, 70, -240, c.control, c.shift));
        // The curve point under the cursor stays under it.
        EXPECT_FLOAT_EQ(v.scaleX, c.x ? 2.0f * 0.76f : 2.0f);
        EXPECT_FLOAT_EQ((30.0f - v.offsetX) / v.scaleX, 10.0f);
        EXPECT_FLOAT_EQ(v.scaleY, c.y ? 0.5f * 0.76f : 0.5f);
        EXPECT_FLOAT_EQ((70.0f - v.offsetY) / v.scaleY, 40.0f);
    }
}

TEST(Zoom, NoDeltaNoRepaint) {
    ViewTransform v = {1.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_FALSE(zoomView(v, 10, 10, 0, false, true));
    EXPECT_EQ(v.scaleX, 1.0f);
}

bool finite(const ViewTransform& v) {
    return std::isfinite(v.scaleX) && std::isfinite(v.offsetX) && std::isfinite(v.scaleY) &&
           std::isfinite(v.offsetY) && v.scaleX > 0 && v.scaleY > 0;
}

// Spinning the wheel far in either direction, or a burst of notches in one
// message, must leave a view that draws and zooms back.
TEST(Zoom, ExtremesStayFiniteAndRecoverable) {
    const struct {
        const char* name;
        int delta;
        int messages;
    } cases[] = {{"far in", 120, 2000},
                 {"far out", -120, 2000},
                 {"burst out", -1000, 3},
                 {"largest burst out", -32768, 1},
                 {"largest burst in", 32767, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTransform v = {1.0f, 0.0f, 1.0f, 300.0f};
        for (int i = 0; i < c.messages; ++i)
            zoomView(v, 400, 300, c.delta, false, true);
        ASSERT_TRUE(finite(v));
        EXPECT_GE(v.scaleX, kMinScale);
        EXPECT_LE(v.scaleX, kMaxScale);
        int back = c.delta > 0 ? -120 : 120;
        for (int i = 0; i < 400 && std::fabs(std::log(v.scaleX)) > 0.1f; ++i) {
            zoomView(v, 400, 300, back, false, true);
        }
        ASSERT_TRUE(finite(v));
        EXPECT_NEAR(v.scaleX, 1.0f, 0.15f);
        // The point under the cursor stayed there, but for the rounding of the
        // float offsets at the smallest scales (a few pixels once back at 1).
        EXPECT_NEAR((400.0f - v.offsetX) / v.scaleX, 400.0f, 4.0f);
        EXPECT_NEAR((300.0f - v.offsetY) / v.scaleY, 0.0f, 4.0f);
    }
}

}  // namespace
