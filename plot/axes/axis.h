#pragma once

// The axis record of the plot control: its ticks, fonts, pen and transform,
// and the scale operations on it. An axis knows nothing of the plot that
// holds it: where it lies (its frame) and what the traces drawn against it
// need are handed in by the plot for each operation.

#include <windows.h>

#include <cstdint>

#include "common/growable_array.h"
#include "plot/axes/axis_flags.h"
#include "plot/axes/axis_template.h"
#include "plot/axes/axis_transform.h"
#include "plot/drawing_conventions.h"
#include "common/win_handles.h"

class Axis;
constexpr uint8_t kTickNotLaidOut = 0xFF;

struct AxisTick {
    float value;
    int32_t pixel;
    wchar_t* label;  // owned, nullptr until first laid out
    uint8_t kind;
    uint8_t state;  // kTickNotLaidOut, else the text alignment of the label
    uint8_t reserved;
    int8_t baselineLift;
    Axis* axis;
    int32_t anchorX;
    int32_t anchorY;
    RECT labelRect;
};

// What the transform was last set up with; the same setup maps the same.
// `length` is that of the plot cell it was fitted to.
struct AxisScale {
    float min = 0.0f;
    float max = 0.0f;
    int32_t p0 = 0;
    int32_t p1 = 0;
    int32_t length = 0;
    bool operator==(const AxisScale& o) const {
        return min == o.min && max == o.max && p0 == o.p0 && p1 == o.p1 && length == o.length;
    }
};

// Where the plot puts an axis: the length of its plot cell, the thickness of
// its margin strip, and the strips just before and after its plot cell.
struct AxisFrame {
    int32_t length = 0;
    int32_t margin = 0;
    int32_t before = 0;
    int32_t after = 0;
};

// What an update asks of the plot around the axis: the traces drawn against
// it, and a DC for measuring text, fetched when first asked for.
class AxisSurroundings {
  public:
    virtual AxisFrame frame() const = 0;
    // The finest resolution of the traces' values in the axis's dimension, 0
    // when none tells.
    virtual float finestResolution() const = 0;
    virtual bool anyHitTestTrace() const = 0;
    // Raises the insets {left, top, right, bottom} to what the traces' pens
    // and markers need.
    virtual void raiseInsets(int32_t insets[4]) = 0;
    // Null when no DC can be had.
    virtual HDC measuringDc() = 0;

  protected:
    ~AxisSurroundings() = default;
};

// A range of data values in the axis's dimension: what its traces hold, or
// what the axis follows of it (dataExtent).
struct AxisExtent {
    float min;
    float max;
};

// What an update did.
struct AxisChange {
    bool ticksRenewed = false;  // new ticks, whose labels may need other strips
    bool scaleMoved = false;    // values map to other pixels now
    bool moved = false;         // the range moved, or the axis had no ticks
};

class Axis {
  public:
    // `dpi`: the screen's, by which the sizes of a 96-DPI design grow.
    Axis(int32_t dpi, const AxisTemplate& from);
    // Ticks laid out (layoutTicks) on the current frame.
    virtual void draw(HDC dc, const AxisFrame& frame) const = 0;
    // Lays out the ticks on the frame; dc may be null.
    virtual int32_t measure(int32_t out[4], const AxisFrame& frame, HDC dc) = 0;
    virtual ~Axis();
    Axis(const Axis&) = delete;
    Axis& operator=(const Axis&) = delete;

    uint32_t flags() const { return settings.flags; }
    bool vertical() const { return (settings.flags & AXF_VERTICAL) != 0; }
    void clearTicks();

    AxisTemplate settings;
    int32_t compressCountdown = 0;
    int32_t insets[4] = {0, 0, 0, 0};  // left, top, right, bottom
    GrowableArray<AxisTick> ticks;
    ColourRef tickColour = 0;
    ColourRef captionColour = 0;
    GdiHandle<HPEN> tickPen;
    GdiHandle<HFONT> labelFont;
    GdiHandle<HFONT> captionFont;
    float pendingMin = 0.0f;
    float pendingMax = 0.0f;
    float rangeMin = 0.0f;
    float rangeMax = 10.0f;
    float minStep = 0.0f;
    wchar_t labelFormat[10] = {L'%', L'.', L'f', 0};
    OwnedText caption;
    int32_t dpi;
    AxisTransform* transform;
    AxisScale scale;
    int8_t tickLength = 4;
    int8_t endTrim = 1;
    int8_t labelGap = 1;
    int8_t labelPitch = 14;
    int8_t minStepPitch = 4;
};

class VerticalAxis : public Axis {
  public:
    using Axis::Axis;
    void draw(HDC dc, const AxisFrame& frame) const override;
    int32_t measure(int32_t out[4], const AxisFrame& frame, HDC dc) override;
};

class HorizontalAxis : public Axis {
  public:
    using Axis::Axis;
    void draw(HDC dc, const AxisFrame& frame) const override;
    int32_t measure(int32_t out[4], const AxisFrame& frame, HDC dc) override;
};

enum AxisInset { kInsetLeft = 0, kInsetTop = 1, kInsetRight = 2, kInsetBottom = 3 };

bool matchesTemplate(const Axis& axis, const AxisTemplate& t);
// A size of the 96-DPI design in pixels of the axis's screen.
int32_t axisPixels(const Axis& axis, int32_t pixels);
// The caption font for the axis's current side: a vertical caption reads
// upwards on the left and downwards on the right, its top towards the
// outer edge.
HFONT createCaptionFont(const Axis& axis);
void buildCaption(Axis& axis);
bool unitIsSymbol(const Axis& axis);
// 0 for a finite value; +-infinity and NaN are pinned to the edges of the
// cell the axis was fitted to and answer 127 (sign clear) or -127 (sign set).
int8_t valueToPixelClamped(const Axis& axis, float x, int32_t* pixel);

int generateLinearTicks(Axis& axis, uint32_t flags, int count);
int generateLogTicks(Axis& axis, uint32_t flags, int count);
void buildLabelFormat(Axis& axis);
int formatAxisValue(const Axis& axis, float x, wchar_t* buffer, size_t capacity);
// Places a tick not laid out yet on the current transform and frame; dc
// (may be null) measures its label.
void layoutTick(AxisTick& tick, const AxisFrame& frame, HDC dc);
void layoutTicks(Axis& axis, const AxisFrame& frame, HDC dc);
// Forgets every tick's layout, so the next layout places it on the current transform.
void invalidateTickLayout(Axis& axis);

// Range update and auto-ranging, on the plot's data handed in.
//
// Steps 1 to 7 of an update: the pending range applied, new ticks when it
// moved, the transform fitted to the frame. The compression countdown is
// the caller's (restartCountdown).
AxisChange refitAxis(Axis& axis, AxisSurroundings& around);
void restartCountdown(Axis& axis);
// The extent the axis follows for its traces' data range `traces` (min
// +infinity when there is none): 0 included when it is to be visible, 0 ... 10
// when nothing is left.
AxisExtent dataExtent(const Axis& axis, AxisExtent traces);
// Auto-expansion: true (and the extent pending) when the extent no longer
// fits the range, so that an update is due.
bool takeExpansion(Axis& axis, AxisExtent extent);
// The compression check: true (and the extent pending) when an update is
// due; on the data already, the countdown only starts again.
bool takeRange(Axis& axis, AxisExtent extent);
// Limits the user typed, pending too, so that the next update keeps them
// until auto-ranging moves them; an update is due.
void takeLimits(Axis& axis, float min, float max);

// Measuring and painting helpers.
void labelExtent(Axis& axis, const AxisFrame& frame, HDC dc, RECT* r);
// The first or last tick's label under a point, among ticks laid out.
const AxisTick* hitEndLabel(const Axis& axis, POINT point);
