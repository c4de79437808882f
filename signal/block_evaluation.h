#pragma once

#include "common/growable_array.h"

// Fetches one block from the sensor, conditions it by the check boxes, feeds
// plot 103 at most every 50 ms and shows the block rate in edit 107.
bool get_measurement(ComplexArray& block);

// Hand curves to plot 103 (only while "&Visualisierung" is checked).
void post_iq(const ComplexArray& block);
void post_curve(const FloatArray& values, int trace);
