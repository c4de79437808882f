// The serial port against the sensor simulator on a pseudo-terminal.
#include "sensor/serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sensor/log_capture.h"
#include "tests/support/sensor_sim_client.h"

namespace {

using Lines = std::vector<std::wstring>;

// Waits until the driver holds `count` received bytes, so that a read that
// follows is not racing the simulator.
bool waitForInput(HANDLE port, DWORD count) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD errors = 0;
        COMSTAT status = {};
        if (ClearCommError(port, &errors, &status) && status.cbInQue >= count)
            return true;
        if (GetTickCount() - start > 5000)
            return false;
        Sleep(2);
    }
}

bool hangUp() {
    long long before = simclient::counter("hangups");
    return simclient::send("hangup") && simclient::waitForCounter("hangups", before + 1);
}

class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(simclient::available()) << "run through with_sensor_sim.sh";
        ASSERT_TRUE(simclient::send("defaults"));
        LogCapture::clear();
    }
    void TearDown() override { port.closePort(); }

    bool openSim() {
        bool ok = port.openPort(simclient::portIndex(), 0);
        LogCapture::clear();
        return ok;
    }

    LogCapture log;
    SerialPort port;
};

TEST_F(SerialPortTest, MissingPortLogsOneBasedNumber) {
    struct Case {
        unsigned index;
        const wchar_t* line;
    };
    const Case cases[] = {
        {2, L"COM3 l\u00e4sst sich nicht \u00f6ffnen!"},
        {199, L"COM200 l\u00e4sst sich nicht \u00f6ffnen!"},
        // Too long for the path buffer: refused, not cut down to COM429496729.
        {0xFFFFFFFEu, L"COM4294967295 l\u00e4sst sich nicht \u00f6ffnen!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LogCapture::clear();
        EXPECT_FALSE(port.openPort(c.index, 0));
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(LogCapture::lines(), Lines{c.line});
    }
}

TEST_F(SerialPortTest, OpensWithFixedFramingAndTimeouts) {
    ASSERT_TRUE(openSim());
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    ASSERT_TRUE(GetCommState(port.borrowHandle(), &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    // DTR and RTS are not checked: Wine reports both as enabled on a
    // pseudo-terminal, which has no modem lines to read them from.
    COMMTIMEOUTS timeouts = {};
    ASSERT_TRUE(GetCommTimeouts(port.borrowHandle(), &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 100u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 100u);
    EXPECT_TRUE(LogCapture::lines().empty());

    ASSERT_TRUE(port.setBaudRate(921600));
    ASSERT_TRUE(GetCommState(port.borrowHandle(), &dcb));
    EXPECT_EQ(dcb.BaudRate, 921600u);
    EXPECT_EQ(dcb.ByteSize, 8);
}

// Wine maps a rate to its terminal only where Linux has a constant for it;
// the others are taken without complaint and the line stays at 38400. The
// port must say so rather than leave the sensor at a rate the line is not at.
TEST_F(SerialPortTest, RateTheLineDoesNotRunAtIsRefused) {
    ASSERT_TRUE(openSim());
    struct Case {
        uint32_t rate;
        bool taken;
    };
    // The rates the dialog offers.
    const Case cases[] = {{9600, true},    {38400, true},  {74880, false},  {115200, true},
                          {320400, false}, {460800, true}, {576000, false}, {921600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        LogCapture::clear();
        EXPECT_EQ(port.setBaudRate(c.rate), c.taken);
        wchar_t line[64];
        swprintf(line, 64, L"Kann Baudrate %u nicht setzen!", c.rate);
        EXPECT_EQ(LogCapture::lines(), c.taken ? Lines{} : Lines{line});
        DCB dcb = {};
        dcb.DCBlength = sizeof(dcb);
        ASSERT_TRUE(GetCommState(port.borrowHandle(), &dcb));
        if (c.taken) {
            EXPECT_EQ(dcb.BaudRate, c.rate);
        }
        // A refused rate leaves the port usable for the next try.
        EXPECT_TRUE(port.isOpen());
    }
}

TEST_F(SerialPortTest, ReadsReportShortCounts) {
    ASSERT_TRUE(openSim());
    struct Case {
        unsigned sent;
        unsigned asked;
        const wchar_t* line;  // nullptr: no line
    };
    const Case cases[] = {
        {40, 100, L"Partial read, 40 of 100 bytes."},
        {0, 1, L"Partial read, 0 of 1 bytes."},
        {100, 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        LogCapture::clear();
        std::vector<unsigned char> expected(c.sent);
        std::string hex;
        for (unsigned k = 0; k < c.sent; ++k) {
            expected[k] = static_cast<unsigned char>(k * 7 + 1);
            char two[4];
            snprintf(two, sizeof(two), "%02x", expected[k]);
            hex += two;
        }
        if (c.sent) {
            ASSERT_TRUE(simclient::send("stray " + hex));
            ASSERT_TRUE(waitForInput(port.borrowHandle(), c.sent));
        }
        std::vector<unsigned char> buffer(c.asked, 0);
        EXPECT_EQ(port.readExact(buffer.data(), c.asked), c.sent);
        buffer.resize(c.sent);
        EXPECT_EQ(buffer, expected);
        EXPECT_EQ(LogCapture::lines(), c.line ? Lines{c.line} : Lines{});
    }
}

TEST_F(SerialPortTest, WritesReachTheLine) {
    ASSERT_TRUE(openSim());
    long long before = simclient::counter("requests");
    // Two whole requests as the sensor counts them: get parameter, fetch.
    const unsigned char bytes[] = {0x01, 0x41, 0x03};
    EXPECT_EQ(port.writeExact(bytes, sizeof(bytes)), sizeof(bytes));
    EXPECT_TRUE(simclient::waitForCounter("requests", before + 2));
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST_F(SerialPortTest, FailedCallsLogAndReturnMinusOne) {
    // A closed port makes every call fail.
    unsigned char buffer[4] = {};
    EXPECT_EQ(port.writeExact(buffer, 4), SerialPort::kFailed);
    EXPECT_EQ(port.readExact(buffer, 4), SerialPort::kFailed);
    EXPECT_EQ(LogCapture::lines(), (Lines{L"Failed to write data.", L"Failed to read data."}));
}

TEST_F(SerialPortTest, WriteIntoAFullLineReportsTheShortCount) {
    ASSERT_TRUE(openSim());
    ASSERT_TRUE(simclient::send("choke"));
    ASSERT_TRUE(simclient::waitForCounter("choked", 1));
    const unsigned char request[6] = {0x02, 0x49, 0x00, 0x01, 0xC2, 0x00};
    EXPECT_EQ(port.writeExact(request, 6), 0u);
    EXPECT_EQ(LogCapture::lines(), Lines{L"Partial write, 0 of 6 bytes."});
}

TEST_F(SerialPortTest, WriteToAHungUpLineFails) {
    ASSERT_TRUE(openSim());
    ASSERT_TRUE(hangUp());
    unsigned char request[2] = {0x01, 0x41};
    EXPECT_EQ(port.writeExact(request, 2), SerialPort::kFailed);
    EXPECT_EQ(LogCapture::lines(), Lines{L"Failed to write data."});
    // The link now names a fresh line, as after re-plugging an adapter.
    EXPECT_TRUE(openSim());
}

// A line that only stays quiet is no lost line; one whose terminal is gone
// is, whichever call meets it first. Under Wine a read of a closed terminal
// returns empty with success, as a time-out does.
TEST_F(SerialPortTest, ALostLineIsToldFromATimeOut) {
    struct Case {
        const char* name;
        const char* fault;  // what the simulator does to the line
        bool write;         // which call meets it first
        bool lost;
    };
    const Case cases[] = {
        {"quiet sensor, read", "mute any", false, false},
        {"quiet sensor, write", "mute any", true, false},
        {"terminal closed, read", "unplug", false, true},
        {"terminal closed, write", "unplug", true, true},
        {"terminal replaced, read", "hangup", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(simclient::send("plug"));
        ASSERT_TRUE(simclient::waitForCounter("unplugged", 0));
        ASSERT_TRUE(simclient::send("defaults"));
        ASSERT_TRUE(openSim());
        const long long hangups = simclient::counter("hangups");
        ASSERT_TRUE(simclient::send(c.fault));
        if (std::string(c.fault) == "unplug") {
            ASSERT_TRUE(simclient::waitForCounter("unplugged", 1));
        } else if (std::string(c.fault) == "hangup") {
            ASSERT_TRUE(simclient::waitForCounter("hangups", hangups + 1));
        }
        unsigned char bytes[2] = {0x01, 0x41};
        if (c.write)
            port.writeExact(bytes, 2);
        else
            port.readExact(bytes, 1);
        if (c.lost) {
            EXPECT_NE(port.lostError(), 0u);
        } else {
            EXPECT_EQ(port.lostError(), 0u);
        }
        EXPECT_TRUE(port.isOpen());
        port.closePort();
        EXPECT_EQ(port.lostError(), 0u);
    }
    ASSERT_TRUE(simclient::send("plug"));
}

// While the device is away the port is tried again and again: no line for
// each try, and the same COM name opens as soon as it is back.
TEST_F(SerialPortTest, ReopenWhileTheDeviceIsAwayIsQuiet) {
    ASSERT_TRUE(simclient::send("unplug"));
    ASSERT_TRUE(simclient::waitForCounter("unplugged", 1));
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(port.reopenPort(simclient::portIndex()));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(LogCapture::lines().empty()) << "a line for a quiet try";
    ASSERT_TRUE(simclient::send("plug"));
    ASSERT_TRUE(simclient::waitForCounter("unplugged", 0));
    ASSERT_TRUE(port.reopenPort(simclient::portIndex()));
    unsigned char request[2] = {0x01, 0x49};
    unsigned char answer[5] = {};
    ASSERT_EQ(port.writeExact(request, 2), 2u);
    EXPECT_EQ(port.readExact(answer, 5), 5u);
    EXPECT_EQ(answer[0], 1);
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
}

TEST_F(SerialPortTest, PurgeDropsBufferedInput) {
    ASSERT_TRUE(openSim());
    ASSERT_TRUE(simclient::send("stray 01 02 03 04"));
    ASSERT_TRUE(waitForInput(port.borrowHandle(), 4));
    port.purgePort();
    unsigned char byte = 0;
    EXPECT_EQ(port.readExact(&byte, 1), 0u);
    EXPECT_EQ(LogCapture::lines(), Lines{L"Partial read, 0 of 1 bytes."});
}

// Like an adapter, the line keeps nothing for a port that is closed: a late
// answer of one measurement must not become the first byte of the next.
TEST_F(SerialPortTest, UnreadInputDoesNotOutliveTheClose) {
    ASSERT_TRUE(openSim());
    ASSERT_TRUE(simclient::send("stray 66 77"));
    ASSERT_TRUE(waitForInput(port.borrowHandle(), 2));
    port.closePort();
    Sleep(50);
    ASSERT_TRUE(openSim());
    unsigned char byte = 0;
    EXPECT_EQ(port.readExact(&byte, 1), 0u);
}

TEST_F(SerialPortTest, ReopenClosesTheOldHandle) {
    ASSERT_TRUE(openSim());
    HANDLE first = port.borrowHandle();
    ASSERT_TRUE(openSim());
    // Closed, the old value either came back for the new handle or is dead.
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    if (port.borrowHandle() != first) {
        EXPECT_FALSE(GetCommState(first, &dcb));
    }
    HANDLE second = port.borrowHandle();
    port.closePort();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(GetCommState(second, &dcb));
    port.closePort();  // a second close is harmless
    EXPECT_FALSE(port.isOpen());
}

}  // namespace
