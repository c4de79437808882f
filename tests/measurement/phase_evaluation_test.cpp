// evaluatePhases as the worker runs it: the windows from the first block,
// the traces of IDC_PLOT_IQ and the result line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/log_line.h"
#include "measurement/dialog_wire.h"
#include "measurement/log_routing.h"
#include "measurement/block_evaluation.h"
#include "measurement/curve_batches.h"
#include "resources/resource_ids.h"
#include "measurement/phase_evaluation.h"
#include "measurement/reference_signal.h"
#include "tests/measurement/measurement_dialog_fixture.h"
#include "tests/measurement/plot_message_table.h"
#include "tests/support/win_test_util.h"

namespace {

using testutil::ExpectedMessage;
using testutil::followsSequence;
using testutil::invalidate;
using testutil::setData;

constexpr double kPi = 3.14159265358979323846;

using PhaseEvaluation = MeasurementDialog;

// I = 40 cos(2 pi 20 i / 256 + 0.3), Q the same tone qLead radians ahead.
std::vector<Complex> toneBlock(size_t n, double qLead) {
    std::vector<Complex> b(n);
    for (size_t i = 0; i < n; ++i) {
        double a = 2 * kPi * 20 * static_cast<double>(i) / 256 + 0.3;
        b[i] = {static_cast<float>(40 * std::cos(a)), static_cast<float>(40 * std::cos(a + qLead))};
    }
    return b;
}

std::vector<int> setDataTraces(const std::vector<PlotMessage>& messages) {
    std::vector<int> traces;
    for (const PlotMessage& m : messages) {
        if (m.message == PXM_SETDATA)
            traces.push_back(m.trace);
    }
    return traces;
}

// The curves of a pass of an n-sample block, in the order they go out:
// the windows (first pass only), then spectrum and tones of I, of Q, and
// the one repaint request for them all.
std::vector<ExpectedMessage> passCurves(unsigned n, bool withWindows) {
    std::vector<ExpectedMessage> curves;
    if (withWindows)
        curves = {setData(2, n), setData(3, n)};
    for (int trace : {8, 4, 5, 9, 6, 7})
        curves.push_back(setData(trace, n));
    curves.push_back(invalidate(withWindows ? 0x3FC : 0x3F0));
    return curves;
}

// The I/Q curves of a block and their repaint request, then `then`.
std::vector<ExpectedMessage> iqThen(unsigned n, std::vector<ExpectedMessage> then) {
    std::vector<ExpectedMessage> all = {setData(0, n), setData(1, n), invalidate(3)};
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

TEST_F(PhaseEvaluation, WindowsComeFromTheFirstBlock) {
    check(IDC_VISUAL, true);
    setTick(1000);
    nextBlock(toneBlock(64, 0));
    evaluatePhases();
    const GateWindow& middle = middleGateWindow();
    const GateWindow& end = endGateWindow();
    EXPECT_EQ(middle.riseCentre, 21);
    EXPECT_EQ(middle.fallCentre, 42);
    EXPECT_EQ(end.riseCentre, 42);
    EXPECT_EQ(end.fallCentre, 62);
    EXPECT_FLOAT_EQ(gateGain(middle), 21.0f / 64);
    EXPECT_FLOAT_EQ(gateGain(end), 20.0f / 64);

    std::vector<PlotMessage> got = plotMessages();
    ASSERT_TRUE(followsSequence(seenMessages(got), iqThen(64, passCurves(64, true))));
    // Trace 2 is the middle window with its 4-sample ramps around 21 and 42.
    const PlotMessage* window = &got[3];
    EXPECT_EQ(window->data[18], 0);
    EXPECT_NEAR(window->data[21], 0.5f, 1e-6);
    EXPECT_EQ(window->data[23], 1);
    EXPECT_NEAR(window->data[42], 0.5f, 1e-6);
    EXPECT_EQ(window->data[44], 0);

    // Another length keeps the windows and does not post them again.
    setTick(1030);
    nextBlock(toneBlock(128, 0));
    evaluatePhases();
    EXPECT_EQ(middleGateWindow().values.size(), 64u);
    EXPECT_EQ(middleGateWindow().riseCentre, 21);
    EXPECT_TRUE(followsSequence(seenMessages(plotMessages()), passCurves(128, false)))
        << "the I/Q curves wait for the throttle";
    EXPECT_EQ(logLines().size(), 2u);
}

// A pass's curves go as one burst: all their data, then a single repaint
// request whose mask names every trace of the burst, so the control paints
// the pass once.
TEST_F(PhaseEvaluation, APassRequestsOneRepaintForAllItsCurves) {
    check(IDC_VISUAL, true);
    struct Case {
        uint32_t tick;
        std::vector<ExpectedMessage> curves;
    };
    // The first pass also carries the windows; the I/Q curves have a burst of
    // their own before the pass's curves.
    const Case cases[] = {{1000, iqThen(64, passCurves(64, true))}, {1030, passCurves(64, false)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        setTick(c.tick);
        nextBlock(toneBlock(64, 0));
        evaluatePhases();
        EXPECT_TRUE(followsSequence(seenMessages(plotMessages()), c.curves));
    }
}

// What waits for IDC_PLOT_IQ in this thread's queue as a result line arrives,
// taken out and posted again in the same order.
std::vector<PlotMessage> queuedAtLine;

class NoteQueuedPlotMessages final : public LogRoute {
  public:
    void put(const wchar_t*) override;
};

void NoteQueuedPlotMessages::put(const wchar_t*) {
    HWND plot = GetDlgItem(mainDialog, IDC_PLOT_IQ);
    std::vector<MSG> held;
    MSG msg;
    while (PeekMessageW(&msg, plot, PXM_INVALIDATE, PXM_SETDATA, PM_REMOVE))
        held.push_back(msg);
    for (const MSG& m : held) {
        const bool data = m.message == PXM_SETDATA;
        queuedAtLine.push_back({m.message,
                                data ? static_cast<int>(m.wParam >> 16) : -1,
                                data ? m.wParam & 0xFFFF : 0,
                                {},
                                data ? 0 : m.lParam});
        PostMessageW(plot, m.message, m.wParam, m.lParam);
    }
}

// The pass's curves go out after its result line, so that the line does not
// wait while the dialog paints them; by the line only the I/Q curves, which
// come with the block, are on their way.
TEST_F(PhaseEvaluation, ThePassCurvesFollowItsResultLine) {
    check(IDC_VISUAL, true);
    NoteQueuedPlotMessages note;
    LogRoute* before = setLogRoute(&note);
    struct Case {
        uint32_t tick;
        std::vector<ExpectedMessage> atLine;
        std::vector<ExpectedMessage> ofPass;
    };
    const Case cases[] = {
        {1000, iqThen(64, {}), iqThen(64, passCurves(64, true))},
        {1030, {}, passCurves(64, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        queuedAtLine.clear();
        setTick(c.tick);
        nextBlock(toneBlock(64, 0));
        evaluatePhases();
        EXPECT_TRUE(followsSequence(seenMessages(queuedAtLine), c.atLine));
        EXPECT_TRUE(followsSequence(seenMessages(plotMessages()), c.ofPass));
    }
    setLogRoute(before);
}

TEST_F(PhaseEvaluation, ResultLineForPhaseDifferences) {
    struct Case {
        double qLead;
        const wchar_t* difference;
    };
    const Case cases[] = {{0, L"0.0"}, {kPi / 6, L"30.0"}, {2 * kPi / 3, L"-60.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qLead);
        clearLog();
        nextBlock(toneBlock(256, c.qLead));
        evaluatePhases();
        ASSERT_EQ(logLines().size(), 1u);
        const std::wstring line = logLines()[0];
        const std::wstring d = c.difference;
        EXPECT_EQ(
            line.rfind(L"Mitte: Phase=17.2\u00B0, Differenz=" + d + L"\u00B0; Ende: Phase=", 0), 0u)
            << testutil::narrow(line);
        const std::wstring tail = L", Differenz=" + d + L"\u00B0\r\n";
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    }
}

TEST_F(PhaseEvaluation, SilentBlockGivesZeroPhases) {
    check(IDC_VISUAL, true);
    nextBlock(constantBlock(64, 0, 0));
    evaluatePhases();
    EXPECT_EQ(logLines(),
              std::vector<std::wstring>{
                  L"Mitte: Phase=0.0\u00B0, Differenz=0.0\u00B0; Ende: Phase=0.0\u00B0, "
                  L"Differenz=0.0\u00B0\r\n"});
    for (const PlotMessage& m : plotMessages()) {
        if (m.message != PXM_SETDATA || m.trace < 4 || m.trace > 7)
            continue;
        ASSERT_EQ(m.data.size(), 64u) << m.trace;
        for (float v : m.data)
            EXPECT_EQ(v, 0) << m.trace;
    }
}

// Blocks the transform cannot take are skipped with a line of their own;
// the windows then come from the first block that can be evaluated.
TEST_F(PhaseEvaluation, UnusableLengthsAreSkipped) {
    for (size_t n : {1u, 2u, 16u, 48u, 1000u}) {
        SCOPED_TRACE(n);
        clearLog();
        nextBlock(toneBlock(n, 0));
        evaluatePhases();
        EXPECT_EQ(logLines(),
                  std::vector<std::wstring>{L"evaluate_phases: Blockl\u00E4nge " +
                                            std::to_wstring(n) + L" nicht auswertbar!\r\n"});
        EXPECT_TRUE(middleGateWindow().values.empty());
    }
    clearLog();
    nextBlock(toneBlock(256, 0));
    evaluatePhases();
    EXPECT_EQ(middleGateWindow().riseCentre, 84);
    EXPECT_EQ(middleGateWindow().fallCentre, 169);
    EXPECT_EQ(endGateWindow().riseCentre, 169);
    EXPECT_EQ(endGateWindow().fallCentre, 248);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines()[0].rfind(L"Mitte: Phase=17.2", 0), 0u);
}

TEST_F(PhaseEvaluation, FailedFetchWritesOnlyItsOwnLine) {
    check(IDC_VISUAL, true);
    nextFetchFails();
    evaluatePhases();
    EXPECT_EQ(logLines(), std::vector<std::wstring>{L"get_measurement: Fehler!\r\n"});
    EXPECT_TRUE(plotMessages().empty());
    EXPECT_TRUE(middleGateWindow().values.empty());
}

// As the worker's loop: the cycles, then the last pass's curves if they
// were left out.
struct Cycles {
    MeasurementRun* run;
    int count;
};

DWORD WINAPI runCycles(void* argument) {
    Cycles& cycles = *static_cast<Cycles*>(argument);
    for (int k = 0; k < cycles.count; ++k)
        cycles.run->phases().evaluate();
    cycles.run->phases().postLastPassCurves();
    return 0;
}

std::vector<std::vector<float>> fitCurves(const std::vector<PlotMessage>& messages) {
    std::vector<std::vector<float>> curves;
    for (const PlotMessage& m : messages) {
        if (m.message == PXM_SETDATA && m.trace >= 4)
            curves.push_back(m.data);
    }
    return curves;
}

// Passes that come within a frame of the screen keep their curves; the last
// one's go out when the cycles end, and they are what that pass alone posts.
TEST_F(PhaseEvaluation, PassesWithinAFrameWaitAndTheLastGoesOutAtTheEnd) {
    check(IDC_VISUAL, true);
    setTick(1000);
    nextBlock(toneBlock(64, 0));
    evaluatePhases();
    ASSERT_FALSE(plotMessages().empty());
    for (uint32_t tick : {1005u, 1010u, 1015u}) {
        setTick(tick);
        nextBlock(toneBlock(64, kPi / 180 * (tick - 1000)));
        evaluatePhases();
        EXPECT_TRUE(plotMessages().empty()) << "within the frame: " << tick;
    }
    EXPECT_EQ(logLines().size(), 4u);
    postLastPassCurves();
    std::vector<PlotMessage> last = plotMessages();
    EXPECT_TRUE(followsSequence(seenMessages(last), passCurves(64, false)));
    postLastPassCurves();
    EXPECT_TRUE(plotMessages().empty()) << "posted once";

    // The same block a frame later posts its curves at once: the same data.
    setTick(1031);
    nextBlock(toneBlock(64, kPi / 180 * 15));
    evaluatePhases();
    std::vector<PlotMessage> alone = plotMessages();
    EXPECT_TRUE(followsSequence(seenMessages(alone), passCurves(64, false)));
    EXPECT_EQ(fitCurves(last), fitCurves(alone));
    // A pass posted at once leaves nothing for the end.
    postLastPassCurves();
    EXPECT_TRUE(plotMessages().empty());
}

// As the worker runs it: every dialog access is a message to this thread,
// which must keep pumping until the cycles are done.
TEST_F(PhaseEvaluation, CyclesOnAWorkerThread) {
    check(IDC_VISUAL, true);
    check(IDC_REMEMBER, true);
    setTick(5000);
    nextBlock(toneBlock(256, kPi / 6));
    Cycles cycles{run_.get(), 40};
    const uint32_t leftOutBefore = curveBatchesLeftOut();
    HANDLE worker = CreateThread(nullptr, 0, runCycles, &cycles, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    const DWORD deadline = GetTickCount() + 20000;
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0) {
        testutil::pumpMessages();
        if (GetTickCount() > deadline)
            break;
    }
    ASSERT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "cycles did not finish";
    CloseHandle(worker);

    EXPECT_FALSE(checked(IDC_REMEMBER)) << "the capture ended by itself after 32 blocks";
    EXPECT_EQ(referenceBlocksSummed(), 0);
    std::vector<std::wstring> lines = logLines();
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[39].rfind(L"Mitte: Phase=17.2\u00B0, Differenz=30.0\u00B0;", 0), 0u)
        << testutil::narrow(lines[39]);
    // On one tick only the first cycle's curves and the last's go out.
    EXPECT_EQ(curveBatchesLeftOut(), leftOutBefore);
    std::vector<ExpectedMessage> curves = iqThen(256, passCurves(256, true));
    for (const ExpectedMessage& e : passCurves(256, false))
        curves.push_back(e);
    EXPECT_TRUE(followsSequence(seenMessages(plotMessages()), curves))
        << "one I/Q post, the windows, six curves of the first and the last cycle";
}

int crossThreadSends = 0;
int sendDepth = 0;

// Only the outermost message counts: what the dialog's thread sends to its
// own controls while it handles one is part of the same round trip.
LRESULT CALLBACK countSends(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && sendDepth++ == 0 && (InSendMessageEx(nullptr) & ISMEX_SEND))
        ++crossThreadSends;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK countReturns(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION)
        --sendDepth;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Everything a cycle does on the dialog in two synchronous round trips: the
// check boxes, read once for the conditioning and all the posts, and the
// result line, which the dialog's thread puts into the pane itself.
TEST_F(PhaseEvaluation, ACycleOnTheWorkerCostsTwoRoundTrips) {
    check(IDC_VISUAL, true);
    check(IDC_SUBTRACT, true);
    check(IDC_WINDOWING, true);
    setTick(5000);  // one tick for all: no rate window closes
    nextBlock(toneBlock(256, 0));
    // The program's route, which the fixture's dialog answers.
    routeLogToDialog();
    wireLines.clear();
    crossThreadSends = 0;
    sendDepth = 0;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, countSends, nullptr, GetCurrentThreadId());
    HHOOK returns =
        SetWindowsHookExW(WH_CALLWNDPROCRET, countReturns, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    ASSERT_NE(returns, nullptr);
    Cycles cycles{run_.get(), 10};
    HANDLE worker = CreateThread(nullptr, 0, runCycles, &cycles, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    const DWORD deadline = GetTickCount() + 20000;
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           GetTickCount() < deadline) {
        testutil::pumpMessages();
    }
    UnhookWindowsHookEx(hook);
    UnhookWindowsHookEx(returns);
    ASSERT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "cycles did not finish";
    CloseHandle(worker);
    EXPECT_EQ(crossThreadSends, 2 * cycles.count);
    ASSERT_EQ(wireLines.size(), 10u);
    EXPECT_EQ(wireLines[9].rfind(L"Mitte: Phase=", 0), 0u) << testutil::narrow(wireLines[9]);
    // One tick: the first cycle's curves and, at the end, the last one's.
    EXPECT_EQ(setDataTraces(plotMessages()).size(), 2u + 2u + 2u * 6u);
}

// A dialog thread that answers the worker's sends but gets to none of its
// posts: the worker stops posting curves once eight batches wait, instead of
// filling the queue; the result lines all arrive.
TEST_F(PhaseEvaluation, CurvesWaitForADialogThatFallsBehind) {
    check(IDC_VISUAL, true);
    // Each cycle reads the clock twice, so each cycle's curves are due.
    clock_.now = 5000;
    clock_.stepping = true;
    nextBlock(toneBlock(256, 0));
    Cycles cycles{run_.get(), 30};
    HANDLE worker = CreateThread(nullptr, 0, runCycles, &cycles, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    const DWORD deadline = GetTickCount() + 20000;
    MSG msg;
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, 50, QS_SENDMESSAGE) != WAIT_OBJECT_0 &&
           GetTickCount() < deadline) {
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    ASSERT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "cycles did not finish";
    CloseHandle(worker);
    EXPECT_EQ(logLines().size(), 30u);
    size_t waited = setDataTraces(plotMessages()).size();
    EXPECT_GE(waited, 6u);
    EXPECT_LE(waited, 2u + 2u + 8u * 6u) << "at most eight batches queued";

    // Once the dialog has taken them in, the next cycle's curves go out again.
    cycles.count = 1;
    worker = CreateThread(nullptr, 0, runCycles, &cycles, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0)
        testutil::pumpMessages();
    CloseHandle(worker);
    EXPECT_EQ(fitCurves(plotMessages()).size(), 6u);
}

}  // namespace
