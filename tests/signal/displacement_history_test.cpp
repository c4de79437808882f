#include "signal/displacement_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Points every `step` seconds from `first` on, the index as millimetres.
void fill(DisplacementHistory& history, uint64_t count, float first, float step) {
    for (uint64_t k = 0; k < count; ++k) {
        const float i = static_cast<float>(history.end());
        ASSERT_TRUE(history.append({first + step * static_cast<float>(k), i, -i}));
    }
}

TEST(DisplacementHistory, KeepsTheNewestPointsUpToItsBound) {
    // Over an hour at 1400 blocks a second.
    EXPECT_GE(DisplacementHistory::kBound, 3600u * 1400u);
    auto history = std::make_unique<DisplacementHistory>();
    const uint64_t count = DisplacementHistory::kBound + DisplacementHistory::kChunkPoints + 7;
    for (uint64_t k = 0; k < count; ++k)
        ASSERT_TRUE(history->append({static_cast<float>(k), static_cast<float>(k), 0.0f}));
    EXPECT_EQ(history->end(), count);
    // The two oldest chunks made room for the newest points.
    EXPECT_EQ(history->begin(), 2u * DisplacementHistory::kChunkPoints);
    for (uint64_t k : {history->begin(), history->begin() + 1, count / 2, count - 1})
        EXPECT_EQ(history->at(k).middleMm, static_cast<float>(k)) << k;
    history->clear();
    EXPECT_TRUE(history->empty());
    EXPECT_EQ(history->begin(), 0u);
    ASSERT_TRUE(history->append({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(history->at(0).endMm, 3.0f);
}

TEST(DisplacementHistory, FindsTheFirstPointAtOrAfterATime) {
    DisplacementHistory history;
    EXPECT_EQ(history.firstAtOrAfter(1.0f), 0u);
    // 0.5, 1.0, 1.0 (a gap's time repeats nothing, but equal times may come), 2.0
    for (float t : {0.5f, 1.0f, 1.0f, 2.0f})
        ASSERT_TRUE(history.append({t, 0.0f, 0.0f}));
    struct Case {
        float seconds;
        uint64_t index;
    } cases[] = {{0.0f, 0}, {0.5f, 0}, {0.75f, 1}, {1.0f, 1}, {1.5f, 3}, {2.0f, 3}, {9.0f, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(history.firstAtOrAfter(c.seconds), c.index) << c.seconds;
}

TEST(TimeWindow, FollowsTheNewestPointAndScrollsBackWithinTheHistory) {
    DisplacementHistory history;
    TimeWindow window(10.0f);
    // Younger than the span: the first ten seconds.
    fill(history, 50, 0.25f, 0.1f);  // 0.25 ... 5.15 s
    EXPECT_TRUE(window.following());
    EXPECT_FLOAT_EQ(window.from(history), 0.25f);
    EXPECT_FLOAT_EQ(window.to(history), 10.25f);
    EXPECT_EQ(window.firstPoint(history), 0u);
    EXPECT_EQ(window.endPoint(history), 50u);
    // 0.25 ... 30.15 s: the last ten.
    fill(history, 250, 5.25f, 0.1f);
    EXPECT_FLOAT_EQ(window.to(history), history.at(299).seconds);
    EXPECT_EQ(window.endPoint(history), 300u);
    EXPECT_NEAR(window.from(history), 20.15f, 1e-4);
    EXPECT_EQ(history.at(window.firstPoint(history)).seconds >= window.from(history), true);
    EXPECT_LT(history.at(window.firstPoint(history) - 1).seconds, window.from(history));

    struct Case {
        float end;
        bool following;
        float to;  // the window's end after scrolling there
    } cases[] = {
        {15.0f, false, 15.0f},
        {3.0f, false, 10.25f},  // not before the oldest point's first window
        {30.0f, false, 30.0f},
        {31.0f, true, history.at(299).seconds},  // past the newest point: the end
    };
    for (const Case& c : cases) {
        window.scrollTo(history, c.end);
        EXPECT_EQ(window.following(), c.following) << c.end;
        EXPECT_FLOAT_EQ(window.to(history), c.to) << c.end;
    }
    // Scrolled back, new points leave the window where it is.
    window.scrollTo(history, 15.0f);
    const uint64_t first = window.firstPoint(history), end = window.endPoint(history);
    fill(history, 100, 30.25f, 0.1f);
    EXPECT_EQ(window.firstPoint(history), first);
    EXPECT_EQ(window.endPoint(history), end);
    EXPECT_LE(history.at(end - 1).seconds, 15.0f);
    EXPECT_GT(history.at(end).seconds, 15.0f);
    window.follow();
    EXPECT_EQ(window.endPoint(history), history.end());
}

TEST(TimeWindow, ScrollFrameMapsPositionsToWindowEnds) {
    DisplacementHistory history;
    TimeWindow window(10.0f);
    ScrollFrame f = scrollFrame(history, window);
    // An empty history: one page, nothing to scroll.
    EXPECT_EQ(f.minimum, 0);
    EXPECT_EQ(f.page, 1000);
    EXPECT_EQ(f.maximum, 999);
    EXPECT_EQ(f.position, 0);
    fill(history, 601, 2.0f, 0.1f);  // 2.0 ... 62.0 s
    f = scrollFrame(history, window);
    EXPECT_EQ(f.minimum, 200);
    EXPECT_EQ(f.maximum, 6199);
    EXPECT_EQ(f.position, 5200);  // following: the last position
    EXPECT_EQ(f.position, f.maximum - f.page + 1);
    EXPECT_TRUE(std::isinf(windowEndForPosition(f, f.position)));
    EXPECT_FLOAT_EQ(windowEndForPosition(f, 5199), 61.99f);
    EXPECT_FLOAT_EQ(windowEndForPosition(f, 200), 12.0f);
    EXPECT_FLOAT_EQ(windowEndForPosition(f, -50), 12.0f);
    window.scrollTo(history, windowEndForPosition(f, 1200));
    EXPECT_FALSE(window.following());
    EXPECT_EQ(scrollFrame(history, window).position, 1200);
    window.scrollTo(history, windowEndForPosition(f, 9000));
    EXPECT_TRUE(window.following());
}

}  // namespace
