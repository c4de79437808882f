#include "common/spsc_ring.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SpscRing, RefusesWhenFullAndKeepsTheOrderAcrossTheWrap) {
    SpscRing<int, 4> ring;
    int out = -1;
    EXPECT_FALSE(ring.pop(out));
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(ring.push(10 * round + k));
        EXPECT_FALSE(ring.push(99));
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(ring.pop(out));
            EXPECT_EQ(out, 10 * round + k);
        }
        EXPECT_FALSE(ring.pop(out));
    }
}

// Every entry the producer got in arrives once, in order; the refused ones
// are the only ones missing.
TEST(SpscRing, TwoThreadsLoseNothingThatWasTaken) {
    static SpscRing<uint32_t, 64> ring;
    constexpr uint32_t kCount = 200000;
    uint32_t taken[2] = {0, 0};
    std::thread producer([&] {
        for (uint32_t k = 1; k <= kCount; ++k) {
            if (ring.push(k))
                ++taken[0];
        }
        while (!ring.push(0)) {
        }
    });
    uint32_t last = 0, value = 0;
    bool ordered = true;
    for (;;) {
        if (!ring.pop(value))
            continue;
        if (value == 0)
            break;
        ordered = ordered && value > last;
        last = value;
        ++taken[1];
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(taken[0], taken[1]);
    EXPECT_GT(taken[1], 0u);
}

}  // namespace
