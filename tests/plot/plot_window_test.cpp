// The "PlotXY" window: its messages, grid, traces and configuration text.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "plot/axes/axis.h"
#include "plot/config_parser.h"
#include "plot/data_source.h"
#include "tests/plot/plot_test_util.h"

// Watches one array for being freed with delete[], to tell who owns a
// PXM_SETDATA array after the message.
namespace {
const void* watchedArray = nullptr;
int watchedFrees = 0;
}  // namespace

void operator delete[](void* p) noexcept {
    if (p && p == watchedArray)
        ++watchedFrees;
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    if (p && p == watchedArray)
        ++watchedFrees;
    std::free(p);
}

namespace {

using plottest::dataWord;
using plottest::kIqText;
using plottest::newValues;
using plottest::PlotWindow;

bool hasUpdateRegion(HWND w) {
    RECT r;
    return GetUpdateRect(w, &r, FALSE) != 0;
}

TEST(PlotWindowClass, InstanceAtCreation) {
    PlotWindow w(L"");
    ASSERT_NE(w.window, nullptr);
    EXPECT_EQ(GetClassLongW(w.window, GCL_STYLE), 0x8Bu);
    PlotControl& p = w.plot();
    EXPECT_EQ(p.window, w.window);
    EXPECT_EQ(p.columns.count(), 3);
    EXPECT_EQ(p.rows.count(), 3);
    EXPECT_EQ(p.cursor, LoadCursorW(nullptr, IDC_NO));
    EXPECT_EQ(p.hit.active, 0);
    EXPECT_EQ(p.background, 0xFFFFFFFFu);
    EXPECT_TRUE(p.axes.empty());
}

TEST(PlotWindowClass, SizeMessages) {
    PlotWindow w(L"\002X\003Y", 400, 300);
    PlotControl& p = w.plot();
    EXPECT_EQ(p.columns.sumSizes(), 400);
    EXPECT_EQ(p.rows.sumSizes(), 300);
    ValidateRect(w.window, nullptr);
    p.flags = 0;
    w.send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.columns.sumSizes(), 400);
    EXPECT_FALSE(hasUpdateRegion(w.window));
    // Restored to the size the cells already add up to: nothing to do.
    w.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
    EXPECT_EQ(p.flags, 0u);
    EXPECT_FALSE(hasUpdateRegion(w.window));
    w.send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 300));
    EXPECT_EQ(p.flags, PF_REBUILD);
    EXPECT_EQ(p.columns.sumSizes(), 500);
}

TEST(PlotWindowClass, UnchangedLocaleDoesNothing) {
    PlotWindow w(L"\002X\003Y", 400, 300, true);
    PlotControl& p = w.plot();
    ValidateRect(w.window, nullptr);
    p.flags = 0;
    w.send(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    EXPECT_EQ(p.flags, 0u);
    EXPECT_FALSE(hasUpdateRegion(w.window));
    // A plot whose labels were made under other settings rebuilds.
    p.locale.decimalSeparator[0] = L',';
    w.send(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    EXPECT_EQ(p.flags, PF_REBUILD);
    EXPECT_TRUE(hasUpdateRegion(w.window));
    EXPECT_EQ(p.locale.decimalSeparator[0], localeSettings.decimalSeparator[0]);
}

TEST(PlotWindowClass, CursorOnlyInTheClientArea) {
    PlotWindow w(L"");
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    SetCursor(wait);
    LRESULT outside = w.send(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.window),
                             MAKELPARAM(HTHSCROLL, WM_MOUSEMOVE));
    EXPECT_EQ(outside, DefWindowProcW(w.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.window),
                                      MAKELPARAM(HTHSCROLL, WM_MOUSEMOVE)));
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_NO));
    EXPECT_EQ(w.send(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.window),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_NO));
}

TEST(PlotWindowClass, MinMaxInfoSumsEveryCell) {
    PlotWindow w(L"\003A\003B\v1");
    MINMAXINFO info = {};
    w.send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Strips of 8 until the first paint measures the axes; two plot rows.
    EXPECT_EQ(info.ptMinTrackSize.x, 8 + 100 + 8);
    EXPECT_EQ(info.ptMinTrackSize.y, 8 + 50 + 8 + 50 + 8);
    EXPECT_EQ(info.ptMaxTrackSize.x, 8 + 32766 + 8);
    EXPECT_EQ(info.ptMaxTrackSize.y, 8 + 32766 + 8 + 32766 + 8);
}

TEST(PlotWindowClass, AxisMenuOnlyOverAVisibleAxis) {
    PlotWindow w(L"\002X\003Y", 400, 300);
    PlotControl& p = w.plot();
    plottest::Picture shot(w.window);  // painting places the axes in the grid
    p.columns.cell(0)->setSize(30);
    Axis* y = p.axes[1];
    RECT strip = cellRect(p, y->settings.gridColumn, y->settings.gridRow, 1, 1);
    POINT inY = {strip.left + 1, (strip.top + strip.bottom) / 2};
    EXPECT_EQ(axisForMenu(p, inY), y);
    RECT plotCell = cellRect(p, 1, 1, 1, 1);
    EXPECT_EQ(axisForMenu(p, POINT{plotCell.left + 5, plotCell.top + 5}), nullptr);
    EXPECT_EQ(axisForMenu(p, POINT{-5, 10}), nullptr);
    EXPECT_EQ(axisForMenu(p, POINT{5000, 10}), nullptr);
    y->settings.flags &= ~AXF_VISIBLE;
    EXPECT_EQ(axisForMenu(p, inY), nullptr);
    PlotWindow none(L"");
    plottest::Picture noneShot(none.window);
    EXPECT_EQ(axisForMenu(none.plot(), POINT{2, 2}), nullptr);
    none.send(WM_RBUTTONDOWN, 0, MAKELPARAM(2, 2));
}

TEST(PlotWindowClass, TimerLowersCountdownsByOneTick) {
    PlotWindow w(L"\003A\003B\003C\003D");
    PlotControl& p = w.plot();
    int32_t start[] = {1000, 0, -50, 250};
    for (size_t i = 0; i < 4; ++i)
        p.axes[i]->compressCountdown = start[i];
    w.send(WM_TIMER, 41);
    EXPECT_EQ(p.axes[0]->compressCountdown, 1000);
    w.send(WM_TIMER, 42);
    int32_t after[] = {900, 0, -50, 150};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.axes[i]->compressCountdown, after[i]) << i;
}

TEST(CellGrid, CellRectAndCellAt) {
    PlotWindow w(L"\002A\002B\v1", 400, 300);
    PlotControl& p = w.plot();
    ASSERT_EQ(p.columns.count(), 5);
    RECT last = cellRect(p, 4, 1, 1, 1);
    EXPECT_EQ(cellRect(p, static_cast<int8_t>(200), 1, 1, 1).left, last.left);
    RECT upToLastButOne = cellRect(p, 0, 1, -1, 1);
    EXPECT_EQ(upToLastButOne.left, 0);
    EXPECT_EQ(upToLastButOne.right, last.left);
    uint8_t c, r;
    POINT pt = {-1, 10};
    cellAt(p, &pt, &c, &r);
    EXPECT_EQ(c, kNoCell);
    pt = {p.columns.sumSizes(), 10};
    cellAt(p, &pt, &c, &r);
    EXPECT_EQ(c, kNoCell);
    RECT second = cellRect(p, 3, 1, 1, 1);
    pt = {second.left + 7, second.top + 3};
    cellAt(p, &pt, &c, &r);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(pt.x, 7);
    EXPECT_EQ(pt.y, 3);
}

TEST(CellGrid, CreateAxisChoosesItsCell) {
    PlotWindow w(L"");
    PlotControl& p = w.plot();
    AxisTemplate t;
    t.flags = AXF_DEFAULT_Y;
    t.cell = 1;
    Axis* second = createAxis(p, t);
    EXPECT_EQ(second->settings.cell, 1);
    EXPECT_EQ(p.rows.count(), 5);
    t.cell = 5;
    EXPECT_EQ(createAxis(p, t)->settings.cell, 0);
    EXPECT_EQ(t.cell, 0);  // the choice is written back
    t.cell = 0;
    t.flags |= AXF_OWN_CELL;
    EXPECT_EQ(createAxis(p, t)->settings.cell, 2);
    // A cell already owned by an own-cell axis is not shared.
    t.flags &= ~AXF_OWN_CELL;
    t.cell = 2;
    EXPECT_EQ(createAxis(p, t)->settings.cell, 3);
    t.flags |= AXF_TIME_DIGITAL | AXF_OWN_CELL;
    createAxis(p, t);
    EXPECT_EQ(p.rows.cell(p.rows.count() - 2)->size(), kDigitalCellSize);
    EXPECT_EQ(p.columns.count(), 3);
}

TEST(CellGrid, InvalidateOnlyTheCell) {
    PlotWindow w(L"\002X\003Y", 400, 300, true);
    PlotControl& p = w.plot();
    ValidateRect(w.window, nullptr);
    invalidateCell(p, 1, 1);
    RECT u;
    GetUpdateRect(w.window, &u, FALSE);
    RECT cell = cellRect(p, 1, 1, 1, 1);
    EXPECT_TRUE(EqualRect(&u, &cell));
    ValidateRect(w.window, nullptr);
    invalidateAxisArea(p, *p.axes[1]);
    GetUpdateRect(w.window, &u, FALSE);
    RECT area = cellRect(p, 0, 0, 1, 3);
    EXPECT_TRUE(EqualRect(&u, &area));
}

// --- Traces and the message API ---------------------------------------------

class Traces : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(w.window, nullptr);
        for (int i = 0; i < 3; ++i) {
            TraceDescriptor d = plottest::blankDescriptor();
            ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
        }
    }
    PlotControl& plot() { return w.plot(); }
    Trace& trace(size_t i) { return *plot().traces[i]; }

    PlotWindow w{L"\002X\003Y"};
};

TEST_F(Traces, AddAttachesToTheAxes) {
    ASSERT_EQ(plot().traces.size(), 3u);
    Trace& t = trace(0);
    EXPECT_EQ(t.xAxis, plot().axes[0]);
    EXPECT_EQ(t.yAxis, plot().axes[1]);
    EXPECT_EQ(t.d.flags & TF_CREATED, TF_CREATED);
    EXPECT_EQ(plottest::tracesOn(plot(), plot().axes[1]), 3u);
    EXPECT_EQ(plot().axes[1]->flags() & AXF_STEP_SERIES, 3u << 16);
    EXPECT_EQ(t.d.xCell, 0);
    EXPECT_EQ(t.d.yAxisIndex, 1);
    EXPECT_STREQ(t.d.name, L"");
}

TEST_F(Traces, AddBeyondTheEndAppends) {
    TraceDescriptor d = plottest::blankDescriptor();
    d.traceIndex = 100;
    wchar_t name[] = L"neu";
    d.name = name;
    ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    EXPECT_EQ(d.traceIndex, 3);
    EXPECT_STREQ(trace(3).d.name, L"neu");
    EXPECT_NE(trace(3).d.name, name);  // a copy
    d.traceIndex = 1;
    d.name = nullptr;
    ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    EXPECT_STREQ(trace(4).d.name, L"neu");  // moved up by the insertion
}

TEST_F(Traces, YAxisIndexOfAnXAxisCreatesAHiddenAxis) {
    TraceDescriptor d = plottest::blankDescriptor();
    d.yAxisIndex = 0;
    ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    ASSERT_EQ(plot().axes.size(), 3u);
    Axis& hidden = *plot().axes[2];
    EXPECT_EQ(trace(3).yAxis, &hidden);
    EXPECT_TRUE(hidden.vertical());
    EXPECT_EQ(hidden.flags() & AXF_VISIBLE, 0u);
    EXPECT_EQ(hidden.flags(), AXF_VERTICAL | AXF_MIN_AT_FAR_END | (3u << 16));
}

// A trace names its axes by a signed byte: the 129th axis is refused, and
// with it the trace that needs it and the rest of the text, rather than
// being named -128.
TEST(Traces128, NoAxisPastTheLastIndex) {
    struct Case {
        size_t yAxes, traces;
    } cases[] = {{127, 1}, {128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yAxes);
        std::wstring text(c.yAxes, L'\003');
        text += L"\004\0200\003Z";
        PlotWindow w(text.c_str());
        PlotControl& p = w.plot();
        EXPECT_EQ(p.axes.size(), 128u);
        ASSERT_EQ(p.traces.size(), c.traces);
        for (Trace* t : p.traces) {
            ASSERT_GE(t->d.xAxisIndex, 0);
            ASSERT_GE(t->d.yAxisIndex, 0);
            EXPECT_EQ(t->xAxis, p.axes[static_cast<size_t>(t->d.xAxisIndex)]);
            EXPECT_EQ(t->yAxis, p.axes[static_cast<size_t>(t->d.yAxisIndex)]);
            EXPECT_FALSE(t->xAxis->vertical());
            EXPECT_TRUE(t->yAxis->vertical());
        }
        TraceDescriptor d = plottest::blankDescriptor();
        d.xAxisIndex = 0;  // a y axis: the trace would need a new x axis
        EXPECT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), -1);
        EXPECT_EQ(p.axes.size(), 128u);
    }
}

TEST_F(Traces, GetHasAndDelete) {
    IndexSource* x = new IndexSource(5);
    IndexSource* y = new IndexSource(5);
    trace(2).d.xSource = x;
    trace(2).d.ySource = y;
    trace(2).d.lineColour = 0x123456;
    TraceDescriptor d = plottest::blankDescriptor();
    d.name = new wchar_t[4]{L'a', L'b', L'c', 0};
    ASSERT_EQ(w.send(PXM_GETTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    EXPECT_EQ(d.traceIndex, 2);
    EXPECT_EQ(d.xSource, x);
    EXPECT_EQ(d.ySource, y);
    EXPECT_EQ(trace(2).d.xSource, nullptr);
    EXPECT_EQ(d.lineColour, 0x123456u);
    EXPECT_STREQ(d.name, L"");
    EXPECT_EQ(d.flags & TF_VISIBLE, TF_VISIBLE);
    delete[] d.name;
    delete[] d.markerFont.face;
    destroySource(d.xSource);
    destroySource(d.ySource);

    TraceDescriptor h = plottest::blankDescriptor();
    h.traceIndex = 0;
    EXPECT_EQ(w.send(PXM_HASTRACE, 0, reinterpret_cast<LPARAM>(&h)), -1);
    h.traceIndex = 3;
    EXPECT_EQ(w.send(PXM_HASTRACE, 0, reinterpret_cast<LPARAM>(&h)), -2);
    h.traceIndex = -4;
    EXPECT_EQ(w.send(PXM_GETTRACE, 0, reinterpret_cast<LPARAM>(&h)), -2);

    Trace* middle = &trace(1);
    EXPECT_EQ(w.send(PXM_DELETETRACE, static_cast<WPARAM>(-1)), 0);
    ASSERT_EQ(plot().traces.size(), 2u);
    EXPECT_EQ(&trace(1), middle);
    EXPECT_EQ(plottest::tracesOn(plot(), plot().axes[1]), 2u);
    EXPECT_EQ(w.send(PXM_DELETETRACE, 2), -2);
    EXPECT_EQ(w.send(PXM_DELETETRACE, static_cast<WPARAM>(-3)), -2);
}

TEST_F(Traces, DescriptorThatIsNotWritable) {
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(page, nullptr);
    TraceDescriptor d = plottest::blankDescriptor();
    std::memcpy(page, &d, sizeof(d));
    DWORD old;
    VirtualProtect(page, 4096, PAGE_READONLY, &old);
    LPARAM l = reinterpret_cast<LPARAM>(page);
    EXPECT_EQ(w.send(PXM_ADDTRACE, 0, l), -3);
    EXPECT_EQ(w.send(PXM_GETTRACE, 0, l), -3);
    EXPECT_EQ(w.send(PXM_HASTRACE, 0, l), -3);
    EXPECT_EQ(plot().traces.size(), 3u);
    VirtualFree(page, 0, MEM_RELEASE);
}

TEST_F(Traces, SetDataReplacesTheSources) {
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(1, 200), reinterpret_cast<LPARAM>(newValues(200))), 0);
    DataSource* x200 = trace(1).d.xSource;
    ASSERT_NE(x200, nullptr);
    EXPECT_EQ(x200->count(), 200u);
    EXPECT_EQ(trace(1).d.ySource->value(199), 199.0f);
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(1, 150), reinterpret_cast<LPARAM>(newValues(150))), 0);
    EXPECT_EQ(trace(1).d.xSource->count(), 150u);
    EXPECT_EQ(trace(1).d.ySource->count(), 150u);
    DataSource* x150 = trace(1).d.xSource;
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(1, 150), reinterpret_cast<LPARAM>(newValues(150, 5))),
              0);
    EXPECT_EQ(trace(1).d.xSource, x150);  // the right count stays in place
    EXPECT_EQ(trace(1).d.ySource->value(0), 5.0f);
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(0, 0), reinterpret_cast<LPARAM>(new float[1])), 0);
    EXPECT_EQ(trace(0).d.xSource->count(), 0u);
    EXPECT_EQ(trace(0).d.ySource->count(), 0u);
}

// A trace's values read back as their bits, as another process reads them:
// exactly, a gap's NaN and a negative zero included, and -2 past the ends.
TEST_F(Traces, ValuesReadBackBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float* y = new float[4]{-0.019784f, nan, -0.0f, 3.0e38f};
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(2, 4), reinterpret_cast<LPARAM>(y)), 0);
    auto bitsOf = [](float v) {
        uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return static_cast<LRESULT>(b);
    };
    const struct {
        WPARAM point;
        LPARAM which;
        LRESULT answer;
    } cases[] = {
        {0, 2 | 0x100, bitsOf(-0.019784f)},
        {1, 2 | 0x100, bitsOf(nan)},
        {2, 2 | 0x100, bitsOf(-0.0f)},
        {3, 2 | 0x100, bitsOf(3.0e38f)},
        {3, 2, bitsOf(3.0f)},  // x of a trace fed with y only: the index
        {4, 2 | 0x100, -2},
        {WPARAM{1} << 32, 2 | 0x100, -2},
        {0, 3 | 0x100, -2},  // no such trace
        {0, 0 | 0x100, -2},  // a trace without values yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.point) + " " + std::to_string(c.which));
        EXPECT_EQ(w.send(PXM_GETVALUE, c.point, c.which), c.answer);
    }
}

// The range options of an axis from outside: only they change, and the
// range comes onto the data at once, not a second later.
TEST(PlotWindowClass, AxisFlagsTakeTheRangeOptionsAndRefitAtOnce) {
    PlotWindow w(L"\002X\003Y");
    TraceDescriptor d = plottest::blankDescriptor();
    ASSERT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    EXPECT_EQ(w.send(PXM_GETAXISFLAGS, 0), static_cast<LRESULT>(0x37382));
    EXPECT_EQ(w.send(PXM_GETAXISFLAGS, 1), static_cast<LRESULT>(0x37385));
    EXPECT_EQ(w.send(PXM_GETAXISFLAGS, 2), -2);
    EXPECT_EQ(w.send(PXM_SETAXISFLAGS, 2, AXF_AUTO_EXPAND), -2);
    // y 3 ... 7: with zero visible the range reaches down to 0.
    ASSERT_EQ(w.send(PXM_SETDATA, dataWord(0, 5), reinterpret_cast<LPARAM>(newValues(5, 3))), 0);
    w.send(PXM_INVALIDATE, 0, 1);
    ASSERT_TRUE(plottest::pumpUntilPainted(w));
    Axis& y = *w.plot().axes[1];
    EXPECT_EQ(y.rangeMin, 0.0f);
    // Every bit outside the options is the axis's own and stays.
    EXPECT_EQ(w.send(PXM_SETAXISFLAGS, 1, ~static_cast<LPARAM>(AXF_ZERO_VISIBLE) & 0xFFFFFFFF), 0);
    EXPECT_EQ(y.flags(), (0xFFFFFFFFu & ~AXF_ZERO_VISIBLE & PXM_RANGE_OPTIONS) | 0x85u);
    EXPECT_EQ(w.send(PXM_SETAXISFLAGS, 1, AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS | (3u << 16)), 0);
    EXPECT_EQ(y.flags(), AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS | (3u << 16) | 0x85u);
    EXPECT_EQ(y.rangeMin, 3.0f);
    EXPECT_EQ(y.rangeMax, 7.0f);
    EXPECT_EQ(w.send(PXM_SETAXISFLAGS, 1, 0x37385), 0);
    EXPECT_EQ(y.rangeMin, 0.0f);
}

// The bar of a plot with WS_HSCROLL, and the keys along it, are its
// parent's to handle, as a scroll bar control's would be.
TEST(PlotWindowClass, HorizontalScrollGoesToTheParent) {
    static HWND from = nullptr;
    static WPARAM request = 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_HSCROLL) {
            from = reinterpret_cast<HWND>(lParam);
            request = wParam;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PlotScrollParent";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, L"PlotScrollParent", L"", WS_POPUP, 0, 0, 300, 200, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);
    PlotWindow registered(L"");  // the class
    HWND plot = CreateWindowExW(0, L"PlotXY", L"\002Zeit\ts\003Abstand\tmm", WS_CHILD | WS_HSCROLL,
                                0, 0, 300, 200, parent, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(SendMessageW(plot, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 17), 0), 0);
    EXPECT_EQ(from, plot);
    EXPECT_EQ(request, MAKEWPARAM(SB_THUMBTRACK, 17));
    // The navigation keys along the bar are its requests; the others not.
    struct Key {
        WPARAM key;
        WPARAM request;  // none: the last one stays
    } keys[] = {{VK_LEFT, SB_LINELEFT}, {VK_RIGHT, SB_LINERIGHT}, {VK_HOME, SB_PAGELEFT},
                {VK_END, SB_PAGERIGHT}, {VK_UP, SB_PAGERIGHT},    {VK_PRIOR, SB_PAGERIGHT}};
    for (const Key& k : keys) {
        from = nullptr;
        SendMessageW(plot, WM_KEYDOWN, k.key, 1);
        EXPECT_EQ(request, k.request) << k.key;
        const HWND expected = k.key == VK_UP || k.key == VK_PRIOR ? nullptr : plot;
        EXPECT_EQ(from, expected) << k.key;
    }
    DestroyWindow(parent);
}

TEST_F(Traces, SetDataForAMissingTrace) {
    // Posted, as the worker does: nobody else could free the array.
    float* posted = newValues(10);
    watchedArray = posted;
    watchedFrees = 0;
    ASSERT_TRUE(
        PostMessageW(w.window, PXM_SETDATA, dataWord(7, 10), reinterpret_cast<LPARAM>(posted)));
    testutil::pumpMessages();
    EXPECT_EQ(watchedFrees, 1);
    // Sent from another thread: the array stays with the sender.
    struct Job {
        HWND window;
        float* values;
        LRESULT result;
    } job = {w.window, newValues(10), 0};
    watchedArray = job.values;
    watchedFrees = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* arg) -> DWORD {
            Job* j = static_cast<Job*>(arg);
            j->result = SendMessageW(j->window, PXM_SETDATA, dataWord(9, 10),
                                     reinterpret_cast<LPARAM>(j->values));
            return 0;
        },
        &job, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        testutil::pumpMessages();
    }
    CloseHandle(thread);
    EXPECT_EQ(job.result, -1);
    EXPECT_EQ(watchedFrees, 0);
    delete[] job.values;
    EXPECT_EQ(watchedFrees, 1);
    watchedArray = nullptr;
}

TEST_F(Traces, InvalidateSelectsByMask) {
    const uint32_t dirty = TF_XRANGE_DIRTY | TF_YRANGE_DIRTY | TF_POINTS_DIRTY;
    struct Case {
        LPARAM mask;
        bool selected[3];
    } cases[] = {
        {0, {true, true, true}}, {0b101, {true, false, true}}, {0b10, {false, true, false}}};
    for (const Case& c : cases) {
        for (size_t i = 0; i < 3; ++i)
            trace(i).d.flags &= ~dirty;
        ValidateRect(w.window, nullptr);
        EXPECT_EQ(w.send(PXM_INVALIDATE, 0, c.mask), 0);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((trace(i).d.flags & dirty) == dirty, c.selected[i]) << c.mask << " " << i;
        }
    }
}

// --- Configuration text -----------------------------------------------------

TEST(ConfigText, UpperPlotOfTheMainDialog) {
    PlotWindow w(kIqText);
    PlotControl& p = w.plot();
    EXPECT_EQ(testutil::windowText(w.window), kIqText);
    ASSERT_EQ(p.axes.size(), 5u);
    struct AxisRow {
        const wchar_t* name;
        const wchar_t* unit;
        bool vertical;
        int cell;
        bool farSide;
    } axes[] = {{L"Sample", L"", false, 0, true},
                {L"Wert", L"", true, 0, false},
                {L"Fenster", L"", true, 0, true},
                {L"Amplitude", L"", true, 1, false},
                {L"Phase", L"\x00B0", true, 1, true}};
    for (size_t i = 0; i < 5; ++i) {
        const Axis& a = *p.axes[i];
        EXPECT_STREQ(a.settings.name.c_str(), axes[i].name);
        EXPECT_STREQ(a.settings.unit.c_str(), axes[i].unit);
        EXPECT_EQ(a.vertical(), axes[i].vertical) << i;
        EXPECT_EQ(a.settings.cell, axes[i].cell) << i;
        EXPECT_EQ((a.flags() & AXF_FAR_SIDE) != 0, axes[i].farSide) << i;
        EXPECT_EQ(a.settings.index, static_cast<int>(i));
        EXPECT_TRUE(a.flags() & AXF_VISIBLE);
    }
    EXPECT_STREQ(p.axes[4]->caption.c_str(), L"Phase");
    EXPECT_EQ(p.columns.count(), 3);
    EXPECT_EQ(p.rows.count(), 5);
    ASSERT_EQ(p.traces.size(), 12u);
    int yAxis[] = {1, 1, 2, 2, 1, 1, 1, 1, 3, 3, 4, 4};
    for (size_t i = 0; i < 12; ++i) {
        const Trace& t = *p.traces[i];
        EXPECT_EQ(t.d.lineColour, TRACE_COLOURS[i & 3]) << i;
        EXPECT_EQ(t.xAxis, p.axes[0]) << i;
        EXPECT_EQ(t.yAxis, p.axes[static_cast<size_t>(yAxis[i])]) << i;
        EXPECT_EQ(t.d.xCell, 0) << i;
        EXPECT_EQ(t.d.yCell, i >= 8 ? 1 : 0) << i;
        EXPECT_STREQ(t.d.name, i == 0 ? L"i" : i == 1 ? L"q" : L"");
    }
}

TEST(ConfigText, LowerPlotOfTheMainDialog) {
    PlotWindow w(L"\002Zeit\ts\003Abstand\tmm");
    PlotControl& p = w.plot();
    ASSERT_EQ(p.axes.size(), 2u);
    EXPECT_STREQ(p.axes[0]->caption.c_str(), L"Zeit in s");
    EXPECT_STREQ(p.axes[1]->caption.c_str(), L"Abstand in mm");
    EXPECT_TRUE(p.axes[0]->flags() & AXF_FAR_SIDE);
    EXPECT_FALSE(p.axes[1]->flags() & AXF_FAR_SIDE);
    EXPECT_EQ(p.columns.count(), 3);
    EXPECT_EQ(p.rows.count(), 3);
    EXPECT_TRUE(p.traces.empty());
}

TEST(ConfigText, PlainAndEmptyTexts) {
    PlotWindow empty(L"");
    EXPECT_TRUE(empty.plot().axes.empty());
    EXPECT_EQ(empty.plot().rows.count(), 3);
    PlotWindow plain(L"Nur Text");
    EXPECT_TRUE(plain.plot().axes.empty());
    EXPECT_EQ(testutil::windowText(plain.window), L"Nur Text");
}

TEST(ConfigText, CellsAndSides) {
    PlotWindow w(L"\002A\002B\002C\003D\v\002\003E\v300");
    PlotControl& p = w.plot();
    ASSERT_EQ(p.axes.size(), 5u);
    EXPECT_TRUE(p.axes[0]->flags() & AXF_FAR_SIDE);
    EXPECT_FALSE(p.axes[1]->flags() & AXF_FAR_SIDE);
    EXPECT_TRUE(p.axes[2]->flags() & AXF_FAR_SIDE);
    // "\v\002" names cell 2, which the grid does not have: cell 0.
    EXPECT_EQ(p.axes[3]->settings.cell, 0);
    EXPECT_STREQ(p.axes[3]->settings.name.c_str(), L"D");
    // 300 is 44 in the 8-bit field, again beyond the grid.
    EXPECT_EQ(p.axes[4]->settings.cell, 0);
    EXPECT_EQ(p.rows.count(), 3);
}

TEST(ConfigText, SetTextAddsToTheContent) {
    PlotWindow w(L"\002X\003Y\004a");
    PlotControl& p = w.plot();
    SetWindowTextW(w.window, L"\003Z\v1\004b\0212");
    EXPECT_EQ(p.axes.size(), 3u);
    EXPECT_EQ(p.rows.count(), 5);
    ASSERT_EQ(p.traces.size(), 2u);
    EXPECT_EQ(p.traces[1]->yAxis, p.axes[2]);
    EXPECT_EQ(p.traces[1]->d.lineColour, TRACE_COLOURS[0]);
    EXPECT_EQ(testutil::windowText(w.window), L"\003Z\v1\004b\0212");
}

// Random texts through the real window: the plot takes any of them.
TEST(ConfigTextFuzz, RealWindowTakesAnyText) {
    std::mt19937 rng(777);
    const wchar_t alphabet[] = L"01239xXabW-+ ";
    DWORD start = GetTickCount();
    for (int round = 0; round < 40 && GetTickCount() - start < 3000; ++round) {
        PlotWindow w(L"", 300, 200, true);
        for (int i = 0; i < 10; ++i) {
            std::wstring text;
            size_t len = 1 + rng() % 40;
            for (size_t k = 0; k < len; ++k) {
                text += rng() % 2 ? static_cast<wchar_t>(1 + rng() % 31)
                                  : alphabet[rng() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
            }
            SetWindowTextW(w.window, text.c_str());
            TraceDescriptor d = plottest::blankDescriptor();
            w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d));
            w.send(PXM_SETDATA, dataWord(0, 16), reinterpret_cast<LPARAM>(newValues(16, -3)));
            w.send(PXM_INVALIDATE, 0, 0);
        }
        plottest::Picture pic(w.window);
        ASSERT_LE(w.plot().axes.size(), 10u * 41u);
    }
}

}  // namespace
