#pragma once

#include <windows.h>

#include <cstdint>

#include "common/growable_array.h"
#include "plot/gdi_owners.h"
#include "plot/plot_messages.h"

struct PlotControl;
class Axis;

// A stretch of consecutive drawable points, drawn as one polyline; its points
// lie in the trace's point buffer.
struct PointRun {
    uint32_t first;
    uint32_t count;
};

struct Trace {
    // Takes the sources of the descriptor and copies its strings.
    Trace(PlotControl* owner, TraceDescriptor& from);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    DataSource* source(int k) const { return k ? d.ySource : d.xSource; }
    bool visible() const { return (d.flags & TF_VISIBLE) != 0; }

    TraceDescriptor d;  // name and font face owned here
    PlotControl* owner;
    Axis* xAxis = nullptr;  // not owned
    Axis* yAxis = nullptr;
    GrowableArray<POINT> fill;
    GrowableArray<POINT> markers;
    GrowableArray<POINT> points;
    GrowableArray<PointRun> runs;
    // What the line pass hands to GDI when some run has more points than the
    // cell has pixel columns: every run, the long ones reduced per pixel
    // column. Empty otherwise; then the line pass draws the runs themselves.
    GrowableArray<POINT> linePoints;
    GrowableArray<PointRun> lineRuns;
    // The box of the points and marker positions (cell coordinates), and the
    // extent of the marker glyph once the marker pass has measured it: what a
    // repaint of a part of the window needs to know whether the trace is in it.
    RECT reach = {0, 0, -1, -1};
    SIZE markerSize = {-1, -1};
    GdiHandle<HPEN> pen;
    GdiHandle<HBRUSH> fillBrush;
    GdiHandle<HFONT> markerFont;
    float xRange[2] = {0.0f, 0.0f};
    float yRange[2] = {0.0f, 0.0f};
};

// The cached value range of dimension k (0 x, 1 y), refreshed when dirty.
const float* traceRange(Trace& trace, int k);
bool attachTrace(PlotControl& plot, Trace& trace);
void detachTrace(Trace& trace);

void computePoints(Trace& trace);
// The client rectangle the trace's drawing may touch, its cell at (left, top);
// false when that is not known, so the trace must be drawn.
bool traceDrawingBounds(const Trace& trace, POINT cellOrigin, RECT* bounds);
void fillPass(Trace& trace, HDC dc);
void linePass(Trace& trace, HDC dc);
void markerPass(Trace& trace, HDC dc);
