#pragma once

// What the worker hands the movement plot: one entry a block, taken in by
// the dialog's thread a frame of the screen at a time. The worker never
// waits for the dialog: a full ring drops the entry and the dialog hears of
// the loss as a gap. Nothing is fed while the plot is off.

#include <cstdint>

enum : uint8_t {
    TIME_COURSE_START,      // a measurement began: a new history at 0 s
    TIME_COURSE_EVALUATED,  // a block and the I phases of both ranges
    TIME_COURSE_FAILED,     // a block that gave no result line
};

struct TimeCourseSample {
    uint64_t microseconds;  // since Start
    float middleDegrees;
    float endDegrees;
    uint8_t kind;
    uint8_t lostBefore;  // entries were dropped just before this one
};

// The dialog's thread turns the feed on and off.
void enableTimeCourseFeed(bool on);
bool timeCourseFeedEnabled();

// The worker's side.
void feedTimeCourse(const TimeCourseSample& sample);

// The dialog's side: the next entry, false when none waits.
bool takeTimeCourseSample(TimeCourseSample& sample);
