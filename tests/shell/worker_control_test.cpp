// The Start/Stop button and the reaping of the worker on the real dialog,
// with stand-in workers: one that stops when asked, one that ends by itself,
// ones that ignore the stop flag while logging or allocating, and one that
// never reaches a point where it could be killed safely.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "measurement/acquisition_worker.h"
#include "shell/log_pane.h"
#include "shell/worker_control.h"
#include "tests/shell/shell_test_util.h"

namespace {

using shelltest::pumpUntil;

constexpr UINT_PTR kReapTimer = 21;

std::atomic<int> cycles{0};
std::atomic<bool> release{false};
std::atomic<bool> ended{false};

void endCycle() {
    cycles.fetch_add(1);
    Sleep(2);
}

// Stops at the flag; each cycle writes a log line, so it is often waiting
// for the UI thread when the flag is set.
DWORD WINAPI cooperativeWorker(void*) {
    while (stopRequested.load() == 0) {
        logLine("Zyklus %d", cycles.load());
        endCycle();
    }
    SetTimer(mainDialog, kReapTimer, 0, nullptr);
    return WORKER_STOPPED;
}

// Finishes its cycle after the flag with one more line: that send waits for
// the very thread that is reaping.
DWORD WINAPI lastWordWorker(void*) {
    while (stopRequested.load() == 0)
        Sleep(1);
    logLine("letzte Zeile");
    SetTimer(mainDialog, kReapTimer, 0, nullptr);
    return WORKER_STOPPED;
}

DWORD WINAPI failingWorker(void*) {
    ended.store(true);
    SetTimer(mainDialog, kReapTimer, 0, nullptr);
    return WORKER_SELECTOR_FAILED;
}

DWORD WINAPI stubbornLogger(void*) {
    for (;;) {
        logLine("l\xE4uft weiter");
        endCycle();
    }
}

// Spends most of its time in the allocator: a kill at a random point would
// leave the heap locked for every later allocation.
DWORD WINAPI stubbornAllocator(void*) {
    for (int round = 0;; ++round) {
        std::vector<std::unique_ptr<std::string>> strings;
        for (int k = 0; k < 200; ++k) {
            strings.emplace_back(new std::string(static_cast<size_t>(16 + (k * 37) % 900), 'x'));
            free(malloc(static_cast<size_t>(1 + k * 13)));
        }
        if (round % 20 == 0)
            logLine("Runde %d", round);
        cycles.fetch_add(1);
    }
}

// Computes without ever waiting until released.
DWORD WINAPI busyWorker(void*) {
    volatile unsigned sum = 0;
    while (!release.load()) {
        for (int k = 0; k < 1000; ++k)
            sum = sum + static_cast<unsigned>(k);
    }
    return 7;
}

class WorkerControl : public ::testing::Test {
  protected:
    void SetUp() override {
        shelltest::clearSettingsKey();
        shelltest::resetSettings();
        cycles.store(0);
        release.store(false);
        ended.store(false);
        ASSERT_NE(window_.get(), nullptr);
        button_ = window_.item(IDC_START);
    }
    void TearDown() override {
        release.store(true);
        pumpUntil([] { return stopWorker(); });
        shelltest::clearSettingsKey();
    }

    void click() {
        SendMessageW(window_.get(), WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button_));
    }
    // New lines go in at the caret, which setting the text puts at the start.
    void setLog(const wchar_t* text) {
        HWND edit = window_.item(IDC_LOG);
        SetWindowTextW(edit, text);
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(lstrlenW(text)), lstrlenW(text));
    }
    std::wstring log() const { return shelltest::itemText(window_.get(), IDC_LOG); }
    std::wstring buttonText() const { return testutil::windowText(button_); }
    bool buttonEnabled() const { return IsWindowEnabled(button_) != FALSE; }
    bool logHas(const std::wstring& text) const { return log().find(text) != std::wstring::npos; }
    void startWith(LPTHREAD_START_ROUTINE routine) {
        // As the button starts the program's own worker.
        ASSERT_TRUE(startWorker(window_.get(), routine));
        ASSERT_TRUE(workerExists());
    }

    shelltest::MainDialogWindow window_;
    HWND button_ = nullptr;
};

TEST_F(WorkerControl, StartThenStopEndsWithCodeZero) {
    setLog(L"alter Inhalt\r\n");
    startWith(cooperativeWorker);
    EXPECT_EQ(buttonText(), L"&Stop");
    EXPECT_FALSE(logHas(L"alter Inhalt")) << "Start clears the log";
    ASSERT_TRUE(pumpUntil([] { return cycles.load() > 5; }));

    click();
    EXPECT_FALSE(buttonEnabled()) << "Stop disables the button until the reap";
    EXPECT_EQ(buttonText(), L"&Stop");
    ASSERT_TRUE(pumpUntil([this] { return !workerExists(); }, 3000));
    EXPECT_TRUE(logHas(L"Thread mit Exitkode 0 beendet\r\n")) << testutil::narrow(log());
    EXPECT_FALSE(logHas(L"Unkooperativer"));
    EXPECT_EQ(buttonText(), L"&Start");
    EXPECT_TRUE(buttonEnabled());
}

TEST_F(WorkerControl, ReapServesTheWorkersLastMessage) {
    // The worker's last log line waits for this thread while it reaps, as on
    // closing the dialog; it must be served so that the worker ends by itself.
    startWith(lastWordWorker);
    ASSERT_TRUE(stopWorker());
    EXPECT_FALSE(logHas(L"Unkooperativer")) << testutil::narrow(log());
    EXPECT_TRUE(logHas(L"letzte Zeile\r\nThread mit Exitkode 0 beendet\r\n"))
        << testutil::narrow(log());
}

TEST_F(WorkerControl, ClickAfterTheWorkerEndedIsIgnoredUntilTheReap) {
    startWith(failingWorker);
    ASSERT_TRUE(pumpUntil([] { return ended.load(); }));
    Sleep(100);  // the thread returns; the timer message waits in the queue
    setLog(L"Marke\r\n");
    click();
    EXPECT_EQ(buttonText(), L"&Stop");
    EXPECT_TRUE(buttonEnabled());
    EXPECT_EQ(log(), L"Marke\r\n") << "no new worker started, nothing reaped";

    ASSERT_TRUE(pumpUntil([this] { return !workerExists(); }));
    EXPECT_EQ(log(), L"Marke\r\nThread mit Exitkode 12 beendet\r\n");
    EXPECT_EQ(buttonText(), L"&Start");
}

struct StubbornCase {
    const char* name;
    LPTHREAD_START_ROUTINE routine;
};

class StubbornWorker : public WorkerControl, public ::testing::WithParamInterface<StubbornCase> {};

TEST_P(StubbornWorker, KilledWith99AndTheProgramGoesOn) {
    startWith(GetParam().routine);
    ASSERT_TRUE(pumpUntil([] { return cycles.load() > 20; }));
    click();
    ASSERT_TRUE(pumpUntil([this] { return !workerExists(); }, 5000));
    EXPECT_TRUE(
        logHas(L"Unkooperativer Thread get\x00F6tet!\r\nThread mit Exitkode 99 beendet\r\n"))
        << testutil::narrow(log());
    EXPECT_EQ(buttonText(), L"&Start");
    EXPECT_TRUE(buttonEnabled());

    // The heap and the run-time library still work on this thread...
    for (int k = 0; k < 2000; ++k) {
        std::unique_ptr<std::string> s(new std::string(static_cast<size_t>(k % 700), 'y'));
        free(malloc(static_cast<size_t>(k)));
    }
    logLine("weiter %d", 1);
    EXPECT_TRUE(logHas(L"weiter 1\r\n"));
    // ...and a second Start runs a new worker to a normal end.
    cycles.store(0);
    startWith(cooperativeWorker);
    ASSERT_TRUE(pumpUntil([] { return cycles.load() > 5; }));
    click();
    ASSERT_TRUE(pumpUntil([this] { return !workerExists(); }, 3000));
    EXPECT_TRUE(logHas(L"Thread mit Exitkode 0 beendet\r\n")) << testutil::narrow(log());
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         StubbornWorker,
                         ::testing::Values(StubbornCase{"Logger", stubbornLogger},
                                           StubbornCase{"Allocator", stubbornAllocator}),
                         [](const ::testing::TestParamInfo<StubbornCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WorkerControl, WorkerNeverWaitingIsNotKilledButReapedLater) {
    startWith(busyWorker);
    click();
    DWORD start = GetTickCount();
    EXPECT_FALSE(stopWorker()) << "no safe point: left running";
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_TRUE(workerExists());
    EXPECT_FALSE(buttonEnabled());
    EXPECT_FALSE(logHas(L"Unkooperativer"));

    release.store(true);
    ASSERT_TRUE(pumpUntil([this] { return !workerExists(); }, 4000)) << "kReapTimer armed again";
    EXPECT_TRUE(logHas(L"Thread mit Exitkode 7 beendet\r\n")) << testutil::narrow(log());
    EXPECT_TRUE(buttonEnabled());
}

TEST_F(WorkerControl, StopWithoutWorkerDoesNothing) {
    setLog(L"");
    EXPECT_TRUE(stopWorker());
    EXPECT_EQ(log(), L"");
    SendMessageW(window_.get(), WM_TIMER, kReapTimer, 0);
    EXPECT_EQ(log(), L"");
}

}  // namespace
