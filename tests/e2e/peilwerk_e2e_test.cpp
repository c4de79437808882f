// Peilwerk.exe as its user meets it, against the sensor simulator: the
// measurement with its result lines and block rate, the failed starts and
// their recovery, closing while measuring, and a sensor that misbehaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tools/register_port/port_registry.h"

namespace {

using e2e::Peilwerk;
using e2e::Reading;
using e2e::Tone;

std::string describe(const Reading& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%.3f, %.3f; %.3f, %.3f", r.midPhase, r.midDiff, r.endPhase,
                  r.endDiff);
    return text;
}

void expectReading(const Reading& got, const Reading& want) {
    SCOPED_TRACE("got " + describe(got) + ", want " + describe(want));
    EXPECT_LE(e2e::angleDistance(got.midPhase, want.midPhase, 360), e2e::kPrintedTolerance);
    EXPECT_LE(e2e::angleDistance(got.midDiff, want.midDiff, 180), e2e::kPrintedTolerance);
    EXPECT_LE(e2e::angleDistance(got.endPhase, want.endPhase, 360), e2e::kPrintedTolerance);
    EXPECT_LE(e2e::angleDistance(got.endDiff, want.endDiff, 180), e2e::kPrintedTolerance);
    // A printed difference always lies in the folded range.
    EXPECT_GE(got.midDiff, -90.0);
    EXPECT_LT(got.midDiff, 90.0);
}

class Measurement : public e2e::PeilwerkTest {};

struct PhaseCase {
    const char* name;
    Tone i;
    Tone q;
    double driftDeg;
    bool windowed;
};

// Every result line belongs to one fetched block, in order: the first block
// of a run only proves that the sensor delivers, the next ones are logged.
TEST_F(Measurement, ResultLinesAgreeWithTheTonesBlockByBlock) {
    const PhaseCase cases[] = {
        {"Q equal to I", {20, 90, 17, 0}, {20, 90, 17, 0}, 0, false},
        {"Q 30 degrees ahead", {20, 90, 17, 0}, {20, 90, 47, 0}, 0, false},
        {"Q 120 degrees ahead", {20, 90, 17, 0}, {20, 90, 137, 0}, 0, false},
        {"moving target", {8, 90, 0, 0}, {8, 80, 30, 0}, 7, false},
        // Between two bins the tone leaks, and the window changes how: the
        // end phase is 83.3° with it and 90.3° without.
        {"Fenstern checked", {12.25, 90, 17, 0}, {12.25, 90, 47, 0}, 0, true},
    };
    launch();
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::SimSetup s;
        s.i = c.i;
        s.q = c.q;
        s.driftDeg = c.driftDeg;
        ASSERT_TRUE(e2e::configureSim(s));
        if (app_.checked(IDC_WINDOWING) != c.windowed)
            app_.click(IDC_WINDOWING);
        ASSERT_EQ(app_.checked(IDC_WINDOWING), c.windowed);
        long long firstBlock = e2e::simBlocks();
        ASSERT_GE(firstBlock, 0);
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForReadings(12)) << logDump();
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();

        std::vector<Reading> readings = app_.readings();
        ASSERT_GE(readings.size(), 12u);
        for (size_t k = 0; k < readings.size(); ++k) {
            SCOPED_TRACE("line " + std::to_string(k));
            double extra =
                c.driftDeg * static_cast<double>(firstBlock + 1 + static_cast<long long>(k));
            expectReading(readings[k],
                          e2e::expectedReading(256, c.i, c.q, extra, true, c.windowed));
        }
        std::vector<std::wstring> lines = app_.logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), L"Thread mit Exitkode 0 beendet");
        // The German degree sign must survive the code-page conversion. A
        // slow start may put a fetch error in front of the first result line.
        auto firstResult = std::find_if(lines.begin(), lines.end(), [](const std::wstring& line) {
            return line.compare(0, 7, L"Mitte: ") == 0;
        });
        ASSERT_NE(firstResult, lines.end()) << logDump();
        EXPECT_EQ(std::count(firstResult->begin(), firstResult->end(), L'\u00B0'), 4) << logDump();
    }
}

// At 115200 baud a 256-sample block costs 516 bytes of ten bit times: at most
// 22.3 blocks a second get through, which the simulator's pacing enforces.
TEST_F(Measurement, RateFieldShowsTheBlocksFetchedPerSecond) {
    launch(115200);
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(5)) << logDump();
    ASSERT_TRUE(Peilwerk::waitFor([&] { return !app_.text(IDC_RATE).empty(); }, 5000));
    DWORD t0 = GetTickCount();
    long long b0 = e2e::simBlocks();
    e2e::pump(2000);
    DWORD t1 = GetTickCount();
    long long b1 = e2e::simBlocks();
    double measured = 1000.0 * static_cast<double>(b1 - b0) / static_cast<double>(t1 - t0);
    unsigned shown = std::wcstoul(app_.text(IDC_RATE).c_str(), nullptr, 10);
    std::printf("rate field %u Hz, simulator served %.1f blocks/s\n", shown, measured);
    EXPECT_GT(measured, 5.0);
    EXPECT_GE(shown, measured * 0.5);
    EXPECT_LE(shown, measured * 1.5 + 2);
    EXPECT_LE(shown, 28u) << "more blocks than the line can carry";
    ASSERT_TRUE(app_.clickStopAndWait());
    EXPECT_EQ(app_.lastExitCode(), 0);
}

// A port in the list whose device is gone, like an unplugged adapter; with
// it the list has two entries, so the stored port is not replaced by the
// only one present.
class VanishedPort {
  public:
    VanishedPort() { added_ = portregistry::addPort(L"COM21", L"USB-Seriell-Adapter"); }
    ~VanishedPort() {
        if (added_)
            portregistry::removePort(L"COM21");
    }
    bool added() const { return added_; }

  private:
    bool added_ = false;
};

struct FailedStart {
    const char* name;
    bool missingPort;
    const char* simCommand;
    const wchar_t* logged;
    long long exitCode;
    // The next Start on the same line, not on a fresh one: what the failed
    // start left on it must not reach the next.
    bool sameLine;
};

// Each failed start names its cause and its exit code, re-arms the button,
// and the next Start works once the fault is gone.
TEST_F(Measurement, FailedStartsReportTheirCauseAndTheNextStartWorks) {
    const FailedStart cases[] = {
        {"no port", true, nullptr, L"COM21 l\u00E4sst sich nicht \u00F6ffnen!", 10, false},
        {"silent sensor", false, "mute any", L"Partial read, 0 of 1 bytes.", 12, false},
        {"selector refused", false, "status set 0xFD",
         L"Wrong answer byte -3 = API_ERROR_PARAMETER", 12, false},
        {"first block missing", false, "mute fetch", L"get_measurement: Fehler!", 13, false},
        {"first block empty", false, "samples 0", L"get_measurement: Keine Daten!", 13, false},
        // As a stall of the machine does: the selector request is still
        // unread when the start gives up and closes the port.
        {"sensor held up", false, "delay set 300", L"Partial read, 0 of 1 bytes.", 12, true},
    };
    for (const FailedStart& c : cases) {
        SCOPED_TRACE(c.name);
        app_.kill();
        ASSERT_TRUE(e2e::configureSim(setup_));
        if (c.simCommand) {
            ASSERT_TRUE(e2e::sim(c.simCommand));
        }
        std::unique_ptr<VanishedPort> vanished;
        if (c.missingPort) {
            vanished.reset(new VanishedPort);
            ASSERT_TRUE(vanished->added());
        }
        launch(115200, c.missingPort ? 20 : simclient::portIndex());
        if (c.missingPort) {
            ASSERT_EQ(app_.selectedData(IDC_PORT), 20) << "the vanished port is not selected";
        }

        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForLog(L"Thread mit Exitkode")) << logDump();
        EXPECT_TRUE(app_.logHas(c.logged)) << logDump();
        EXPECT_EQ(app_.lastExitCode(), c.exitCode) << logDump();
        EXPECT_TRUE(Peilwerk::waitFor([&] { return app_.idle(); }, 5000));
        EXPECT_TRUE(app_.readings().empty());

        if (c.sameLine) {
            e2e::pump(500);  // the simulator is past its delay and saw the close
            ASSERT_TRUE(e2e::sim("reset"));
        } else {
            ASSERT_TRUE(e2e::configureSim(setup_));
        }
        if (c.missingPort) {
            ASSERT_TRUE(app_.choose(IDC_PORT, simclient::portIndex()))
                << "the simulator's port is not in the list";
        }
        ASSERT_TRUE(app_.clickStart());
        EXPECT_TRUE(app_.waitForReadings(3)) << logDump();
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
    }
}

// A pseudo-terminal takes most rates; the test looks for one that the port
// under Wine refuses and skips when there is none.
TEST_F(Measurement, RefusedRateEndsTheStartWithCode11) {
    setup_.paceLine = false;  // the simulator must not pace at a silly rate
    std::string tried;
    for (unsigned rate : {0u, 1u, 4294967295u}) {
        app_.kill();
        ASSERT_TRUE(e2e::configureSim(setup_));
        launch(rate);
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(Peilwerk::waitFor(
            [&] { return app_.logHas(L"Thread mit Exitkode") || !app_.readings().empty(); }, 10000))
            << logDump();
        if (!app_.readings().empty()) {
            tried += " " + std::to_string(rate) + " (measured)";
            ASSERT_TRUE(app_.clickStopAndWait());
            continue;
        }
        if (app_.lastExitCode() == 11) {
            wchar_t line[64];
            std::swprintf(line, 64, L"Kann Baudrate %u nicht setzen!", rate);
            EXPECT_TRUE(app_.logHas(line)) << logDump();
            ASSERT_TRUE(Peilwerk::waitFor([&] { return app_.idle(); }, 5000));
            ASSERT_TRUE(app_.choose(IDC_BAUD, 115200));
            ASSERT_TRUE(app_.clickStart());
            EXPECT_TRUE(app_.waitForReadings(3)) << logDump();
            ASSERT_TRUE(app_.clickStopAndWait());
            EXPECT_EQ(app_.lastExitCode(), 0);
            return;
        }
        tried += " " + std::to_string(rate) + ": " + logDump();
    }
    GTEST_SKIP() << "the port under Wine accepted every rate tried;" << tried;
}

TEST_F(Measurement, SensorSilentMidRunLogsEachFetchAndKeepsTheWorker) {
    launch();
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(3)) << logDump();
    ASSERT_TRUE(e2e::sim("mute fetch"));
    ASSERT_TRUE(app_.waitForLog(L"get_measurement: Fehler!", 10000, 5)) << logDump();
    EXPECT_TRUE(app_.logHas(L"Partial read, 0 of 3 bytes.", 5)) << logDump();
    EXPECT_TRUE(app_.measuring());
    EXPECT_TRUE(app_.enabled(IDC_START));
    EXPECT_FALSE(app_.logHas(L"Thread mit Exitkode"));

    size_t before = app_.readings().size();
    ASSERT_TRUE(e2e::sim("reset"));
    EXPECT_TRUE(app_.waitForReadings(before + 3)) << "the measurement did not resume";
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
}

struct Rect16 {
    short left, top, right, bottom;
};

Rect16 rectOf(const std::vector<unsigned char>& comSel) {
    auto at = [&](int k) { return static_cast<short>(comSel[k] | (comSel[k + 1] << 8)); };
    return {at(0), at(2), at(4), at(6)};
}

TEST_F(Measurement, ClosingWhileMeasuringStoresEverythingTheNextStartRestores) {
    setup_.i = {8, 90, 10, 0};
    setup_.q = {8, 90, 40, 0};
    ASSERT_TRUE(e2e::configureSim(setup_));
    launch(115200);
    ASSERT_TRUE(app_.choose(IDC_BAUD, 460800));
    RECT r;
    GetWindowRect(app_.dialog(), &r);
    SetWindowPos(app_.dialog(), nullptr, 40, 30, r.right - r.left + 60, r.bottom - r.top + 40,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    e2e::pump(200);
    RECT placed;
    GetWindowRect(app_.dialog(), &placed);

    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(2)) << logDump();
    app_.click(IDC_REMEMBER);
    ASSERT_TRUE(app_.checked(IDC_REMEMBER));
    ASSERT_TRUE(Peilwerk::waitFor([&] { return !app_.checked(IDC_REMEMBER); }, 20000))
        << "Merken did not clear itself after 32 blocks";
    size_t seen = app_.readings().size();
    ASSERT_TRUE(app_.waitForReadings(seen + 3));

    DWORD exitCode = 0;
    DWORD before = GetTickCount();
    ASSERT_TRUE(app_.close(10000, exitCode)) << "Peilwerk did not end after closing";
    DWORD took = GetTickCount() - before;
    std::printf("closed while measuring: dialog hidden after %lu ms, process ended after %lu ms\n",
                app_.hiddenMs(), took);
    EXPECT_EQ(exitCode, 2u);
    EXPECT_LT(app_.hiddenMs(), 1000u) << "stopping the worker held up the close";
    // A worker that ends at once lets the program end at once. Hiding the
    // dialog first would cost 2 s here: without a window manager, Wine waits
    // that long in vain for the window to be confirmed withdrawn.
    EXPECT_LT(took, 1000u) << "the close waited for something";

    std::vector<unsigned char> comSel = e2e::storedValue(L"ComSel");
    ASSERT_EQ(comSel.size(), 14u);
    EXPECT_EQ(comSel[9], simclient::portIndex());
    EXPECT_EQ(comSel[10] | comSel[11] << 8 | comSel[12] << 16 | comSel[13] << 24, 460800);
    EXPECT_NE(comSel[8], 0);
    Rect16 stored = rectOf(comSel);
    EXPECT_EQ(stored.left, placed.left);
    EXPECT_EQ(stored.top, placed.top);
    EXPECT_EQ(stored.right, placed.right);
    EXPECT_EQ(stored.bottom, placed.bottom);
    EXPECT_EQ(e2e::storedValue(L"subsignal").size(), 512u);

    ASSERT_TRUE(app_.start());
    EXPECT_EQ(app_.selectedData(IDC_PORT), static_cast<LPARAM>(simclient::portIndex()));
    EXPECT_EQ(app_.selectedData(IDC_BAUD), 460800);
    EXPECT_EQ(app_.text(IDC_BAUD), L"460800");
    EXPECT_TRUE(app_.checked(IDC_SUBTRACT));
    EXPECT_TRUE(app_.checked(IDC_VISUAL));
    RECT restored;
    GetWindowRect(app_.dialog(), &restored);
    EXPECT_EQ(restored.left, placed.left);
    EXPECT_EQ(restored.top, placed.top);
    EXPECT_EQ(restored.right, placed.right);
    EXPECT_EQ(restored.bottom, placed.bottom);

    // The restored port and rate carry a measurement.
    ASSERT_TRUE(app_.clickStart());
    EXPECT_TRUE(app_.waitForReadings(3)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait());
    EXPECT_EQ(app_.lastExitCode(), 0);

    before = GetTickCount();
    ASSERT_TRUE(app_.close(10000, exitCode));
    took = GetTickCount() - before;
    std::printf("closed while idle: dialog hidden after %lu ms, process ended after %lu ms\n",
                app_.hiddenMs(), took);
    EXPECT_EQ(exitCode, 2u);
    EXPECT_LT(took, 1000u) << "the close waited for something";
}

// Enter (IDOK) ends the program without stopping the measurement: the
// settings are stored, the reference is not, and the process ends with 1
// while its worker is in the middle of a cycle.
TEST_F(Measurement, EnterWhileMeasuringEndsWithOneAndStoresOnlyTheSettings) {
    setup_.i = {8, 90, 10, 0};
    setup_.q = {8, 90, 40, 0};
    ASSERT_TRUE(e2e::configureSim(setup_));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        e2e::clearStoredState();
        launch(115200);
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForReadings(2)) << logDump();
        app_.click(IDC_REMEMBER);  // a capture under way: nothing of it is stored
        e2e::pump(50 * round);
        DWORD exitCode = 0;
        ASSERT_TRUE(app_.endBy(WM_COMMAND, IDOK, 10000, exitCode)) << "Peilwerk did not end";
        EXPECT_EQ(exitCode, 1u);
        EXPECT_EQ(e2e::storedValue(L"ComSel").size(), 14u);
        EXPECT_TRUE(e2e::storedValue(L"subsignal").empty());
    }
}

struct BadInput {
    const char* name;
    std::vector<std::string> fault;
    std::vector<std::wstring> logged;  // any one of them; empty: any line but a result
    std::vector<std::string> recovery;
};

class BadSensorInput : public e2e::PeilwerkTest {
  protected:
    // Index just behind the last line that is no result line.
    static size_t afterLastFault(const std::vector<std::wstring>& lines) {
        size_t after = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            Reading r;
            if (!e2e::parseReading(lines[k], r))
                after = k + 1;
        }
        return after;
    }

    static bool faultLogged(const std::vector<std::wstring>& lines,
                            size_t from,
                            const std::vector<std::wstring>& wanted) {
        for (size_t k = from; k < lines.size(); ++k) {
            Reading r;
            if (e2e::parseReading(lines[k], r))
                continue;
            if (wanted.empty())
                return true;
            for (const std::wstring& w : wanted) {
                if (lines[k].find(w) != std::wstring::npos)
                    return true;
            }
        }
        return false;
    }

    // Injects a fault into a running measurement, waits for its log line,
    // lets the sensor recover and demands correct results again.
    void injectAndRecover(const std::vector<std::string>& fault,
                          const std::vector<std::wstring>& logged,
                          const std::vector<std::string>& recovery) {
        size_t from = app_.logLines().size();
        for (const std::string& command : fault)
            ASSERT_TRUE(e2e::sim(command));
        ASSERT_TRUE(
            Peilwerk::waitFor([&] { return faultLogged(app_.logLines(), from, logged); }, 10000))
            << "the fault was not logged\n"
            << logDump();
        for (const std::string& command : recovery)
            ASSERT_TRUE(e2e::sim(command));
        ASSERT_TRUE(e2e::sim("reset"));
        // Late bytes of a broken answer may cost a few more failed fetches.
        ASSERT_TRUE(Peilwerk::waitFor(
            [&] {
                std::vector<std::wstring> lines = app_.logLines();
                return lines.size() >= afterLastFault(lines) + 3;
            },
            15000))
            << "the measurement did not resume\n"
            << logDump();
        std::vector<std::wstring> lines = app_.logLines();
        Reading got;
        ASSERT_TRUE(e2e::parseReading(lines.back(), got));
        expectReading(got, e2e::expectedReading(256, setup_.i, setup_.q));
        EXPECT_TRUE(app_.measuring());
        EXPECT_FALSE(app_.logHas(L"Thread mit Exitkode"));
    }
};

TEST_F(BadSensorInput, EachFaultIsLoggedAndTheMeasurementResumes) {
    const BadInput cases[] = {
        {"stray bytes", {"stray AA 55 AA"}, {L"Wrong answer byte", L"Partial read"}, {}},
        {"short data", {"cut fetch 100"}, {L"Partial read, 97 of 512 bytes."}, {}},
        {"short header", {"cut fetch 2"}, {L"Partial read, 2 of 3 bytes."}, {}},
        // With requests out the next answers follow the short one and are
        // read into its data, so the count read differs; the header behind
        // a block shows when it is out of step.
        {"count 65535 with four bytes",
         {"answer 01 FF FF 80 80 80 80"},
         {L" of 131070 bytes."},
         {}},
        {"count larger than the data",
         {"answer 01 01 00 80 80"},
         {L"Partial read, 2 of 512", L"Wrong answer byte"},
         {}},
        {"100 samples", {"samples 100"}, {}, {"samples 256"}},
        {"1000 samples", {"samples 1000"}, {}, {"samples 256"}},
        {"48 samples", {"samples 48"}, {}, {"samples 256"}},
        {"2 samples", {"samples 2"}, {}, {"samples 256"}},
        {"1 sample", {"samples 1"}, {}, {"samples 256"}},
        {"late answers", {"delay fetch 150"}, {L"Partial read, 0 of 3 bytes."}, {}},
    };
    launch(921600);
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(3)) << logDump();
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        injectAndRecover(c.fault, c.logged, c.recovery);
        if (HasFatalFailure())
            return;
        // A fresh log keeps the reads short; Stop and Start are part of the test.
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
        ASSERT_TRUE(e2e::freshLine());
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForReadings(2)) << logDump();
    }
}

// The simulator answers at the line's pace, so the rest of the answer a
// stray byte breaks is still arriving when Peilwerk finds it broken.
TEST_F(BadSensorInput, OneStrayByteCostsAFewBlocks) {
    launch(921600);
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(3)) << logDump();
    for (const char* stray : {"00", "FF"}) {
        SCOPED_TRACE(stray);
        const size_t from = app_.logLines().size();
        ASSERT_TRUE(e2e::sim(std::string("stray ") + stray));
        size_t faults = 0;
        ASSERT_TRUE(Peilwerk::waitFor(
            [&] {
                std::vector<std::wstring> lines = app_.logLines();
                size_t readings = 0;
                faults = 0;
                for (size_t k = from; k < lines.size(); ++k) {
                    Reading r;
                    (e2e::parseReading(lines[k], r) ? readings : faults) += 1;
                }
                return faults > 0 && readings >= 20 && lines.size() >= afterLastFault(lines) + 20;
            },
            10000))
            << "no 20 results in a row after the fault\n"
            << logDump();
        // Each failed block is its cause and "get_measurement: Fehler!".
        EXPECT_LE(faults, 4u) << logDump();
    }
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_EQ(app_.lastExitCode(), 0);
}

const char* statusName(int status) {
    switch (status) {
        case 1:
            return "API_SUCCESS";
        case 2:
            return "API_SUCCESS_WEAK_SIGNAL";
        case 250:
            return "API_ERROR_NO_TARGET";
        case 251:
            return "API_ERROR_FORBIDDEN";
        case 252:
            return "API_ERROR_RANGE";
        case 253:
            return "API_ERROR_PARAMETER";
        case 254:
            return "API_ERROR_COMMAND";
        case 255:
            return "API_ERROR";
        default:
            return "UNKNOWN";
    }
}

TEST_F(BadSensorInput, RandomStatusErrorsAreNamedAndSurvived) {
    const int statuses[] = {0, 2, 7, 128, 250, 251, 252, 253, 254, 255};
    std::mt19937 random(20240324);
    std::uniform_int_distribution<size_t> pick(0, sizeof statuses / sizeof statuses[0] - 1);
    launch(921600);
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(3)) << logDump();
    for (int round = 0; round < 8; ++round) {
        int status = statuses[pick(random)];
        SCOPED_TRACE("status " + std::to_string(status));
        char line[96];
        std::snprintf(line, sizeof line, "Wrong answer byte %d = %s",
                      static_cast<int>(static_cast<signed char>(status)), statusName(status));
        injectAndRecover({"status fetch " + std::to_string(status)}, {e2e::widen(line)}, {});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
        ASSERT_TRUE(e2e::freshLine());
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForReadings(2)) << logDump();
    }
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_EQ(app_.lastExitCode(), 0);
}

}  // namespace
