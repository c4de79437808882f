// The vector kernels against the plain scalar ones, and the cases where a
// deposit or a colour must come out exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "phosphor/phosphor_kernels.h"
#include "phosphor/phosphor_renderer.h"
#include "tests/phosphor/random_walk.h"

namespace {

// A plane in 64-byte aligned storage, zeroed.
template <typename Cell>
class TestPlane {
  public:
    TestPlane(int width, int height)
        : stride_(planeStride(width)),
          height_(height),
          cells_(static_cast<size_t>(stride_) * height + 16) {
        std::memset(cells_.data(), 0, cells_.size() * sizeof(Cell));
    }
    Plane plane() { return {stride_, height_, aligned()}; }
    Cell& at(int x, int y) { return aligned()[static_cast<size_t>(y) * stride_ + x]; }
    size_t size() const { return static_cast<size_t>(stride_) * height_; }
    Cell* aligned() {
        uintptr_t p = reinterpret_cast<uintptr_t>(cells_.data());
        return reinterpret_cast<Cell*>((p + 63) & ~static_cast<uintptr_t>(63));
    }
    int stride() const { return stride_; }

  private:
    int stride_;
    int height_;
    std::vector<Cell> cells_;
};

using AddPointsFn = float (*)(const Plane&, const CurvePoint*, size_t, const ViewTransform&);
using AddColorsFn = void (*)(const Plane&, const Plane&, uint32_t, float);

struct Kernels {
    const char* name;
    AddPointsFn addPoints;
    AddColorsFn addColors;
};

void PrintTo(const Kernels& k, std::ostream* os) {
    *os << k.name;
}

const Kernels kKernels[] = {{"vector", addPoints, addColors},
                            {"inmemory", addPointsInMemory, addColors},
                            {"scalar", addPointsScalar, addColorsScalar}};

const ViewTransform kIdentity = {1.0f, 0.0f, 1.0f, 0.0f};

TEST(PlaneStride, WholeRowsOfSixteenCellsWiderThanTheArea) {
    const struct {
        int width;
        int stride;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {100, 112}, {1920, 1936}};
    for (const auto& c : cases) {
        EXPECT_EQ(planeStride(c.width), c.stride) << "width " << c.width;
    }
}

class Deposit : public ::testing::TestWithParam<Kernels> {};

struct Cell {
    int x, y;
    float value;
};

struct DepositCase {
    const char* name;
    CurvePoint point;
    std::vector<Cell> cells;  // every other cell stays 0
    float maximum;
};

// The plane is 32 x 40 visible, stride 48.
const DepositCase kDepositCases[] = {
    {"on a pixel", {10.0f, 20.0f}, {{10, 20, 1.0f}}, 1.0f},
    {"between four",
     {10.5f, 20.5f},
     {{10, 20, 0.25f}, {11, 20, 0.25f}, {10, 21, 0.25f}, {11, 21, 0.25f}},
     0.25f},
    {"quarter offsets",
     {3.25f, 5.75f},
     {{3, 5, 0.1875f}, {4, 5, 0.0625f}, {3, 6, 0.5625f}, {4, 6, 0.1875f}},
     0.5625f},
    // The right neighbour of the last cell of a row would be in the next row.
    {"last cell of the row", {47.5f, 20.5f}, {}, 0.25f},
    {"last pair of the row",
     {46.5f, 20.5f},
     {{46, 20, 0.25f}, {47, 20, 0.25f}, {46, 21, 0.25f}, {47, 21, 0.25f}},
     0.25f},
    {"beyond the visible width", {40.0f, 3.0f}, {{40, 3, 1.0f}}, 1.0f},
    {"just above the top", {5.0f, -0.25f}, {{5, 0, 0.75f}}, 0.75f},
    {"a row above the top", {5.0f, -1.0f}, {}, 1.0f},
    {"on the bottom row", {5.5f, 39.5f}, {{5, 39, 0.25f}, {6, 39, 0.25f}}, 0.25f},
    {"left of the plane", {-0.5f, 10.0f}, {}, 0.5f},
    {"far outside", {-3.0e9f, 7.0e9f}, {}, 1.0f},
};

TEST_P(Deposit, SpreadsOnePointOverItsFourCells) {
    for (const DepositCase& c : kDepositCases) {
        SCOPED_TRACE(c.name);
        TestPlane<float> plane(32, 40);
        ASSERT_EQ(plane.stride(), 48);
        float maximum = GetParam().addPoints(plane.plane(), &c.point, 1, kIdentity);
        EXPECT_FLOAT_EQ(maximum, c.maximum);
        std::vector<float> expected(plane.size(), 0.0f);
        for (const Cell& cell : c.cells)
            expected[cell.y * 48 + cell.x] = cell.value;
        for (size_t i = 0; i < plane.size(); ++i) {
            ASSERT_FLOAT_EQ(plane.aligned()[i], expected[i]) << "cell " << i % 48 << ", " << i / 48;
        }
    }
}

TEST_P(Deposit, SumsRepeatedPointsAndAppliesTheView) {
    TestPlane<float> plane(32, 40);
    // Three points that the view maps onto the same pixel (8, 12) and a fourth
    // that it maps half a pixel right.
    const CurvePoint points[] = {{3.0f, 1.0f}, {3.0f, 1.0f}, {3.0f, 1.0f}, {3.25f, 1.0f}};
    const ViewTransform view = {2.0f, 2.0f, 4.0f, 8.0f};
    float maximum = GetParam().addPoints(plane.plane(), points, 4, view);
    EXPECT_FLOAT_EQ(plane.at(8, 12), 3.5f);
    EXPECT_FLOAT_EQ(plane.at(9, 12), 0.5f);
    EXPECT_FLOAT_EQ(maximum, 3.5f);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Deposit, ::testing::ValuesIn(kKernels), [](const auto& info) {
    return std::string(info.param.name);
});

// The same frame through both accumulations: a curve of 64 columns under
// views that keep it inside, cut it at every edge and squeeze it together.
TEST(VectorAgainstScalar, AccumulationAgreesWithinRounding) {
    const int width = 64, height = 48;
    std::vector<CurvePoint> points(width * kPointsPerColumn + 1);  // odd: the last point is alone
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = curvePoint(i);
    const ViewTransform views[] = {
        {1.0f, 0.0f, 0.2f, 24.0f},  {1.0f, 0.0f, 1.0f, 24.0f},    {3.7f, -20.3f, 0.35f, 30.1f},
        {0.01f, 5.5f, 0.01f, 5.5f}, {-1.0f, 70.0f, -0.4f, 20.0f}, {1.0f, 0.5f, 1e-6f, -0.5f},
    };
    for (const ViewTransform& v : views) {
        SCOPED_TRACE(::testing::Message()
                     << v.scaleX << " " << v.offsetX << " " << v.scaleY << " " << v.offsetY);
        TestPlane<float> vector(width, height), scalar(width, height);
        float vmax = addPoints(vector.plane(), points.data(), points.size(), v);
        float smax = addPointsScalar(scalar.plane(), points.data(), points.size(), v);
        EXPECT_FLOAT_EQ(vmax, smax);
        for (size_t i = 0; i < vector.size(); ++i) {
            ASSERT_NEAR(vector.aligned()[i], scalar.aligned()[i], 1e-5f * (1.0f + smax))
                << "cell " << i;
        }
    }
}

// Holding the latest cells in a register must not change a single bit: the
// same frames through addPoints and through the kernel that deposits every
// point through memory. The demo curve under views that keep it whole, cut it
// at every edge, stack many points into one cell and mirror it, at plane sizes
// with one and with several 16-cell blocks per row.
TEST(HeldAgainstInMemory, DemoCurveGivesTheSamePlaneBitForBit) {
    const struct { int width, height; } sizes[] = {{15, 9}, {64, 48}, {200, 130}};
    const ViewTransform views[] = {
        {1.0f, 0.0f, 0.2f, 24.0f},     {1.0f, 0.0f, 1.0f, 24.0f},     {3.7f, -20.3f, 0.35f, 30.1f},
        {0.01f, 5.5f, 0.01f, 5.5f},    {-1.0f, 70.0f, -0.4f, 20.0f},  {1.0f, 0.5f, 1e-6f, -0.5f},
        {1.0f, -0.999f, 0.002f, 1.0f}, {64.0f, -100.0f, 2.5f, 60.0f}, {0.5f, 3.0f, 0.52f, 64.9f},
    };
    for (const auto& size : sizes) {
        // odd: the last point is alone
        std::vector<CurvePoint> points(size.width * kPointsPerColumn + 1);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = curvePoint(i);
        for (const ViewTransform& v : views) {
            SCOPED_TRACE(::testing::Message()
                         << size.width << " x " << size.height << ": " << v.scaleX << " "
                         << v.offsetX << " " << v.scaleY << " " << v.offsetY);
            TestPlane<float> held(size.width, size.height), memory(size.width, size.height);
            float hmax = addPoints(held.plane(), points.data(), points.size(), v);
            float mmax = addPointsInMemory(memory.plane(), points.data(), points.size(), v);
            EXPECT_EQ(std::memcmp(&hmax, &mmax, sizeof hmax), 0) << hmax << " " << mmax;
            ASSERT_EQ(std::memcmp(held.aligned(), memory.aligned(), held.size() * 4), 0);
        }
    }
}

// Random points on a small plane meet every relation between neighbours: the
// same cells, a row up or down, a column aside (sharing one cell of a pair),
// outside in any direction, and runs of each.
TEST(HeldAgainstInMemory, RandomPointsGiveTheSamePlaneBitForBit) {
    const int width = 20, height = 12;  // stride 32
    std::vector<CurvePoint> points(20001);
    RandomWalk walk(12345);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        walk.fill(points, 300);
        if (round == 3)
            points[7] = {std::nanf(""), 3.0f};  // NaN cells are outside
        TestPlane<float> held(width, height), memory(width, height);
        ASSERT_EQ(held.stride(), 32);
        size_t count = points.size() - round % 2;  // odd and even counts
        float hmax = addPoints(held.plane(), points.data(), count, kIdentity);
        float mmax = addPointsInMemory(memory.plane(), points.data(), count, kIdentity);
        EXPECT_EQ(std::memcmp(&hmax, &mmax, sizeof hmax), 0) << hmax << " " << mmax;
        ASSERT_EQ(std::memcmp(held.aligned(), memory.aligned(), held.size() * 4), 0);
    }
}

// Intensities with every kind of value the mapping meets: empty cells, faint
// ones, the maximum and rounding overshoots just above it.
TEST(VectorAgainstScalar, ColoursAgreeExactly) {
    const int width = 40, height = 9;
    TestPlane<float> intensity(width, height);
    srand(7);
    for (size_t i = 0; i < intensity.size(); ++i) {
        intensity.aligned()[i] = i % 5 == 0 ? 0.0f : static_cast<float>(rand() % 100000) * 1e-3f;
    }
    intensity.aligned()[3] = 100.0f;
    intensity.aligned()[4] = 100.00001f;
    const uint32_t colours[] = {kInitialColour, 0x00FFFFFF, 0x00123456, 0x00010203, 0};
    for (uint32_t colour : colours) {
        for (uint8_t background : {uint8_t(0), uint8_t(100), uint8_t(250)}) {
            SCOPED_TRACE(::testing::Message() << std::hex << colour << " on " << int(background));
            TestPlane<uint32_t> vector(width, height), scalar(width, height);
            std::memset(vector.aligned(), background, vector.size() * 4);
            std::memset(scalar.aligned(), background, scalar.size() * 4);
            addColors(vector.plane(), intensity.plane(), colour, 1.0f / 100.0f);
            addColorsScalar(scalar.plane(), intensity.plane(), colour, 1.0f / 100.0f);
            ASSERT_EQ(std::memcmp(vector.aligned(), scalar.aligned(), vector.size() * 4), 0);
        }
    }
}

class ColourMapping : public ::testing::TestWithParam<Kernels> {};

TEST_P(ColourMapping, BrightestTakesTheColourAndHalfOfItThreeQuarters) {
    TestPlane<float> intensity(16, 1);
    TestPlane<uint32_t> image(16, 1);
    intensity.at(0, 0) = 4.0f;  // the maximum M
    intensity.at(1, 0) = 2.0f;  // M / 2
    intensity.at(2, 0) = 1.0f;  // M / 4: s = 7/16
    // red 201, green 6, blue 2: 75 % is 150.75, 4.5 and 1.5; halves go to even.
    const uint32_t colour = 0x000206C9;
    GetParam().addColors(image.plane(), intensity.plane(), colour, 1.0f / 4.0f);
    EXPECT_EQ(image.at(0, 0), 0x00C90602u);  // bytes blue, green, red, 0
    EXPECT_EQ(image.at(1, 0), 0x00970402u);  // 151, 4, 2
    EXPECT_EQ(image.at(2, 0), 0x00580301u);  // 87.9375, 2.625, 0.875
    for (int x = 3; x < 16; ++x)
        EXPECT_EQ(image.at(x, 0), 0u) << x;
}

TEST_P(ColourMapping, AddsToThePictureWithSaturation) {
    TestPlane<float> intensity(16, 1);
    TestPlane<uint32_t> image(16, 1);
    intensity.at(0, 0) = 1.0f;
    image.at(0, 0) = 0x00F0F010;
    GetParam().addColors(image.plane(), intensity.plane(), 0x00204080, 1.0f);
    EXPECT_EQ(image.at(0, 0),
              0x00FFFF30u);  // 0x10 + 0x20, then 0xF0 + 0x40 and 0xF0 + 0x80 saturate
}

INSTANTIATE_TEST_SUITE_P(Kernels,
                         ColourMapping,
                         ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
