#include "measurement/time_course_feed.h"

#include <atomic>

#include "common/spsc_ring.h"

namespace {

// Some 12 s at the line's full rate: the dialog takes the entries in every
// 16 ms, so only a dialog held up that long (a modal loop that does not
// dispatch) loses any.
SpscRing<TimeCourseSample, 16384> ring;
std::atomic<bool> enabled{false};
// Written by the worker alone; successive workers follow each other.
std::atomic<bool> dropped{false};

}  // namespace

void enableTimeCourseFeed(bool on) {
    enabled.store(on);
}

bool timeCourseFeedEnabled() {
    return enabled.load(std::memory_order_relaxed);
}

void feedTimeCourse(const TimeCourseSample& sample) {
    if (!timeCourseFeedEnabled())
        return;
    TimeCourseSample entry = sample;
    entry.lostBefore = dropped.load(std::memory_order_relaxed) ? 1 : 0;
    dropped.store(!ring.push(entry), std::memory_order_relaxed);
}

bool takeTimeCourseSample(TimeCourseSample& sample) {
    return ring.pop(sample);
}
