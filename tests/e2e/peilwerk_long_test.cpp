// Long runs of Peilwerk.exe against the simulator: a measurement at full
// speed for minutes, and hundreds of Start/Stop cycles, some of them with a
// worker that hangs and has to be killed. They run only with
// PW_LONG_TESTS=1; PW_LONG_MINUTES and PW_LONG_CYCLES shorten them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "tests/e2e/e2e_fixture.h"

namespace {

using e2e::Peilwerk;
using e2e::Reading;
using e2e::Usage;

long envNumber(const char* name, long fallback) {
    std::string value = simclient::env(name);
    return value.empty() ? fallback : std::strtol(value.c_str(), nullptr, 10);
}

// Growth allowed after the first minute. The log pane alone swings by about
// 400 KB between its trims; a leak of one block per cycle would pass a few
// hundred MB in ten minutes, and a leaked handle per cycle hundreds.
constexpr size_t kFlatBytes = 24u << 20;
constexpr DWORD kFlatHandles = 16;

void printUsage(const char* when, const Usage& u) {
    std::printf("%s: working set %zu KB, committed %zu KB, handles %lu\n", when, u.workingSet >> 10,
                u.pagefile >> 10, u.handles);
}

// A killed thread leaves its stack behind (TerminateThread frees none) and,
// under Wine, one kernel handle: about 1 MB and one handle per kill.
constexpr size_t kKilledThreadBytes = 1280u << 10;

// Wine gives another process's resident and committed memory and, through
// the system handle table, its kernel handles; it counts no GDI or USER
// objects per process.
void expectFlat(const Usage& settled, const Usage& last, int killsSince = 0) {
    ASSERT_GT(settled.workingSet, 0u) << "no memory figures for the process";
    const size_t killed = static_cast<size_t>(killsSince) * kKilledThreadBytes;
    EXPECT_LE(last.workingSet, settled.workingSet + kFlatBytes + killed);
    EXPECT_LE(last.pagefile, settled.pagefile + kFlatBytes + killed);
    EXPECT_LE(last.handles, settled.handles + kFlatHandles + static_cast<DWORD>(killsSince));
}

class LongRun : public e2e::PeilwerkTest {
  protected:
    void SetUp() override {
        if (simclient::env("PW_LONG_TESTS") != "1")
            GTEST_SKIP() << "set PW_LONG_TESTS=1";
        setup_.paceLine = false;
        // A moving target, so that consecutive result lines differ.
        setup_.driftDeg = 0.7;
        e2e::PeilwerkTest::SetUp();
    }

    // True when the newest line of the pane lies inside its visible area.
    bool newestLineVisible() const {
        HWND edit = app_.item(IDC_LOG);
        LRESULT lines = app_.send(edit, EM_GETLINECOUNT);
        // The text ends with a line break, so the last line is empty.
        LRESULT start =
            app_.send(edit, EM_LINEINDEX, static_cast<WPARAM>(std::max<LRESULT>(0, lines - 2)));
        LRESULT pos = app_.send(edit, EM_POSFROMCHAR, static_cast<WPARAM>(start));
        RECT client;
        GetClientRect(edit, &client);
        int y = static_cast<short>(HIWORD(pos));
        return pos != -1 && y >= 0 && y < client.bottom;
    }

    enum class Start { Measuring, Failed, Broken };

    // Start, and wait for the first result line. An answer lost to a stall
    // of the machine fails the start instead; the program must have said
    // why and be ready to start again.
    Start startMeasuring(long cycle) {
        if (!app_.clickStart())
            return Start::Broken;
        if (!Peilwerk::waitFor(
                [&] { return !app_.readings().empty() || app_.logHas(L"Thread mit Exitkode"); },
                10000)) {
            return Start::Broken;
        }
        if (!app_.readings().empty())
            return Start::Measuring;
        ++failedStarts_;
        std::printf("cycle %ld: start failed: %s\n", cycle, logDump().c_str());
        EXPECT_NE(app_.lastExitCode(), 0);
        return Peilwerk::waitFor([&] { return app_.idle(); }, 5000) ? Start::Failed : Start::Broken;
    }

    int failedStarts_ = 0;
};

TEST_F(LongRun, FullSpeedForMinutesWithVisualisationStaysResponsiveAndFlat) {
    const long minutes = envNumber("PW_LONG_MINUTES", 10);
    launch(921600);
    ASSERT_TRUE(app_.checked(IDC_VISUAL));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(3)) << logDump();

    const DWORD start = GetTickCount();
    const DWORD total = static_cast<DWORD>(minutes) * 60000;
    double worstMs = 0;
    unsigned highestRate = 0;
    Usage settled;
    bool haveSettled = false;
    std::wstring previousLine;
    int stuckChecks = 0;
    int faultLines = 0;
    int checks = 0;
    while (GetTickCount() - start < total) {
        e2e::pump(250);
        double ms = app_.responseMs();
        ASSERT_GE(ms, 0) << "the dialog stopped answering sent messages";
        worstMs = std::max(worstMs, ms);
        highestRate =
            std::max<unsigned>(highestRate, std::wcstoul(app_.text(IDC_RATE).c_str(), nullptr, 10));
        if (!haveSettled && GetTickCount() - start >= 60000) {
            settled = app_.usage();
            haveSettled = true;
            printUsage("after 1 minute", settled);
        }
        std::wstring newest = app_.lastLogLine();
        Reading r;
        if (!e2e::parseReading(newest, r)) {
            // A fetch may time out now and then on a loaded machine; the
            // program logs it and goes on, which the next checks see.
            ++faultLines;
            std::vector<std::wstring> lines = app_.logLines();
            std::printf("at %lu s the newest lines are:\n", (GetTickCount() - start) / 1000);
            for (size_t k = lines.size() > 6 ? lines.size() - 6 : 0; k < lines.size(); ++k)
                std::printf("  %s\n", e2e::narrowForLog(lines[k]).c_str());
        }
        ++checks;
        // A line added between the reads of the line count and of its
        // position fools one look, so only a repeated miss counts.
        ASSERT_TRUE(Peilwerk::waitFor([&] { return newestLineVisible(); }, 1000))
            << "the log pane does not show its newest line";
        // The target moves, so a run of identical newest lines means the log
        // stands still.
        stuckChecks = newest == previousLine ? stuckChecks + 1 : 0;
        ASSERT_LT(stuckChecks, 8) << "the log stopped growing";
        previousLine = newest;
    }
    std::printf("%d of %d checks found a fault as the newest line\n", faultLines, checks);
    EXPECT_LE(faultLines * 100, checks) << "faults are no longer rare";
    Usage last = app_.usage();
    printUsage("at the end", last);
    std::printf("worst response to a sent message %.1f ms, highest rate shown %u Hz\n", worstMs,
                highestRate);
    if (haveSettled)
        expectFlat(settled, last);
    // The figure to watch is printed above (it should stay below 100 ms);
    // the assertion only catches a UI thread that stalls for good while.
    EXPECT_LT(worstMs, 1000.0);
    EXPECT_GT(highestRate, 0u);
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_EQ(app_.lastExitCode(), 0);
}

// Freezes the worker where the kill is allowed. With the sensor silent, the
// worker's next step after a read time-out is a log line, so holding the UI
// thread for longer than a time-out leaves the worker blocked inside the
// log's message exchange; the worker is then held too and the UI thread let
// go, so that the Stop after it has to kill the worker. Should the worker
// have stopped elsewhere, where no kill is made, it is let go after a while
// and ends normally.
class FrozenWorker {
  public:
    FrozenWorker(const Peilwerk& app, const std::set<DWORD>& before) {
        KernelHandle ui(OpenThread(THREAD_SUSPEND_RESUME, FALSE, app.uiThreadId()));
        if (!ui)
            return;
        SuspendThread(ui.get());
        Sleep(300);
        for (DWORD id : app.threadIds()) {
            if (before.count(id))
                continue;
            worker_.reset(OpenThread(THREAD_SUSPEND_RESUME, FALSE, id));
            if (worker_)
                break;
        }
        if (worker_)
            SuspendThread(worker_.get());
        ResumeThread(ui.get());
    }
    ~FrozenWorker() { release(); }
    bool frozen() const { return static_cast<bool>(worker_); }
    void release() {
        if (worker_)
            ResumeThread(worker_.get());
        worker_.reset();
    }

  private:
    KernelHandle worker_;
};

TEST_F(LongRun, HundredsOfStartStopCyclesSomeKilledLeaveItWorking) {
    const long cycles = envNumber("PW_LONG_CYCLES", 200);
    launch(921600);
    Usage settled;
    int killed = 0;
    int killedWhenSettled = 0;
    int freezes = 0;
    for (long cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        std::set<DWORD> before = app_.threadIds();
        const Start start = startMeasuring(cycle);
        ASSERT_NE(start, Start::Broken) << logDump();
        if (start == Start::Failed)
            continue;
        if (cycle % 5 == 4) {
            ASSERT_TRUE(e2e::sim("mute fetch"));
            e2e::pump(150);
            FrozenWorker frozen(app_, before);
            ASSERT_TRUE(frozen.frozen()) << "the worker thread was not found";
            ++freezes;
            app_.click(IDC_START);
            // Stop grants a second, the reaper 100 ms more; a refused kill
            // is retried a second later.
            app_.waitForLog(L"Unkooperativer Thread get\u00F6tet!", 3500);
            frozen.release();
            ASSERT_TRUE(app_.waitForLog(L"Thread mit Exitkode")) << logDump();
            ASSERT_TRUE(Peilwerk::waitFor([&] { return app_.idle(); }, 10000));
            ASSERT_TRUE(e2e::sim("reset"));
            if (app_.logHas(L"Unkooperativer Thread get\u00F6tet!")) {
                ++killed;
                EXPECT_EQ(app_.lastExitCode(), 99) << logDump();
            } else {
                EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
            }
        } else {
            ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
            EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
        }
        if (cycle >= 19 && settled.workingSet == 0) {
            settled = app_.usage();
            killedWhenSettled = killed;
            printUsage("after 20 cycles", settled);
        }
    }
    Usage last = app_.usage();
    printUsage("at the end", last);
    if (cycles > 20)
        expectFlat(settled, last, killed - killedWhenSettled);
    EXPECT_GT(killed, 0) << "no frozen worker was ever killed";

    // Still working after all that. The start right after the last kill is
    // no less exposed to a stall than those above and counts as they do.
    const int failedInCycles = failedStarts_;
    Start start = Start::Failed;
    for (long attempt = 0; attempt < 3 && start == Start::Failed; ++attempt)
        start = startMeasuring(cycles + attempt);
    std::printf(
        "%ld cycles, %d with a frozen worker, %d of them killed, %d failed starts, %d "
        "more before the last measurement\n",
        cycles, freezes, killed, failedInCycles, failedStarts_ - failedInCycles);
    EXPECT_LE(failedStarts_ * 50, cycles) << "failed starts are no longer rare";
    ASSERT_EQ(start, Start::Measuring) << logDump();
    EXPECT_TRUE(app_.waitForReadings(5)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait());
    EXPECT_EQ(app_.lastExitCode(), 0);
    DWORD exitCode = 0;
    ASSERT_TRUE(app_.close(10000, exitCode));
    EXPECT_EQ(exitCode, 2u);
}

}  // namespace
