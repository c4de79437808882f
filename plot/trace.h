#pragma once

// A trace of a plot: its descriptor, data sources, screen points and GDI
// objects, and the operations of the plot's trace list on it.

#include <windows.h>

#include <cstdint>

#include "common/growable_array.h"
#include "common/win_handles.h"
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
    explicit Trace(TraceDescriptor& from);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    DataSource* source(int k) const { return k ? d.ySource : d.xSource; }
    bool visible() const { return (d.flags & TF_VISIBLE) != 0; }
    // Whether the trace is drawn against the axis, in the axis's dimension.
    bool drawnAgainst(const Axis* axis) const { return axis && (axis == xAxis || axis == yAxis); }

    TraceDescriptor d;      // name and font face owned here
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
    // The drawing's own objects, made by the first pass that draws with them
    // and kept for the trace's life; no state of the plot.
    mutable SIZE markerSize = {-1, -1};
    mutable GdiHandle<HPEN> pen;
    mutable GdiHandle<HBRUSH> fillBrush;
    mutable GdiHandle<HFONT> markerFont;
    float xRange[2] = {0.0f, 0.0f};
    float yRange[2] = {0.0f, 0.0f};
};

// The cached value range of dimension k (0 x, 1 y), refreshed when dirty.
const float* traceRange(Trace& trace, int k);
// The trace's axes found or created for its descriptor and sources.
bool attachTrace(PlotControl& plot, Trace& trace);
// A new trace at the descriptor's index (the end when out of range), its
// axes attached; false when it cannot be had.
bool insertTrace(PlotControl& plot, TraceDescriptor& descriptor);
// Deletes the trace at an index in range.
void removeTrace(PlotControl& plot, size_t index);
// Raises the insets {left, top, right, bottom} to the room the trace's pen
// and marker glyph need beyond its points; dc (may be null) measures the glyph.
void traceInsets(Trace& trace, HDC dc, int32_t insets[4]);

void computePoints(Trace& trace);
// The client rectangle the trace's drawing may touch, its cell at (left, top);
// false when that is not known, so the trace must be drawn.
bool traceDrawingBounds(const Trace& trace, POINT cellOrigin, RECT* bounds);
// The passes draw the points computePoints made. The pen, brush and marker
// font are made by the first pass that needs them.
void fillPass(const Trace& trace, HDC dc);
void linePass(const Trace& trace, HDC dc);
void markerPass(const Trace& trace, HDC dc);
