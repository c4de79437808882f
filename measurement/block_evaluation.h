#pragma once

#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"
#include "signal/block_analysis.h"

// Fetches one block from the sensor, conditions it by the check boxes, feeds
// IDC_PLOT_IQ at most every 50 ms and shows the block rate in IDC_RATE. The
// boxes are read once, as the block's answer is on its way, into `boxes`,
// which the block's later posts follow.
bool getMeasurement(ComplexArray& block, CheckBoxes& boxes);
bool getMeasurement(ComplexArray& block);

// Fetches, then runs the whole pass (signal/block_pass.h) on the block with
// the program's reference, window and `gates`: getMeasurement's steps, then
// the analysis and the block's log lines.
bool evaluateMeasurement(ComplexArray& block,
                         CheckBoxes& boxes,
                         PhaseGates& gates,
                         BlockAnalysis& analysis);

// Hand the I/Q curves to IDC_PLOT_IQ while "&Visualisierung" is checked in
// the given snapshot.
void postIq(const ComplexArray& block, const CheckBoxes& boxes);

// Curves that go as one burst: each curve's data, then one repaint request
// for all of them, so that the control handles one request and paints the
// burst once. postCurveData
// answers the trace's mask bit when it posted, else 0; postRepaint posts
// nothing for mask 0.
uint32_t postCurveData(const FloatArray& values, int trace, const CheckBoxes& boxes);
void postRepaint(uint32_t mask, const CheckBoxes& boxes);

// Where blocks and millisecond ticks come from: fetchResultData and
// GetTickCount unless a test puts its own in (nullptr restores them).
using BlockFetch = bool (*)(ComplexArray& block, uint32_t selector);
using TickSource = uint32_t (*)();
void setBlockFetch(BlockFetch fetch);
void setTickSource(TickSource tick);
// The millisecond tick the measurement paces its posts by.
uint32_t measurementTick();

// Hears of every fetch, with the boxes that condition its block, before the
// conditioning (a recorder): `fetched` false for a fetch that failed, whose
// block is then empty. Installed before a measurement runs (the program's
// is installMeasurementSession's), nullptr for none.
using BlockTap = void (*)(const CheckBoxes& boxes, const ComplexArray& block, bool fetched);
void setBlockTap(BlockTap tap);

// Back to the state at program start: no plot post yet, no rate window,
// no Blackman window.
void resetBlockEvaluation();
