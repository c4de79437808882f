#pragma once

#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"

// Fetches one block from the sensor, conditions it by the check boxes, feeds
// plot 103 at most every 50 ms and shows the block rate in edit 107. The
// boxes are read once, as the block's answer is on its way, into `boxes`,
// which the block's later posts follow.
bool get_measurement(ComplexArray& block, CheckBoxes& boxes);
bool get_measurement(ComplexArray& block);

// Hand curves to plot 103 while "&Visualisierung" is checked: in the given
// snapshot, or, without one, as the box stands now.
void post_iq(const ComplexArray& block, const CheckBoxes& boxes);
void post_curve(const FloatArray& values, int trace, const CheckBoxes& boxes);
void post_iq(const ComplexArray& block);
void post_curve(const FloatArray& values, int trace);

// post_curve in two halves, for several curves that go as one burst: each
// curve's data, then one repaint request for all of them, so that the
// control handles one request and paints the burst once. post_curve_data
// answers the trace's mask bit when it posted, else 0; post_repaint posts
// nothing for mask 0.
uint32_t post_curve_data(const FloatArray& values, int trace, const CheckBoxes& boxes);
void post_repaint(uint32_t mask, const CheckBoxes& boxes);

// Where blocks and millisecond ticks come from: fetchResultData and
// GetTickCount unless a test puts its own in (nullptr restores them).
using BlockFetch = bool (*)(ComplexArray& block, uint32_t selector);
using TickSource = uint32_t (*)();
void set_block_fetch(BlockFetch fetch);
void set_tick_source(TickSource tick);

// Back to the state at program start: no plot post yet, no rate window,
// no Blackman window.
void reset_block_evaluation();
