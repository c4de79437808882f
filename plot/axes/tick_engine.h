#pragma once

// Tick steps and tick values of an axis range: the step series, the
// alignment of range ends to whole steps and powers, the linear and
// logarithmic tick lists, and the widening of a range narrower than its
// minimum step allows. The axis code feeds it from its records; the tests
// drive it directly. No window system here.

#include <cstdint>

#include "common/growable_array.h"

float niceStep(float x, uint32_t flags, int direction);
float alignToMultiple(float a, float step);
float alignToPower(float a, float base);

// The range and step input of the tick generators. The generators may move
// rangeMin and rangeMax (integral options) and write the tick values in
// ascending order.
struct TickRange {
    float rangeMin;
    float rangeMax;
    float minStep;
};

int generateLinearTickValues(TickRange& range, uint32_t flags, int count, FloatArray& values);
int generateLogTickValues(TickRange& range, uint32_t flags, int count, FloatArray& values);

void widenToMinimumStep(TickRange& range, int n);
