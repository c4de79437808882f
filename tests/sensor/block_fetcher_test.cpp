// Requests in flight against the simulator on a pseudo-terminal: blocks
// come whole and in their order, every failure and the drain leave nothing
// on the line, and a sensor deaf while it answers brings one line and one
// request out.
#include "sensor/block_fetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/stop_request.h"
#include "sensor/sensor_protocol.h"
#include "sensor/serial_port.h"
#include "tests/sensor/log_capture.h"
#include "tests/support/sensor_sim_client.h"

namespace {

using Lines = std::vector<std::wstring>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDriftDeg = 7;

// With a tone of no frequency each block is one value, the tone's cosine at
// 7° more per block: the value says which block of the sensor's it is.
int blockValue(long long block) {
    return static_cast<int>(std::nearbyint(90 * std::cos(block * kDriftDeg * kPi / 180)));
}

class BlockFetcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(simclient::available()) << "run through with_sensor_sim.sh";
        ASSERT_TRUE(simclient::send("defaults"));
        sim("tone i bins=0,amp=90,phase=0");
        sim("drift " + std::to_string(kDriftDeg));
        stopRequested = 0;
        ASSERT_TRUE(sensorPort.openPort(simclient::portIndex(), 0));
        LogCapture::clear();
    }
    void TearDown() override {
        fetcher.drain();
        sensorPort.closePort();
    }

    static void sim(const std::string& command) {
        ASSERT_TRUE(simclient::send(command)) << command;
    }

    void lineAt(uint32_t baud, unsigned samples, bool paced) {
        sim("samples " + std::to_string(samples));
        sim(paced ? "pace line" : "pace instant");
        ASSERT_TRUE(changeBaudRate(baud));
        ASSERT_TRUE(simclient::waitForCounter("baud", baud));
    }

    // Fetches `count` blocks and checks that each is the sensor's next one.
    void fetchInOrder(int count) {
        for (int k = 0; k < count; ++k) {
            ComplexArray block;
            ASSERT_TRUE(fetcher.fetch(block)) << k << "\n" << LogCapture::text();
            ASSERT_FALSE(block.empty());
            EXPECT_EQ(block[0].re, blockValue(next_)) << "block " << next_;
            ++next_;
        }
    }

    // After a failure the sensor's count says which block comes next.
    void resync() { next_ = simclient::counter("blocks"); }

    // Nothing is left on the line: a parameter read gets its own answer.
    static void expectCleanLine() {
        uint32_t value = 0;
        EXPECT_TRUE(getParameter(PARAM_BAUD_RATE, value)) << LogCapture::text();
        EXPECT_EQ(value, simclient::counter("baud"));
    }

    LogCapture log;
    BlockFetcher fetcher;
    long long next_ = 0;
};

TEST_F(BlockFetcherTest, KeepsAsManyOutAsTheLineNeedsAndTakesEveryBlockInItsOrder) {
    struct Case {
        unsigned samples;
        unsigned out;
    };
    // 1.4 ms an answer at 921600 baud: three wait behind the one in progress.
    const Case cases[] = {{64, 4}, {256, 2}, {4096, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(BlockFetcher::chooseOut(c.samples, 921600), c.out);
        lineAt(921600, c.samples, true);
        fetcher.begin(BlockFetcher::kChosenByLine);
        resync();
        fetchInOrder(c.samples > 1000 ? 4 : 12);
        EXPECT_EQ(fetcher.keptOut(), c.out);
        EXPECT_EQ(fetcher.requestsOut(), c.out);
        // The sensor was asked for what is out besides what was read.
        EXPECT_TRUE(simclient::waitForCounter("blocks", next_ + c.out - 1));
        fetcher.drain();
        EXPECT_EQ(fetcher.requestsOut(), 0u);
        expectCleanLine();
        EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
    }
    // A slow line needs no more than two either.
    EXPECT_EQ(BlockFetcher::chooseOut(64, 9600), 2u);
    EXPECT_EQ(BlockFetcher::chooseOut(1, 921600), BlockFetcher::kMostOut);
}

TEST_F(BlockFetcherTest, StopSendsNothingMoreAndTheDrainTakesWhatIsOut) {
    lineAt(921600, 64, true);
    const long long before = simclient::counter("requests");
    fetcher.begin(3);
    resync();
    fetchInOrder(5);
    stopRequested = 1;
    fetchInOrder(1);
    EXPECT_EQ(fetcher.requestsOut(), 2u);
    fetcher.drain();
    stopRequested = 0;
    // Five blocks with three ahead: eight requests, none after the stop.
    EXPECT_TRUE(simclient::waitForCounter("requests", before + 8));
    Sleep(50);
    EXPECT_EQ(simclient::counter("requests"), before + 8);
    expectCleanLine();
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
}

// Each fault with requests out: the fetch that meets it fails with its
// line, nothing of what was out is taken for a later block, and the blocks
// after it are whole and in order.
TEST_F(BlockFetcherTest, FailuresLeaveNothingOutOfStep) {
    struct Case {
        const char* name;
        std::vector<std::string> fault;
        std::vector<const wchar_t*> lines;  // one of them is logged
    };
    const Case cases[] = {
        {"refusal", {"status fetch 0xFB"}, {L"Wrong answer byte -5 = API_ERROR_FORBIDDEN"}},
        {"silence", {"mute fetch"}, {L"Partial read, 0 of 3 bytes."}},
        {"short data", {"cut fetch 50"}, {L"Partial read", L"Wrong answer byte"}},
        // Two samples where the header says 256: the next answer follows.
        {"short answer", {"answer 01 01 00 80 80"}, {L"Partial read", L"Wrong answer byte"}},
        {"stray byte", {"stray 80"}, {L"Partial read", L"Wrong answer byte"}},
    };
    lineAt(921600, 256, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fetcher.begin(2);
        resync();
        fetchInOrder(3);
        for (const std::string& command : c.fault)
            sim(command);
        LogCapture::clear();
        // Whatever the fault costs, no block is another's.
        int failed = 0;
        for (int k = 0; k < 4 && failed == 0; ++k) {
            ComplexArray block;
            if (!fetcher.fetch(block)) {
                ++failed;
                break;
            }
            const int value = static_cast<int>(block[0].re);
            EXPECT_TRUE(block.size() == 256u &&
                        (value == blockValue(next_) || value == blockValue(next_ + 1)))
                << "block " << next_ << " of " << block.size() << " samples starts " << value;
            next_ = value == blockValue(next_) ? next_ + 1 : next_ + 2;
        }
        EXPECT_EQ(failed, 1) << LogCapture::text();
        const Lines lines = LogCapture::lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) {
            return std::any_of(c.lines.begin(), c.lines.end(),
                               [&](const wchar_t* w) { return l.find(w) != std::wstring::npos; });
        })) << LogCapture::text();
        EXPECT_EQ(fetcher.requestsOut(), 0u);
        sim("reset");
        LogCapture::clear();
        // The line is clean at once: the next blocks are whole and in order.
        resync();
        fetchInOrder(4);
        EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
        fetcher.drain();
        expectCleanLine();
    }
}

// A sensor that listens only between answers: the request tried while an
// answer comes gets none, one line says so, and the blocks go on with one
// request out, none lost or doubled.
TEST_F(BlockFetcherTest, SensorDeafWhileItAnswersFallsBackToOneRequestOut) {
    struct Case {
        unsigned latencyMs;
        const wchar_t* line;
    };
    const Case cases[] = {
        {0,
         L"Sensor nimmt w\u00e4hrend einer Antwort keine Anfrage an: nur eine Anfrage "
         L"unterwegs"},
        {16,
         L"Sensor nimmt w\u00e4hrend einer Antwort keine Anfrage an: nur eine Anfrage "
         L"unterwegs. USB-Adapter: Latenzzeit 16 ms, schneller mit 1 ms (Ger\u00e4te-Manager, "
         L"Anschluss, Anschlusseinstellungen, Erweitert)"},
    };
    // 515 bytes at 115200 baud: 45 ms an answer.
    lineAt(115200, 256, true);
    sim("busy drop");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latencyMs);
        fetcher.begin(BlockFetcher::kChosenByLine);
        fetcher.setAdapterLatencyMs(c.latencyMs);
        LogCapture::clear();
        resync();
        fetchInOrder(6);
        EXPECT_EQ(LogCapture::lines(), Lines{c.line});
        EXPECT_EQ(fetcher.keptOut(), 1u);
        EXPECT_GE(simclient::counter("dropped"), 1);
        fetcher.drain();
        expectCleanLine();
    }
}

}  // namespace
