// The sensor exchanges over sensorPort against the simulator; scripted
// answers give exact bytes, faults give the failures.
#include "sensor/sensor_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sensor/serial_port.h"
#include "tests/sensor/log_capture.h"
#include "tests/support/sensor_sim_client.h"

namespace {

using Lines = std::vector<std::wstring>;

class SensorProtocolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(simclient::available()) << "run through with_sensor_sim.sh";
        ASSERT_TRUE(simclient::send("defaults"));
        ASSERT_TRUE(sensorPort.openPort(simclient::portIndex(), 0));
        LogCapture::clear();
    }
    void TearDown() override { sensorPort.closePort(); }

    static void sim(const std::string& command) {
        ASSERT_TRUE(simclient::send(command)) << command;
    }

    LogCapture log;
    // Requests and answers strictly alternating.
    BlockFetcher strict;
};

TEST_F(SensorProtocolTest, ParameterValueIsUnsignedBigEndian) {
    sim("answer 01 00 00 00 80");
    uint32_t value = 0;
    ASSERT_TRUE(getParameter(PARAM_RESULT_SELECTOR, value));
    EXPECT_EQ(value, 128u);
    sim("answer 01 FF 00 00 01");
    ASSERT_TRUE(getParameter(PARAM_RESULT_SELECTOR, value));
    EXPECT_EQ(value, 0xFF000001u);
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
}

TEST_F(SensorProtocolTest, NonSuccessStatusIsLoggedSignedAndPurged) {
    struct Case {
        const char* status;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"02", L"Wrong answer byte 2 = API_SUCCESS_WEAK_SIGNAL"},
        {"FF", L"Wrong answer byte -1 = API_ERROR"},
        {"07", L"Wrong answer byte 7 = UNKNOWN"},
        {"FA", L"Wrong answer byte -6 = API_ERROR_NO_TARGET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LogCapture::clear();
        // Two bytes more than the answer: without the purge they would be
        // taken as the start of the next answer.
        sim(std::string("answer ") + c.status + " 11 01 00 00 00 09");
        uint32_t value = 0;
        EXPECT_FALSE(getParameter(PARAM_BAUD_RATE, value));
        EXPECT_EQ(LogCapture::lines(), Lines{c.line});

        LogCapture::clear();
        sim(std::string("answer ") + c.status);
        EXPECT_FALSE(setResultSelector(1));
        EXPECT_EQ(LogCapture::lines(), Lines{c.line});

        LogCapture::clear();
        sim("answer 01 00 00 00 2A");
        ASSERT_TRUE(getParameter(PARAM_BAUD_RATE, value)) << LogCapture::text();
        EXPECT_EQ(value, 42u);
    }
}

TEST_F(SensorProtocolTest, ShortErrorAnswerLogsOnlyThePartialRead) {
    sim("status get 0xFF");
    sim("cut get 1");
    uint32_t value = 7;
    EXPECT_FALSE(getParameter(PARAM_RESULT_SELECTOR, value));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(LogCapture::lines(), Lines{L"Partial read, 1 of 5 bytes."});
}

TEST_F(SensorProtocolTest, FetchDecodesOffsetSamples) {
    sim("answer 01 00 02 80 80 FF 00");
    ComplexArray block;
    ASSERT_TRUE(fetchResultData(strict, block, 1));
    ASSERT_EQ(block.size(), 2u);
    EXPECT_EQ(block[0].re, 0.0f);
    EXPECT_EQ(block[0].im, 0.0f);
    EXPECT_EQ(block[1].re, 127.0f);
    EXPECT_EQ(block[1].im, -128.0f);

    sim("answer 01 00 00");
    ASSERT_TRUE(readSampleBlock(block));
    EXPECT_TRUE(block.empty());
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
}

TEST_F(SensorProtocolTest, FetchesGeneratedBlocksOfAnyLength) {
    sim("tone i amp=0,dc=5");
    sim("tone q amp=0,dc=-7");
    ASSERT_TRUE(changeBaudRate(3000000));
    for (unsigned samples : {1u, 256u, 4096u, 65535u}) {
        SCOPED_TRACE(samples);
        sim("samples " + std::to_string(samples));
        ComplexArray block;
        ASSERT_TRUE(readSampleBlock(block)) << LogCapture::text();
        ASSERT_EQ(block.size(), samples);
        EXPECT_EQ(block[0].re, 5.0f);
        EXPECT_EQ(block[samples - 1].re, 5.0f);
        EXPECT_EQ(block[samples - 1].im, -7.0f);
    }
}

// A block's data may need longer on the line than the 100 ms every other
// read waits: its read waits for the time its bytes take at the rate set.
TEST_F(SensorProtocolTest, BlocksLongerThanTheReadBoundOnTheLineArriveWhole) {
    struct Case {
        uint32_t baud;
        unsigned samples;
    };
    // Each needs 130 to 180 ms on the line.
    const Case cases[] = {{38400, 256}, {9600, 64}, {115200, 1024}, {921600, 8192}};
    sim("pace line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        sim("samples " + std::to_string(c.samples));
        ASSERT_TRUE(changeBaudRate(c.baud));
        ASSERT_TRUE(simclient::waitForCounter("baud", c.baud));
        LogCapture::clear();
        ComplexArray block;
        EXPECT_TRUE(readSampleBlock(block));
        EXPECT_EQ(block.size(), c.samples);
        EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
    }
    // The header of an answer that does not come is still given up after
    // the usual bound, not the last block's.
    COMMTIMEOUTS timeouts = {};
    ASSERT_TRUE(GetCommTimeouts(sensorPort.borrowHandle(), &timeouts));
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 100u);
}

// A worker killed with a request ahead never drops its answer, and the open
// of the next start empties the line; that start's first fetch must send its
// own request instead of waiting for the answer to the old one.
TEST_F(SensorProtocolTest, RequestAheadOfAKilledWorkerIsNotAwaitedAfterTheNextOpen) {
    BlockFetcher killed;
    killed.begin(2);
    ComplexArray block;
    const long long blocks = simclient::counter("blocks");
    ASSERT_TRUE(fetchResultData(killed, block, 1)) << LogCapture::text();
    ASSERT_TRUE(simclient::waitForCounter("blocks", blocks + 2));
    ASSERT_TRUE(sensorPort.openPort(simclient::portIndex(), 0));
    BlockFetcher next;
    next.begin(2);
    LogCapture::clear();
    EXPECT_TRUE(fetchResultData(next, block, 1));
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
    next.drain();
}

// Each failure with what the fetch says of the answer: whether its header
// came whole and the status in it. A status 0 is an answer like any other,
// not the silence of a sensor that sent nothing.
TEST_F(SensorProtocolTest, FetchFailures) {
    struct Case {
        const char* fault;
        Lines lines;
        bool answered;
        uint8_t status;
    };
    const Case cases[] = {
        {"mute fetch", {L"Partial read, 0 of 3 bytes."}, false, 0},
        {"cut fetch 13", {L"Partial read, 10 of 512 bytes."}, true, 1},
        {"status fetch 0xFB", {L"Wrong answer byte -5 = API_ERROR_FORBIDDEN"}, true, 0xFB},
        {"status fetch 0", {L"Wrong answer byte 0 = UNKNOWN"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim("reset");
        sim(c.fault);
        LogCapture::clear();
        ComplexArray block;
        BlockFetcher fetcher;
        fetcher.begin(0);
        EXPECT_FALSE(fetchResultData(fetcher, block, 1));
        EXPECT_EQ(LogCapture::lines(), c.lines);
        EXPECT_EQ(fetcher.lastAnswered(), c.answered);
        EXPECT_EQ(fetcher.lastStatus(), c.status);
        sensorPort.purgePort();
    }
}

TEST_F(SensorProtocolTest, SelectorDecidesWhetherToFetch) {
    ComplexArray block;
    long long before = simclient::counter("requests");
    // A selector without the I/Q bit sends nothing and logs nothing.
    EXPECT_FALSE(fetchResultData(strict, block, 2));
    EXPECT_EQ(simclient::counter("requests"), before);

    // Selector 0 asks the sensor first.
    sim("selector 0");
    EXPECT_FALSE(fetchResultData(strict, block, 0));
    sim("selector 3");
    EXPECT_TRUE(fetchResultData(strict, block, 0));
    EXPECT_EQ(block.size(), 256u);
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();

    sim("mute get");
    EXPECT_EQ(getResultSelector(), 0u);
    EXPECT_EQ(LogCapture::lines(),
              (Lines{L"Partial read, 0 of 5 bytes.", L"Get result data selector failed."}));
}

TEST_F(SensorProtocolTest, BaudChangeMovesSensorAndPort) {
    ASSERT_TRUE(changeBaudRate(921600));
    // No answer says when the sensor has switched; its status file does.
    EXPECT_TRUE(simclient::waitForCounter("baud", 921600));
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    ASSERT_TRUE(GetCommState(sensorPort.borrowHandle(), &dcb));
    EXPECT_EQ(dcb.BaudRate, 921600u);
    // Nothing is left over from the silent switch to confuse the next answer.
    uint32_t value = 0;
    ASSERT_TRUE(getParameter(PARAM_BAUD_RATE, value));
    EXPECT_EQ(value, 921600u);
    EXPECT_TRUE(setResultSelector(1));
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
}

TEST_F(SensorProtocolTest, UnknownParameterIsRefused) {
    EXPECT_FALSE(setParameter(0x42, 1, true));
    uint32_t value = 0;
    EXPECT_FALSE(getParameter(0x42, value));
    EXPECT_EQ(LogCapture::lines(), (Lines{L"Wrong answer byte -3 = API_ERROR_PARAMETER",
                                          L"Wrong answer byte -3 = API_ERROR_PARAMETER"}));
}

TEST_F(SensorProtocolTest, DeadLineFailsTheWrite) {
    long long hangups = simclient::counter("hangups");
    sim("hangup");
    ASSERT_TRUE(simclient::waitForCounter("hangups", hangups + 1));
    EXPECT_FALSE(changeBaudRate(115200));
    EXPECT_EQ(LogCapture::lines(), Lines{L"Failed to write data."});
}

}  // namespace
