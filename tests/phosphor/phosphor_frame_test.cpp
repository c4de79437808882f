// A frame on several threads against the same frame on one: the intensity
// plane, its maximum and the picture must not differ in a single bit,
// whatever the number of bands and wherever the points fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "phosphor/frame_workers.h"
#include "phosphor/phosphor_frame.h"
#include "phosphor/phosphor_kernels.h"
#include "phosphor/phosphor_renderer.h"
#include "tests/phosphor/fake_platform.h"
#include "tests/phosphor/random_walk.h"

namespace {

// A zeroed plane in 64-byte aligned storage.
template <typename Cell>
class TestPlane {
  public:
    TestPlane(int width, int height)
        : stride_(planeStride(width)),
          height_(height),
          cells_(static_cast<size_t>(stride_) * height + 16) {}
    Plane plane() { return {stride_, height_, aligned()}; }
    size_t bytes() const { return static_cast<size_t>(stride_) * height_ * sizeof(Cell); }
    Cell* aligned() {
        uintptr_t p = reinterpret_cast<uintptr_t>(cells_.data());
        return reinterpret_cast<Cell*>((p + 63) & ~static_cast<uintptr_t>(63));
    }

  private:
    int stride_;
    int height_;
    std::vector<Cell> cells_;
};

const unsigned kThreadCounts[] = {2, 3, 5, 8, FrameWorkers::kMaxParts};

// The plane and maximum of one thread against those of each thread count.
void expectSameAccumulation(int width,
                            int height,
                            const std::vector<CurvePoint>& points,
                            const ViewTransform& v,
                            PointOrder order = PointOrder::ANY) {
    TestPlane<float> one(width, height);
    float single = addPoints(one.plane(), points.data(), points.size(), v);
    std::vector<ColumnSpan> spans(chunkCount(points.size()));
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        TestPlane<float> many(width, height);
        float shared = accumulatePoints(many.plane(), points.data(), points.size(), v, threads,
                                        spans.data(), order);
        EXPECT_EQ(std::memcmp(&single, &shared, sizeof single), 0) << single << " " << shared;
        ASSERT_EQ(std::memcmp(one.aligned(), many.aligned(), one.bytes()), 0);
    }
}

std::vector<CurvePoint> demoCurve(int width) {
    // odd: the last point is alone
    std::vector<CurvePoint> points(static_cast<size_t>(width) * kPointsPerColumn + 1);
    curvePoints(0, points.size(), points.data());
    return points;
}

// The demo curve whole, cut at every edge, squeezed into a few columns (all
// bands' points in one chunk), stretched so that a chunk spans many bands,
// and mirrored, on planes of one and of many 16-cell blocks per row.
TEST(FrameOnThreads, DemoCurveGivesThePlaneOfOneThread) {
    const struct { int width, height; } sizes[] = {{15, 9}, {200, 130}, {640, 360}};
    for (const auto& size : sizes) {
        std::vector<CurvePoint> points = demoCurve(size.width);
        float h = static_cast<float>(size.height);
        const ViewTransform views[] = {
            {1.0f, 0.0f, h / 250.0f, h * 0.5f},
            {1.0f, 0.0f, 1.0f, h * 0.5f},
            {3.7f, -20.3f, 0.35f, h * 0.6f},
            {0.01f, 5.5f, 0.01f, 5.5f},
            {-1.0f, size.width + 6.0f, -0.4f, h * 0.4f},
            {64.0f, -100.0f, 2.5f, h * 0.5f},
            {1.0f, -0.999f, 0.002f, 1.0f},
            {0.5f, 3.0f, 0.52f, h * 0.5f + 0.9f},
        };
        for (const ViewTransform& v : views) {
            SCOPED_TRACE(::testing::Message()
                         << size.width << " x " << size.height << ": " << v.scaleX << " "
                         << v.offsetX << " " << v.scaleY << " " << v.offsetY);
            for (PointOrder order : {PointOrder::ANY, PointOrder::RISING_X}) {
                SCOPED_TRACE(order == PointOrder::ANY ? "spans of every point"
                                                      : "spans of the ends");
                expectSameAccumulation(size.width, size.height, points, v, order);
            }
        }
    }
}

// A chunk's span from its ends must hold every column its points reach, also
// when the view sends some of them beyond the int range.
TEST(FrameOnThreads, SpanOfTheEndsHoldsEveryColumn) {
    std::vector<CurvePoint> points = demoCurve(40);
    const ViewTransform views[] = {
        {1.0f, 0.0f, 1.0f, 0.0f},    {-3.7f, 100.0f, 1.0f, 0.0f}, {1e-6f, 0.3f, 1.0f, 0.0f},
        {1.0f, 3.0e9f, 1.0f, 0.0f},  {1.0f, -2.1e9f, 1.0f, 0.0f}, {6.0e7f, 0.0f, 1.0f, 0.0f},
        {-6.0e7f, 0.0f, 1.0f, 0.0f},
    };
    for (const ViewTransform& v : views) {
        SCOPED_TRACE(::testing::Message() << v.scaleX << " " << v.offsetX);
        for (size_t first = 0; first < points.size(); first += kPointsPerChunk) {
            size_t count = std::min(kPointsPerChunk, points.size() - first);
            ColumnSpan exact = columnSpan(points.data() + first, count, v);
            ColumnSpan ends = columnSpanOfRising(points.data() + first, count, v);
            ASSERT_LE(ends.first, exact.first) << "chunk at " << first;
            ASSERT_GE(ends.last, exact.last) << "chunk at " << first;
        }
    }
}

// Random walks on a small plane (stride 32, so 16 bands are two columns
// wide): points on both sides of every band edge, pairs across it, jumps
// between bands and out of the plane on every side, runs in one cell.
TEST(FrameOnThreads, RandomPointsGiveThePlaneOfOneThread) {
    const int width = 20, height = 12;
    std::vector<CurvePoint> points(20001);
    RandomWalk walk(4711);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        walk.fill(points, 500);
        if (round == 3)
            points[5000] = {-3.0e9f, 7.0e9f};      // far outside: its column is INT32_MIN
        points.resize(points.size() - round % 2);  // odd and even counts
        expectSameAccumulation(width, height, points, {1.0f, 0.0f, 1.0f, 0.0f});
    }
}

// Rows shared out, fewer rows than threads included. The picture is that of
// addColors onto zeros, whatever the image plane held before.
TEST(FrameOnThreads, ColoursAndClearingGiveThePictureOfOneThread) {
    const struct { int width, height; } sizes[] = {{40, 5}, {300, 77}};
    for (const auto& size : sizes) {
        TestPlane<float> intensity(size.width, size.height);
        float* cells = intensity.aligned();
        size_t count = intensity.bytes() / 4;
        for (size_t i = 0; i < count; ++i)
            cells[i] = static_cast<float>((i * 7919) % 1000) * 0.01f;
        TestPlane<uint32_t> one(size.width, size.height);
        std::memset(one.aligned(), 0, one.bytes());
        addColors(one.plane(), intensity.plane(), 0x00123456, 0.1f);
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE(::testing::Message()
                         << size.width << " x " << size.height << ", " << threads << " threads");
            TestPlane<uint32_t> many(size.width, size.height);
            std::memset(many.aligned(), 0xA5, many.bytes());
            colourPlanes(many.plane(), intensity.plane(), 0x00123456, 0.1f, threads);
            ASSERT_EQ(std::memcmp(one.aligned(), many.aligned(), one.bytes()), 0);

            TestPlane<float> cleared(size.width, size.height);
            std::memset(cleared.aligned(), 0xA5, cleared.bytes());
            clearIntensity(cleared.plane(), threads);
            std::vector<char> zero(cleared.bytes(), 0);
            ASSERT_EQ(std::memcmp(cleared.aligned(), zero.data(), zero.size()), 0);
        }
    }
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override { phosphortest::installFakeMachine(); }
    void TearDown() override {
        setFrameThreads(0);
        phosphortest::removeFakeMachine();
        EXPECT_EQ(phosphortest::machine().liveBlocks, 0) << "blocks not released";
    }
};

std::vector<uint32_t> frameOn(unsigned threads, int width, int height) {
    setFrameThreads(threads);
    std::vector<uint32_t> pixels;
    renderFrameWith(
        width, height,
        [](void* target, const Plane& image, int w, int h) {
            auto& out = *static_cast<std::vector<uint32_t>*>(target);
            const uint32_t* rows = static_cast<const uint32_t*>(image.data);
            for (int y = 0; y < h; ++y)
                out.insert(out.end(), rows + y * image.stride, rows + y * image.stride + w);
        },
        &pixels);
    return pixels;
}

// Whole frames as the window draws them, one after another on kept planes.
TEST_F(Frame, PictureOnThreadsIsThePictureOfOneThread) {
    const struct {
        int width, height;
        ViewTransform view;
    } cases[] = {
        {300, 200, {1.0f, 0.0f, 0.8f, 100.0f}},
        {300, 200, {2.3f, -40.0f, 1.9f, 90.0f}},
        {173, 61, {1.0f, 0.0f, 0.24f, 30.5f}},
    };
    calcpoints(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.view.scaleX);
        view = c.view;
        std::vector<uint32_t> single = frameOn(1, c.width, c.height);
        ASSERT_EQ(single.size(), static_cast<size_t>(c.width) * c.height);
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            phosphortest::machine().lines.clear();
            EXPECT_EQ(frameOn(threads, c.width, c.height), single);
            const std::vector<std::string> expected = {"addPoints dauerte 2.50 ms",
                                                       "addColors dauerte 2.50 ms",
                                                       "SetDIBits dauerte 2.50 ms"};
            EXPECT_EQ(phosphortest::machine().lines, expected);
        }
    }
}

// The planes are allocated once per window size, not per frame.
TEST_F(Frame, PlanesLiveAsLongAsTheSize) {
    calcpoints(200);
    view.offsetY = 50.0f;
    frameOn(4, 200, 100);
    int first = phosphortest::machine().allocations;
    EXPECT_EQ(first, 3);  // both planes and the bands' scratch
    frameOn(4, 200, 100);
    frameOn(1, 200, 100);
    EXPECT_EQ(phosphortest::machine().allocations, first);
    frameOn(4, 200, 101);
    EXPECT_EQ(phosphortest::machine().allocations, 2 * first);
    EXPECT_EQ(phosphortest::machine().liveBlocks, 3);
}

TEST(FrameThreads, SmallWindowsStayOnOneThread) {
    setFrameThreads(0);
    EXPECT_EQ(frameThreads(50, 30), 1u);
    EXPECT_EQ(frameThreads(100, 1000), 1u);
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(frameThreads(3840, 2160), std::min(cores, FrameWorkers::kMaxParts));
    setFrameThreads(5);
    EXPECT_EQ(frameThreads(50, 30), 5u);
    setFrameThreads(0);
}

// Every part runs once per run, on as many threads as asked, also after the
// threads were ended and started again.
TEST(FrameWorkersRun, EveryPartOnceAndOnThreadsOfItsOwn) {
    FrameWorkers workers;
    struct Tally {
        std::atomic<int> runs[FrameWorkers::kMaxParts];
        std::thread::id ids[FrameWorkers::kMaxParts];
    };
    // After a stop, fresh threads must wait for the run they were started
    // for, not take the last one's count of parts for a new run.
    for (unsigned parts : {3u, 1u, FrameWorkers::kMaxParts, 2u, FrameWorkers::kMaxParts, 5u}) {
        for (int round = 0; round < 100; ++round) {
            SCOPED_TRACE(::testing::Message() << parts << " parts, round " << round);
            Tally tally = {};
            workers.run(
                parts,
                [](void* context, unsigned part) {
                    Tally& t = *static_cast<Tally*>(context);
                    t.runs[part].fetch_add(1);
                    t.ids[part] = std::this_thread::get_id();
                },
                &tally);
            for (unsigned p = 0; p < FrameWorkers::kMaxParts; ++p)
                EXPECT_EQ(tally.runs[p].load(), p < parts ? 1 : 0) << "part " << p;
            EXPECT_EQ(tally.ids[0], std::this_thread::get_id());
            for (unsigned p = 1; p < parts; ++p)
                EXPECT_NE(tally.ids[p], tally.ids[0]) << "part " << p;
        }
        if (parts == FrameWorkers::kMaxParts)
            workers.stop();
    }
}

}  // namespace
