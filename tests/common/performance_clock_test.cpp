// The performance counter's microseconds: exact to the microsecond long
// after ticks times a million has left 64 bits, and in step with the
// system's own millisecond tick.
#include "common/performance_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(PerformanceClock, MicrosecondsStayExactAfterWeeksOfTicks) {
    const uint64_t perSecond = static_cast<uint64_t>(counterTicksPerSecond());
    ASSERT_GT(perSecond, 1u);
    struct Case {
        uint64_t seconds;
        uint64_t fractionTicks;
    };
    // 400 days at 10 MHz is 3.5e14 ticks; a million times that is far
    // beyond 2^64.
    const Case cases[] = {{0, 0}, {0, 1}, {1, 0}, {86400 * 30, 0}, {86400 * 400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ticksToMicroseconds(c.seconds * perSecond + c.fractionTicks),
                  c.seconds * 1000000 + c.fractionTicks * 1000000 / perSecond);
        EXPECT_EQ(ticksToMicroseconds(c.seconds * perSecond + perSecond / 2),
                  c.seconds * 1000000 + perSecond / 2 * 1000000 / perSecond);
    }
}

TEST(PerformanceClock, KeepsStepWithTheMillisecondTick) {
    const uint64_t fromUs = counterMicroseconds();
    const int64_t fromTicks = counterTicks();
    const DWORD fromMs = GetTickCount();
    Sleep(200);
    const double seconds = secondsBetween(fromTicks, counterTicks());
    const uint64_t us = counterMicroseconds() - fromUs;
    const DWORD ms = GetTickCount() - fromMs;
    EXPECT_NEAR(static_cast<double>(us) / 1000, ms, 40);
    EXPECT_NEAR(seconds * 1000, ms, 40);
}

}  // namespace
