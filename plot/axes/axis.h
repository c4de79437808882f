#pragma once

// The axis record of the plot control: its ticks, fonts, pen and transform,
// and the operations on it that the axis files implement.

#include <windows.h>

#include <cstdint>

#include "common/growable_array.h"
#include "plot/axes/axis_flags.h"
#include "plot/axes/axis_template.h"
#include "plot/axes/axis_transform.h"
#include "plot/drawing_conventions.h"
#include "plot/gdi_owners.h"

struct PlotControl;
struct Trace;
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
struct AxisScale {
    float min = 0.0f;
    float max = 0.0f;
    int32_t p0 = 0;
    int32_t p1 = 0;
    bool operator==(const AxisScale& o) const {
        return min == o.min && max == o.max && p0 == o.p0 && p1 == o.p1;
    }
};

class Axis {
  public:
    Axis(PlotControl* plot, const AxisTemplate& from);
    virtual void draw(HDC dc) = 0;
    virtual int32_t measure(int32_t out[4]) = 0;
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
    GrowableArray<Trace*> traces;  // not owned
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
    PlotControl* plot;  // not owned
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
    void draw(HDC dc) override;
    int32_t measure(int32_t out[4]) override;
};

class HorizontalAxis : public Axis {
  public:
    using Axis::Axis;
    void draw(HDC dc) override;
    int32_t measure(int32_t out[4]) override;
};

enum AxisInset { kInsetLeft = 0, kInsetTop = 1, kInsetRight = 2, kInsetBottom = 3 };

bool matchesTemplate(const Axis& axis, const AxisTemplate& t);
// The caption font for the axis's current side: a vertical caption reads
// upwards on the left and downwards on the right, its top towards the
// outer edge.
HFONT createCaptionFont(const Axis& axis);
void buildCaption(Axis& axis);
bool unitIsSymbol(const Axis& axis);
// 0 for a finite value; +-infinity and NaN are pinned to the cell edges and
// answer 127 (sign clear) or -127 (sign set).
int8_t valueToPixelClamped(const Axis& axis, float x, int32_t* pixel);
// Length in pixels of the axis's plot cell.
int32_t axisLength(const Axis& axis);

int generateLinearTicks(Axis& axis, uint32_t flags, int count);
int generateLogTicks(Axis& axis, uint32_t flags, int count);
void buildLabelFormat(Axis& axis);
int formatAxisValue(const Axis& axis, float x, wchar_t* buffer, size_t capacity);
void layoutTick(AxisTick& tick);
// Forgets every tick's layout, so the next use places it on the current transform.
void invalidateTickLayout(Axis& axis);

// Range update and auto-ranging.
struct AxisExtent {
    float min;
    float max;
};
bool updateAxis(Axis& axis);
// What measuring and a relayout ask of an axis: the ticks, transform and
// format of updateAxis for the current cell. It is no update of the range:
// the compression countdown restarts only when the range moved or the axis
// had no ticks yet.
void fitAxisToCell(Axis& axis);
AxisExtent dataExtent(const Axis& axis);
bool autoExpand(Axis& axis);
void autoRange(Axis& axis);
void traceInsets(Trace& trace, int32_t insets[4]);
// Limits the user typed: shown now and kept by the following updates, until
// auto-ranging moves them.
void setAxisLimits(Axis& axis, float min, float max);

// Measuring and painting helpers.
int32_t marginThickness(const Axis& axis);
void labelExtent(Axis& axis, RECT* r);
const AxisTick* hitEndLabel(Axis& axis, POINT point);
