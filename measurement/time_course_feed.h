#pragma once

// What the worker hands the movement plot: one entry a block, taken in by
// the dialog's thread a frame of the screen at a time. The worker never
// waits for the dialog: a full ring drops the entry and the dialog hears of
// the loss as a gap. Nothing is fed while the plot is off.

#include <cstdint>

#include "measurement/run_listener.h"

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

// A run's listener that feeds it: a new history at the run's start, each
// evaluated block's I phases (the result line's, at full precision), and a
// gap for a block that gave none. A run of failed fetches (a sensor gone) is
// one gap, at the time of the last block that came.
class TimeCourseListener final : public RunListener {
  public:
    void runStarted(const RunStart& start) override;
    void blockFetched(const FetchedBlock& fetched) override;
    void blockEvaluated(const EvaluatedBlock& evaluated) override;

  private:
    void gap();

    uint64_t lastMicroseconds_ = 0;
    bool inGap_ = false;
};

// The dialog's side: the next entry, false when none waits.
bool takeTimeCourseSample(TimeCourseSample& sample);
