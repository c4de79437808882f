// The cursor chosen at WM_NCHITTEST for the strips, plot cells and end labels.
#include "tests/plot_interaction/interaction_test_util.h"

namespace {

using interactiontest::cellCentre;
using interactiontest::cursorAt;
using interactiontest::kIqText;
using interactiontest::PlotWindow;
using interactiontest::systemCursor;

struct StripCase {
    int column;
    int row;
    LPCWSTR cursor;
};

void expectCursors(const PlotWindow& w, const StripCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const StripCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "grid cell " << c.column << ", " << c.row);
        EXPECT_EQ(cursorAt(w, cellCentre(w.plot(), c.column, c.row)), systemCursor(c.cursor));
    }
}

// The upper plot of the main dialog: one column, two rows, 8-pixel strips
// until a paint measures the axes.
TEST(PlotCursor, StripsOfTheTwoRowPlot) {
    PlotWindow w(kIqText, 400, 300);
    ASSERT_EQ(w.plot().columns.count(), 3);
    ASSERT_EQ(w.plot().rows.count(), 5);
    const StripCase cases[] = {
        {1, 2, IDC_SIZENS},                     // between the two rows
        {0, 2, IDC_SIZENS},                     // the same strip beside the outer column strip
        {2, 2, IDC_SIZENS}, {1, 0, IDC_ARROW},  // outer strips
        {1, 4, IDC_ARROW},  {0, 1, IDC_ARROW},
        {2, 3, IDC_ARROW},  {0, 0, IDC_ARROW},  // outer corners
        {2, 4, IDC_ARROW},  {1, 1, IDC_ARROW},  // plot cells without hit-testable traces
        {1, 3, IDC_ARROW},
    };
    expectCursors(w, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(PlotCursor, InnerCrossingOfTwoByTwoCells) {
    PlotWindow w(L"\002A\002B\v1\003Y\003Z\v1", 400, 300);
    ASSERT_EQ(w.plot().columns.count(), 5);
    ASSERT_EQ(w.plot().rows.count(), 5);
    const StripCase cases[] = {
        {2, 2, IDC_SIZEALL}, {2, 1, IDC_SIZEWE}, {2, 0, IDC_SIZEWE},
        {2, 4, IDC_SIZEWE},  {1, 2, IDC_SIZENS}, {4, 2, IDC_SIZENS},
        {0, 0, IDC_ARROW},   {4, 4, IDC_ARROW},  {3, 3, IDC_ARROW},
    };
    expectCursors(w, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(PlotCursor, CursorKeptForSetCursor) {
    PlotWindow w(kIqText, 400, 300);
    cursorAt(w, cellCentre(w.plot(), 1, 2));
    SetCursor(nullptr);
    w.send(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), systemCursor(IDC_SIZENS));
}

// The first and last tick labels of a vertical axis take the text cursor;
// the labels between them and the rest of the strip do not.
TEST(PlotCursor, EndLabelsOfAVerticalAxis) {
    PlotWindow w(kIqText, 400, 300);
    plottest::Picture shot(w.window);  // measures the axes and lays out the ticks
    PlotControl& p = w.plot();
    Axis& wert = *p.axes[1];
    ASSERT_TRUE(wert.vertical());
    ASSERT_GE(wert.ticks.size(), 3u);
    RECT origin = cellRect(p, wert.settings.gridColumn, wert.settings.gridRow, 1, 1);
    auto labelCentre = [&](const AxisTick& t) {
        return POINT{origin.left + (t.labelRect.left + t.labelRect.right) / 2,
                     origin.top + (t.labelRect.top + t.labelRect.bottom) / 2};
    };
    const AxisTick& first = wert.ticks[0];
    const AxisTick& middle = wert.ticks[wert.ticks.size() / 2];
    const AxisTick& last = wert.ticks[wert.ticks.size() - 1];
    EXPECT_EQ(cursorAt(w, labelCentre(first)), systemCursor(IDC_IBEAM));
    EXPECT_EQ(cursorAt(w, labelCentre(last)), systemCursor(IDC_IBEAM));
    EXPECT_EQ(cursorAt(w, labelCentre(middle)), systemCursor(IDC_ARROW));
    // A hidden axis shows no labels to point at.
    wert.settings.flags &= ~AXF_VISIBLE;
    EXPECT_NE(cursorAt(w, labelCentre(first)), systemCursor(IDC_IBEAM));
    EXPECT_NE(cursorAt(w, labelCentre(last)), systemCursor(IDC_IBEAM));
}

}  // namespace
