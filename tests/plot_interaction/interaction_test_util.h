#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plot/data_source.h"
#include "plot/interaction.h"
#include "plot/plot_layout.h"
#include "tests/plot/plot_test_util.h"

namespace interactiontest {

using plottest::kIqText;
using plottest::PlotWindow;

// Sends WM_NCHITTEST for a client point the way the system does, with
// screen coordinates, and returns the cursor the plot chose. The plot must
// also have set it.
inline HCURSOR cursorAt(const PlotWindow& w, POINT client) {
    POINT screen = client;
    ClientToScreen(w.window, &screen);
    SetCursor(nullptr);
    LRESULT hit = w.send(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(hit, HTCLIENT);
    HCURSOR chosen = w.plot().cursor;
    EXPECT_EQ(GetCursor(), chosen);
    return chosen;
}

inline HCURSOR systemCursor(LPCWSTR id) {
    return LoadCursorW(nullptr, id);
}

// The middle of grid cell (column, row) in client coordinates.
inline POINT cellCentre(const PlotControl& p, int column, int row) {
    RECT r = cellRect(p, static_cast<int8_t>(column), static_cast<int8_t>(row), 1, 1);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A source whose points grant what the test asks for.
class FlagSource : public DataSource {
  public:
    FlagSource(uint32_t count, uint32_t flags) : count_(count), flags_(flags) {}
    uint32_t pointFlags(uint32_t) const override { return flags_; }
    uint32_t count() const override { return count_; }
    float value(uint32_t index) const override { return static_cast<float>(index); }

  private:
    uint32_t count_;
    uint32_t flags_;
};

// Adds a hit-testable trace to plot cell (column, row) whose runs are the
// given polylines in cell coordinates. The points are set directly and kept
// from recomputation, so that the test knows every pixel of them.
inline Trace* addPolylines(PlotWindow& w,
                           const std::vector<std::vector<POINT>>& runs,
                           DataSource* x = nullptr,
                           DataSource* y = nullptr,
                           int column = 0,
                           int row = 0,
                           uint32_t flags = TF_HITTEST) {
    TraceDescriptor d = plottest::blankDescriptor();
    d.xCell = static_cast<int8_t>(column);
    d.yCell = static_cast<int8_t>(row);
    d.xSource = x;
    d.ySource = y;
    d.flags = flags;
    EXPECT_EQ(w.send(PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)), 0);
    PlotControl& p = w.plot();
    Trace* t = p.traces[p.traces.size() - 1];
    t->points.clear();
    t->runs.clear();
    for (const std::vector<POINT>& run : runs) {
        PointRun r = {static_cast<uint32_t>(t->points.size()), static_cast<uint32_t>(run.size())};
        for (const POINT& q : run)
            t->points.push_back(q);
        t->runs.push_back(r);
    }
    t->d.flags &= ~TF_POINTS_DIRTY;
    return t;
}

// A client point relative to plot cell (column, row) of the grid.
inline POINT inPlotCell(const PlotControl& p, int column, int row, int x, int y) {
    RECT r =
        cellRect(p, static_cast<int8_t>(2 * column + 1), static_cast<int8_t>(2 * row + 1), 1, 1);
    return POINT{r.left + x, r.top + y};
}

// A visible plot that lives until the program ends, to own range dialogs.
// Under Wine without a window manager, taking a captioned window off the
// screen waits two seconds for the manager to confirm, so the tests leave
// their dialogs open instead of closing each one.
inline PlotWindow& lastingPlot() {
    static PlotWindow* w = new PlotWindow(L"", 400, 300, true);
    return *w;
}

// A new vertical axis of the lasting plot, with the defaults of the
// configuration text.
inline Axis& freshAxis() {
    PlotWindow& w = lastingPlot();
    w.send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\003Y"));
    PlotControl& p = w.plot();
    return *p.axes[p.axes.size() - 1];
}

}  // namespace interactiontest
