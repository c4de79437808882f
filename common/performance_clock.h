#pragma once

// The performance counter: the one clock of fine steps for the program, its
// tools and its tests. Its ticks, its rate, and microseconds from ticks
// without the overflow of ticks times a million (the counter of a system up
// for days, at 10 MHz, would overflow 64 bits multiplied so).

#include <windows.h>

#include <cstdint>

// The counter now, in its own ticks.
inline int64_t counterTicks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Ticks a second, read once: the rate is fixed while the system runs.
inline int64_t counterTicksPerSecond() {
    static const int64_t perSecond = [] {
        LARGE_INTEGER rate;
        return QueryPerformanceFrequency(&rate) && rate.QuadPart > 0 ? rate.QuadPart : 1;
    }();
    return perSecond;
}

// Whole microseconds in `ticks`, rounded down.
inline uint64_t ticksToMicroseconds(uint64_t ticks) {
    const uint64_t perSecond = static_cast<uint64_t>(counterTicksPerSecond());
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

// The counter now, in microseconds from its origin (the system's start).
inline uint64_t counterMicroseconds() {
    return ticksToMicroseconds(static_cast<uint64_t>(counterTicks()));
}

// Seconds from one count to a later one, for figures.
inline double secondsBetween(int64_t from, int64_t to) {
    return static_cast<double>(to - from) / static_cast<double>(counterTicksPerSecond());
}
