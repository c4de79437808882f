// Hit testing of traces, the highlight circle and the cursors it brings.
#include "tests/plot_interaction/interaction_test_util.h"
#include <string>

#include "plot/axes/owned_text.h"
#include "plot/trace.h"
#include "tests/support/dib_canvas.h"

namespace {

using interactiontest::addPolylines;
using interactiontest::cellCentre;
using interactiontest::cursorAt;
using interactiontest::FlagSource;
using interactiontest::inPlotCell;
using interactiontest::PlotWindow;
using interactiontest::systemCursor;

bool updateRegionMeets(HWND w, const RECT& r) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, region, FALSE);
    BOOL meets = RectInRegion(region, &r);
    DeleteObject(region);
    return meets != 0;
}

// Holds Ctrl down for this thread's key state while it lives.
class CtrlHeld {
  public:
    CtrlHeld() {
        GetKeyboardState(saved_);
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
    }
    ~CtrlHeld() { SetKeyboardState(saved_); }

  private:
    BYTE saved_[256];
};

// One segment from (30, 30) to (130, 30) in the only plot cell. Visible,
// because hidden windows keep no update region; nothing pumps its paint.
class OneSegment : public testing::Test {
  protected:
    OneSegment() : w(L"\002X\003Y", 400, 300, true) {}
    void SetUp() override { addPolylines(w, {{{30, 30}, {130, 30}}}); }
    HCURSOR hover(int x, int y) { return cursorAt(w, inPlotCell(w.plot(), 0, 0, x, y)); }

    PlotWindow w;
};

TEST_F(OneSegment, CatchDistanceIsTwentyPixels) {
    struct Case {
        int x, y;
        bool caught;
    } cases[] = {
        {80, 50, true},    // 20 below the middle of the segment
        {80, 10, true},    // 20 above it
        {80, 51, false},   // 21
        {150, 30, true},   // 20 past the end point
        {150, 31, false},  // sqrt(401), just over 20 past the end
        {10, 30, true},    // 20 before the start point
        {9, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mouse at " << c.x << ", " << c.y);
        EXPECT_EQ(hover(c.x, c.y), systemCursor(IDC_ARROW));
        EXPECT_EQ(w.plot().hit.active, c.caught ? 1 : 0);
    }
}

TEST_F(OneSegment, RecordsTheNearestPointOfTheSegment) {
    hover(55, 42);
    const HitState& h = w.plot().hit;
    ASSERT_EQ(h.active, 1);
    EXPECT_EQ(h.trace, 0);
    EXPECT_EQ(h.column, 0);
    EXPECT_EQ(h.row, 0);
    EXPECT_EQ(h.segment, 0);
    EXPECT_FLOAT_EQ(h.t, 0.25f);
    EXPECT_FLOAT_EQ(h.distance, 12.0f);
}

TEST_F(OneSegment, StripsAndCaptureLeaveTheHighlightAsItWas) {
    hover(80, 35);
    ASSERT_EQ(w.plot().hit.active, 1);
    cursorAt(w, cellCentre(w.plot(), 0, 1));
    EXPECT_EQ(w.plot().hit.active, 1);
    SetCapture(w.window);
    hover(300, 200);
    EXPECT_EQ(w.plot().hit.active, 1);
    ReleaseCapture();
    hover(300, 200);
    EXPECT_EQ(w.plot().hit.active, 0);
}

TEST_F(OneSegment, CellRepaintedWhenTheHighlightComesAndGoes) {
    RECT cell = cellRect(w.plot(), 1, 1, 1, 1);
    ValidateRect(w.window, nullptr);
    hover(300, 200);
    EXPECT_FALSE(updateRegionMeets(w.window, cell));
    hover(80, 35);
    EXPECT_TRUE(updateRegionMeets(w.window, cell));
    ValidateRect(w.window, nullptr);
    hover(300, 200);
    EXPECT_TRUE(updateRegionMeets(w.window, cell));
}

TEST_F(OneSegment, BuiltInSourcesOfferNoEditingWithOrWithoutCtrl) {
    Trace& t = *w.plot().traces[0];
    t.d.xSource = new IndexSource(2);
    t.d.ySource = new IndexSource(2);
    EXPECT_EQ(hover(80, 35), systemCursor(IDC_ARROW));  // inside the segment
    EXPECT_EQ(hover(25, 30), systemCursor(IDC_ARROW));  // at its start point
    CtrlHeld ctrl;
    EXPECT_EQ(hover(80, 35), systemCursor(IDC_ARROW));
    EXPECT_EQ(hover(25, 30), systemCursor(IDC_ARROW));
    EXPECT_EQ(w.plot().hit.active, 1);
}

// Only visible traces that ask for hit testing, and only in the cell under
// the mouse, take part.
TEST(PlotHitTest, OnlyVisibleHitTestableTracesOfTheCell) {
    PlotWindow w(L"\002X\003Y\003Z\v1", 400, 300);
    addPolylines(w, {{{0, 10}, {100, 10}}}, nullptr, nullptr, 0, 0, TF_HITTEST);
    Trace* hidden = addPolylines(w, {{{0, 10}, {100, 10}}}, nullptr, nullptr, 0, 0, TF_HITTEST);
    hidden->d.flags &= ~TF_VISIBLE;
    addPolylines(w, {{{0, 10}, {100, 10}}}, nullptr, nullptr, 0, 0, 0);
    addPolylines(w, {{{0, 40}, {100, 40}}}, nullptr, nullptr, 0, 1, TF_HITTEST);
    PlotControl& p = w.plot();
    ASSERT_EQ(p.rows.count(), 5);
    // Row 1's trace lies at 40 in its own cell; in row 0 the mouse at 40 is
    // 30 from row 0's trace and must not catch row 1's.
    cursorAt(w, inPlotCell(p, 0, 0, 50, 40));
    EXPECT_EQ(p.hit.active, 0);
    cursorAt(w, inPlotCell(p, 0, 0, 50, 12));
    EXPECT_EQ(p.hit.active, 1);
    EXPECT_EQ(p.hit.trace, 0);
    cursorAt(w, inPlotCell(p, 0, 1, 50, 45));
    EXPECT_EQ(p.hit.active, 1);
    EXPECT_EQ(p.hit.trace, 3);
    EXPECT_EQ(p.hit.row, 1);
    // Without any hit-testable trace left in the cell nothing is caught.
    p.traces[0]->d.flags &= ~TF_HITTEST;
    cursorAt(w, inPlotCell(p, 0, 0, 50, 12));
    EXPECT_EQ(p.hit.active, 0);
}

struct FlagCase {
    const char* what;
    uint32_t xFlags;
    uint32_t yFlags;
    uint32_t firstFlagged;  // points before this index grant nothing
    int mouseX;             // segment (10, 10)-(110, 10), mouse at y 15
    bool ctrl;
    LPCWSTR cursor;
};

class PointFlagCursor : public testing::TestWithParam<FlagCase> {};

// A source whose points from `first` on grant `flags`.
class PartlyFlagged : public FlagSource {
  public:
    PartlyFlagged(uint32_t flags, uint32_t first) : FlagSource(2, flags), first_(first) {}
    uint32_t pointFlags(uint32_t i) const override {
        return i >= first_ ? FlagSource::pointFlags(i) : 0;
    }

  private:
    uint32_t first_;
};

TEST_P(PointFlagCursor, CursorAnnouncesWhatThePointsAllow) {
    const FlagCase& c = GetParam();
    PlotWindow w(L"\002X\003Y", 400, 300);
    addPolylines(w, {{{10, 10}, {110, 10}}}, new PartlyFlagged(c.xFlags, c.firstFlagged),
                 new PartlyFlagged(c.yFlags, c.firstFlagged));
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = c.ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    HCURSOR got = cursorAt(w, inPlotCell(w.plot(), 0, 0, c.mouseX, 15));
    keys[VK_CONTROL] = saved;
    SetKeyboardState(keys);
    EXPECT_EQ(w.plot().hit.active, 1);
    EXPECT_EQ(got, systemCursor(c.cursor));
}

const FlagCase kFlagCases[] = {
    {"segment, both move", PT_MOVE, PT_MOVE, 0, 60, false, IDC_SIZEALL},
    {"segment, x moves", PT_MOVE, 0, 0, 60, false, IDC_SIZEWE},
    {"segment, y moves", 0, PT_MOVE, 0, 60, false, IDC_SIZENS},
    {"segment, start fixed", PT_MOVE, PT_MOVE, 1, 60, false, IDC_ARROW},
    {"start point, both move", PT_MOVE, PT_MOVE, 0, 2, false, IDC_SIZEALL},
    {"end point of a fixed start", PT_MOVE, PT_MOVE, 1, 118, false, IDC_SIZEALL},
    {"start point fixed", PT_MOVE, PT_MOVE, 1, 2, false, IDC_ARROW},
    {"segment, Ctrl, insertable", PT_INSERT, PT_INSERT, 0, 60, true, IDC_CROSS},
    {"segment, Ctrl, x only", PT_INSERT, 0, 0, 60, true, IDC_ARROW},
    {"segment, Ctrl, only moves", PT_MOVE, PT_MOVE, 0, 60, true, IDC_ARROW},
    {"point, Ctrl, removable", PT_REMOVE, PT_REMOVE, 0, 2, true, IDC_NO},
    {"point, Ctrl, y only", 0, PT_REMOVE, 0, 2, true, IDC_ARROW},
};

INSTANTIATE_TEST_SUITE_P(Flags,
                         PointFlagCursor,
                         testing::ValuesIn(kFlagCases),
                         [](const testing::TestParamInfo<FlagCase>& info) {
                             std::string name;
                             for (const char* s = info.param.what; *s; ++s) {
                                 if (isalnum(static_cast<unsigned char>(*s)))
                                     name += *s;
                             }
                             return name;
                         });

// Black pixels of the rectangle (client coordinates).
int blackIn(const plottest::Picture& shot, RECT r) {
    return shot.count(r, RGB(0, 0, 0));
}

RECT around(POINT c, int half) {
    return RECT{c.x - half, c.y - half, c.x + half + 1, c.y + half + 1};
}

// The circle sits on the run where the nearest segment was found, not on
// the same segment index of another run.
TEST(PlotHighlight, CircleOnTheRunOfTheNearestSegment) {
    PlotWindow w(L"\002X\003Y", 400, 300);
    plottest::Picture settle(w.window);
    PlotControl& p = w.plot();
    addPolylines(w, {{{20, 30}, {120, 30}, {220, 30}}, {{20, 130}, {120, 130}, {220, 130}}});
    {
        plottest::Picture before(w.window);
        EXPECT_EQ(blackIn(before, cellRect(p, 1, 1, 1, 1)), 0);
    }
    cursorAt(w, inPlotCell(p, 0, 0, 170, 140));
    ASSERT_EQ(p.hit.active, 1);
    EXPECT_EQ(p.hit.segment, 1);
    plottest::Picture shot(w.window);
    POINT centre = inPlotCell(p, 0, 0, 170, 130);
    // The pen runs through the four extremes, 20 from the centre; the
    // circle is not filled.
    EXPECT_GT(blackIn(shot, around({centre.x, centre.y - 20}, 1)), 0);
    EXPECT_GT(blackIn(shot, around({centre.x, centre.y + 20}, 1)), 0);
    EXPECT_GT(blackIn(shot, around({centre.x - 20, centre.y}, 1)), 0);
    EXPECT_GT(blackIn(shot, around({centre.x + 20, centre.y}, 1)), 0);
    EXPECT_EQ(blackIn(shot, around(centre, 12)), 0);
    EXPECT_EQ(blackIn(shot, around({centre.x, centre.y - 23}, 1)), 0);
    // Nothing around the same segment of the first run.
    EXPECT_EQ(blackIn(shot, around(inPlotCell(p, 0, 0, 170, 30), 22)), 0);
}

// Each plot keeps its own run, however many other plots the mouse crossed
// since, and a trace inserted before the highlighted one ends the highlight
// instead of moving it onto a neighbour.
TEST(PlotHighlight, RunBelongsToItsOwnPlot) {
    PlotWindow w(L"\002X\003Y", 400, 300);
    plottest::Picture settle(w.window);
    PlotControl& p = w.plot();
    addPolylines(w, {{{20, 30}, {120, 30}, {220, 30}}, {{20, 130}, {120, 130}, {220, 130}}});
    cursorAt(w, inPlotCell(p, 0, 0, 170, 140));
    ASSERT_EQ(p.hit.active, 1);
    for (int i = 0; i < 12; ++i) {
        PlotWindow other(L"\002X\003Y", 400, 300);
        plottest::Picture otherSettle(other.window);
        addPolylines(other, {{{20, 30}, {120, 30}, {220, 30}}});
        cursorAt(other, inPlotCell(other.plot(), 0, 0, 170, 35));
        ASSERT_EQ(other.plot().hit.active, 1);
    }
    {
        plottest::Picture shot(w.window);
        POINT centre = inPlotCell(p, 0, 0, 170, 130);
        EXPECT_GT(blackIn(shot, around({centre.x, centre.y - 20}, 1)), 0);
        EXPECT_EQ(blackIn(shot, around(inPlotCell(p, 0, 0, 170, 30), 22)), 0);
    }
    TraceDescriptor d = plottest::blankDescriptor();
    d.traceIndex = 0;
    ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    EXPECT_EQ(p.hit.active, 0);
}

TEST(PlotHighlight, CentreClampedToTheSegment) {
    PlotWindow w(L"\002X\003Y", 400, 300);
    plottest::Picture settle(w.window);
    PlotControl& p = w.plot();
    addPolylines(w, {{{50, 50}, {150, 50}}});
    cursorAt(w, inPlotCell(p, 0, 0, 40, 45));  // before the start point: t < 0
    ASSERT_EQ(p.hit.active, 1);
    EXPECT_LT(p.hit.t, 0.0f);
    plottest::Picture shot(w.window);
    POINT start = inPlotCell(p, 0, 0, 50, 50);
    EXPECT_GT(blackIn(shot, around({start.x - 20, start.y}, 1)), 0);
    EXPECT_EQ(blackIn(shot, around(start, 12)), 0);
}

}  // namespace

namespace {

// Points computed from data by painting are what the mouse finds.
TEST(PlotHighlight, FindsTheComputedPointsOfData) {
    PlotWindow w(L"\002X\003Y", 400, 300);
    TraceDescriptor d = plottest::blankDescriptor();
    d.xSource = new IndexSource(5);
    d.ySource = new ArraySource(5, plottest::newValues(5, 1.0f, 2.0f));  // 1, 3, 5, 7, 9
    d.flags = TF_HITTEST;
    ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    plottest::Picture shot(w.window);
    PlotControl& p = w.plot();
    const Trace& t = *p.traces[0];
    ASSERT_EQ(t.runs.size(), 1u);
    POINT third = {t.xAxis->transform->toPixel(2.0f), t.yAxis->transform->toPixel(5.0f)};
    cursorAt(w, inPlotCell(p, 0, 0, third.x, third.y));
    EXPECT_EQ(p.hit.active, 1);
    EXPECT_FLOAT_EQ(p.hit.distance, 0.0f);
    EXPECT_EQ(p.hit.segment + (p.hit.t >= 1.0f ? 1 : 0), 2);
}

}  // namespace

namespace {

// The label beside the circle of a named trace: the spot's time and
// distance in the axes' units, one digit finer than the ticks; none for a
// trace without a name, and its pixels stay inside the trace's cell.
using interactiontest::cursorAt;
using interactiontest::inPlotCell;
using interactiontest::PlotWindow;

TEST(PlotHitTest, NamedTraceLabelsTheSpotInTheAxesUnits) {
    PlotWindow w(L"\002Zeit\ts\003Abstand\tmm", 400, 300, true);
    // The diagonal from (0 s, 0 mm) to (10 s, 10 mm), through the cell's middle.
    TraceDescriptor d = plottest::blankDescriptor();
    d.xSource = new ArraySource(11, plottest::newValues(11));
    d.ySource = new ArraySource(11, plottest::newValues(11));
    d.flags = TF_HITTEST;
    ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    w.send(PXM_INVALIDATE, 0, 0);
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    PlotControl& p = w.plot();
    Trace* t = p.traces[0];
    RECT cell = cellRect(p, 1, 1, 1, 1);
    const int width = cell.right - cell.left, height = cell.bottom - cell.top;
    ASSERT_GT(width, 200);
    cursorAt(w, inPlotCell(p, 0, 0, width / 2, height / 2));
    ASSERT_TRUE(p.hit.active);
    wchar_t text[128];
    EXPECT_EQ(highlightLabel(p, text, 128), 0);  // no name yet
    EXPECT_STREQ(text, L"");

    auto paint = [&] {
        testutil::DibCanvas canvas(400, 300);
        canvas.fill(0x123456);
        w.send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        return canvas.read();
    };
    const std::vector<uint32_t> nameless = paint();
    delete[] t->d.name;
    t->d.name = duplicateText(L"Mitte");
    const int n = highlightLabel(p, text, 128);
    ASSERT_GT(n, 0);
    std::wstring label(text);
    SCOPED_TRACE(testutil::narrow(label));
    ASSERT_EQ(label.rfind(L"Mitte: ", 0), 0u);
    const size_t seconds = label.find(L" s; ");
    ASSERT_NE(seconds, std::wstring::npos);
    ASSERT_EQ(label.substr(label.size() - 3), L" mm");
    // The axes run 0 ... 10 over the cell; the decimal separator is the
    // user's, a point or a comma.
    std::wstring x = label.substr(7, seconds - 7), y = label.substr(seconds + 4);
    y.resize(y.size() - 3);
    for (std::wstring* v : {&x, &y}) {
        for (wchar_t& c : *v)
            c = c == L',' ? L'.' : c;
    }
    EXPECT_NEAR(std::wcstod(x.c_str(), nullptr), 5.0, 0.3);
    EXPECT_NEAR(std::wcstod(y.c_str(), nullptr), 5.0, 0.3);
    // One digit finer than the ticks' "%.0f": one decimal.
    EXPECT_NE(x.find(L'.'), std::wstring::npos);

    const std::vector<uint32_t> named = paint();
    int changed = 0;
    for (int yy = 0; yy < 300; ++yy) {
        for (int xx = 0; xx < 400; ++xx) {
            if (named[yy * 400 + xx] == nameless[yy * 400 + xx])
                continue;
            ++changed;
            EXPECT_TRUE(xx >= cell.left && xx < cell.right && yy >= cell.top && yy < cell.bottom)
                << xx << "," << yy;
        }
    }
    EXPECT_GT(changed, 20);
}

}  // namespace
