// The message numbers of the plot's interface, and the sequence check the
// tests hold recorded plot messages against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/plot_messages.h"
#include "tests/support/message_sequence.h"

namespace {

using testutil::ExpectedMessage;
using testutil::followsSequence;
using testutil::invalidate;
using testutil::optional;
using testutil::SeenMessage;
using testutil::setData;

// The one place the numbers stand: programs outside send them as numbers.
TEST(PlotMessages, NumbersOfTheInterface) {
    EXPECT_EQ(PXM_ADDTRACE, 1026u);
    EXPECT_EQ(PXM_GETTRACE, 1027u);
    EXPECT_EQ(PXM_HASTRACE, 1028u);
    EXPECT_EQ(PXM_DELETETRACE, 1029u);
    EXPECT_EQ(PXM_INVALIDATE, 1042u);
    EXPECT_EQ(PXM_SETDATA, 1045u);
}

SeenMessage data(unsigned trace, unsigned count) {
    return {PXM_SETDATA, (uintptr_t{trace} << 16) | count, 0};
}

SeenMessage repaint(intptr_t mask) {
    return {PXM_INVALIDATE, 0, mask};
}

TEST(MessageSequence, TablesAgainstWhatCame) {
    const std::vector<SeenMessage> pass = {data(0, 64), data(1, 64), repaint(3)};
    struct Case {
        const char* what;
        std::vector<SeenMessage> seen;
        std::vector<ExpectedMessage> expected;
        const char* failure;  // nullptr: follows
    } cases[] = {
        {"exact", pass, {setData(0, 64), setData(1), invalidate(3)}, nullptr},
        {"optional left out",
         pass,
         {optional(setData(5)), setData(0), optional(invalidate(1)), setData(1), invalidate(3),
          optional(setData(2))},
         nullptr},
        {"optional present", pass, {setData(0), optional(setData(1)), invalidate(3)}, nullptr},
        {"nothing for nothing", {}, {optional(invalidate(3))}, nullptr},
        {"another trace",
         pass,
         {setData(0), setData(2), invalidate(3)},
         "entry 1: expected PXM_SETDATA(trace 2), message 1 is PXM_SETDATA(trace 1, 64 values)"},
        {"another count",
         pass,
         {setData(0, 63), setData(1), invalidate(3)},
         "entry 0: expected PXM_SETDATA(trace 0, 63 values)"},
        {"another mask", pass, {setData(0), setData(1), invalidate(1)}, "(mask 0x3)"},
        {"one missing",
         pass,
         {setData(0), setData(1), invalidate(3), setData(8)},
         "entry 3: expected PXM_SETDATA(trace 8), no message more"},
        {"one more", pass, {setData(0), setData(1)}, "message 2 beyond the table: PXM_INVALIDATE"},
        {"unnamed message", {{0x0F, 0, 0}}, {setData(0)}, "message 0x000F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::AssertionResult r = followsSequence(c.seen, c.expected);
        if (!c.failure) {
            EXPECT_TRUE(r);
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_NE(std::string(r.message()).find(c.failure), std::string::npos) << r.message();
    }
}

}  // namespace
