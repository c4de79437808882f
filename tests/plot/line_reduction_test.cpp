// The line pass hands GDI a polyline reduced per pixel column; what it draws
// must be, pixel for pixel, the polyline over every point.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/plot/plot_test_util.h"

namespace {

using plottest::dataWord;
using plottest::PlotWindow;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kPoints = 4096;

// A small fixed generator: the same curves under every build.
struct Lcg {
    uint32_t state;
    float next(float low, float high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

std::vector<float> randomValues() {
    Lcg g{7};
    std::vector<float> v(kPoints);
    for (float& x : v)
        x = g.next(-100, 100);
    return v;
}

// A measured signal: a slow tone under noise, many points per column.
std::vector<float> denseValues() {
    Lcg g{11};
    std::vector<float> v(kPoints);
    for (int i = 0; i < kPoints; ++i)
        v[i] = 80.0f * std::sin(static_cast<float>(i) * 0.004f) + g.next(-6, 6);
    return v;
}

std::vector<float> sawtoothValues() {
    std::vector<float> v(kPoints);
    for (int i = 0; i < kPoints; ++i)
        v[i] = static_cast<float>(i % 13) * 7.0f - 40.0f;
    return v;
}

std::vector<float> flatValues() {
    return std::vector<float>(kPoints, 5.0f);
}

// Runs of every length down to one point between NaN and infinite values.
std::vector<float> brokenValues() {
    std::vector<float> v = randomValues();
    for (int at : {0, 1, 300, 302, 303, 1000, 1001, 1002, 2047, 2600, 4000, 4094})
        v[static_cast<size_t>(at)] = (at % 3 == 0) ? kNaN : (at % 3 == 1 ? kInf : -kInf);
    return v;
}

// Now and then a column whose path turns inside it, between flat stretches:
// the corners inside a column have nothing else drawn next to them.
std::vector<float> spikeValues() {
    const float kTurns[] = {0, 80, 40, 80, 0, 60, 20, 60, 10, 70, 0};
    std::vector<float> v(kPoints, 0.0f);
    for (int i = 0; i < kPoints; ++i) {
        if (i % 64 < 11)
            v[i] = kTurns[i % 64];
    }
    return v;
}

// Few points more than pixel columns: most columns hold one or two points.
std::vector<float> sparseValues() {
    Lcg g{5};
    std::vector<float> v(500);
    for (float& x : v)
        x = g.next(-100, 100);
    return v;
}

struct Shape {
    const char* name;
    std::vector<float> (*values)();
    bool leavesCell;  // axis limits narrower than the data on both axes
    float mostKept;   // the share of the points the line pass may hand on
};

const Shape kShapes[] = {
    {"random", randomValues, false, 0.4f},
    {"dense", denseValues, false, 0.4f},
    {"sawtooth", sawtoothValues, false, 0.4f},
    {"flat", flatValues, false, 0.1f},
    {"broken", brokenValues, false, 0.4f},
    {"sparse", sparseValues, false, 1.0f},
    {"spikes", spikeValues, false, 0.2f},
    {"random leaving the cell", randomValues, true, 0.7f},
    {"dense leaving the cell", denseValues, true, 0.7f},
};

struct Pen {
    int8_t style;
    int8_t width;
};

const Pen kSolidPens[] = {{PS_SOLID, 0},
                          {PS_SOLID, 1},
                          {PS_SOLID, 2},
                          {PS_SOLID, 3},
                          {PS_INSIDEFRAME, 2}};
const Pen kStyledPens[] = {{PS_DASH, 0}, {PS_DOT, 1}, {PS_DASHDOTDOT, 1}};

void fixLimits(PlotControl& plot, Axis& axis, float min, float max) {
    axis.settings.flags &= ~(AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS);
    setAxisLimits(plot, axis, min, max);
}

// One trace of the shape drawn with the pen, as the plot computes it.
class ShapeOnPlot {
  public:
    ShapeOnPlot(const Shape& shape, Pen pen, wchar_t marker = 0) {
        TraceDescriptor d = plottest::blankDescriptor();
        d.markerChar = marker;
        d.penStyle = pen.style;
        d.lineWidth = pen.width;
        d.lineColour = RGB(200, 0, 0);
        EXPECT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
        std::vector<float> v = shape.values();
        float* values = new float[v.size()];
        std::copy(v.begin(), v.end(), values);
        EXPECT_EQ(w.send(PXM_SETDATA, dataWord(0, static_cast<int>(v.size())),
                         reinterpret_cast<LPARAM>(values)),
                  0);
        if (shape.leavesCell) {
            fixLimits(w.plot(), *w.plot().axes[0], 1000, 3000);
            fixLimits(w.plot(), *w.plot().axes[1], -30, 30);
        }
        w.send(PXM_INVALIDATE, 0, 0);
        plottest::Picture computes(w.window);
    }
    Trace& trace() const { return *w.plot().traces[0]; }
    RECT cell() const { return cellRect(w.plot(), 1, 1, 1, 1); }

    PlotWindow w{L"\002X\003Y", 420, 300};
};

// The cell with a wide margin around it: what leaves the cell is compared too.
constexpr int kMargin = 60;

std::vector<uint32_t> drawnByLinePass(Trace& t, const RECT& cell) {
    testutil::DibCanvas canvas(cell.right - cell.left + 2 * kMargin,
                               cell.bottom - cell.top + 2 * kMargin);
    canvas.fill(0xFFFFFF);
    SetViewportOrgEx(canvas.dc(), kMargin, kMargin, nullptr);
    linePass(t, canvas.dc());
    return canvas.read();
}

std::vector<uint32_t> drawnOverEveryPoint(const Trace& t, const RECT& cell) {
    testutil::DibCanvas canvas(cell.right - cell.left + 2 * kMargin,
                               cell.bottom - cell.top + 2 * kMargin);
    canvas.fill(0xFFFFFF);
    SetViewportOrgEx(canvas.dc(), kMargin, kMargin, nullptr);
    HPEN pen = CreatePen(t.d.penStyle, t.d.lineWidth, RGB(200, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    for (const PointRun& r : t.runs)
        Polyline(canvas.dc(), t.points.data() + r.first, static_cast<int>(r.count));
    SelectObject(canvas.dc(), old);
    DeleteObject(pen);
    return canvas.read();
}

std::string label(const Shape& shape, Pen pen) {
    return std::string(shape.name) + ", pen style " + std::to_string(pen.style) + " width " +
           std::to_string(pen.width);
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

TEST(LineReduction, SolidPensDrawThePixelsOfEveryPoint) {
    for (const Shape& shape : kShapes) {
        for (Pen pen : kSolidPens) {
            SCOPED_TRACE(label(shape, pen));
            ShapeOnPlot p(shape, pen);
            Trace& t = p.trace();
            ASSERT_FALSE(t.runs.empty());
            // Every shape has more points than the cell has columns.
            ASSERT_FALSE(t.lineRuns.empty());
            EXPECT_EQ(t.lineRuns.size(), t.runs.size());
            EXPECT_LE(t.linePoints.size(), shape.mostKept * t.points.size());
            std::vector<uint32_t> full = drawnOverEveryPoint(t, p.cell());
            EXPECT_EQ(differing(drawnByLinePass(t, p.cell()), full), 0);
            EXPECT_GT(differing(full, std::vector<uint32_t>(full.size(), 0xFFFFFF)), 100);
        }
    }
}

// Dashes follow the length of the path, which the reduction would shorten.
TEST(LineReduction, StyledPensKeepEveryPoint) {
    for (const Shape& shape : {kShapes[0], kShapes[4], kShapes[8]}) {
        for (Pen pen : kStyledPens) {
            SCOPED_TRACE(label(shape, pen));
            ShapeOnPlot p(shape, pen);
            Trace& t = p.trace();
            EXPECT_TRUE(t.lineRuns.empty());
            EXPECT_EQ(differing(drawnByLinePass(t, p.cell()), drawnOverEveryPoint(t, p.cell())), 0);
        }
    }
}

// Runs, markers and hit testing see every point; only GDI gets fewer.
TEST(LineReduction, PointsAndMarkersKeepEveryValue) {
    ShapeOnPlot p(kShapes[4], Pen{PS_SOLID, 0}, L'x');
    Trace& t = p.trace();
    size_t finite = 0;
    for (float v : brokenValues())
        finite += std::isfinite(v);
    EXPECT_EQ(t.points.size(), finite);
    uint32_t inRuns = 0;
    for (const PointRun& r : t.runs)
        inRuns += r.count;
    EXPECT_EQ(inRuns, finite);
    EXPECT_EQ(t.markers.size(), static_cast<size_t>(kPoints));
    EXPECT_LT(t.linePoints.size(), finite / 2);
}

}  // namespace
