// A repaint after new data touches the cells of the traces that changed, and
// whatever it touches looks as a full paint would show it.
#include <cmath>
#include <vector>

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

class UpperPlot : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int t = 0; t < 12; ++t)
            post(w, t, wave(256, 50.0f + 10.0f * t, 0.3f * t), 256);
        testutil::pumpMessages();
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
    testutil::pumpMessages();
    EXPECT_TRUE(trace(0).pen) << "the trace with new data is drawn";
    EXPECT_TRUE(trace(1).pen) << "so is every trace of its cell";
    EXPECT_FALSE(trace(9).pen) << "a trace of the other row is left alone";
    EXPECT_FALSE(trace(10).pen);
    EXPECT_EQ(onScreen(w.window), fullPaint(w.window));
}

// Nothing clips a trace to its cell: one drawn over the strips and the row
// below must be drawn again where that row is repainted.
TEST_F(UpperPlot, ATraceBeyondItsCellIsDrawnWhereItReaches) {
    Axis& value = *trace(0).yAxis;
    value.settings.flags &= ~(AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS);
    setAxisLimits(value, -20, 20);
    for (int t = 1; t <= 7; ++t)
        post(w, t, wave(256, 5.0f, 0.0f), 256);
    post(w, 0, wave(256, 400.0f, 0.0f), 256);
    testutil::pumpMessages();
    forgetPens();
    for (int round = 0; round < 3; ++round) {
        post(w, 9, wave(256, 70.0f, 0.5f * round), 256);
        testutil::pumpMessages();
    }
    EXPECT_TRUE(trace(9).pen);
    EXPECT_TRUE(trace(0).pen) << "it reaches into the repainted row";
    EXPECT_FALSE(trace(1).pen) << "its neighbour stays inside its own cell";
    RECT lower = cellRect(w.plot(), 1, 3, 1, 1);
    EXPECT_EQ(part(onScreen(w.window), w.window, lower),
              part(fullPaint(w.window), w.window, lower));
}

}  // namespace
