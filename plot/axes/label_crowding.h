#pragma once

// Which tick labels of an axis keep their text when neighbours would run
// into each other. Plain arithmetic, no window system.

#include <cstddef>
#include <cstdint>

// A label's extent along its axis, in pixels; begin <= end.
struct LabelSpan {
    int32_t begin;
    int32_t end;
};

// True when the two labels come closer than `gap` pixels.
bool labelsCollide(const LabelSpan& a, const LabelSpan& b, int32_t gap);

// Sets shown[i] for the labels that are printed. The labels of the two end
// values always are: they tell the range. An end value off the tick step
// (the range end after 250 on a step of 10, say) sits nearer to its
// neighbour than the step: a label that comes within `gap` pixels of such
// an end's label is left out, its tick stays bare. Labels on the step keep
// the spacing the step gave them. With the two ends themselves too close,
// only the last is printed.
void chooseShownLabels(const LabelSpan* spans, size_t count, int32_t gap, bool* shown);
