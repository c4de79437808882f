#pragma once

// IDD_MAIN with a recording window in place of IDC_PLOT_IQ, a scripted block
// source and a settable clock, so that the evaluation runs without a sensor
// and without waiting.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/growable_array.h"
#include "measurement/block_source.h"
#include "measurement/measurement_run.h"
#include "measurement/tick_clock.h"

#include "plot/plot_messages.h"

struct PlotMessage {
    UINT message;
    int trace;                // PXM_SETDATA: bits 16 .. 31 of wParam
    size_t count;             // PXM_SETDATA: bits 0 .. 15 of wParam
    std::vector<float> data;  // PXM_SETDATA: the posted array, copied
    LPARAM mask;              // PXM_INVALIDATE
};

constexpr UINT kSetData = PXM_SETDATA;
constexpr UINT kInvalidate = PXM_INVALIDATE;

// Delivers the block it was given (or fails) at every fetch.
class ScriptedSource final : public BlockSource {
  public:
    const char* name() override { return "COM7"; }
    WorkerExitCode open() override { return WORKER_STOPPED; }
    FetchResult fetch(ComplexArray& block) override;
    bool refusal(uint8_t&) override { return false; }
    void close() override {}

    std::vector<Complex> block;
    bool succeeds = true;
};

// A clock that stands where it is set, or, stepping, moves a frame of the
// screen on every second reading.
class ScriptedClock final : public TickClock {
  public:
    uint32_t milliseconds() override { return stepping ? now += 8 : now; }
    uint64_t microseconds() override { return uint64_t{now} * 1000; }

    uint32_t now = 0;
    bool stepping = false;
};

class MeasurementDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The next fetch delivers these samples (or fails).
    void nextBlock(const std::vector<Complex>& samples);
    void nextFetchFails();
    void setTick(uint32_t tick);
    // getMeasurement at the given tick; the block is returned.
    ComplexArray measureAt(uint32_t tick, bool expectSuccess = true);

    // The run's steps, on this thread.
    bool getMeasurement(ComplexArray& block) { return run_->blocks().measure(block); }
    void evaluatePhases() { run_->phases().evaluate(); }
    void postLastPassCurves() { run_->phases().postLastPassCurves(); }
    const GateWindow& middleGateWindow() const { return run_->phases().gates().middle; }
    const GateWindow& endGateWindow() const { return run_->phases().gates().end; }

    void check(int id, bool on);
    bool checked(int id) const;

    // Pumps the queue and returns what IDC_PLOT_IQ has received since the last call.
    std::vector<PlotMessage> plotMessages();
    std::vector<std::wstring> logLines() const;
    void clearLog();
    std::wstring rateText() const;

    HWND dialog_ = nullptr;
    ScriptedSource source_;
    ScriptedClock clock_;
    // A fresh run for every test, as a Start makes one.
    std::unique_ptr<MeasurementRun> run_;
};

std::vector<Complex> constantBlock(size_t n, float i, float q);

// The log lines that came to the fixture's dialog over the wire (with the
// program's route in place of the test's), with their CR LF.
extern std::vector<std::wstring> wireLines;
