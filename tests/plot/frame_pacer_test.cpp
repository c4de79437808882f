// When the plot paints for its repaint requests: the arithmetic alone.
#include "plot/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

TEST(FramePacer, FrameLengthFromTheReportedRate) {
    struct Case {
        const char* name;
        int hz;
        uint64_t us;
    } cases[] = {
        {"60 Hz", 60, 16666},
        {"144 Hz", 144, 6944},
        {"no rate reported", 0, 16666},
        {"default rate", 1, 16666},
        {"nonsense high", 100000, 16666},
        {"negative", -5, 16666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameMicroseconds(c.hz), c.us);
    }
}

constexpr uint64_t kFrame = 16000;

TEST(FramePacer, FirstRequestAndRequestsAfterAQuietFramePaintAtOnce) {
    FramePacer p(kFrame);
    EXPECT_EQ(p.request(5), 0u);
    p.painted(5, true);
    EXPECT_EQ(p.request(5 + kFrame), 0u);
    p.painted(5 + kFrame, true);
    EXPECT_EQ(p.request(5 + 10 * kFrame), 0u);
}

TEST(FramePacer, RequestsWithinAFrameWaitForItsEnd) {
    FramePacer p(kFrame);
    p.request(1000);
    p.painted(1000, true);
    EXPECT_EQ(p.request(1000 + 4000), kFrame - 4000);
    EXPECT_TRUE(p.pending());
    // Later requests of the same frame wait for the same end.
    EXPECT_EQ(p.request(1000 + 9000), kFrame - 9000);
    EXPECT_EQ(p.waitUs(1000 + kFrame), 0u);
    p.painted(1000 + kFrame, true);
    EXPECT_FALSE(p.pending());
    // Delay counts from the first request that waited.
    EXPECT_EQ(p.figures.paints, 2u);
    EXPECT_EQ(p.figures.answered, 2u);
    EXPECT_EQ(p.figures.delaySumUs, kFrame - 4000);
    EXPECT_EQ(p.figures.delayMaxUs, kFrame - 4000);
}

TEST(FramePacer, APaintOfOtherPartsStartsTheFrameButAnswersNothing) {
    FramePacer p(kFrame);
    p.request(0);
    p.painted(0, true);
    p.request(2000);
    p.painted(3000, false);
    EXPECT_TRUE(p.pending());
    EXPECT_EQ(p.waitUs(kFrame), 3000u);
    p.painted(kFrame + 3000, true);
    EXPECT_EQ(p.figures.paints, 3u);
    EXPECT_EQ(p.figures.answered, 2u);
    EXPECT_EQ(p.figures.delayMaxUs, kFrame + 1000);
}

TEST(FramePacer, AClockThatGoesBackDoesNotHoldThePaint) {
    FramePacer p(kFrame);
    p.painted(50000, true);
    EXPECT_EQ(p.request(10000), 0u);
    p.painted(10000, true);
    EXPECT_EQ(p.figures.delayMaxUs, 0u);
}

}  // namespace
