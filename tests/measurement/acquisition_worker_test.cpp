// The acquisition worker as a real thread against the simulator: its exit
// codes, the closed port and kWorkerEndTimer on every path.
#include "measurement/acquisition_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "measurement/measurement_run.h"
#include "measurement/sensor_source.h"
#include "measurement/dialog_wire.h"
#include "sensor/serial_port.h"
#include "shell/app_state.h"
#include "tests/sensor/log_capture.h"
#include "tests/support/sensor_sim_client.h"
#include "tests/support/win_test_util.h"
#include "tools/register_port/port_registry.h"

namespace {

using Lines = std::vector<std::wstring>;

// What a run's listeners hear, one word an event: "fetched", "failed",
// "evaluated", "lost COM11 21", "back COM11". Written by the worker, read
// once it has ended.
class EventLog final : public RunListener {
  public:
    void blockFetched(const FetchedBlock& fetched) override {
        events.push_back(fetched.fetched ? "fetched" : "failed");
    }
    void blockEvaluated(const EvaluatedBlock&) override { events.push_back("evaluated"); }
    void lineLost(const char* port, uint32_t error) override {
        events.push_back(std::string("lost ") + port + " " + std::to_string(error));
    }
    void lineBack(const char* port) override { events.push_back(std::string("back ") + port); }

    std::vector<std::string> events;
};

int reapTimerCount = 0;

LRESULT CALLBACK standInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == 21) {
        ++reapTimerCount;
        KillTimer(window, 21);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Stands in for the main dialog: the worker only arms kWorkerEndTimer on it.
class WorkerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = standInProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"WorkerTestDialog";
        RegisterClassW(&wc);
    }

    void SetUp() override {
        ASSERT_TRUE(simclient::available()) << "run through with_sensor_sim.sh";
        ASSERT_TRUE(simclient::send("defaults"));
        ASSERT_TRUE(simclient::send("samples 64"));
        mainDialog = CreateWindowW(L"WorkerTestDialog", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(mainDialog, nullptr);
        reapTimerCount = 0;
        stopRequested = 0;
        lineAt(simclient::portIndex(), 921600);
        LogCapture::clear();
    }

    void TearDown() override {
        stopRequested = 1;
        if (thread) {
            WaitForSingleObject(thread, 10000);
            CloseHandle(thread);
        }
        DestroyWindow(mainDialog);
        mainDialog = nullptr;
    }

    // The port and rate of the runs started next.
    void lineAt(unsigned portIndex, uint32_t baudRate) {
        portIndex_ = portIndex;
        baudRate_ = baudRate;
    }

    // A run on the sensor as a Start makes one, worked by its own thread,
    // with `listener` among its listeners when given.
    void start(RunListener* listener = nullptr) {
        source_.reset(new SensorSource(portIndex_, baudRate_));
        run_.reset(new MeasurementRun(*source_, baudRate_));
        if (listener) {
            ASSERT_TRUE(run_->addListener(*listener));
        }
        thread = CreateThread(nullptr, 0, acquisitionWorker, run_.get(), 0, nullptr);
        ASSERT_NE(thread, nullptr);
    }

    // Pumps until the worker has ended and its timer has fired; the code.
    DWORD finish() {
        DWORD start = GetTickCount();
        while ((WaitForSingleObject(thread, 0) == WAIT_TIMEOUT || reapTimerCount == 0) &&
               GetTickCount() - start < 10000) {
            MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_ALLINPUT);
            testutil::pumpMessages();
        }
        DWORD code = 0xDEAD;
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "worker still running";
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(reapTimerCount, 1) << "kWorkerEndTimer not armed";
        EXPECT_FALSE(sensorPort.isOpen());
        CloseHandle(thread);
        thread = nullptr;
        return code;
    }

    static bool hasLine(const wchar_t* line) {
        Lines lines = LogCapture::lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Waits, pumping, until `condition` holds.
    template <typename Condition>
    static bool waitFor(Condition condition) {
        DWORD start = GetTickCount();
        while (!condition()) {
            if (GetTickCount() - start > 10000)
                return false;
            testutil::pumpFor(5);
        }
        return true;
    }

    // The result lines logged so far.
    static long results() {
        Lines lines = LogCapture::lines();
        return static_cast<long>(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::wstring& l) { return l.rfind(L"Mitte: ", 0) == 0; }));
    }

    // Starts a run, lets it measure a few blocks and pulls the line out
    // under it: whether the worker then said the line was lost.
    testing::AssertionResult startThenUnplug() {
        const long long blocks = simclient::counter("blocks");
        start();
        if (!simclient::waitForCounter("blocks", blocks + 3))
            return testing::AssertionFailure() << "no blocks\n" << LogCapture::text();
        if (!simclient::send("unplug"))
            return testing::AssertionFailure() << "unplug not taken";
        const bool said = waitFor([] {
            Lines lines = LogCapture::lines();
            return !lines.empty() && lines.back().rfind(L"Verbindung zu COM", 0) == 0;
        });
        if (!said)
            return testing::AssertionFailure() << "no loss line\n" << LogCapture::text();
        return testing::AssertionSuccess();
    }

    LogCapture log;
    HANDLE thread = nullptr;
    unsigned portIndex_ = 0;
    uint32_t baudRate_ = 0;
    std::unique_ptr<SensorSource> source_;
    std::unique_ptr<MeasurementRun> run_;
};

TEST_F(WorkerTest, MissingPortEndsWithTen) {
    lineAt(2, 921600);
    start();
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_PORT_FAILED));
    EXPECT_EQ(LogCapture::lines(), Lines{L"COM3 l\u00e4sst sich nicht \u00f6ffnen!"});
}

TEST_F(WorkerTest, StalledLineFailsTheBaudChangeWithEleven) {
    ASSERT_TRUE(simclient::send("choke"));
    ASSERT_TRUE(simclient::waitForCounter("choked", 1));
    start();
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_BAUD_FAILED));
    EXPECT_EQ(LogCapture::lines(), Lines{L"Partial write, 0 of 6 bytes."});
}

// Under Wine a rate without a Linux constant leaves the terminal at 38400;
// the start ends as for a rate the driver refuses, not in time-outs.
TEST_F(WorkerTest, RateThePortDoesNotRunAtEndsWithEleven) {
    lineAt(simclient::portIndex(), 320400);
    start();
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_BAUD_FAILED));
    EXPECT_EQ(LogCapture::lines(), Lines{L"Kann Baudrate 320400 nicht setzen!"});
}

TEST_F(WorkerTest, SetUpFailuresEndWithTheirCodes) {
    struct Case {
        const char* fault;
        DWORD code;
        const wchar_t* firstLine;
        long long sensorBaud;  // a sensor that hears nothing keeps its rate
    };
    const Case cases[] = {
        {"mute any", WORKER_SELECTOR_FAILED, L"Partial read, 0 of 1 bytes.", 19200},
        {"status set 2", WORKER_SELECTOR_FAILED, L"Wrong answer byte 2 = API_SUCCESS_WEAK_SIGNAL",
         921600},
        {"mute fetch", WORKER_FIRST_BLOCK_FAILED, L"Partial read, 0 of 3 bytes.", 921600},
        {"status fetch 0xFF", WORKER_FIRST_BLOCK_FAILED, L"Wrong answer byte -1 = API_ERROR",
         921600},
        {"samples 0", WORKER_FIRST_BLOCK_FAILED, L"get_measurement: Keine Daten!", 921600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(simclient::send("defaults"));
        ASSERT_TRUE(simclient::send(c.fault));
        LogCapture::clear();
        reapTimerCount = 0;
        start();
        EXPECT_EQ(finish(), c.code);
        Lines lines = LogCapture::lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.firstLine);
        // The sensor is told the user's rate before the selector.
        EXPECT_EQ(simclient::counter("baud"), c.sensorBaud);
    }
}

TEST_F(WorkerTest, StopFlagSetBeforeStartEndsAfterTheFirstBlock) {
    stopRequested = 1;
    long long blocks = simclient::counter("blocks");
    start();
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
    EXPECT_EQ(simclient::counter("blocks"), blocks + 1);
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
}

// A pseudo-terminal keeps what reached it before the port was opened; a
// real port starts empty, and so must the worker's start.
TEST_F(WorkerTest, BytesLeftOnTheLineBeforeStartAreDropped) {
    wchar_t path[32];
    swprintf(path, 32, L"\\\\.\\COM%u", simclient::comNumber());
    // A handle of the test's own keeps the line held, so the bytes stay.
    HANDLE held =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(simclient::send("stray 07 07 07 07 07"));
    EXPECT_TRUE(waitFor([held] {
        DWORD errors = 0;
        COMSTAT stat = {};
        return ClearCommError(held, &errors, &stat) && stat.cbInQue >= 5;
    })) << "the stray bytes did not arrive";
    stopRequested = 1;
    start();
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::text();
    CloseHandle(held);
}

TEST_F(WorkerTest, StopDuringCyclingEndsWithZero) {
    long long blocks = simclient::counter("blocks");
    start();
    ASSERT_TRUE(simclient::waitForCounter("blocks", blocks + 5)) << LogCapture::text();
    stopRequested = 1;
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
}

// The request sent ahead is answered after the stop; that answer is read and
// dropped before the port closes, so a start right after finds a clean line.
TEST_F(WorkerTest, RepeatedStopsLeaveACleanLine) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        stopRequested = 0;
        reapTimerCount = 0;
        LogCapture::clear();
        const long long requests = simclient::counter("requests");
        const long long blocks = simclient::counter("blocks");
        start();
        ASSERT_TRUE(simclient::waitForCounter("blocks", blocks + 5)) << LogCapture::text();
        stopRequested = 1;
        EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
        for (const std::wstring& line : LogCapture::lines())
            EXPECT_EQ(line.rfind(L"Mitte: Phase=", 0), 0u) << LogCapture::text();
        // The baud rate and the selector, then one block for every fetch.
        EXPECT_EQ(simclient::counter("requests") - requests,
                  simclient::counter("blocks") - blocks + 2);
    }
}

// At the line's pace the rest of a broken answer is still arriving when its
// status is found wrong. Purged and asked again at once, every later answer
// would be read out of step; the worker must be back in step within a few
// blocks, as with a sensor that answers at once.
TEST_F(WorkerTest, OneStrayByteAtTheLinesPaceCostsAFewBlocks) {
    ASSERT_TRUE(simclient::send("samples 256"));
    ASSERT_TRUE(simclient::send("pace line"));
    // 515 bytes a block: about 45 ms of line each.
    lineAt(simclient::portIndex(), 115200);
    start();
    ASSERT_TRUE(waitFor([&] { return results() >= 5; })) << LogCapture::text();
    // 00 and FF are taken for a status; 01 for a header whose count is wrong.
    for (const char* stray : {"00", "FF", "01", "80"}) {
        SCOPED_TRACE(stray);
        LogCapture::clear();
        ASSERT_TRUE(simclient::send(std::string("stray ") + stray));
        EXPECT_TRUE(waitFor([&] { return results() >= 20; })) << LogCapture::text();
        const long faults = LogCapture::count() - results();
        EXPECT_GE(faults, 1) << "the stray byte went unnoticed\n" << LogCapture::text();
        // Each failed block is its cause and "get_measurement: Fehler!".
        EXPECT_LE(faults, 4) << LogCapture::text();
    }
    stopRequested = 1;
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
}

TEST_F(WorkerTest, SilentSensorDoesNotEndTheCycling) {
    ASSERT_TRUE(simclient::send("silent-after 3"));
    start();
    // Each cycle fails after its read time-out and the loop goes on.
    EXPECT_TRUE(waitFor([] {
        Lines lines = LogCapture::lines();
        return std::count(lines.begin(), lines.end(), L"Partial read, 0 of 3 bytes.") >= 3;
    })) << LogCapture::text();
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    stopRequested = 1;
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
}

// The line taken away while measuring, as a pulled adapter takes it, and
// given back: said once, waited for quietly, and measured on without a new
// Start, whether the sensor kept its rate or restarted at its power-on
// rate. The simulator runs at the line's pace, so a sensor left at 19200
// would give no whole block of 256 samples.
TEST_F(WorkerTest, ALostLineIsWaitedForAndMeasuredOnWhenItIsBack) {
    struct Case {
        const char* name;
        bool restarted;
    };
    const Case cases[] = {{"sensor kept its rate", false}, {"sensor restarted", true}};
    wchar_t lost[96], back[64];
    swprintf(lost, 96, L"Verbindung zu COM%u verloren (Fehler 21), warte auf den Sensor \u2026",
             simclient::comNumber());
    swprintf(back, 64, L"Verbindung zu COM%u wieder da", simclient::comNumber());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(simclient::send("defaults"));
        ASSERT_TRUE(simclient::send("samples 256"));
        ASSERT_TRUE(simclient::send("pace line"));
        stopRequested = 0;
        reapTimerCount = 0;
        LogCapture::clear();
        EventLog heard;
        start(&heard);
        ASSERT_TRUE(waitFor([&] { return results() >= 3; })) << LogCapture::text();
        ASSERT_TRUE(simclient::send("unplug"));
        ASSERT_TRUE(waitFor([&] { return hasLine(lost); })) << LogCapture::text();
        const int atLoss = LogCapture::count();
        testutil::pumpFor(1500);
        const int whileGone = LogCapture::count() - atLoss;
        EXPECT_EQ(whileGone, 0) << LogCapture::text();
        EXPECT_FALSE(sensorPort.isOpen());
        if (c.restarted) {
            ASSERT_TRUE(simclient::send("restart"));
        }
        ASSERT_TRUE(simclient::send("plug"));
        ASSERT_TRUE(waitFor([&] { return hasLine(back); })) << LogCapture::text();
        const long before = results();
        EXPECT_TRUE(waitFor([&] { return results() >= before + 5; })) << LogCapture::text();
        EXPECT_EQ(simclient::counter("baud"), 921600);
        Lines lines = LogCapture::lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lost), 1) << LogCapture::text();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), back), 1) << LogCapture::text();
        // Before the loss line only the failed fetch that met it.
        EXPECT_LE(atLoss - results(), 4) << LogCapture::text();
        stopRequested = 1;
        EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));

        // The listeners hear the loss after the fetch that met it, the
        // return before the first block, which is not evaluated, and the
        // cycles' blocks after it.
        const std::vector<std::string>& e = heard.events;
        const std::string port = "COM" + std::to_string(simclient::comNumber());
        auto lostAt = std::find(e.begin(), e.end(), "lost " + port + " 21");
        auto backAt = std::find(e.begin(), e.end(), "back " + port);
        ASSERT_NE(lostAt, e.end());
        ASSERT_NE(backAt, e.end());
        EXPECT_EQ(std::count(e.begin(), e.end(), *lostAt), 1);
        EXPECT_EQ(std::count(e.begin(), e.end(), *backAt), 1);
        EXPECT_EQ(*(lostAt - 1), "failed");
        EXPECT_EQ(lostAt + 1, backAt) << "no fetch while the line was away";
        ASSERT_GE(e.end() - backAt, 4);
        EXPECT_EQ(*(backAt + 1), "fetched");
        EXPECT_EQ(*(backAt + 2), "fetched") << "the return's first block was evaluated";
        EXPECT_EQ(*(backAt + 3), "evaluated");
    }
}

// A port that is back before its sensor answers: the return is not said
// until the sensor takes its set-up, and each try in between costs one line
// of its time-out, not a line per fetch.
TEST_F(WorkerTest, APortBackBeforeItsSensorIsSetUpOnceTheSensorAnswers) {
    wchar_t back[64];
    swprintf(back, 64, L"Verbindung zu COM%u wieder da", simclient::comNumber());
    ASSERT_TRUE(startThenUnplug());
    ASSERT_TRUE(simclient::send("mute any"));
    ASSERT_TRUE(simclient::send("plug"));
    const int atPlug = LogCapture::count();
    testutil::pumpFor(1500);
    const Lines lines = LogCapture::lines();
    const Lines deaf(lines.begin() + atPlug, lines.end());
    std::printf("1.5 s of a port back with a deaf sensor: %zu lines\n", deaf.size());
    EXPECT_GE(deaf.size(), 2u) << LogCapture::text();
    EXPECT_LE(deaf.size(), 8u) << LogCapture::text();
    for (const std::wstring& line : deaf)
        EXPECT_EQ(line, L"Partial read, 0 of 1 bytes.") << LogCapture::text();
    ASSERT_TRUE(simclient::send("reset"));
    ASSERT_TRUE(waitFor([&] { return hasLine(back); })) << LogCapture::text();
    const long long again = simclient::counter("blocks");
    EXPECT_TRUE(simclient::waitForCounter("blocks", again + 5)) << LogCapture::text();
    stopRequested = 1;
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
}

// A stop ends the wait for a port that does not come back, whenever it
// comes, with the code of a normal stop.
TEST_F(WorkerTest, StopDuringTheWaitEndsWithZero) {
    for (int waitMs : {0, 130, 600}) {
        SCOPED_TRACE(waitMs);
        ASSERT_TRUE(simclient::send("plug"));
        ASSERT_TRUE(simclient::send("defaults"));
        stopRequested = 0;
        reapTimerCount = 0;
        LogCapture::clear();
        ASSERT_TRUE(startThenUnplug());
        testutil::pumpFor(waitMs);
        const DWORD stopAt = GetTickCount();
        stopRequested = 1;
        WaitForSingleObject(thread, 5000);
        std::printf("stopped %d ms into the wait: the worker ended %lu ms after the stop\n", waitMs,
                    GetTickCount() - stopAt);
        EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
    }
    ASSERT_TRUE(simclient::send("plug"));
}

// A sensor that restarts behind a line that stays gives nothing the worker
// can read at its rate; after the bound it is brought up again on the open
// port, while the time-outs before keep their lines.
TEST_F(WorkerTest, ASensorSilentBeyondTheBoundIsBroughtUpAgain) {
    ASSERT_TRUE(simclient::send("samples 256"));
    ASSERT_TRUE(simclient::send("pace line"));
    start();
    ASSERT_TRUE(waitFor([&] { return results() >= 3; })) << LogCapture::text();
    LogCapture::clear();
    ASSERT_TRUE(simclient::send("restart"));
    ASSERT_TRUE(waitFor([&] { return results() >= 3; })) << LogCapture::text();
    EXPECT_EQ(simclient::counter("baud"), 921600);
    Lines lines = LogCapture::lines();
    const long failed =
        std::count(lines.begin(), lines.end(), std::wstring(L"get_measurement: Fehler!"));
    std::printf("a restarted sensor cost %ld failed fetches before its blocks came again\n",
                failed);
    // Two seconds of fetches that fail, each with its own lines; none says
    // the line was lost.
    EXPECT_GE(failed, 5) << LogCapture::text();
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(L"Verbindung"), std::wstring::npos) << LogCapture::text();
    stopRequested = 1;
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
}

}  // namespace

namespace {

// Behind an adapter whose driver keeps its latency timer in the port's
// device parameters, a Start says the timer once; a sensor deaf while it
// answers then falls back to one request out with the line that also says
// what to change, and measures on.
TEST_F(WorkerTest, AdaptersTimerIsToldAtStartAndTheFallbackSaysWhatToChange) {
    const std::wstring port = L"COM" + std::to_wstring(simclient::comNumber());
    ASSERT_TRUE(portregistry::addPort(port, L"USB Serial Port"));
    const DWORD sixteen = 16;
    ASSERT_TRUE(portregistry::setDeviceValue(port, L"LatencyTimer", REG_DWORD, &sixteen,
                                             sizeof(sixteen)));
    ASSERT_TRUE(simclient::send("samples 256"));
    ASSERT_TRUE(simclient::send("pace line"));
    ASSERT_TRUE(simclient::send("busy drop"));
    lineAt(simclient::portIndex(), 115200);
    start();
    EXPECT_TRUE(waitFor([&] { return results() >= 5; })) << LogCapture::text();
    stopRequested = 1;
    EXPECT_EQ(finish(), static_cast<DWORD>(WORKER_STOPPED));
    portregistry::removePort(port);
    const Lines lines = LogCapture::lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"USB-Adapter: Latenzzeit 16 ms");
    EXPECT_EQ(lines[1],
              L"Sensor nimmt w\u00e4hrend einer Antwort keine Anfrage an: nur eine Anfrage "
              L"unterwegs. USB-Adapter: Latenzzeit 16 ms, schneller mit 1 ms (Ger\u00e4te-Manager, "
              L"Anschluss, Anschlusseinstellungen, Erweitert)");
    // Every other line is a result: nothing failed.
    EXPECT_EQ(static_cast<size_t>(results()), lines.size() - 2) << LogCapture::text();
}

}  // namespace
