// A repaint after new data touches the cells of the traces that changed, and
// whatever it touches looks as a full paint would show it.
#include <cmath>
#include <vector>

#include "plot/plot_repaint.h"
#include "tests/plot/plot_test_util.h"

namespace {

using plottest::dataWord;
using plottest::PlotWindow;

float* wave(int n, float amplitude, float phase) {
    float* v = new float[static_cast<size_t>(n)];
    for (int i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(0.05f * static_cast<float>(i) + phase);
    return v;
}

// The curve of trace `trace` in measurement pass `pass`; its first two
// values pin every pass to the same extent, so the axes end where they would
// for any one pass.
float* passCurve(int pass, int trace) {
    float* v =
        wave(256, 49.0f, 0.37f * static_cast<float>(pass) + 0.1f * static_cast<float>(trace));
    for (int i = 0; i < 256; ++i)
        v[i] += 50.5f;
    v[0] = 1.0f;
    v[1] = 100.0f;
    return v;
}

void post(const PlotWindow& w, int trace, float* values, int n) {
    ASSERT_TRUE(
        PostMessageW(w.window, PXM_SETDATA, dataWord(trace, n), reinterpret_cast<LPARAM>(values)));
    ASSERT_TRUE(PostMessageW(w.window, PXM_INVALIDATE, 0, LPARAM(1) << trace));
}

// What the window shows on the screen now.
std::vector<uint32_t> onScreen(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    testutil::DibCanvas canvas(r.right, r.bottom);
    HDC dc = GetDC(window);
    BitBlt(canvas.dc(), 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    return canvas.read();
}

std::vector<uint32_t> fullPaint(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    testutil::DibCanvas canvas(r.right, r.bottom);
    // Not the black of the stale pixels below: what the plot leaves out
    // cannot look painted.
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(canvas.dc(), &r, magenta);
    DeleteObject(magenta);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    return canvas.read();
}

// The pixels of one rectangle of a client-area picture.
std::vector<uint32_t> part(const std::vector<uint32_t>& picture, HWND window, const RECT& r) {
    RECT client;
    GetClientRect(window, &client);
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x)
            out.push_back(picture[static_cast<size_t>(y * client.right + x)]);
    }
    return out;
}

// What the upper plot of the dialog gets before the tests: every trace once.
void postFirstCurves(const PlotWindow& w) {
    for (int t = 0; t < 12; ++t)
        post(w, t, wave(256, 50.0f + 10.0f * t, 0.3f * t), 256);
}

void postPass(const PlotWindow& w, int pass) {
    for (int t = 4; t <= 9; ++t)
        post(w, t, passCurve(pass, t), 256);
}

class UpperPlot : public ::testing::Test {
  protected:
    void SetUp() override {
        postFirstCurves(w);
        ASSERT_TRUE(plottest::pumpUntilPainted(w));
    }
    Trace& trace(int i) { return *w.plot().traces[static_cast<size_t>(i)]; }
    // A trace's pen is made by its first line pass: gone, it tells whether
    // the trace was drawn again.
    void forgetPens() {
        for (Trace* t : w.plot().traces)
            t->pen.reset();
    }

    PlotWindow w{plottest::kIqText, 600, 400, true};
};

TEST_F(UpperPlot, NewDataRepaintsOnlyTheirCell) {
    ASSERT_EQ(trace(0).d.yCell, 0);
    ASSERT_EQ(trace(9).d.yCell, 1);
    forgetPens();
    // The same values again: no axis moves, so nothing else asks for paint.
    post(w, 0, wave(256, 50.0f, 0.0f), 256);
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    EXPECT_TRUE(trace(0).pen) << "the trace with new data is drawn";
    EXPECT_TRUE(trace(1).pen) << "so is every trace of its cell";
    EXPECT_FALSE(trace(9).pen) << "a trace of the other row is left alone";
    EXPECT_FALSE(trace(10).pen);
    EXPECT_EQ(onScreen(w.window), fullPaint(w.window));
}

// Passes come faster than the screen shows them; the screen ends up showing
// the last one, exactly as a plot that got only that pass paints it, and the
// passes in between cost at most a paint a frame.
TEST_F(UpperPlot, AfterABurstOfPassesTheScreenShowsTheLastPass) {
    constexpr int kPasses = 40;
    const PaintFigures before = w.plot().pacer.figures;
    DWORD start = GetTickCount();
    for (int pass = 0; pass < kPasses; ++pass) {
        postPass(w, pass);
        testutil::pumpMessages();  // one pass after the other, as the dialog gets them
    }
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    const DWORD tookMs = GetTickCount() - start;
    const PaintFigures& after = w.plot().pacer.figures;
    const uint64_t frames = tookMs * 1000ull / w.plot().pacer.frameUs();
    EXPECT_LE(after.paints - before.paints, frames + 2)
        << kPasses << " passes in " << tookMs << " ms";
    EXPECT_GE(after.answered - before.answered, 1u);
    // Read before the other plot is shown, whose showing may repaint this one.
    const std::vector<uint32_t> screen = onScreen(w.window);

    // Shown beside it, so that its axes take their ranges from the same
    // paints of the same curves.
    PlotWindow only(plottest::kIqText, 600, 400, true);
    SetWindowPos(only.window, nullptr, 0, 450, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    postFirstCurves(only);
    ASSERT_TRUE(plottest::pumpUntilPainted(only));
    postPass(only, kPasses - 1);
    ASSERT_TRUE(plottest::pumpUntilPainted(only));
    EXPECT_EQ(screen, fullPaint(only.window));
}

// Requests that keep coming, each handled before the next: the plot paints
// about once a frame, never more, and goes on painting while they come.
TEST_F(UpperPlot, RequestsThatKeepComingPaintOnceAFrame) {
    PlotControl& p = w.plot();
    const uint32_t before = p.pacer.figures.paints;
    const DWORD start = GetTickCount();
    int requests = 0;
    while (GetTickCount() - start < 500) {
        post(w, 4, passCurve(requests, 4), 256);
        testutil::pumpMessages();
        ++requests;
    }
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    const DWORD tookMs = GetTickCount() - start;
    const uint64_t frames = tookMs * 1000ull / p.pacer.frameUs();
    const uint32_t paints = p.pacer.figures.paints - before;
    ASSERT_GT(static_cast<uint64_t>(requests), frames + 2) << "too few requests to show the pace";
    EXPECT_LE(paints, frames + 2) << requests << " requests in " << tookMs << " ms";
    EXPECT_GE(paints, frames / 4);
}

// Nothing clips a trace to its cell: one drawn over the strips and the row
// below must be drawn again where that row is repainted.
TEST_F(UpperPlot, ATraceBeyondItsCellIsDrawnWhereItReaches) {
    Axis& value = *trace(0).yAxis;
    value.settings.flags &= ~(AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS);
    setAxisLimits(w.plot(), value, -20, 20);
    for (int t = 1; t <= 7; ++t)
        post(w, t, wave(256, 5.0f, 0.0f), 256);
    post(w, 0, wave(256, 400.0f, 0.0f), 256);
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    forgetPens();
    for (int round = 0; round < 3; ++round) {
        post(w, 9, wave(256, 70.0f, 0.5f * round), 256);
        ASSERT_TRUE(plottest::pumpUntilPainted(w));
    }
    EXPECT_TRUE(trace(9).pen);
    EXPECT_TRUE(trace(0).pen) << "it reaches into the repainted row";
    EXPECT_FALSE(trace(1).pen) << "its neighbour stays inside its own cell";
    RECT lower = cellRect(w.plot(), 1, 3, 1, 1);
    EXPECT_EQ(part(onScreen(w.window), w.window, lower),
              part(fullPaint(w.window), w.window, lower));
}

// The end of a burst paints the update region into a DC of the window, not
// through WM_PAINT. What it paints must look as a full paint shows it, and
// what lies outside the region must stay as it was.
TEST_F(UpperPlot, UpdateRegionPaintedAtOnceLooksAsAFullPaint) {
    PlotControl& p = w.plot();
    const RECT upper = cellRect(p, 1, 1, 1, 1);
    const RECT lower = cellRect(p, 1, 3, 1, 1);
    const RECT left = cellRect(p, 0, 1, 1, 1);     // the upper value axis's strip
    const RECT between = cellRect(p, 1, 2, 1, 1);  // the strip between the rows
    const RECT straddling = {(upper.left + upper.right) / 2, upper.top + 5, upper.right + 4,
                             lower.top + 5};
    // Pieces of a cell and of an axis's strip out of the region.
    const RECT upperPiece = {upper.left + 10, upper.top + 10, upper.left + 40, upper.top + 30};
    const RECT lowerPiece = {lower.left + 10, lower.top + 20, lower.left + 40, lower.top + 40};
    const RECT axisPiece = {left.left, left.top, left.right, left.top + 30};
    struct Case {
        const char* name;
        std::vector<RECT> region;
        RECT untouched;
    } cases[] = {
        {"one cell", {upper}, lowerPiece},
        {"both cells", {upper, lower}, axisPiece},
        {"a cell and its axis", {lower, left}, upperPiece},
        {"a strip alone", {between}, upperPiece},
        {"across a cell's edge", {straddling}, lowerPiece},
    };
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvalidateRect(w.window, nullptr, FALSE);
        UpdateWindow(w.window);
        // Stale pixels where the plot is to paint, and where it must not.
        HDC dc = GetDC(w.window);
        FillRect(dc, &c.untouched, black);
        for (const RECT& r : c.region) {
            FillRect(dc, &r, black);
            InvalidateRect(w.window, &r, FALSE);
        }
        ReleaseDC(w.window, dc);
        EXPECT_TRUE(paintUpdateRegion(p));
        HRGN leftOver = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetUpdateRgn(w.window, leftOver, FALSE), NULLREGION);
        DeleteObject(leftOver);
        std::vector<uint32_t> screen = onScreen(w.window);
        std::vector<uint32_t> full = fullPaint(w.window);
        for (const RECT& r : c.region)
            EXPECT_EQ(part(screen, w.window, r), part(full, w.window, r));
        const RECT& u = c.untouched;
        EXPECT_EQ(part(screen, w.window, u),
                  std::vector<uint32_t>(
                      static_cast<size_t>((u.right - u.left) * (u.bottom - u.top)), 0u));
    }
}

// WM_PRINTCLIENT draws into the caller's DC, markers and all, and leaves it
// set up as it was.
TEST_F(UpperPlot, PrintLeavesTheCallersDcAsItWas) {
    trace(9).d.markerChar = L'x';
    trace(9).d.flags |= TF_POINTS_DIRTY;
    RECT client;
    GetClientRect(w.window, &client);
    testutil::DibCanvas canvas(client.right, client.bottom);
    HDC dc = canvas.dc();
    SetTextColor(dc, RGB(1, 2, 3));
    SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
    SetBkColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, OPAQUE);
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    SendMessageW(w.window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ASSERT_FALSE(trace(9).markers.empty());
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_RIGHT | TA_BOTTOM));
    EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    POINT origin = {-1, -1};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
}

}  // namespace
