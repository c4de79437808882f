// getMeasurement against dialog IDD_MAIN: conditioning by the check boxes, the
// plot throttle, the rate field and the hand-over of arrays to IDC_PLOT_IQ.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "resources/resource_ids.h"
#include "measurement/block_evaluation.h"
#include "measurement/dialog_channel.h"
#include "measurement/reference_signal.h"
#include "tests/measurement/measurement_dialog_fixture.h"
#include "tests/measurement/plot_message_table.h"

using testutil::followsSequence;
using testutil::invalidate;
using testutil::setData;

// Counts array allocations while a test asks for it, to show that nothing is
// built for a plot that will not show it.
namespace {

// One curve in a burst of its own, as the boxes stand now.
void postCurveNow(const FloatArray& values, int trace) {
    RunDialog& dialog = dialogChannel();
    const CheckBoxes boxes = dialog.readCheckBoxes();
    dialog.endCurves(dialog.postCurve(values, trace, boxes), boxes);
}
std::atomic<bool> countingArrays{false};
std::atomic<int> arraysAllocated{0};
}  // namespace

void* operator new[](std::size_t size) {
    if (countingArrays)
        ++arraysAllocated;
    void* p = std::malloc(size ? size : 1);
    if (!p)
        std::abort();
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (countingArrays)
        ++arraysAllocated;
    return std::malloc(size ? size : 1);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using BlockEvaluation = MeasurementDialog;

std::vector<Complex> rampBlock(size_t n) {
    std::vector<Complex> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = {static_cast<float>(i) - 3, 100 - 2 * static_cast<float>(i)};
    }
    return b;
}

TEST_F(BlockEvaluation, FailedOrEmptyFetchChangesNothing) {
    check(IDC_VISUAL, true);
    struct Case {
        bool fails;
        const wchar_t* line;
    };
    const Case cases[] = {{true, L"get_measurement: Fehler!\r\n"},
                          {false, L"get_measurement: Keine Daten!\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fails);
        clearLog();
        if (c.fails) {
            nextFetchFails();
        } else {
            nextBlock({});
        }
        ComplexArray block;
        block.assign(rampBlock(4).data(), 4);
        EXPECT_FALSE(getMeasurement(block));
        ASSERT_EQ(block.size(), 4u);
        EXPECT_EQ(block[3].re, 0);
        EXPECT_EQ(logLines(), std::vector<std::wstring>{c.line});
        EXPECT_TRUE(plotMessages().empty());
    }
}

TEST_F(BlockEvaluation, PlotIsFedAtMostEveryFiftyMilliseconds) {
    check(IDC_VISUAL, true);
    nextBlock(rampBlock(5));
    ComplexArray block = measureAt(1000);
    ASSERT_EQ(block.size(), 5u);
    EXPECT_EQ(block[4].re, 1);
    EXPECT_EQ(block[4].im, 92);

    const std::vector<testutil::ExpectedMessage> iq = {setData(0, 5), setData(1, 5), invalidate(3)};
    std::vector<PlotMessage> first = plotMessages();
    ASSERT_TRUE(followsSequence(seenMessages(first), iq));
    EXPECT_EQ(first[0].data, (std::vector<float>{-3, -2, -1, 0, 1}));
    EXPECT_EQ(first[1].data, (std::vector<float>{100, 98, 96, 94, 92}));

    struct Step {
        uint32_t tick;
        bool posts;
        const char* why;
    } steps[] = {
        {1030, false, "30 ms after the last post"},
        {1060, true, "60 ms after the last post"},
        {1109, false, "49 ms after the last post"},
        {1110, true, "exactly 50 ms after the last post"},
        // The clock wraps; the difference is taken unsigned.
        {0xFFFFFFF0u, true, "long after the last post"},
        {0x10u, false, "32 ms across the wrap"},
    };
    for (const Step& step : steps) {
        measureAt(step.tick);
        EXPECT_TRUE(followsSequence(seenMessages(plotMessages()),
                                    step.posts ? iq : std::vector<testutil::ExpectedMessage>{}))
            << step.why;
    }
}

TEST_F(BlockEvaluation, RateWindowsFromTwoHundredToThousandMilliseconds) {
    nextBlock(rampBlock(4));
    measureAt(10000);  // the first window spans the start and is discarded
    EXPECT_EQ(rateText(), L"");

    for (uint32_t k = 1; k < 10; ++k)
        measureAt(10000 + k);
    EXPECT_EQ(rateText(), L"") << "nine blocks in 9 ms: the window is still open";
    measureAt(10250);
    EXPECT_EQ(rateText(), L"40");

    for (uint32_t k = 1; k < 10; ++k)
        measureAt(10250 + k);
    measureAt(10250 + 1200);
    EXPECT_EQ(rateText(), L"40") << "a window of 1200 ms shows nothing";

    // Counting started again with the discarded window's end.
    for (uint32_t k = 1; k < 5; ++k)
        measureAt(11450 + k);
    measureAt(11450 + 200);
    EXPECT_EQ(rateText(), L"25");

    for (uint32_t k = 1; k < 8; ++k)
        measureAt(11650 + k);
    measureAt(11650 + 1000);
    EXPECT_EQ(rateText(), L"8") << "a window of exactly one second still counts";
}

TEST_F(BlockEvaluation, BlackmanWindowFollowsTheBlockLength) {
    check(IDC_WINDOWING, true);
    for (size_t n : {16u, 33u, 16u}) {
        SCOPED_TRACE(n);
        nextBlock(constantBlock(n, 50, -80));
        ComplexArray block = measureAt(0);
        ASSERT_EQ(block.size(), n);
        for (size_t i : {size_t{0}, n - 1}) {
            EXPECT_NEAR(block[i].re, 0, 1e-5) << i;
            EXPECT_NEAR(block[i].im, 0, 1e-5) << i;
        }
        // Interior samples keep most of their value near the middle.
        EXPECT_GT(block[n / 2].re, 45);
        EXPECT_LT(block[n / 2].im, -72);
        EXPECT_NEAR(block[n / 2].im / block[n / 2].re, -80.0f / 50, 1e-5);
        if (n % 2) {
            EXPECT_NEAR(block[n / 2].re, 50, 1e-4) << "an odd length's middle value is 1";
        }
    }
}

TEST_F(BlockEvaluation, SubtractingWithoutReferenceChangesNothing) {
    check(IDC_SUBTRACT, true);
    nextBlock(rampBlock(8));
    ComplexArray block = measureAt(0);
    std::vector<Complex> expected = rampBlock(8);
    ASSERT_EQ(block.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(block[i].re, expected[i].re);
        EXPECT_EQ(block[i].im, expected[i].im);
    }
}

// The reference comes from the raw block; the window touches neither it nor
// the subtraction.
TEST_F(BlockEvaluation, CaptureSubtractWindowInThatOrder) {
    check(IDC_REMEMBER, true);
    check(IDC_SUBTRACT, true);
    check(IDC_WINDOWING, true);
    nextBlock(constantBlock(16, 30, 40));
    ComplexArray block = measureAt(0);
    for (const Complex& c : block) {
        EXPECT_EQ(c.re, 0);
        EXPECT_EQ(c.im, 0);
    }
    ASSERT_EQ(referenceSamples().size(), 16u);
    EXPECT_EQ(referenceSamples()[0].re, 30);
    EXPECT_EQ(referenceSamples()[8].im, 40);

    check(IDC_REMEMBER, false);
    check(IDC_WINDOWING, false);
    nextBlock(constantBlock(16, 31, 38));
    block = measureAt(0);
    EXPECT_EQ(block[0].re, 1);
    EXPECT_EQ(block[15].im, -2);
}

TEST_F(BlockEvaluation, NothingBuiltOrPostedWhileVisualisationIsOff) {
    nextBlock(rampBlock(64));
    FloatArray curve;
    curve.resize(64);
    countingArrays = true;
    arraysAllocated = 0;
    measureAt(5000);
    postCurveNow(curve, 4);
    countingArrays = false;
    EXPECT_EQ(arraysAllocated.load(), 0);
    EXPECT_TRUE(plotMessages().empty());

    // The same with the box on but no plot window to take the arrays.
    check(IDC_VISUAL, true);
    DestroyWindow(GetDlgItem(dialog_, IDC_PLOT_IQ));
    countingArrays = true;
    measureAt(6000);
    postCurveNow(curve, 4);
    countingArrays = false;
    EXPECT_EQ(arraysAllocated.load(), 0);
}

// The plot's handle is remembered between blocks; a plot put in the place of
// a destroyed one still gets the curves.
TEST_F(BlockEvaluation, AReplacedPlotGetsTheCurves) {
    check(IDC_VISUAL, true);
    FloatArray curve;
    curve.resize(8);
    postCurveNow(curve, 4);
    ASSERT_TRUE(followsSequence(seenMessages(plotMessages()), {setData(4, 8), invalidate(1 << 4)}));
    HWND old = GetDlgItem(dialog_, IDC_PLOT_IQ);
    RECT r;
    GetClientRect(old, &r);
    DestroyWindow(old);
    HWND replacement =
        CreateWindowExW(0, L"SignalPlotRecorder", L"", WS_CHILD, 0, 0, r.right, r.bottom, dialog_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PLOT_IQ)),
                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(replacement, nullptr);
    postCurveNow(curve, 5);
    EXPECT_TRUE(followsSequence(seenMessages(plotMessages()), {setData(5, 8), invalidate(1 << 5)}));
}

TEST_F(BlockEvaluation, CurvePackingAndMask) {
    check(IDC_VISUAL, true);
    FloatArray curve;
    const float values[] = {1.5f, -2.0f, 7.25f};
    curve.assign(values, 3);
    postCurveNow(curve, 9);
    curve[0] = 99;  // the control gets a copy
    std::vector<PlotMessage> got = plotMessages();
    ASSERT_TRUE(followsSequence(seenMessages(got), {setData(9, 3), invalidate(1 << 9)}));
    EXPECT_EQ(got[0].data, (std::vector<float>{1.5f, -2.0f, 7.25f}));

    // The largest block the sensor sends still fits the 16-bit count.
    FloatArray longest;
    longest.resize(65535);
    longest[65534] = 3;
    postCurveNow(longest, 2);
    got = plotMessages();
    ASSERT_TRUE(followsSequence(seenMessages(got), {setData(2, 65535), invalidate(4)}));
    EXPECT_EQ(got[0].data.back(), 3);
}

}  // namespace
