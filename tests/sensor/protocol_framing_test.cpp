#include "sensor/protocol_framing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(ProtocolFraming, StatusNamesAndSignedPrinting) {
    struct Case {
        uint8_t status;
        const char* name;
        int printed;
    };
    const Case cases[] = {
        {1, "API_SUCCESS", 1},
        {2, "API_SUCCESS_WEAK_SIGNAL", 2},
        {250, "API_ERROR_NO_TARGET", -6},
        {251, "API_ERROR_FORBIDDEN", -5},
        {252, "API_ERROR_RANGE", -4},
        {253, "API_ERROR_PARAMETER", -3},
        {254, "API_ERROR_COMMAND", -2},
        {255, "API_ERROR", -1},
        {0, "UNKNOWN", 0},
        {3, "UNKNOWN", 3},
        {7, "UNKNOWN", 7},
        {128, "UNKNOWN", -128},
        {249, "UNKNOWN", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        EXPECT_STREQ(statusName(c.status), c.name);
        EXPECT_EQ(statusAsSigned(c.status), c.printed);
    }
}

TEST(ProtocolFraming, RequestsAreBigEndian) {
    uint8_t get[kGetParameterRequestLength];
    buildGetParameter(PARAM_RESULT_SELECTOR, get);
    EXPECT_EQ(get[0], 0x01);
    EXPECT_EQ(get[1], 0x41);

    struct Case {
        uint8_t id;
        uint32_t value;
        uint8_t bytes[kSetParameterRequestLength];
    };
    const Case cases[] = {
        {PARAM_BAUD_RATE, 921600, {0x02, 0x49, 0x00, 0x0E, 0x10, 0x00}},
        {PARAM_RESULT_SELECTOR, 1, {0x02, 0x41, 0x00, 0x00, 0x00, 0x01}},
        {0x7F, 0xFEDCBA98u, {0x02, 0x7F, 0xFE, 0xDC, 0xBA, 0x98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        uint8_t set[kSetParameterRequestLength];
        buildSetParameter(c.id, c.value, set);
        EXPECT_EQ(std::memcmp(set, c.bytes, sizeof(set)), 0);
        EXPECT_EQ(bigEndian32(set + 2), c.value);
    }
}

TEST(ProtocolFraming, AnswerNumbersAreUnsigned) {
    const uint8_t value128[] = {0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(bigEndian32(value128), 128u);
    const uint8_t allOnes[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bigEndian32(allOnes), 0xFFFFFFFFu);
    const uint8_t count[] = {0xFF, 0x80};
    EXPECT_EQ(bigEndian16(count), 0xFF80u);
    uint8_t back[2];
    putBigEndian16(0x1234, back);
    EXPECT_EQ(back[0], 0x12);
    EXPECT_EQ(back[1], 0x34);
}

TEST(ProtocolFraming, SamplesAreOffsetBy128InIThenQOrder) {
    const uint8_t bytes[] = {0x80, 0x80, 0xFF, 0x00, 0x7F, 0x81};
    ComplexArray block;
    ASSERT_TRUE(decodeSamples(bytes, 3, block));
    ASSERT_EQ(block.size(), 3u);
    EXPECT_EQ(block[0].re, 0.0f);
    EXPECT_EQ(block[0].im, 0.0f);
    EXPECT_EQ(block[1].re, 127.0f);
    EXPECT_EQ(block[1].im, -128.0f);
    EXPECT_EQ(block[2].re, -1.0f);
    EXPECT_EQ(block[2].im, 1.0f);

    // A block that held samples becomes empty, not stale.
    ASSERT_TRUE(decodeSamples(bytes, 0, block));
    EXPECT_TRUE(block.empty());
}

TEST(ProtocolFraming, SampleBytesRoundAndClamp) {
    struct Case {
        double value;
        uint8_t byte;
    };
    const Case cases[] = {
        {0.0, 128},
        {-128.0, 0},
        {127.0, 255},
        {126.6, 255},
        {300.0, 255},
        {-300.0, 0},
        {0.5, 128},
        {1.5, 130},
        {-0.5, 128},
        {-1.4, 127},
        {std::numeric_limits<double>::quiet_NaN(), 128},
        {std::numeric_limits<double>::infinity(), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encodeSampleByte(c.value), c.byte);
    }
}

}  // namespace
