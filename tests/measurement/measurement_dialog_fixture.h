#pragma once

// IDD_MAIN with a recording window in place of IDC_PLOT_IQ, a scripted block
// source and a settable clock, so that the evaluation runs without a sensor
// and without waiting.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/growable_array.h"

struct PlotMessage {
    UINT message;
    int trace;                // PXM_SETDATA: bits 16 .. 31 of wParam
    size_t count;             // PXM_SETDATA: bits 0 .. 15 of wParam
    std::vector<float> data;  // PXM_SETDATA: the posted array, copied
    LPARAM mask;              // PXM_INVALIDATE
};

constexpr UINT kSetData = 1045;
constexpr UINT kInvalidate = 1042;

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

    void check(int id, bool on);
    bool checked(int id) const;

    // Pumps the queue and returns what IDC_PLOT_IQ has received since the last call.
    std::vector<PlotMessage> plotMessages();
    std::vector<std::wstring> logLines() const;
    void clearLog();
    std::wstring rateText() const;

    HWND dialog_ = nullptr;
};

std::vector<Complex> constantBlock(size_t n, float i, float q);
