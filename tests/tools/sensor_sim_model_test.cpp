// The simulator's sensor model: tests and the run command rely on it
// answering as the sensor does and faulting exactly as told.
#include "tools/sensor_sim/sensor_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

// Feeds one request and returns the reply it got; fails when none was taken.
Reply exchange(SensorModel& model, const Bytes& request) {
    Bytes pending = request;
    Reply reply;
    EXPECT_TRUE(model.takeRequest(pending, reply));
    EXPECT_TRUE(pending.empty());
    return reply;
}

void control(SensorModel& model, const std::string& line) {
    ControlEffect effect = model.control(line);
    ASSERT_TRUE(effect.ok) << line << ": " << effect.error;
}

// Phase (degrees) and magnitude of one DFT bin of the I or Q bytes of a block.
std::complex<double> bin(const Bytes& answer, size_t samples, size_t k, int channel) {
    const double pi = 3.14159265358979323846;
    std::complex<double> sum = 0;
    for (size_t n = 0; n < samples; ++n) {
        double v = answer[3 + 2 * n + channel] - 128.0;
        sum += v * std::polar(1.0, -2.0 * pi * k * n / samples);
    }
    return sum;
}

double degrees(std::complex<double> z) {
    return std::arg(z) * 180.0 / 3.14159265358979323846;
}

TEST(SensorSimModel, AnswersTheSensorsParametersAndRejectsOthers) {
    SensorModel model;
    struct Case {
        Bytes request;
        Bytes answer;
    };
    const Case cases[] = {
        {{0x01, 0x41}, {0x01, 0, 0, 0, 1}},
        {{0x01, 0x49}, {0x01, 0, 0, 0x4B, 0x00}},
        {{0x01, 0x42}, {0xFD, 0, 0, 0, 0}},
        {{0x02, 0x41, 0, 0, 0, 1}, {0x01}},
        {{0x02, 0x42, 0, 0, 0, 1}, {0xFD}},
        {{0x02, 0x49, 0, 0x0E, 0x10, 0}, {}},  // the sensor switches silently
        {{0x01, 0x49}, {0x01, 0, 0x0E, 0x10, 0}},
        {{0x09}, {0xFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.request));
        EXPECT_EQ(exchange(model, c.request).bytes, c.answer);
    }
    EXPECT_EQ(model.baudRate(), 921600u);
    EXPECT_EQ(model.requests(), 8u);
}

TEST(SensorSimModel, TakesRequestsOnlyWhenComplete) {
    SensorModel model;
    Bytes pending = {0x02, 0x41, 0x00};
    Reply reply;
    EXPECT_FALSE(model.takeRequest(pending, reply));
    EXPECT_EQ(pending.size(), 3u);
    pending.insert(pending.end(), {0x00, 0x00, 0x01, 0x01, 0x41, 0x03});
    ASSERT_TRUE(model.takeRequest(pending, reply));
    EXPECT_EQ(reply.bytes, Bytes{0x01});
    ASSERT_TRUE(model.takeRequest(pending, reply));
    EXPECT_EQ(reply.bytes, (Bytes{0x01, 0, 0, 0, 1}));
    ASSERT_TRUE(model.takeRequest(pending, reply));
    EXPECT_EQ(reply.bytes.size(), 3u + 2 * 256);
    EXPECT_FALSE(model.takeRequest(pending, reply));
}

TEST(SensorSimModel, FaultsHitOnlyTheirCommandUntilReset) {
    SensorModel model;
    control(model, "samples 4");
    const Bytes get = {0x01, 0x41};
    const Bytes set = {0x02, 0x41, 0, 0, 0, 1};
    const Bytes fetch = {0x03};

    control(model, "status fetch 0xFA");
    EXPECT_EQ(exchange(model, fetch).bytes, (Bytes{0xFA, 0, 0}));
    EXPECT_EQ(exchange(model, set).bytes, Bytes{0x01});
    control(model, "status set 2");
    EXPECT_EQ(exchange(model, set).bytes, Bytes{0x02});

    control(model, "reset");
    control(model, "cut get 2");
    EXPECT_EQ(exchange(model, get).bytes, (Bytes{0x01, 0}));
    control(model, "mute any");
    EXPECT_TRUE(exchange(model, fetch).bytes.empty());

    control(model, "reset");
    control(model, "delay fetch 250");
    EXPECT_EQ(exchange(model, fetch).delayMs, 250u);
    EXPECT_EQ(exchange(model, get).delayMs, 0u);
    EXPECT_EQ(model.blocks(), 1u);  // the faulted fetch delivered none
}

TEST(SensorSimModel, GoesSilentAfterTheGivenBlocks) {
    SensorModel model;
    control(model, "samples 2");
    control(model, "silent-after 2");
    EXPECT_EQ(exchange(model, {0x03}).bytes.size(), 7u);
    EXPECT_EQ(exchange(model, {0x01, 0x41}).bytes.size(), 5u);
    EXPECT_EQ(exchange(model, {0x03}).bytes.size(), 7u);
    EXPECT_TRUE(exchange(model, {0x03}).bytes.empty());
    EXPECT_TRUE(exchange(model, {0x01, 0x41}).bytes.empty());
    control(model, "reset");
    EXPECT_EQ(exchange(model, {0x03}).bytes.size(), 7u);
}

TEST(SensorSimModel, ScriptedAnswersComeFirstAndInOrder) {
    SensorModel model;
    control(model, "status any 0xFF");
    control(model, "answer 01 00 02 80 80 FF 00");
    control(model, "answer 0x07");
    EXPECT_EQ(exchange(model, {0x03}).bytes, (Bytes{0x01, 0x00, 0x02, 0x80, 0x80, 0xFF, 0x00}));
    EXPECT_EQ(exchange(model, {0x02, 0x49, 0, 0, 0x4B, 0}).bytes, Bytes{0x07});
    EXPECT_EQ(exchange(model, {0x01, 0x41}).bytes[0], 0xFF);
}

TEST(SensorSimModel, TonesLandInTheirBinWithTheirPhase) {
    SensorModel model;
    const size_t n = 256;
    control(model, "tone i bins=8,amp=100,phase=30,dc=0");
    control(model, "tone q cycles=0.0625,amp=50,phase=-60,dc=10");
    control(model, "drift 45");
    Bytes first = exchange(model, {0x03}).bytes;
    ASSERT_EQ(first.size(), 3 + 2 * n);
    EXPECT_EQ(first[1], 0x01);
    EXPECT_EQ(first[2], 0x00);
    std::complex<double> i8 = bin(first, n, 8, 0);
    std::complex<double> q16 = bin(first, n, 16, 1);
    // Rounding to bytes costs a little of the amplitude and phase.
    EXPECT_NEAR(std::abs(i8), 100.0 * n / 2, 100.0);
    EXPECT_NEAR(degrees(i8), 30.0, 0.5);
    EXPECT_NEAR(std::abs(q16), 50.0 * n / 2, 100.0);
    EXPECT_NEAR(degrees(q16), -60.0, 0.5);
    EXPECT_NEAR(bin(first, n, 0, 1).real() / n, 10.0, 0.5);

    Bytes second = exchange(model, {0x03}).bytes;
    EXPECT_NEAR(degrees(bin(second, n, 8, 0)), 75.0, 0.5);
    EXPECT_NEAR(degrees(bin(second, n, 16, 1)), -15.0, 0.5);
}

TEST(SensorSimModel, BlockLengthsAndSelector) {
    SensorModel model;
    control(model, "samples 65535");
    Bytes big = exchange(model, {0x03}).bytes;
    EXPECT_EQ(big.size(), 3u + 2 * 65535);
    EXPECT_EQ(big[1], 0xFF);
    EXPECT_EQ(big[2], 0xFF);
    control(model, "samples 0");
    EXPECT_EQ(exchange(model, {0x03}).bytes, (Bytes{0x01, 0, 0}));
    control(model, "samples 16");
    exchange(model, {0x02, 0x41, 0, 0, 0, 0});
    EXPECT_EQ(exchange(model, {0x03}).bytes, (Bytes{0x01, 0, 0}));

    control(model, "defaults");
    EXPECT_EQ(exchange(model, {0x03}).bytes.size(), 3u + 2 * 256);
    EXPECT_EQ(model.requests(), 5u);
}

TEST(SensorSimModel, RejectsMalformedControlText) {
    SensorModel model;
    const char* bad[] = {
        "samples 65536", "samples -1",  "status fetch 256", "status read 1",   "cut get",
        "tone x amp=1",  "tone i amp=", "tone i freq=3",    "tone i noise=-1", "answer 0",
        "answer zz",     "pace fast",   "baud 0",           "frobnicate",      "adapter 0",
        "adapter 256",   "adapter",     "busy deaf",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(model.control(line).ok);
    }
    EXPECT_EQ(model.samples(), 256u);
    EXPECT_TRUE(model.control("").ok);
    EXPECT_TRUE(model.control("# a comment").ok);
    EXPECT_EQ(model.adapterLatencyMs(), 0u);
    EXPECT_FALSE(model.dropsWhileAnswering());
    EXPECT_TRUE(model.control("adapter 16").ok);
    EXPECT_TRUE(model.control("busy drop").ok);
    EXPECT_EQ(model.adapterLatencyMs(), 16u);
    EXPECT_TRUE(model.dropsWhileAnswering());
    EXPECT_TRUE(model.control("adapter off").ok);
    EXPECT_EQ(model.adapterLatencyMs(), 0u);
    EXPECT_TRUE(model.control("adapter 1").ok);
    EXPECT_TRUE(model.control("defaults").ok);
    EXPECT_EQ(model.adapterLatencyMs(), 0u);
    EXPECT_FALSE(model.dropsWhileAnswering());
    ControlEffect stray = model.control("stray 0x01,02 ff");
    EXPECT_EQ(stray.emitNow, (Bytes{0x01, 0x02, 0xFF}));
}

}  // namespace
