#pragma once

#include <cstdint>

// The clock a run paces its posts and stamps its blocks by.
class TickClock {
  public:
    // The system's millisecond tick (wraps after 49 days).
    virtual uint32_t milliseconds() = 0;
    // A steady count of microseconds from an arbitrary origin.
    virtual uint64_t microseconds() = 0;

  protected:
    ~TickClock() = default;
};

// GetTickCount and the performance counter.
TickClock& systemClock();
