// Peilwerk.exe against a sensor whose line goes away while it measures, as a
// pulled USB adapter takes it (the terminal closed, the COM name gone), and
// comes back on the same COM name. Beside it a second sensor on another COM
// name, listed as well, which Peilwerk must never take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace {

using e2e::Peilwerk;

// The decoy's requests, from its status file, -1 when it cannot be read.
long long decoyRequests() {
    FILE* f = std::fopen(simclient::localPath(simclient::env("PW_DECOY_STATUS")).c_str(), "r");
    if (!f)
        return -1;
    char key[32];
    long long value = 0, found = -1;
    while (std::fscanf(f, "%31s %lld", key, &value) == 2) {
        if (std::strcmp(key, "requests") == 0)
            found = value;
    }
    std::fclose(f);
    return found;
}

// The whole file, read through drive Z:, empty when it cannot be read.
std::string unixFile(const std::string& path) {
    HANDLE file =
        CreateFileA(simclient::localPath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// Seconds of processor time of the newest Linux process that runs this
// Peilwerk.exe in this test's Wine prefix, -1 when there is none. Under
// Wine, GetProcessTimes of another process gives far too little (2 % where
// the kernel counts 30 %), so the kernel's own count is read.
double peilwerkCpuSeconds() {
    const std::string exe = e2e::narrowForLog(e2e::peilwerkPath());
    const std::string prefix = "WINEPREFIX=" + simclient::env("WINEPREFIX");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    double seconds = -1;
    unsigned long long newest = 0;
    do {
        const std::string pid = found.cFileName;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string dir = "/proc/" + pid + "/";
        std::string command = unixFile(dir + "cmdline");
        std::replace(command.begin(), command.end(), '/', '\\');
        if (command.find(exe.substr(exe.find_last_of('\\'))) == std::string::npos ||
            unixFile(dir + "environ").find(prefix + '\0') == std::string::npos)
            continue;
        // After the command's closing parenthesis: state is field 3, user
        // and system time fields 14 and 15, the start field 22.
        const std::string stat = unixFile(dir + "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        unsigned long long field[23] = {};
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 2,
                        "%c %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu "
                        "%llu %llu %llu %llu %llu",
                        &state, &field[4], &field[5], &field[6], &field[7], &field[8], &field[9],
                        &field[10], &field[11], &field[12], &field[13], &field[14], &field[15],
                        &field[16], &field[17], &field[18], &field[19], &field[20], &field[21],
                        &field[22]) == 20 &&
            field[22] >= newest) {
            newest = field[22];
            seconds = static_cast<double>(field[14] + field[15]) / 100.0;  // USER_HZ
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return seconds;
}

// Share of one core Peilwerk is busy over the next `ms`, pumping meanwhile;
// negative when it cannot be read.
double busyShare(DWORD ms) {
    const double before = peilwerkCpuSeconds();
    const DWORD from = GetTickCount();
    e2e::pump(ms);
    const double after = peilwerkCpuSeconds();
    if (before < 0 || after < 0)
        return -1;
    return (after - before) / ((GetTickCount() - from) * 1e-3);
}

bool isResult(const std::wstring& line) {
    return line.rfind(L"Mitte: ", 0) == 0;
}

// The lines after the last result line.
std::vector<std::wstring> linesAfterResults(const std::vector<std::wstring>& lines) {
    auto last = std::find_if(lines.rbegin(), lines.rend(), isResult);
    std::vector<std::wstring> after(last.base(), lines.end());
    after.erase(std::remove(after.begin(), after.end(), L""), after.end());
    return after;
}

class LostSensor : public e2e::PeilwerkTest {
  protected:
    void SetUp() override {
        ASSERT_FALSE(simclient::env("PW_DECOY_STATUS").empty()) << "run beside a decoy simulator";
        e2e::PeilwerkTest::SetUp();
        decoyBefore_ = decoyRequests();
        ASSERT_GE(decoyBefore_, 0);
        wchar_t text[96];
        swprintf(text, 96, L"Verbindung zu COM%u verloren (Fehler ", simclient::comNumber());
        lostPrefix_ = text;
        swprintf(text, 96, L"Verbindung zu COM%u wieder da", simclient::comNumber());
        backLine_ = text;
    }
    void TearDown() override {
        e2e::sim("plug");
        EXPECT_EQ(decoyRequests(), decoyBefore_) << "the decoy on another COM name was taken";
        e2e::PeilwerkTest::TearDown();
    }

    // Measuring at 921600 baud with 256 samples (started here unless it
    // runs), then the line taken away; true once the loss is in the pane.
    bool measureAndUnplug() {
        if (!app_.measuring() && !app_.clickStart())
            return false;
        if (!app_.waitForReadings(5))
            return false;
        unpluggedAt_ = GetTickCount();
        return e2e::sim("unplug") && app_.waitForLog(lostPrefix_, 5000);
    }

    long long decoyBefore_ = -1;
    std::wstring lostPrefix_, backLine_;
    DWORD unpluggedAt_ = 0;
};

TEST_F(LostSensor, IsSaidOnceWaitedForQuietlyAndMeasuredOnWhenBack) {
    launch(921600);
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(5)) << logDump();
    // The peer figure: the same program measuring.
    const double measuring = busyShare(1000);
    ASSERT_TRUE(measureAndUnplug()) << logDump();
    const double waiting = busyShare(3000 - std::min<DWORD>(3000, GetTickCount() - unpluggedAt_));
    const std::vector<std::wstring> gone = linesAfterResults(app_.logLines());
    std::printf(
        "3 s without the line: %zu lines; Peilwerk busy %.1f %% of one core, "
        "%.1f %% while measuring\n",
        gone.size(), waiting * 100, measuring * 100);
    EXPECT_LE(gone.size(), 20u) << logDump();
    ASSERT_FALSE(gone.empty());
    // Wine fails the write to a closed terminal with ERROR_NOT_READY.
    EXPECT_EQ(gone.back(), lostPrefix_ + L"21), warte auf den Sensor \u2026")
        << "the loss is said last, and once";
    EXPECT_EQ(app_.text(IDC_RATE), L"0");
    EXPECT_TRUE(app_.measuring());

    // A fresh sensor, restarted at its power-on rate, on the same COM name.
    const size_t before = app_.readings().size();
    ASSERT_TRUE(e2e::sim("restart"));
    ASSERT_TRUE(e2e::sim("plug"));
    const DWORD pluggedAt = GetTickCount();
    ASSERT_TRUE(app_.waitForReadings(before + 1, 10000)) << logDump();
    std::printf("first result line %lu ms after the sensor was back\n", GetTickCount() - pluggedAt);
    ASSERT_TRUE(app_.waitForReadings(before + 10, 10000)) << logDump();
    EXPECT_TRUE(app_.logHas(backLine_)) << logDump();
    EXPECT_FALSE(app_.logHas(backLine_, 2)) << logDump();
    EXPECT_EQ(simclient::counter("baud"), 921600);
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
}

// Stop at any moment of the wait ends the measurement as a Stop while
// measuring does, and the next Start measures once the sensor is back.
TEST_F(LostSensor, StopAtAnyMomentOfTheWaitEndsWithZero) {
    launch(921600);
    for (DWORD waitMs : {0u, 120u, 260u, 700u}) {
        SCOPED_TRACE(waitMs);
        ASSERT_TRUE(measureAndUnplug()) << logDump();
        e2e::pump(waitMs);
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
        EXPECT_FALSE(app_.logHas(L"Unkooperativer Thread")) << logDump();
        ASSERT_TRUE(e2e::sim("plug"));
    }
}

}  // namespace
