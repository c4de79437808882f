#include "signal/displacement_history.h"

#include <cmath>
#include <new>

namespace {

constexpr double kScrollSteps = 100.0;  // a second in steps of the scroll bar

float newestSeconds(const DisplacementHistory& history) {
    return history.empty() ? 0.0f : history.at(history.end() - 1).seconds;
}

float oldestSeconds(const DisplacementHistory& history) {
    return history.empty() ? 0.0f : history.at(history.begin()).seconds;
}

int steps(double seconds) {
    return static_cast<int>(std::lround(seconds * kScrollSteps));
}

}  // namespace

bool DisplacementHistory::append(const DisplacementPoint& point) {
    const uint64_t slot = end_ % kChunkPoints;
    std::unique_ptr<DisplacementPoint[]>& chunk = chunks_[(end_ / kChunkPoints) % kChunks];
    if (slot == 0) {
        if (end_ - begin_ >= kBound) {
            // The oldest chunk's memory takes the new points.
            begin_ += kChunkPoints;
        } else if (!chunk) {
            chunk.reset(new (std::nothrow) DisplacementPoint[kChunkPoints]);
            if (!chunk)
                return false;
        }
    }
    chunk[slot] = point;
    ++end_;
    return true;
}

void DisplacementHistory::clear() {
    for (std::unique_ptr<DisplacementPoint[]>& chunk : chunks_)
        chunk.reset();
    begin_ = end_ = 0;
}

uint64_t DisplacementHistory::firstAtOrAfter(float seconds) const {
    uint64_t lo = begin_, hi = end_;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (at(mid).seconds < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

float TimeWindow::from(const DisplacementHistory& history) const {
    // At the history's start exactly its oldest point, which a subtraction
    // might round past.
    const float end = to(history);
    return end <= oldestSeconds(history) + span_ ? oldestSeconds(history) : end - span_;
}

float TimeWindow::to(const DisplacementHistory& history) const {
    const float newest = newestSeconds(history);
    float end = following_ ? newest : end_;
    // Never before the oldest point's first window, never past the newest.
    const float earliest = oldestSeconds(history) + span_;
    if (end > newest)
        end = newest;
    if (end < earliest)
        end = earliest;
    return end;
}

void TimeWindow::scrollTo(const DisplacementHistory& history, float seconds) {
    following_ = seconds >= newestSeconds(history);
    end_ = seconds;
}

uint64_t TimeWindow::firstPoint(const DisplacementHistory& history) const {
    return history.firstAtOrAfter(from(history));
}

uint64_t TimeWindow::endPoint(const DisplacementHistory& history) const {
    // One past the last point at or before the end.
    const float end = to(history);
    uint64_t lo = history.firstAtOrAfter(end);
    while (lo < history.end() && history.at(lo).seconds <= end)
        ++lo;
    return lo;
}

ScrollFrame scrollFrame(const DisplacementHistory& history, const TimeWindow& window) {
    ScrollFrame f;
    f.minimum = steps(oldestSeconds(history));
    f.page = steps(window.span());
    const int newest = steps(newestSeconds(history));
    f.maximum = newest > f.minimum + f.page ? newest : f.minimum + f.page;
    // The bar counts its maximum in: the last position is maximum - page + 1.
    f.maximum -= 1;
    f.position = steps(window.from(history));
    const int last = f.maximum - f.page + 1;
    if (f.position > last)
        f.position = last;
    if (f.position < f.minimum)
        f.position = f.minimum;
    return f;
}

float windowEndForPosition(const ScrollFrame& frame, int position) {
    const int last = frame.maximum - frame.page + 1;
    if (position >= last)
        return INFINITY;  // the end: following again
    if (position < frame.minimum)
        position = frame.minimum;
    return static_cast<float>((position + frame.page) / kScrollSteps);
}
