#pragma once

// The points of one measurement's movement plot, kept in bounded memory,
// and the stretch of time the plot shows of them. No window system here.

#include <cstdint>
#include <memory>

#include "signal/displacement.h"

// Grows chunk by chunk as points come; once the bound is reached, each new
// chunk takes the oldest one's place. 80 chunks of 65536 points of 12 bytes
// are 5 242 880 points in at most 60 MiB: over an hour at the line's full
// rate (about 1400 blocks a second, 32 samples at 921600 baud), over two
// hours at 64 samples.
class DisplacementHistory {
  public:
    static constexpr uint32_t kChunkPoints = 65536;
    static constexpr uint32_t kChunks = 80;
    static constexpr uint64_t kBound = uint64_t{kChunkPoints} * kChunks;

    // False, and the point not kept, when no memory could be had.
    bool append(const DisplacementPoint& point);
    // Forgets every point and gives the memory back.
    void clear();

    // Points are counted from the measurement's first: the kept ones are
    // begin() ... end() - 1.
    uint64_t begin() const { return begin_; }
    uint64_t end() const { return end_; }
    bool empty() const { return begin_ == end_; }
    const DisplacementPoint& at(uint64_t index) const {
        return chunks_[(index / kChunkPoints) % kChunks][index % kChunkPoints];
    }
    // The first kept point at or after `seconds` (end() when none): the
    // times never fall, so it is a binary search.
    uint64_t firstAtOrAfter(float seconds) const;

  private:
    std::unique_ptr<DisplacementPoint[]> chunks_[kChunks];
    uint64_t begin_ = 0;
    uint64_t end_ = 0;
};

// The stretch of time shown, `span` seconds wide: following, it ends at the
// newest point (or at `span` while the measurement is younger); scrolled
// back, at the time the user chose, kept within the history.
class TimeWindow {
  public:
    explicit TimeWindow(float span) : span_(span) {}

    float span() const { return span_; }
    bool following() const { return following_; }
    // The window's start and end for the history as it stands.
    float from(const DisplacementHistory& history) const;
    float to(const DisplacementHistory& history) const;
    // Scroll to end at `seconds`; at or beyond the newest point it follows
    // again.
    void scrollTo(const DisplacementHistory& history, float seconds);
    void follow() { following_ = true; }

    // The first and one past the last point inside the window.
    uint64_t firstPoint(const DisplacementHistory& history) const;
    uint64_t endPoint(const DisplacementHistory& history) const;

  private:
    float span_;
    float end_ = 0.0f;
    bool following_ = true;
};

// The scroll bar over a history in steps of 10 ms: its range from the
// oldest kept point to the newest (at least one page), its page the
// window's span, its position the window's start.
struct ScrollFrame {
    int minimum;
    int maximum;
    int page;
    int position;
};
ScrollFrame scrollFrame(const DisplacementHistory& history, const TimeWindow& window);
// The window's end for a scroll position the user chose.
float windowEndForPosition(const ScrollFrame& frame, int position);
