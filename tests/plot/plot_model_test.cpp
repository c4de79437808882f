// The axis model of a real plot window: creation, captions, template
// matching, pinned infinities, colours, the cached DC and tick label places.
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/plot/plot_test_util.h"

namespace {

using plottest::PlotWindow;

constexpr float kInf = std::numeric_limits<float>::infinity();

Axis* makeAxis(PlotControl& plot,
               uint32_t flags,
               const wchar_t* name = L"",
               const wchar_t* unit = L"") {
    AxisTemplate t;
    t.flags = flags;
    t.name.assign(name);
    t.unit.assign(unit);
    return createAxis(plot, t);
}

TEST(AxisModel, FreshAxis) {
    PlotWindow w(L"");
    Axis* a = makeAxis(w.plot(), AXF_DEFAULT_Y);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rangeMin, 0);
    EXPECT_EQ(a->rangeMax, 10);
    EXPECT_EQ(a->compressCountdown, 0);
    EXPECT_TRUE(a->ticks.empty());
    EXPECT_STREQ(a->settings.name.c_str(), L"value");
    EXPECT_STREQ(a->caption.c_str(), L"value");
    EXPECT_EQ(a->tickLength, 4);
    EXPECT_EQ(a->labelPitch, 14);
    EXPECT_NE(dynamic_cast<LinearTransform*>(a->transform), nullptr);
    EXPECT_NE(dynamic_cast<VerticalAxis*>(a), nullptr);
    Axis* time = makeAxis(w.plot(), AXF_DEFAULT_X | AXF_TIME_DIGITAL);
    EXPECT_STREQ(time->settings.name.c_str(), L"time");
    EXPECT_NE(dynamic_cast<HorizontalAxis*>(time), nullptr);
    Axis* digital = makeAxis(w.plot(), AXF_DEFAULT_Y | AXF_TIME_DIGITAL);
    EXPECT_STREQ(digital->settings.name.c_str(), L"value");
    Axis* log = makeAxis(w.plot(), AXF_DEFAULT_Y | AXF_LOG);
    EXPECT_NE(dynamic_cast<LogTransform*>(log->transform), nullptr);
    EXPECT_TRUE(w.plot().flags & PF_REBUILD);
}

TEST(AxisModel, Captions) {
    PlotWindow w(L"");
    struct Case {
        const wchar_t* name;
        const wchar_t* unit;
        const wchar_t* caption;
    } cases[] = {
        {L"Zeit", L"s", L"Zeit in s"},
        {L"Phase", L"\x00B0", L"Phase"},
        {L"Abstand", L"", L"Abstand"},
        {L"Strom", L"%", L"Strom"},
        {L"Strom", L"mA", L"Strom in mA"},
        {L"Eine sehr lange Achsenbeschriftung", L"mm", L"Eine sehr lange Achsenbeschriftung in m"},
    };
    for (const Case& c : cases) {
        Axis* a = makeAxis(w.plot(), AXF_DEFAULT_Y, c.name, c.unit);
        EXPECT_STREQ(a->caption.c_str(), c.caption);
    }
    Axis* a = makeAxis(w.plot(), AXF_DEFAULT_Y, L"x", L"mm");
    EXPECT_EQ(a->caption.length(), 7u);
    Axis* longName =
        makeAxis(w.plot(), AXF_DEFAULT_Y, L"0123456789012345678901234567890123456789xyz");
    EXPECT_EQ(longName->caption.length(), 39u);
}

TEST(AxisModel, TemplateMatching) {
    PlotWindow w(L"\002Sample\003Wert\003Abstand\tmm");
    PlotControl& p = w.plot();
    ASSERT_EQ(p.axes.size(), 3u);
    Axis& wert = *p.axes[1];
    Axis& abstand = *p.axes[2];
    AxisTemplate any;
    any.flags = AXF_VERTICAL | AXF_MIN_AT_FAR_END | AXF_FAR_SIDE;  // side does not count
    EXPECT_TRUE(matchesTemplate(wert, any));
    EXPECT_TRUE(matchesTemplate(abstand, any));
    EXPECT_FALSE(matchesTemplate(*p.axes[0], any));
    struct Case {
        const wchar_t* name;
        const wchar_t* unit;
        int8_t index;
        int8_t cell;
        uint32_t flags;
        bool wertMatches;
        bool abstandMatches;
    } cases[] = {
        {L"wert", L"", -1, -1, 0, true, false},
        {L"ABSTAND", L"mm", -1, -1, 0, false, true},
        {L"", L"MM", -1, -1, 0, false, false},
        {L"", L"", 2, -1, 0, false, true},
        {L"", L"", -1, 0, 0, true, true},
        {L"", L"", -1, 1, 0, false, false},
        {L"", L"", -1, -1, AXF_LOG, false, false},
        {L"", L"", -1, -1, AXF_RESERVED6, false, false},
        {L"", L"", -1, -1, AXF_VISIBLE | AXF_ZERO_CENTRED, true, true},
    };
    for (const Case& c : cases) {
        AxisTemplate t;
        t.flags = AXF_VERTICAL | AXF_MIN_AT_FAR_END | c.flags;
        t.name.assign(c.name);
        t.unit.assign(c.unit);
        t.index = c.index;
        t.cell = c.cell;
        EXPECT_EQ(matchesTemplate(wert, t), c.wertMatches) << testutil::narrow(c.name);
        EXPECT_EQ(matchesTemplate(abstand, t), c.abstandMatches) << testutil::narrow(c.name);
    }
}

TEST(AxisModel, InfinitiesStickToTheCellEdges) {
    PlotWindow w(L"\002X\003Y");
    PlotControl& p = w.plot();
    Axis& x = *p.axes[0];
    Axis& y = *p.axes[1];
    int32_t width = plottest::axisLength(p, x), height = plottest::axisLength(p, y);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    int32_t px = -1;
    EXPECT_EQ(valueToPixelClamped(y, kInf, &px), 127);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(valueToPixelClamped(y, -kInf, &px), -127);
    EXPECT_EQ(px, height);
    EXPECT_EQ(valueToPixelClamped(x, kInf, &px), 127);
    EXPECT_EQ(px, width);
    EXPECT_EQ(valueToPixelClamped(x, -kInf, &px), -127);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(valueToPixelClamped(x, std::numeric_limits<float>::quiet_NaN(), &px), 127);
    x.transform->setup(0, 10, 0, 100);
    EXPECT_EQ(valueToPixelClamped(x, 25.0f, &px), 0);
    EXPECT_EQ(px, 250);  // finite values pass through, even outside the range
}

TEST(DrawingConventions, ResolveColour) {
    ColourRef window = kWindowColour;
    EXPECT_EQ(resolveColour(&window), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(window, GetSysColor(COLOR_WINDOW));
    ColourRef mix = 0x80FFFFFF;
    EXPECT_EQ(resolveColour(&mix, 0), RGB(127, 127, 127));
    EXPECT_EQ(mix, RGB(127, 127, 127));
    ColourRef plain = 0x123456;
    EXPECT_EQ(resolveColour(&plain), 0x123456u);
    // -1 is white mixed fully into the window colour.
    ColourRef none = 0xFFFFFFFF;
    EXPECT_EQ(resolveColour(&none), GetSysColor(COLOR_WINDOW));
}

TEST(DrawingConventions, FontFromDescription) {
    HFONT f = createFontFromDesc(L"Arial", -20, 4 | 8 | 0x40, 900);
    ASSERT_NE(f, nullptr);
    LOGFONTW lf;
    ASSERT_TRUE(GetObjectW(f, sizeof(lf), &lf));
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_FALSE(lf.lfUnderline);
    EXPECT_EQ(lf.lfCharSet, SYMBOL_CHARSET);
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfOrientation, 900);
    EXPECT_STREQ(lf.lfFaceName, L"Arial");
    DeleteObject(f);
}

TEST(DrawingConventions, NestedDcPairsShareOneDc) {
    PlotWindow w(L"");
    PlotControl& p = w.plot();
    HDC outer = acquireDc(p.dcCache);
    ASSERT_NE(outer, nullptr);
    HGDIOBJ font = GetStockObject(ANSI_FIXED_FONT);
    HGDIOBJ previous = SelectObject(outer, font);
    HDC inner = acquireDc(p.dcCache);
    EXPECT_EQ(inner, outer);
    EXPECT_EQ(p.dcCache.count, 2u);
    EXPECT_EQ(GetCurrentObject(inner, OBJ_FONT), font);  // the outer selection holds
    releaseDc(p.dcCache);
    EXPECT_EQ(p.dcCache.dc, outer);
    SelectObject(outer, previous);
    releaseDc(p.dcCache);
    EXPECT_EQ(p.dcCache.count, 0u);
    EXPECT_EQ(p.dcCache.dc, nullptr);
    releaseDc(p.dcCache);  // unpaired: nothing happens
    EXPECT_EQ(p.dcCache.count, 0u);
}

TEST(TickLabels, PlacesBesideTheTicks) {
    PlotWindow w(L"\002X\003Y");
    PlotControl& p = w.plot();
    p.columns.cell(0)->setSize(40);
    p.rows.cell(2)->setSize(30);
    Axis& y = *p.axes[1];
    Axis& x = *p.axes[0];
    y.transform->setup(0, 10, 100, 0);
    x.transform->setup(0, 10, 0, 200);
    generateLinearTicks(y, y.flags(), 10);
    generateLinearTicks(x, x.flags(), 10);
    buildLabelFormat(x);
    buildLabelFormat(y);
    ASSERT_EQ(y.ticks.size(), 11u);
    for (AxisTick& t : y.ticks) {
        plottest::layoutTick(p, t);
        EXPECT_EQ(t.state, TA_BASELINE | TA_RIGHT);
        EXPECT_EQ(t.labelRect.right, 40 - 5);
        EXPECT_GT(t.labelRect.right - t.labelRect.left, 0);
        EXPECT_EQ(t.labelRect.top, t.pixel - t.baselineLift);
    }
    EXPECT_EQ(y.ticks[0].pixel, 100);
    EXPECT_STREQ(y.ticks[3].label, L"3");
    for (AxisTick& t : x.ticks) {
        plottest::layoutTick(p, t);
        EXPECT_EQ(t.state, TA_CENTER | TA_TOP);
        EXPECT_EQ(t.labelRect.top, 5);
        EXPECT_LE(std::abs((t.labelRect.left + t.labelRect.right) / 2 - t.pixel), 1);
    }
    EXPECT_EQ(x.ticks[5].pixel, 100);
    // Laid out once: a second call leaves a moved transform alone.
    x.transform->setup(0, 10, 0, 100);
    plottest::layoutTick(p, x.ticks[5]);
    EXPECT_EQ(x.ticks[5].pixel, 100);
    invalidateTickLayout(x);
    plottest::layoutTick(p, x.ticks[5]);
    EXPECT_EQ(x.ticks[5].pixel, 50);
}

TEST(TickLabels, DecimalSeparatorOfTheLocale) {
    PlotWindow w(L"\003Y");
    Axis& y = *w.plot().axes[0];
    y.rangeMin = 0;
    y.rangeMax = 1;
    buildLabelFormat(y);
    LocaleSettings saved = localeSettings;
    localeSettings.decimalSeparator[0] = L',';
    wchar_t text[16];
    formatAxisValue(y, 0.5f, text, 16);
    localeSettings = saved;
    EXPECT_STREQ(text, L"0,5");
    wcscpy(y.labelFormat, L"%.1f\x00B0");
    formatAxisValue(y, 2.5f, text, 16);
    EXPECT_STREQ(text, L"2.5\x00B0");
}

}  // namespace
