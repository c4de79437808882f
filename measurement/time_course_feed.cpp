#include "measurement/time_course_feed.h"

#include <atomic>

#include "common/spsc_ring.h"

namespace {

// Some 12 s at the line's full rate: the dialog takes the entries in every
// 33 ms, so only a dialog held up that long (a modal loop that does not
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

void TimeCourseListener::runStarted(const RunStart&) {
    lastMicroseconds_ = 0;
    inGap_ = false;
    feedTimeCourse(TimeCourseSample{0, 0.0f, 0.0f, TIME_COURSE_START, 0});
}

void TimeCourseListener::blockFetched(const FetchedBlock& fetched) {
    // An answer without samples gets no pass, as a failed fetch.
    if (!fetched.fetched || fetched.block.empty())
        gap();
}

void TimeCourseListener::blockEvaluated(const EvaluatedBlock& evaluated) {
    lastMicroseconds_ = evaluated.microsecondsSinceStart;
    if (evaluated.analysis.outcome != AnalysisOutcome::Evaluated) {
        gap();
        return;
    }
    inGap_ = false;
    const PhaseReading& r = evaluated.analysis.reading;
    feedTimeCourse(
        TimeCourseSample{lastMicroseconds_, r.middlePhase, r.endPhase, TIME_COURSE_EVALUATED, 0});
}

void TimeCourseListener::gap() {
    if (inGap_)
        return;
    inGap_ = true;
    feedTimeCourse(TimeCourseSample{lastMicroseconds_, 0.0f, 0.0f, TIME_COURSE_FAILED, 0});
}
