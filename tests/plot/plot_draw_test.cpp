// Axis update and auto-range, axis measuring and painting, trace drawing.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/data_source.h"
#include "tests/plot/plot_test_util.h"

namespace {

using plottest::axisLength;
using plottest::dataWord;
using plottest::layoutTick;
using plottest::marginThickness;
using plottest::newValues;
using plottest::Picture;
using plottest::PlotWindow;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float* copyValues(const std::vector<float>& v) {
    float* a = new float[v.size()];
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = v[i];
    return a;
}

// A plot with one x and one y axis and one trace fed through the messages.
class OneTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        TraceDescriptor d = plottest::blankDescriptor();
        ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    }
    void feed(const std::vector<float>& values, int trace = 0) {
        ASSERT_EQ(w.send(PXM_SETDATA, dataWord(trace, static_cast<int>(values.size())),
                         reinterpret_cast<LPARAM>(copyValues(values))),
                  0);
        w.send(PXM_INVALIDATE, 0, 0);
    }
    PlotControl& plot() { return w.plot(); }
    Axis& x() { return *plot().axes[0]; }
    Axis& y() { return *plot().axes[1]; }
    Trace& trace(size_t i = 0) { return *plot().traces[i]; }
    void paint() { Picture shot(w.window); }
    void tick(int n) {
        for (int i = 0; i < n; ++i)
            w.send(WM_TIMER, 42);
    }

    PlotWindow w{L"\002X\003Y", 400, 300};
};

// --- Range update and auto-range --------------------------------------------

TEST(AxisUpdate, NewAxisWithoutTraces) {
    PlotWindow w(L"\003Y", 300, 200);
    Axis& y = *w.plot().axes[0];
    AxisExtent e = dataExtent(w.plot(), y);
    EXPECT_EQ(e.min, 0);
    EXPECT_EQ(e.max, 10);
    y.clearTicks();
    updateAxis(w.plot(), y);
    ASSERT_FALSE(y.ticks.empty());
    EXPECT_EQ(y.ticks[0].value, 0);
    EXPECT_EQ(y.ticks.back().value, 10);
    EXPECT_EQ(y.compressCountdown, 1000);
}

TEST_F(OneTrace, ExtentWithAndWithoutZero) {
    feed({3, 4, 7, 5});
    AxisExtent e = dataExtent(plot(), y());
    EXPECT_EQ(e.min, 0);
    EXPECT_EQ(e.max, 7);
    y().settings.flags &= ~AXF_ZERO_VISIBLE;
    e = dataExtent(plot(), y());
    EXPECT_EQ(e.min, 3);
    EXPECT_EQ(e.max, 7);
    // The x dimension of the same trace: the indices 0 ... 3.
    e = dataExtent(plot(), x());
    EXPECT_EQ(e.max, 3);
}

TEST_F(OneTrace, AllValuesEqual) {
    feed({5, 5, 5});
    AxisExtent e = dataExtent(plot(), y());
    EXPECT_EQ(e.min, 0);
    EXPECT_EQ(e.max, 5);
    y().settings.flags &= ~AXF_ZERO_VISIBLE;
    e = dataExtent(plot(), y());
    EXPECT_EQ(e.min, 0);
    EXPECT_EQ(e.max, 10);
}

TEST_F(OneTrace, ZeroCentredMapsSymmetrically) {
    y().settings.flags |= AXF_ZERO_CENTRED;
    feed({-2, 8, 1});
    paint();
    EXPECT_EQ(y().rangeMin, -2);
    EXPECT_EQ(y().rangeMax, 8);
    EXPECT_GE(y().ticks[0].value, -2);
    EXPECT_LE(y().ticks.back().value, 8);
    int32_t length = axisLength(plot(), y());
    EXPECT_EQ(y().transform->toPixel(-8), length - y().insets[kInsetBottom]);
    EXPECT_EQ(y().transform->toPixel(8), y().insets[kInsetTop]);
}

TEST_F(OneTrace, ExpandAtOnceCompressAfterTheDelay) {
    std::vector<float> ten(11), twelve(13), nine(10);
    for (size_t i = 0; i < 13; ++i) {
        if (i < 11)
            ten[i] = static_cast<float>(i);
        twelve[i] = static_cast<float>(i);
        if (i < 10)
            nine[i] = static_cast<float>(i);
    }
    feed(ten);
    paint();
    EXPECT_EQ(y().rangeMax, 10);
    feed(twelve);
    paint();
    EXPECT_EQ(y().rangeMax, 12);
    EXPECT_EQ(y().compressCountdown, 1000);
    feed(nine);
    paint();
    EXPECT_EQ(y().rangeMax, 12);
    tick(9);
    EXPECT_EQ(y().rangeMax, 12);
    EXPECT_EQ(y().compressCountdown, 100);
    tick(1);
    EXPECT_EQ(y().rangeMin, 0);
    EXPECT_EQ(y().rangeMax, 9);
    // On the data now: the next check changes nothing but keeps checking, so
    // data that arrive later inside the range are still followed.
    tick(10);
    EXPECT_EQ(y().rangeMax, 9);
    EXPECT_EQ(y().compressCountdown, 1000);
    feed({0, 1, 5});
    paint();
    EXPECT_EQ(y().rangeMax, 9) << "no expansion needed";
    tick(10);
    EXPECT_EQ(y().rangeMax, 5);
    // Auto-expansion alone also compresses; neither option: the range stays.
    y().settings.flags &= ~(AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS);
    feed({1, 2});
    y().compressCountdown = 100;
    tick(1);
    EXPECT_EQ(y().rangeMax, 5);
}

// Every paint's strip check measures all axes; measuring is no range update,
// so a busy axis does not hold off the compression of another one.
TEST(AxisUpdate, EachAxisCompressesAtItsOwnDelay) {
    PlotWindow w(L"\002X\003A\003B\004\0211\004\0212", 400, 300);
    PlotControl& p = w.plot();
    ASSERT_EQ(p.traces.size(), 2u);
    Axis& a = *p.axes[1];
    Axis& b = *p.axes[2];
    ASSERT_EQ(p.traces[0]->yAxis, &a);
    ASSERT_EQ(p.traces[1]->yAxis, &b);
    auto feed = [&](int trace, float top) {
        ASSERT_EQ(
            w.send(PXM_SETDATA, dataWord(trace, 2), reinterpret_cast<LPARAM>(copyValues({0, top}))),
            0);
        w.send(PXM_INVALIDATE, 0, 0);
        Picture shot(w.window);
    };
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i)
            w.send(WM_TIMER, 42);
    };
    feed(0, 10);
    feed(1, 10);
    tick(20);  // both settle on their data
    feed(0, 20);
    feed(1, 20);
    ASSERT_EQ(a.rangeMax, 20);
    feed(0, 4);  // A shrinks: compression due 1000 ms after its last update
    tick(3);
    for (float top : {30.0f, 40.0f, 50.0f}) {
        feed(1, top);  // B grows and is measured, with A, for the strip check
        ASSERT_EQ(b.rangeMax, top);
        tick(2);
    }
    EXPECT_EQ(a.rangeMax, 20) << "not before A's own delay";
    tick(1);
    EXPECT_EQ(a.rangeMax, 4) << "1000 ms after A's last update";
}

TEST_F(OneTrace, NoCompressionWithoutDelayOrBelowTheMinimumSpan) {
    y().settings.compressDelay = 0;
    feed({0, 20});
    paint();
    EXPECT_EQ(y().rangeMax, 20);
    EXPECT_EQ(y().compressCountdown, 0);
    feed({0, 5});
    tick(30);
    EXPECT_EQ(y().rangeMax, 20);

    y().settings.compressDelay = 10;
    y().settings.minSpan = 2;
    feed({0, 1.5f});
    autoRange(plot(), y());
    EXPECT_EQ(y().rangeMax, 20);
    y().settings.minSpan = 1;
    autoRange(plot(), y());
    EXPECT_EQ(y().rangeMax, 1.5f);
}

TEST_F(OneTrace, TypedLimitsSurviveTheNextUpdate) {
    feed({0, 5});
    paint();
    setAxisLimits(plot(), y(), -3, 30);
    updateAxis(plot(), y());
    paint();
    EXPECT_EQ(y().rangeMin, -3);
    EXPECT_EQ(y().rangeMax, 30);
    EXPECT_EQ(y().ticks.back().value, 30);
}

TEST(AxisUpdate, VerticalTickCountFollowsTheCellLength) {
    // One tick per 15 pixels: 151 pixels give count 10 (step 1 on 0 ... 10),
    // 136 pixels count 9, for which a power of ten is the next step.
    struct Case {
        int length;
        size_t ticks;
    } cases[] = {{151, 11}, {136, 2}};
    for (const Case& c : cases) {
        PlotWindow w(L"\003Y", 300, 300);
        Axis& y = *w.plot().axes[0];
        w.plot().rows.cell(1)->setSize(c.length);
        y.clearTicks();  // a range that did not change keeps its ticks
        updateAxis(w.plot(), y);
        EXPECT_EQ(y.ticks.size(), c.ticks) << c.length;
    }
}

TEST(AxisUpdate, HorizontalLabelsDoNotOverlap) {
    for (int width : {120, 300, 700}) {
        PlotWindow w(L"\002X", width + 100, 200);
        Axis& x = *w.plot().axes[0];
        x.pendingMin = 0;
        x.pendingMax = 12345.6f;
        Picture shot(w.window);
        ASSERT_GE(x.ticks.size(), 3u) << width;
        // The extra tick at the range end may crowd its neighbour, as it
        // does on every axis; the regular ones keep their distance.
        for (size_t i = 0; i + 2 < x.ticks.size(); ++i) {
            layoutTick(w.plot(), x.ticks[i]);
            layoutTick(w.plot(), x.ticks[i + 1]);
            EXPECT_LE(x.ticks[i].labelRect.right, x.ticks[i + 1].labelRect.left)
                << width << " " << i;
        }
    }
}

TEST_F(OneTrace, ResizeMovesTheTickLabels) {
    feed({0, 10});
    paint();
    AxisTick& top = y().ticks.back();
    layoutTick(plot(), top);
    int32_t before = top.pixel;
    SetWindowPos(w.window, nullptr, 0, 0, 400, 500, SWP_NOZORDER | SWP_NOMOVE);
    paint();
    AxisTick& again = y().ticks.back();
    layoutTick(plot(), again);
    EXPECT_EQ(again.pixel, y().transform->toPixel(again.value));
    EXPECT_EQ(y().ticks[0].value, 0);
    layoutTick(plot(), y().ticks[0]);
    EXPECT_GT(y().ticks[0].pixel, before + 150);
}

TEST_F(OneTrace, InsetsKeepThickLinesAndMarkersInside) {
    trace().d.lineWidth = 7;
    trace().d.markerChar = L'W';
    std::vector<float> ramp(21);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    feed(ramp);  // beyond the fresh ranges: the updates measure the trace
    paint();
    EXPECT_GE(y().insets[kInsetTop], 3);
    EXPECT_GE(y().insets[kInsetBottom], 4);
    EXPECT_EQ(y().insets[kInsetLeft], 0);
    EXPECT_GE(x().insets[kInsetLeft], 3);
    EXPECT_EQ(x().insets[kInsetTop], 0);
    // The marker was measured in its own font, which a tall face makes wider.
    HDC dc = GetDC(w.window);
    SelectObject(dc, trace().markerFont.get());
    SIZE s;
    GetTextExtentPoint32W(dc, L"W", 1, &s);
    ReleaseDC(w.window, dc);
    EXPECT_EQ(x().insets[kInsetRight], std::max<int32_t>(s.cx - s.cx / 2, 4));
}

// --- Measuring and painting -------------------------------------------------

int32_t widestLabel(PlotControl& p, Axis& a) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, a.labelFont.get());
    int32_t widest = 0;
    for (AxisTick& t : a.ticks) {
        layoutTick(p, t);
        SIZE s;
        GetTextExtentPoint32W(dc, t.label, lstrlenW(t.label), &s);
        widest = std::max<int32_t>(widest, s.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return widest;
}

SIZE captionSize(Axis& a, const wchar_t* text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, a.captionFont.get());
    SIZE s;
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s;
}

TEST(AxisMeasure, VerticalThicknessOnEitherSide) {
    PlotWindow w(L"\002X\003Links\003Rechts", 400, 300);
    PlotControl& p = w.plot();
    for (Axis* a : {p.axes[1], p.axes[2]}) {
        a->pendingMin = 0;
        a->pendingMax = 1000;
        int32_t out[4] = {0, 0, 0, 0};
        int32_t len = measureAxis(p, *a, out);
        int32_t expected = 4 + widestLabel(p, *a) + captionSize(*a, a->caption.c_str()).cy;
        bool right = (a->flags() & AXF_FAR_SIDE) != 0;
        EXPECT_EQ(out[right ? 3 : 1], expected);
        EXPECT_EQ(out[right ? 1 : 3], 0);
        EXPECT_GE(out[0], 8);
        EXPECT_GE(out[2], 8);
        // The caption, centred on the cell, reaches into the strips beside it.
        int32_t captionLength = captionSize(*a, a->caption.c_str()).cx;
        EXPECT_EQ(len, std::max<int32_t>(20, captionLength - 2 * std::min(out[0], out[2])));
    }
}

TEST(AxisMeasure, VerticalMinimumsAndLongCaption) {
    PlotWindow w(L"\003Y", 400, 300);
    Axis& y = *w.plot().axes[0];
    y.caption.clear();
    int32_t out[4] = {0, 0, 0, 0};
    EXPECT_EQ(measureAxis(w.plot(), y, out), 20);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[2], 8);
    const wchar_t* longCaption = L"Eine Beschriftung, die weit ragt";
    y.caption.assign(longCaption);
    int32_t wCaption = captionSize(y, longCaption).cx;
    ASSERT_GT(wCaption, 140);
    // The cell is 100 pixels shorter than the caption: 50 stick out each way,
    // and the cell may stay as it is.
    w.plot().rows.cell(1)->setSize(wCaption - 100);
    int32_t m[4] = {0, 0, 0, 0};
    EXPECT_EQ(measureAxis(w.plot(), y, m), wCaption - 100);
    EXPECT_EQ(m[0], 50);
    EXPECT_EQ(m[2], 50);
}

TEST(AxisMeasure, HorizontalOverhangs) {
    for (bool mirrored : {false, true}) {
        PlotWindow w(L"\002X", 500, 200);
        Axis& x = *w.plot().axes[0];
        if (mirrored)
            x.settings.flags |= AXF_MIN_AT_FAR_END;
        x.pendingMin = 0;
        x.pendingMax = 100000;
        x.caption.clear();
        int32_t out[4] = {0, 0, 0, 0};
        int32_t len = measureAxis(w.plot(), x, out);
        wchar_t first[64], last[64];
        formatAxisValue(x, x.ticks[0].value, first, 64);
        formatAxisValue(x, x.ticks.back().value, last, 64);
        int32_t w1 = captionSize(x, L"").cx;
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, x.labelFont.get());
        SIZE s1, s2;
        GetTextExtentPoint32W(dc, first, lstrlenW(first), &s1);
        GetTextExtentPoint32W(dc, last, lstrlenW(last), &s2);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        (void)w1;
        // The first tick lies at the start (or the end when mirrored), the
        // last one at the end (or the start): half of each label sticks out.
        int32_t length = axisLength(w.plot(), x);
        int32_t a = x.transform->toPixel(x.ticks[0].value);
        int32_t b = x.transform->toPixel(x.ticks.back().value);
        if (!mirrored) {
            EXPECT_EQ(out[0], s1.cx / 2 - a);
            EXPECT_EQ(out[2], s2.cx / 2 + b - length);
        } else {
            EXPECT_EQ(out[0], s2.cx / 2 - b);
            EXPECT_EQ(out[2], s1.cx / 2 + a - length);
        }
        EXPECT_GT(out[0], 0) << mirrored;
        EXPECT_GT(out[2], 0) << mirrored;
        EXPECT_EQ(len, s1.cx + s2.cx - out[0] - out[2]);
        EXPECT_EQ(out[3], 4 + s1.cy);
        EXPECT_EQ(out[1], 0);
    }
}

TEST(AxisMeasure, DigitalAxisFromItsName) {
    PlotWindow w(L"", 400, 300);
    AxisTemplate t;
    t.flags = AXF_DEFAULT_Y | AXF_TIME_DIGITAL | AXF_OWN_CELL;
    t.name.assign(L"Bit");
    Axis* d = createAxis(w.plot(), t);
    int32_t out[4] = {0, 0, 0, 0};
    int32_t h = measureAxis(w.plot(), *d, out);
    EXPECT_EQ(h, captionSize(*d, L"Bit").cy);
    EXPECT_EQ(out[0], h / 2);
    EXPECT_EQ(out[0] + out[2], h);
    EXPECT_EQ(out[1], h);
    EXPECT_TRUE(d->ticks.empty());
}

// Draws one axis into a white memory DC of its strip and counts dark pixels
// in the inner (tick) and outer (caption) halves.
struct StripInk {
    int inner = 0;
    int outer = 0;
};

StripInk drawStrip(PlotControl& p, Axis& a) {
    int32_t width = marginThickness(p, a), height = axisLength(p, a);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp =
        CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    {
        CachedDc measuring(p.dcCache);
        layoutTicks(a, axisFrame(p, a), measuring.dc());
    }
    plottest::drawAxis(p, a, dc);
    GdiFlush();
    StripInk ink;
    for (int yy = 0; yy < height; ++yy) {
        for (int xx = 0; xx < width; ++xx) {
            uint32_t px = bits[yy * width + xx] & 0xFFFFFF;
            if (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) > 3 * 128)
                continue;
            // A left strip has its inner edge on the right.
            bool innerHalf = xx >= width / 2;
            (innerHalf ? ink.inner : ink.outer)++;
        }
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return ink;
}

TEST(AxisDraw, TicksLabelsAndCaption) {
    PlotWindow w(L"\003Abstand\tmm", 400, 300);
    PlotControl& p = w.plot();
    Axis& y = *p.axes[0];
    Picture first(w.window);                                 // measures and sizes the strips
    p.columns.cell(0)->setSize(marginThickness(p, y) + 20);  // room between labels and caption
    invalidateTickLayout(y);
    StripInk full = drawStrip(p, y);
    EXPECT_GT(full.inner, 20);
    EXPECT_GT(full.outer, 20);

    OwnedText saved = y.caption;
    y.caption.clear();
    StripInk ticksOnly = drawStrip(p, y);
    EXPECT_GT(ticksOnly.inner, 20);
    EXPECT_EQ(ticksOnly.outer, 0);

    y.caption = saved;
    y.clearTicks();
    StripInk captionOnly = drawStrip(p, y);
    EXPECT_EQ(captionOnly.inner, 0);
    EXPECT_GT(captionOnly.outer, 20);

    updateAxis(p, y);
    y.settings.flags &= ~AXF_VISIBLE;
    StripInk hidden = drawStrip(p, y);
    EXPECT_EQ(hidden.inner + hidden.outer, 0);
}

TEST(AxisDraw, EndLabelHits) {
    PlotWindow w(L"\003Y", 400, 300);
    Axis& y = *w.plot().axes[0];
    Picture shot(w.window);
    ASSERT_GE(y.ticks.size(), 3u);
    auto centre = [](const AxisTick& t) {
        return POINT{(t.labelRect.left + t.labelRect.right) / 2,
                     (t.labelRect.top + t.labelRect.bottom) / 2};
    };
    layoutTick(w.plot(), y.ticks[1]);
    EXPECT_EQ(hitEndLabel(y, centre(y.ticks[0])), &y.ticks[0]);
    EXPECT_EQ(hitEndLabel(y, centre(y.ticks.back())), &y.ticks.back());
    EXPECT_EQ(hitEndLabel(y, centre(y.ticks[1])), nullptr);
    y.pendingMin = y.pendingMax = 5;
    y.rangeMin = y.rangeMax = 5;
    y.clearTicks();
    updateAxis(w.plot(), y);
    ASSERT_EQ(y.ticks.size(), 1u);
    layoutTick(w.plot(), y.ticks[0]);
    EXPECT_EQ(hitEndLabel(y, centre(y.ticks[0])), nullptr);
}

// --- Trace points and drawing -----------------------------------------------

TEST_F(OneTrace, RunsBreakAtNonFiniteValues) {
    trace().d.markerChar = L'o';
    feed({1, 2, kNaN, 4, 5, kInf, -kInf, 8, 9, 10});
    paint();
    Trace& t = trace();
    ASSERT_EQ(t.runs.size(), 3u);
    EXPECT_EQ(t.runs[0].count, 2u);
    EXPECT_EQ(t.runs[1].count, 2u);
    EXPECT_EQ(t.runs[2].count, 3u);
    EXPECT_EQ(t.points[t.runs[2].first].y, y().transform->toPixel(8));
    ASSERT_EQ(t.markers.size(), 10u);
    int32_t length = axisLength(plot(), y());
    EXPECT_EQ(t.markers[2].y, 0);       // NaN has its sign clear, like +inf
    EXPECT_EQ(t.markers[5].y, 0);       // +inf at the top
    EXPECT_EQ(t.markers[6].y, length);  // -inf at the bottom
    EXPECT_EQ(t.markers[6].x, x().transform->toPixel(6));
    EXPECT_EQ(t.d.flags & TF_POINTS_DIRTY, 0u);
}

TEST_F(OneTrace, ShorterSourceCounts) {
    Trace& t = trace();
    t.d.xSource = new IndexSource(100);
    t.d.ySource = new ArraySource(50, newValues(50));
    t.d.flags |= TF_POINTS_DIRTY;
    paint();
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0].count, 50u);
    EXPECT_TRUE(t.markers.empty());
}

RECT plotCell(const PlotControl& p, int column, int row) {
    return cellRect(p, static_cast<int8_t>(2 * column + 1), static_cast<int8_t>(2 * row + 1), 1, 1);
}

TEST_F(OneTrace, OnePointDrawsOnlyItsMarker) {
    Trace& t = trace();
    t.d.lineColour = RGB(255, 0, 0);
    t.d.lineWidth = 5;
    t.d.markerChar = L'O';
    t.d.markerColour = RGB(0, 0, 255);
    feed({4});
    Picture shot(w.window);
    ASSERT_EQ(t.runs.size(), 1u);
    RECT cell = plotCell(plot(), 0, 0);
    EXPECT_EQ(shot.count(cell, RGB(255, 0, 0)), 0);
    EXPECT_GT(shot.count(cell, RGB(0, 0, 255)), 5);
}

TEST_F(OneTrace, InvisibleTraceComputedNotDrawn) {
    trace().d.lineColour = RGB(255, 0, 0);
    trace().d.flags &= ~TF_VISIBLE;
    feed({1, 8, 3, 9});
    Picture shot(w.window);
    EXPECT_EQ(trace().runs.size(), 1u);
    EXPECT_EQ(shot.count(plotCell(plot(), 0, 0), RGB(255, 0, 0)), 0);
}

TEST_F(OneTrace, InvisibleAxisStillShowsItsTraces) {
    trace().d.lineColour = RGB(255, 0, 0);
    y().settings.flags &= ~AXF_VISIBLE;
    feed({1, 8, 3, 9});
    Picture shot(w.window);
    EXPECT_GT(shot.count(plotCell(plot(), 0, 0), RGB(255, 0, 0)), 50);
    // Neither measured nor drawn: its strip shrinks to nothing.
    EXPECT_LT(plot().columns.cell(0)->size(), 10);
}

TEST_F(OneTrace, HandedOutSourcesKeepTheOldCurveUntilInvalidated) {
    trace().d.lineColour = RGB(255, 0, 0);
    trace().d.markerChar = L'O';
    trace().d.markerColour = RGB(0, 0, 255);
    feed({1, 8, 3, 9});
    paint();
    TraceDescriptor d = plottest::blankDescriptor();
    d.traceIndex = 0;
    ASSERT_EQ(w.send(PXM_GETTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    {
        Picture shot(w.window);
        EXPECT_GT(shot.count(plotCell(plot(), 0, 0), RGB(255, 0, 0)), 50);
        EXPECT_GT(shot.count(plotCell(plot(), 0, 0), RGB(0, 0, 255)), 20);
    }
    w.send(PXM_INVALIDATE, 0, 1);
    Picture shot(w.window);
    EXPECT_TRUE(trace().runs.empty());
    EXPECT_TRUE(trace().d.flags & TF_POINTS_DIRTY);
    // Neither the line nor the markers of the old data stay.
    EXPECT_EQ(shot.count(plotCell(plot(), 0, 0), RGB(255, 0, 0)), 0);
    EXPECT_EQ(shot.count(plotCell(plot(), 0, 0), RGB(0, 0, 255)), 0);
    delete[] d.name;
    delete[] d.markerFont.face;
    destroySource(d.xSource);
    destroySource(d.ySource);
}

// The upper plot of the main dialog with known curves in both rows.
TEST(PlotPicture, UpperPlotShowsCurvesTicksAndCaptions) {
    PlotWindow w(plottest::kIqText, 700, 360);
    PlotControl& p = w.plot();
    const int n = 256;
    float* sine = new float[n];
    float* spectrum = new float[n];
    for (int i = 0; i < n; ++i) {
        sine[i] = 100.0f * std::sin(static_cast<float>(i) * 0.1f);
        spectrum[i] = 50.0f + 40.0f * std::cos(static_cast<float>(i) * 0.05f);
    }
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(0, n), reinterpret_cast<LPARAM>(sine)), 0);
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(9, n), reinterpret_cast<LPARAM>(spectrum)), 0);
    w.send(PXM_INVALIDATE, 0, 0);
    Picture shot(w.window);

    const COLORREF colour0 = RGB(192, 192, 0), colour9 = RGB(0, 128, 255);
    RECT upper = plotCell(p, 0, 0), lower = plotCell(p, 0, 1);
    EXPECT_GT(shot.count(upper, colour0), 200);
    EXPECT_EQ(shot.count(lower, colour0), 0);
    EXPECT_GT(shot.count(lower, colour9), 200);
    EXPECT_EQ(shot.count(upper, colour9), 0);
    EXPECT_NEAR(p.axes[1]->rangeMin, -100.0f, 0.1f);  // auto-ranged onto the sine

    // Labels and captions: dark ink in the strips beside both rows, and
    // the background colour elsewhere in them.
    auto ink = [&](const RECT& r) {
        int dark = 0;
        for (int yy = r.top; yy < r.bottom; ++yy) {
            for (int xx = r.left; xx < r.right; ++xx) {
                COLORREF c = shot.at(xx, yy);
                dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100;
            }
        }
        return dark;
    };
    int lastColumn = p.columns.count() - 1, lastRow = p.rows.count() - 1;
    for (int row : {1, 3}) {
        RECT left = cellRect(p, 0, static_cast<int8_t>(row), 1, 1);
        RECT right = cellRect(p, static_cast<int8_t>(lastColumn), static_cast<int8_t>(row), 1, 1);
        EXPECT_GT(left.right - left.left, 20) << row;
        EXPECT_GT(ink(left), 100) << row;
        EXPECT_GT(ink(right), 100) << row;
    }
    RECT bottom = cellRect(p, 1, static_cast<int8_t>(lastRow), 1, 1);
    EXPECT_GT(ink(bottom), 100);
    EXPECT_EQ(shot.at(2, 2), RGB(250, 250, 250));
    EXPECT_EQ(shot.at(upper.left + 1, upper.top + 1), RGB(245, 245, 245));
}

// The client area through WM_PRINTCLIENT, pixel for pixel.
std::vector<uint32_t> printed(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    testutil::DibCanvas canvas(r.right, r.bottom);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    return canvas.read();
}

// A still target in the upper plot of the dialog: the gate windows come once,
// the other curves again and again with the same values. The "Fenster" axis
// is fitted onto the windows' 0 ... 1 by the compression a second later; the
// windows must be drawn on that fitted axis, not on the one before, and a
// size round trip must find nothing to draw differently.
TEST(PlotPicture, StillDataLookTheSameAfterASizeRoundTrip) {
    PlotWindow w(plottest::kIqText, 700, 360);
    const int n = 256;
    auto gate = [&](int from, int to) {
        float* v = new float[n];
        for (int i = 0; i < n; ++i) {
            float t = static_cast<float>(i - from) / static_cast<float>(to - from);
            v[i] = i < from || i >= to ? 0.0f : 0.5f - 0.5f * std::cos(6.2831853f * t);
        }
        return v;
    };
    auto block = [&] {
        for (int trace : {0, 1, 8, 9, 10, 11}) {
            float* v = new float[n];
            for (int i = 0; i < n; ++i)
                v[i] = (trace < 2 ? 0.0f : 60.0f) +
                       50.0f * std::sin(0.07f * static_cast<float>(i * (trace + 1)));
            ASSERT_EQ(w.send(PXM_SETDATA, dataWord(trace, n), reinterpret_cast<LPARAM>(v)), 0);
        }
        // As the measurement asks: the traces it just sent, no others.
        w.send(PXM_INVALIDATE, 0, 0xF03);
        Picture shown(w.window);
    };
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(2, n), reinterpret_cast<LPARAM>(gate(85, 170))), 0);
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(3, n), reinterpret_cast<LPARAM>(gate(170, 256))), 0);
    w.send(PXM_INVALIDATE, 0, 0xC);
    block();
    for (int round = 0; round < 12; ++round) {
        for (int t = 0; t < 2; ++t)
            w.send(WM_TIMER, 42);
        block();
    }
    Axis& windows = *w.plot().axes[2];
    ASSERT_EQ(std::wstring(windows.settings.name.c_str()), L"Fenster");
    ASSERT_EQ(windows.rangeMax, 1.0f) << "fitted onto the windows by now";

    std::vector<uint32_t> first = printed(w.window);
    // The first window's curve (its own colour in the upper cell) reaches up
    // to the top of the cell, where 1.0 of its axis lies.
    RECT upper = plotCell(w.plot(), 0, 0);
    RECT client;
    GetClientRect(w.window, &client);
    int highest = upper.bottom;
    for (int y = upper.top; y < upper.bottom && highest == upper.bottom; ++y) {
        for (int x = upper.left; x < upper.right; ++x) {
            uint32_t p = first[static_cast<size_t>(y * client.right + x)];
            if (p == 0xFF4100u)  // RGB(255, 65, 0) as the DIB stores it
                highest = y;
        }
    }
    EXPECT_LE(highest, upper.top + 4) << "the window's 1.0 is drawn at " << highest - upper.top
                                      << " of a cell " << upper.bottom - upper.top << " high";

    SetWindowPos(w.window, nullptr, 0, 0, 900, 500, SWP_NOZORDER | SWP_NOMOVE);
    Picture larger(w.window);
    SetWindowPos(w.window, nullptr, 0, 0, 700, 360, SWP_NOZORDER | SWP_NOMOVE);
    std::vector<uint32_t> again = printed(w.window);
    ASSERT_EQ(again.size(), first.size());
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
        differing += first[i] != again[i];
    EXPECT_EQ(differing, 0u) << "pixels that differ after the size round trip";
}

// Whatever moves an axis's scale, a trace on it that got no new data is
// drawn where a fresh computation puts it.
TEST(PlotPicture, EveryTraceFollowsItsAxisWhateverMovedIt) {
    struct Case {
        const char* what;
        void (*move)(PlotWindow& w);
    } cases[] = {
        {"the other trace's data grew",
         [](PlotWindow& w) {
             float* v = newValues(6, 0, 10);
             ASSERT_EQ(w.send(PXM_SETDATA, dataWord(0, 6), reinterpret_cast<LPARAM>(v)), 0);
             w.send(PXM_INVALIDATE, 0, 1);
         }},
        {"the other trace's data shrank, the compression followed",
         [](PlotWindow& w) {
             float* v = newValues(6, 0, 0.25f);
             ASSERT_EQ(w.send(PXM_SETDATA, dataWord(0, 6), reinterpret_cast<LPARAM>(v)), 0);
             w.send(PXM_INVALIDATE, 0, 1);
             Picture between(w.window);
             for (int i = 0; i < 10; ++i)
                 w.send(WM_TIMER, 42);
         }},
        {"limits were typed",
         [](PlotWindow& w) {
             Axis& y = *w.plot().axes[1];
             y.settings.flags &= ~(AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS);
             setAxisLimits(w.plot(), y, -20, 20);
         }},
        {"the window grew",
         [](PlotWindow& w) {
             SetWindowPos(w.window, nullptr, 0, 0, 500, 420, SWP_NOZORDER | SWP_NOMOVE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlotWindow w(L"\002X\003Y\004a\004b", 400, 300);
        ASSERT_EQ(w.send(PXM_SETDATA, dataWord(0, 6), reinterpret_cast<LPARAM>(newValues(6))), 0);
        ASSERT_EQ(
            w.send(PXM_SETDATA, dataWord(1, 6), reinterpret_cast<LPARAM>(newValues(6, 1, 0.5f))),
            0);
        w.send(PXM_INVALIDATE, 0, 0);
        Picture first(w.window);
        Trace& still = *w.plot().traces[1];
        const std::vector<POINT> before(still.points.begin(), still.points.end());
        c.move(w);
        Picture moved(w.window);
        const std::vector<POINT> shown(still.points.begin(), still.points.end());
        still.d.flags |= TF_POINTS_DIRTY;
        computePoints(still);
        ASSERT_EQ(shown.size(), still.points.size());
        bool same = true, unmoved = true;
        for (size_t i = 0; i < shown.size(); ++i) {
            same = same && shown[i].x == still.points[i].x && shown[i].y == still.points[i].y;
            unmoved = unmoved && shown[i].x == before[i].x && shown[i].y == before[i].y;
        }
        EXPECT_TRUE(same) << "drawn on a scale it was not computed for";
        EXPECT_FALSE(unmoved) << "the case moved no scale";
    }
}

}  // namespace

namespace {

TEST_F(OneTrace, LabelsThatGrowWidenTheirStrip) {
    feed({0, 5, 10});
    paint();
    const int32_t before = plot().columns.cell(0)->size();
    feed({0, 50000, 123456});
    paint();
    const int32_t after = plot().columns.cell(0)->size();
    EXPECT_GT(after, before) << "six-digit labels need more room than two-digit ones";
    int32_t need[4] = {0, 0, 0, 0};
    measureAxis(plot(), y(), need);
    EXPECT_GE(after, need[1]);
    // Shrinking data keep the wider strip: no jumping layout.
    feed({0, 1, 2});
    paint();
    y().compressCountdown = 100;
    tick(1);
    paint();
    EXPECT_EQ(plot().columns.cell(0)->size(), after);
}

}  // namespace

namespace {

// Every GDI object a plot made (brushes, axis pens and fonts, trace pens,
// brushes and marker fonts) is gone with its window; painting twice and
// changing an axis's side make no second copies.
TEST(PlotResources, WindowTakesItsGdiObjectsAlong) {
    std::vector<HGDIOBJ> made;
    DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (int round = 0; round < 20; ++round) {
        PlotWindow w(plottest::kIqText, 500, 360);
        PlotControl& p = w.plot();
        for (int t = 0; t < 12; ++t) {
            p.traces[static_cast<size_t>(t)]->d.markerChar = L'x';
            p.traces[static_cast<size_t>(t)]->d.fillColour = RGB(1, 2, 3);
            ASSERT_EQ(w.send(PXM_SETDATA, dataWord(t, 32),
                             reinterpret_cast<LPARAM>(newValues(32, -5.0f * t))),
                      0);
        }
        p.traces[0]->fill.push_back(POINT{0, 0});
        p.traces[0]->fill.push_back(POINT{30, 0});
        p.traces[0]->fill.push_back(POINT{0, 30});
        w.send(PXM_INVALIDATE, 0, 0);
        { Picture first(w.window); }
        p.axes[1]->settings.flags ^= AXF_FAR_SIDE;
        p.flags |= PF_REBUILD;
        { Picture second(w.window); }
        made.push_back(p.backgroundBrush.get());
        made.push_back(p.plotBrush.get());
        for (Axis* a : p.axes) {
            made.push_back(a->tickPen.get());
            made.push_back(a->labelFont.get());
            made.push_back(a->captionFont.get());
        }
        for (Trace* t : p.traces) {
            made.push_back(t->pen.get());
            made.push_back(t->markerFont.get());
        }
        made.push_back(p.traces[0]->fillBrush.get());
        for (HGDIOBJ o : made)
            ASSERT_NE(o, nullptr);
    }
    size_t alive = 0;
    for (HGDIOBJ o : made)
        alive += GetObjectType(o) != 0;
    EXPECT_EQ(alive, 0u);
    // Where the system counts GDI objects, the count catches copies nobody
    // kept a handle of; a little slack for the system's own caches.
    if (before != 0) {
        EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before + 8);
    }
}

}  // namespace

namespace {

int paintsSeen = 0;
WNDPROC plotProc = nullptr;
constexpr int kFirstBurstTrace = 4;
constexpr int kLastBurstTrace = 9;

// Forgets the pens of the burst's traces; it returns whether one of them
// had one. A trace's pen is made by its first line pass.
bool burstTracesDrawn(PlotControl& plot) {
    bool drawn = false;
    for (int t = kFirstBurstTrace; t <= kLastBurstTrace; ++t) {
        Trace& trace = *plot.traces[static_cast<size_t>(t)];
        drawn = drawn || trace.pen;
        trace.pen.reset();
    }
    return drawn;
}

// Counts the messages that drew the burst's traces, whether the plot paints
// them at WM_PAINT or at the end of the burst.
LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = CallWindowProcW(plotProc, window, message, wParam, lParam);
    if (message != WM_NCDESTROY && burstTracesDrawn(*plotFromWindow(window)))
        ++paintsSeen;
    return r;
}

// The measurement posts a burst of curves per block; one repaint shows them
// all, where a repaint per curve would cost the UI thread six.
TEST(PlotRepaint, ABurstOfPostedCurvesPaintsOnce) {
    PlotWindow w(plottest::kIqText, 600, 400, true);
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    plotProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc)));
    burstTracesDrawn(w.plot());
    paintsSeen = 0;
    for (int trace = kFirstBurstTrace; trace <= kLastBurstTrace; ++trace) {
        float* values = new float[64];
        for (int i = 0; i < 64; ++i)
            values[i] = static_cast<float>(trace * i % 17);
        ASSERT_TRUE(PostMessageW(w.window, PXM_SETDATA, dataWord(trace, 64),
                                 reinterpret_cast<LPARAM>(values)));
        ASSERT_TRUE(PostMessageW(w.window, PXM_INVALIDATE, 0, LPARAM(1) << trace));
    }
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    // The burst's paint, and at most one more for the axes whose range the
    // new data changed while it painted.
    EXPECT_GE(paintsSeen, 1);
    EXPECT_LE(paintsSeen, 2);
    for (int trace = kFirstBurstTrace; trace <= kLastBurstTrace; ++trace) {
        EXPECT_FALSE(w.plot().traces[static_cast<size_t>(trace)]->d.flags & TF_POINTS_DIRTY)
            << "trace " << trace << " was drawn";
    }
    // A request on its own is painted too, at the latest a frame later.
    const int before = paintsSeen;
    PostMessageW(w.window, PXM_INVALIDATE, 0, 1 << 4);
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    EXPECT_GT(paintsSeen, before);
    SetWindowLongPtrW(w.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(plotProc));
}

// New data are held until the plot's next paint at the screen's pace: a
// request after a quiet frame paints before it returns, one within a frame
// of the last paint waits for the frame, its cell not yet in the update
// region, and is painted then.
TEST(PlotRepaint, ARequestWithinAFrameWaitsForTheFrame) {
    PlotWindow w(plottest::kIqText, 600, 400, true);
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    Trace& t = *w.plot().traces[4];
    RECT cell = cellRect(w.plot(), static_cast<int8_t>(2 * t.d.xCell + 1),
                         static_cast<int8_t>(2 * t.d.yCell + 1), 1, 1);
    auto cellInvalid = [&] {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(w.window, region, FALSE);
        bool in = RectInRegion(region, &cell) != 0;
        DeleteObject(region);
        return in;
    };
    const uint64_t frameMs = w.plot().pacer.frameUs() / 1000;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const bool quiet = round == 0;
        if (quiet)
            Sleep(static_cast<DWORD>(2 * frameMs));
        float* values = new float[64];
        for (int i = 0; i < 64; ++i)
            values[i] = static_cast<float>((round + 1) * i % 13);
        SendMessageW(w.window, PXM_SETDATA, dataWord(4, 64), reinterpret_cast<LPARAM>(values));
        EXPECT_FALSE(cellInvalid()) << "held, so that an idle thread does not paint it";
        SendMessageW(w.window, PXM_INVALIDATE, 0, 1 << 4);
        if (quiet) {
            EXPECT_FALSE(t.d.flags & TF_POINTS_DIRTY) << "painted before it returned";
        } else {
            EXPECT_TRUE(t.d.flags & TF_POINTS_DIRTY) << "waits for the frame";
            EXPECT_TRUE(w.plot().paintTimerArmed);
        }
        ASSERT_TRUE(plottest::pumpUntilPainted(w));
        EXPECT_FALSE(t.d.flags & TF_POINTS_DIRTY);
        EXPECT_FALSE(cellInvalid());
        EXPECT_FALSE(w.plot().paintTimerArmed);
    }
}

}  // namespace
