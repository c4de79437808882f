// The simulator's USB adapter: full packets go at once, a part-filled one
// when its latency timer has run out since its first byte.
#include "tools/sensor_sim/usb_adapter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes counting(size_t n, uint8_t from = 0) {
    Bytes bytes(n);
    for (size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<uint8_t>(from + k);
    return bytes;
}

TEST(UsbAdapter, HandsOnFullPacketsAtOnceAndTheRestWhenItsTimerRunsOut) {
    struct Case {
        size_t bytes;
        size_t atOnce;
    };
    // A block's answer of 64 samples is 131 bytes: two packets and seven.
    const Case cases[] = {{1, 0}, {61, 0}, {62, 62}, {131, 124}, {515, 496}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        UsbAdapter adapter;
        adapter.setLatencyMs(16);
        const Bytes in = counting(c.bytes);
        Bytes out;
        adapter.take(in.data(), in.size(), 1.0, out);
        adapter.release(1.0, out);
        EXPECT_EQ(out, Bytes(in.begin(), in.begin() + static_cast<long>(c.atOnce)));
        adapter.release(1.0155, out);
        EXPECT_EQ(out.size(), c.atOnce);
        EXPECT_NEAR(adapter.secondsUntilRelease(1.0155), c.bytes == c.atOnce ? -1 : 0.0005, 1e-9);
        adapter.release(1.016, out);
        EXPECT_EQ(out, in);
        EXPECT_LT(adapter.secondsUntilRelease(1.016), 0);
    }
}

// The next answer's first bytes fill the packet the last one left, which
// then goes with them; the timer counts from the packet's first byte.
TEST(UsbAdapter, BytesThatFollowFillTheWaitingPacket) {
    UsbAdapter adapter;
    adapter.setLatencyMs(16);
    const Bytes first = counting(40), second = counting(40, 40);
    Bytes out;
    adapter.take(first.data(), first.size(), 1.000, out);
    adapter.take(second.data(), second.size(), 1.010, out);
    EXPECT_EQ(out, counting(62));
    // The 18 bytes left came at 1.010.
    EXPECT_NEAR(adapter.secondsUntilRelease(1.020), 0.006, 1e-9);
    adapter.release(1.026, out);
    EXPECT_EQ(out, counting(80));
}

TEST(UsbAdapter, WithoutLatencyEveryByteGoesOnAndADroppedPacketIsLost) {
    UsbAdapter adapter;
    const Bytes in = counting(5);
    Bytes out;
    adapter.take(in.data(), in.size(), 1.0, out);
    EXPECT_EQ(out, in);

    adapter.setLatencyMs(1);
    out.clear();
    adapter.take(in.data(), in.size(), 2.0, out);
    adapter.drop();
    adapter.release(3.0, out);
    EXPECT_TRUE(out.empty());
    // Taken out, the adapter lets what it held go at once.
    adapter.take(in.data(), in.size(), 4.0, out);
    adapter.setLatencyMs(0);
    adapter.release(4.0, out);
    EXPECT_EQ(out, in);
}

}  // namespace
