// The adapter's latency timer as its driver leaves it in the port's device
// parameters, read from a Ports device registered in the test's prefix.
#include "sensor/adapter_latency.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tools/register_port/port_registry.h"

namespace {

bool setLatencyValue(const wchar_t* port, DWORD type, const void* data, DWORD size) {
    return portregistry::setDeviceValue(port, L"LatencyTimer", type, data, size);
}

class AdapterLatencyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(portregistry::addPort(L"COM19", L"USB Serial Port"));
        ASSERT_TRUE(portregistry::addPort(L"COM20", L"USB Serial Port"));
    }
    void TearDown() override {
        portregistry::removePort(L"COM19");
        portregistry::removePort(L"COM20");
    }
};

TEST_F(AdapterLatencyTest, ReadsTheTimerOfThePortsOwnDeviceOnly) {
    const DWORD sixteen = 16, two = 2;
    ASSERT_TRUE(setLatencyValue(L"COM19", REG_DWORD, &sixteen, sizeof(sixteen)));
    ASSERT_TRUE(setLatencyValue(L"COM20", REG_DWORD, &two, sizeof(two)));
    uint32_t ms = 0;
    ASSERT_TRUE(adapterLatencyMs(18, ms));
    EXPECT_EQ(ms, 16u);
    ASSERT_TRUE(adapterLatencyMs(19, ms));
    EXPECT_EQ(ms, 2u);
    // A port no device names.
    ms = 7;
    EXPECT_FALSE(adapterLatencyMs(20, ms));
    EXPECT_EQ(ms, 7u);
}

TEST_F(AdapterLatencyTest, NoTimerWithoutAValueOrWithOneOfAnotherType) {
    uint32_t ms = 7;
    EXPECT_FALSE(adapterLatencyMs(18, ms));
    const wchar_t text[] = L"16";
    ASSERT_TRUE(setLatencyValue(L"COM19", REG_SZ, text, sizeof(text)));
    EXPECT_FALSE(adapterLatencyMs(18, ms));
    const uint8_t one = 16;
    ASSERT_TRUE(setLatencyValue(L"COM19", REG_BINARY, &one, 1));
    EXPECT_FALSE(adapterLatencyMs(18, ms));
    EXPECT_EQ(ms, 7u);
}

}  // namespace
