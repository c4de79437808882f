// A run built with a source and listeners of the test's own, worked on the
// dialog's thread: what its listeners hear and when, how the source's
// answers end it, and the gate windows it is handed and leaves behind.
#include "measurement/measurement_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "common/stop_request.h"
#include "measurement/run_dialog.h"
#include "measurement/session_recorder.h"
#include "measurement/time_course_feed.h"
#include "resources/resource_ids.h"
#include "signal/session_format.h"
#include "tests/support/file_bytes.h"
#include "tests/measurement/measurement_dialog_fixture.h"
#include "tests/measurement/plot_message_table.h"
#include "tests/support/win_test_util.h"

namespace {

using testutil::followsSequence;
using testutil::invalidate;
using testutil::setData;

using Lines = std::vector<std::wstring>;

// One answer of the source: a block of `samples` constant samples, or a
// failure with the status it was refused with, or none.
constexpr uint16_t kNoAnswer = 0x100;
struct Answer {
    FetchResult result;
    size_t samples;
    uint16_t status;
};

// Gives its answers in order and then says it has ended; notes every call.
// With gates of its own it brings them, as a recording does.
class AnswerSource final : public BlockSource {
  public:
    bool ownGates(PhaseGates& gates) override {
        if (ownGateLength == 0)
            return false;
        buildPhaseGates(gates, ownGateLength);
        return true;
    }
    int ownGateLength = 0;

    AnswerSource(std::vector<Answer> answers, WorkerExitCode opens = WORKER_STOPPED)
        : answers_(std::move(answers)), opens_(opens) {}

    const char* name() override { return "Aufnahme.pwrec"; }
    WorkerExitCode open() override {
        calls += "open ";
        return opens_;
    }
    FetchResult fetch(ComplexArray& block) override {
        calls += "fetch ";
        if (next_ >= answers_.size())
            return FetchResult::kEnded;
        const Answer& a = answers_[next_++];
        status_ = static_cast<uint8_t>(a.status);
        refused_ = a.result == FetchResult::kFailed && a.status != kNoAnswer;
        if (a.result == FetchResult::kBlock) {
            std::vector<Complex> samples = constantBlock(a.samples, 3, -2);
            block.assign(samples.data(), samples.size());
        }
        return a.result;
    }
    bool refusal(uint8_t& status) override {
        status = status_;
        return refused_;
    }
    void close() override { calls += "close"; }

    std::string calls;

  private:
    std::vector<Answer> answers_;
    WorkerExitCode opens_;
    size_t next_ = 0;
    uint8_t status_ = 0;
    bool refused_ = false;
};

// Writes down what it hears, one word an event.
class Transcript final : public RunListener {
  public:
    void runStarted(const RunStart& start) override {
        heard.push_back("start " + std::string(start.sourceName) + " " +
                        std::to_string(start.baudRate) + (start.playedFile ? " played" : ""));
    }
    void blockFetched(const FetchedBlock& f) override {
        if (f.fetched)
            heard.push_back("block " + std::to_string(f.block.size()) +
                            (f.boxes.subtract ? " subtract" : "") + " gates " +
                            std::to_string(f.gateLength));
        else
            heard.push_back(f.refused ? "refused " + std::to_string(f.status) : "no answer");
    }
    void blockEvaluated(const EvaluatedBlock& e) override {
        heard.push_back("evaluated " + std::to_string(e.analysis.length) + " at " +
                        std::to_string(e.microsecondsSinceStart));
    }
    void runEnded() override { heard.push_back("end"); }

    std::vector<std::string> heard;
};

using MeasurementRunTest = MeasurementDialog;

TEST_F(MeasurementRunTest, ListenersHearTheStartEachBlockAndTheEnd) {
    check(IDC_SUBTRACT, true);
    AnswerSource source({{FetchResult::kBlock, 64, 0},
                         {FetchResult::kBlock, 64, 0},
                         {FetchResult::kFailed, 0, 0xFF},
                         {FetchResult::kFailed, 0, 0},
                         {FetchResult::kFailed, 0, kNoAnswer},
                         {FetchResult::kBlock, 128, 0}});
    clock_.now = 2000;
    MeasurementRun run(source, 115200, clock_);
    Transcript first, second;
    ASSERT_TRUE(run.addListener(first));
    ASSERT_TRUE(run.addListener(second));
    EXPECT_EQ(run.work(), WORKER_STOPPED);
    const std::vector<std::string> expected = {
        "start Aufnahme.pwrec 115200",
        "block 64 subtract gates 0",  // the first block sets up and is not evaluated
        "block 64 subtract gates 0",
        "evaluated 64 at 0",
        "refused 255",
        "refused 0",
        "no answer",
        "block 128 subtract gates 64",
        "evaluated 128 at 0",
        "end",
    };
    EXPECT_EQ(first.heard, expected);
    EXPECT_EQ(second.heard, expected);
    EXPECT_EQ(source.calls, "open fetch fetch fetch fetch fetch fetch fetch close");
    // The end is the source's own word; each failed fetch has its line.
    const Lines lines = logLines();
    ASSERT_EQ(lines.size(), 5u) << testutil::narrow(lines.empty() ? L"" : lines[0]);
    for (size_t k = 1; k < 4; ++k)
        EXPECT_EQ(lines[k], L"get_measurement: Fehler!\r\n") << k;
}

// A clock that moves 250 us on every reading.
struct StampingClock final : TickClock {
    uint32_t milliseconds() override { return 0; }
    uint64_t microseconds() override { return readings++ * 250; }
    uint64_t readings = 40;
};

// Writes down the stamps the listeners hear.
class Stamps final : public RunListener {
  public:
    void blockFetched(const FetchedBlock& f) override {
        fetched.push_back(f.microsecondsSinceStart);
    }
    void blockEvaluated(const EvaluatedBlock& e) override {
        evaluated.push_back(e.microsecondsSinceStart);
    }
    std::vector<uint64_t> fetched, evaluated;
};

// Each fetch is stamped as it ends, by the run's clock from the run's
// start, and the evaluated block carries its fetch's stamp however long
// its pass took.
TEST_F(MeasurementRunTest, BlocksAreStampedAtTheirFetchFromTheRunsStart) {
    StampingClock clock;
    AnswerSource source({{FetchResult::kBlock, 64, 0},
                         {FetchResult::kBlock, 64, 0},
                         {FetchResult::kFailed, 0, 0xFF},
                         {FetchResult::kBlock, 64, 0}});
    MeasurementRun run(source, 9600, clock);
    Stamps stamps;
    run.addListener(stamps);
    run.work();
    const std::vector<uint64_t> fetched = {250, 500, 750, 1000};
    const std::vector<uint64_t> evaluated = {500, 1000};
    EXPECT_EQ(stamps.fetched, fetched);
    EXPECT_EQ(stamps.evaluated, evaluated);
}

std::string temporaryRecording() {
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "pw_run_stamps_" + std::to_string(GetCurrentProcessId()) + ".pwrec";
}

// The recording keeps the very stamps the run's listeners heard: a block's
// time in the file is its fetch's, the line's loss and return are stamped
// by the same clock, so that what is drawn from a recording stands at the
// instants the program drew it at.
TEST_F(MeasurementRunTest, TheRecordingKeepsTheStampsTheRunHandsOut) {
    const std::string path = temporaryRecording();
    DeleteFileA(path.c_str());
    const std::wstring widePath(path.begin(), path.end());
    chooseRecording(widePath.c_str());
    prepareSessionRecording();
    StampingClock clock;
    AnswerSource source({{FetchResult::kBlock, 64, 0},
                         {FetchResult::kBlock, 64, 0},
                         {FetchResult::kFailed, 0, 0xFF},
                         {FetchResult::kBlock, 64, 0},
                         {FetchResult::kBlock, 64, 0}});
    MeasurementRun run(source, 9600, clock);
    Stamps stamps;
    SessionRecording recorder;
    run.addListener(recorder);
    run.addListener(stamps);
    run.work();
    chooseRecording(nullptr);

    std::string bytes;
    ASSERT_TRUE(filebytes::readAll(path, bytes));
    DeleteFileA(path.c_str());
    MemorySource memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    SessionReader reader(memory);
    SessionHeader header;
    ASSERT_EQ(reader.readHeader(header).fault, FormatFault::kWhole);
    std::vector<uint64_t> recorded;
    for (;;) {
        SessionRecord record;
        bool atEnd = false;
        ASSERT_EQ(reader.readRecord(record, atEnd).fault, FormatFault::kWhole);
        if (atEnd)
            break;
        recorded.push_back(record.timeUs);
    }
    ASSERT_EQ(stamps.fetched.size(), 5u);
    EXPECT_EQ(recorded, stamps.fetched);
    EXPECT_EQ(stamps.evaluated, std::vector<uint64_t>({500, 1000, 1250}));
}

// However a run begins, the source is closed and the listeners hear the
// start and the end; the exit code says how far it got.
TEST_F(MeasurementRunTest, TheStartsOutcomesAndTheirExitCodes) {
    struct Case {
        const char* name;
        WorkerExitCode opens;
        std::vector<Answer> answers;
        WorkerExitCode code;
        const char* calls;
        Lines lines;
    };
    const Case cases[] = {
        {"port refused", WORKER_PORT_FAILED, {}, WORKER_PORT_FAILED, "open close", {}},
        {"recording unreadable", WORKER_SOURCE_FAILED, {}, WORKER_SOURCE_FAILED, "open close", {}},
        {"first fetch fails",
         WORKER_STOPPED,
         {{FetchResult::kFailed, 0, 0}},
         WORKER_FIRST_BLOCK_FAILED,
         "open fetch close",
         {L"get_measurement: Fehler!\r\n"}},
        {"line gone at once",
         WORKER_STOPPED,
         {{FetchResult::kLineGone, 0, 0}},
         WORKER_FIRST_BLOCK_FAILED,
         "open fetch close",
         {L"get_measurement: Fehler!\r\n"}},
        {"first block empty",
         WORKER_STOPPED,
         {{FetchResult::kBlock, 0, 0}},
         WORKER_FIRST_BLOCK_FAILED,
         "open fetch close",
         {L"get_measurement: Keine Daten!\r\n"}},
        {"ended before a block", WORKER_STOPPED, {}, WORKER_STOPPED, "open fetch close", {}},
        {"ended after the first block",
         WORKER_STOPPED,
         {{FetchResult::kBlock, 32, 0}},
         WORKER_STOPPED,
         "open fetch fetch close",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        AnswerSource source(c.answers, c.opens);
        MeasurementRun run(source, 19200, clock_);
        Transcript transcript;
        run.addListener(transcript);
        EXPECT_EQ(run.work(), c.code);
        EXPECT_EQ(source.calls, c.calls);
        ASSERT_GE(transcript.heard.size(), 2u);
        EXPECT_EQ(transcript.heard.front(), "start Aufnahme.pwrec 19200");
        EXPECT_EQ(transcript.heard.back(), "end");
        EXPECT_EQ(logLines(), c.lines);
    }
}

// A line that is gone fails its fetch like any other while cycling, and the
// cycles go on until the source ends.
TEST_F(MeasurementRunTest, ALineGoneWhileCyclingFailsItsFetchOnly) {
    AnswerSource source({{FetchResult::kBlock, 64, 0},
                         {FetchResult::kLineGone, 0, 0},
                         {FetchResult::kBlock, 64, 0}});
    MeasurementRun run(source, 921600, clock_);
    EXPECT_EQ(run.work(), WORKER_STOPPED);
    const Lines lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"get_measurement: Fehler!\r\n");
    EXPECT_EQ(lines[1].rfind(L"Mitte: Phase=", 0), 0u) << testutil::narrow(lines[1]);
}

// Stop ends the cycles; the source's end ends them the same way: the last
// pass held back by the pacing still goes out.
TEST_F(MeasurementRunTest, TheSourcesEndPostsTheLastPassAsStopDoes) {
    check(IDC_VISUAL, true);
    std::vector<Answer> answers(4, Answer{FetchResult::kBlock, 64, 0});
    for (bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stopped" : "ended");
        AnswerSource source(answers);
        clock_.now = 1000;  // one tick: every pass after the first is held
        MeasurementRun run(source, 921600, clock_);
        struct StopAtThirdBlock final : RunListener {
            void blockFetched(const FetchedBlock&) override {
                if (++blocks == 3)
                    stopRequested.store(1);
            }
            int blocks = 0;
        } stopper;
        if (byStop)
            run.addListener(stopper);
        stopRequested.store(0);
        plotMessages();
        EXPECT_EQ(run.work(), WORKER_STOPPED);
        stopRequested.store(0);
        // The first block's I/Q, the first pass with the windows, and the
        // last pass at the end.
        EXPECT_TRUE(followsSequence(
            seenMessages(plotMessages()),
            {setData(0), setData(1), invalidate(3), setData(2), setData(3), setData(8), setData(4),
             setData(5), setData(9), setData(6), setData(7), invalidate(0x3FC), setData(8),
             setData(4), setData(5), setData(9), setData(6), setData(7), invalidate(0x3F0)}));
        EXPECT_EQ(source.calls, byStop ? "open fetch fetch fetch close"
                                       : "open fetch fetch fetch fetch fetch close");
    }
}

// The gate windows are the program's across runs: a run starts with those it
// is handed, says their length, and leaves behind what it built.
TEST_F(MeasurementRunTest, GatesAreHandedInAndLeftBehind) {
    PhaseGates built;
    {
        AnswerSource source({{FetchResult::kBlock, 64, 0}, {FetchResult::kBlock, 256, 0}});
        MeasurementRun run(source, 921600, clock_);
        run.work();
        built = run.phases().takeGates();
        EXPECT_FALSE(run.phases().gates().built());
    }
    ASSERT_TRUE(built.built());
    EXPECT_EQ(built.middle.values.size(), 256u);
    EXPECT_EQ(built.middle.riseCentre, 84);

    AnswerSource source({{FetchResult::kBlock, 64, 0}, {FetchResult::kBlock, 64, 0}});
    MeasurementRun run(source, 921600, clock_);
    run.phases().setGates(std::move(built));
    Transcript transcript;
    run.addListener(transcript);
    check(IDC_VISUAL, true);
    plotMessages();
    run.work();
    ASSERT_GE(transcript.heard.size(), 2u);
    EXPECT_EQ(transcript.heard[1], "block 64 gates 256");
    EXPECT_EQ(run.phases().gates().middle.values.size(), 256u) << "kept, not rebuilt";
    for (const PlotMessage& m : plotMessages())
        EXPECT_TRUE(m.trace != 2 && m.trace != 3) << "windows already shown";
}

// A source's own windows stand in for the run and are posted with its first
// pass; the program's come back when the run is let go, untouched.
TEST_F(MeasurementRunTest, ASourcesOwnGatesStandInForTheRun) {
    PhaseGates programs;
    ASSERT_TRUE(buildPhaseGates(programs, 256));
    AnswerSource source(std::vector<Answer>(3, Answer{FetchResult::kBlock, 128, 0}));
    source.ownGateLength = 128;
    check(IDC_VISUAL, true);
    plotMessages();
    MeasurementRun run(source, 921600, clock_);
    run.phases().setGates(std::move(programs));
    Transcript transcript;
    run.addListener(transcript);
    run.work();
    EXPECT_EQ(transcript.heard[2], "block 128 gates 128") << "the first block came before";
    EXPECT_EQ(run.phases().gates().middle.values.size(), 128u);
    std::vector<size_t> windows;
    for (const PlotMessage& m : plotMessages()) {
        if (m.message == PXM_SETDATA && (m.trace == 2 || m.trace == 3))
            windows.push_back(m.count);
    }
    EXPECT_EQ(windows, (std::vector<size_t>{128, 128}));
    const PhaseGates back = run.phases().takeGates();
    EXPECT_EQ(back.middle.values.size(), 256u);
    EXPECT_EQ(back.middle.riseCentre, 84);
}

// Stands in for the dialog: answers the boxes it was given and writes down
// what the run shows, one word a call.
class PaperDialog final : public RunDialog {
  public:
    CheckBoxes readCheckBoxes() override {
        shown.push_back("boxes");
        return boxes;
    }
    void uncheckRemember() override { shown.push_back("uncheck"); }
    void showBlockRate(unsigned rate) override { shown.push_back("rate " + std::to_string(rate)); }
    bool curvesHaveRoom() override {
        shown.push_back("room?");
        return true;
    }
    void postIq(const ComplexArray& block, const CheckBoxes& b) override {
        shown.push_back("iq " + std::to_string(block.size()) + (b.visual ? "" : " unseen"));
    }
    uint32_t postCurve(const FloatArray&, int trace, const CheckBoxes&) override {
        traces += std::to_string(trace) + " ";
        return 1u << trace;
    }
    void endCurves(uint32_t mask, const CheckBoxes&) override {
        char text[32];
        std::snprintf(text, sizeof text, "curves %s-> %#x", traces.c_str(), mask);
        shown.push_back(text);
        traces.clear();
    }

    CheckBoxes boxes;
    std::vector<std::string> shown;
    std::string traces;
};

// A run shows its blocks on the dialog it is handed and on no other: the
// boxes read once a block, the first block's I/Q, the first pass with the
// windows, the pass held by the pacing at the end, and the rate.
TEST_F(MeasurementRunTest, ARunShowsItsBlocksOnTheDialogItIsHanded) {
    check(IDC_VISUAL, false);  // the fixture's dialog is not asked
    PaperDialog paper;
    paper.boxes.visual = true;
    AnswerSource source(std::vector<Answer>(3, Answer{FetchResult::kBlock, 64, 0}));
    clock_.now = 1000;
    MeasurementRun run(source, 921600, clock_, paper);
    plotMessages();
    EXPECT_EQ(run.work(), WORKER_STOPPED);
    EXPECT_EQ(paper.shown, (std::vector<std::string>{
                               "boxes",
                               "room?",
                               "iq 64",
                               "rate 1",  // the first block
                               "boxes",
                               "room?",
                               "curves 2 3 8 4 5 9 6 7 -> 0x3fc",
                               "boxes",  // held: within a frame of the screen
                               "boxes",  // the source's end
                               "curves 8 4 5 9 6 7 -> 0x3f0",
                           }));
    EXPECT_TRUE(plotMessages().empty());
}

}  // namespace

namespace {

// Tone blocks with the I phase of both ranges given in degrees, and
// failures between them.
class ToneSource final : public BlockSource {
  public:
    // Degrees NaN: a failed fetch; else a block of `samples` samples.
    struct Step {
        double degrees;
        int samples;
    };
    explicit ToneSource(std::vector<Step> steps) : steps_(std::move(steps)) {}
    const char* name() override { return "COM3"; }
    WorkerExitCode open() override { return WORKER_STOPPED; }
    FetchResult fetch(ComplexArray& block) override {
        if (next_ >= steps_.size())
            return FetchResult::kEnded;
        const Step& s = steps_[next_++];
        if (s.degrees != s.degrees)
            return FetchResult::kFailed;
        std::vector<Complex> samples;
        for (int n = 0; n < s.samples; ++n) {
            const double a =
                2 * 3.14159265358979 * 8 * n / s.samples + s.degrees * 3.14159265 / 180;
            samples.push_back(Complex{static_cast<float>(std::lround(60 * std::cos(a))),
                                      static_cast<float>(std::lround(60 * std::sin(a)))});
        }
        block.assign(samples.data(), samples.size());
        return FetchResult::kBlock;
    }
    bool refusal(uint8_t&) override { return false; }
    void close() override {}

  private:
    std::vector<Step> steps_;
    size_t next_ = 0;
};

// What the phases it heard were, to compare with the feed's.
class PhaseTranscript final : public RunListener {
  public:
    void blockEvaluated(const EvaluatedBlock& e) override {
        if (e.analysis.outcome == AnalysisOutcome::Evaluated)
            heard.push_back(e.analysis.reading);
    }
    std::vector<PhaseReading> heard;
};

std::vector<TimeCourseSample> takeAll() {
    std::vector<TimeCourseSample> out;
    TimeCourseSample s;
    while (takeTimeCourseSample(s))
        out.push_back(s);
    return out;
}

}  // namespace

// The movement plot's feed hears a new history at the start, each evaluated
// block's I phases at full precision with its stamp, and one gap for each
// stretch of blocks that gave no result line; nothing while it is off.
TEST_F(MeasurementRunTest, TheMovementFeedHearsPhasesAndGaps) {
    const double nan = std::nan("");
    const std::vector<ToneSource::Step> steps = {
        {0, 64},  {10, 64}, {20, 64}, {nan, 0},
        {nan, 0}, {30, 64}, {40, 48},  // no power of two: no result line
        {50, 64}, {60, 0},             // no samples
        {70, 64},
    };
    struct StampingClock final : TickClock {
        uint32_t milliseconds() override { return 0; }
        uint64_t microseconds() override { return readings++ * 1000; }
        uint64_t readings = 0;
    };
    takeAll();
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        enableTimeCourseFeed(on);
        ToneSource source(steps);
        StampingClock clock;
        MeasurementRun run(source, 921600, clock);
        TimeCourseListener feed;
        PhaseTranscript phases;
        run.addListener(feed);
        run.addListener(phases);
        EXPECT_EQ(run.work(), WORKER_STOPPED);
        const std::vector<TimeCourseSample> fed = takeAll();
        if (!on) {
            EXPECT_TRUE(fed.empty());
            continue;
        }
        const uint8_t kinds[] = {
            TIME_COURSE_START,     TIME_COURSE_EVALUATED, TIME_COURSE_EVALUATED,
            TIME_COURSE_FAILED,    TIME_COURSE_EVALUATED, TIME_COURSE_FAILED,
            TIME_COURSE_EVALUATED, TIME_COURSE_FAILED,    TIME_COURSE_EVALUATED};
        ASSERT_EQ(fed.size(), std::size(kinds));
        ASSERT_EQ(phases.heard.size(), 5u);
        size_t evaluated = 0;
        for (size_t k = 0; k < fed.size(); ++k) {
            EXPECT_EQ(fed[k].kind, kinds[k]) << k;
            EXPECT_EQ(fed[k].lostBefore, 0) << k;
            if (k > 0) {
                EXPECT_GE(fed[k].microseconds, fed[k - 1].microseconds) << k;
            }
            if (fed[k].kind != TIME_COURSE_EVALUATED)
                continue;
            const PhaseReading& r = phases.heard[evaluated++];
            EXPECT_EQ(fed[k].middleDegrees, r.middlePhase) << k;
            EXPECT_EQ(fed[k].endDegrees, r.endPhase) << k;
        }
        // The gap stands where the last block that came stood.
        EXPECT_EQ(fed[3].microseconds, fed[2].microseconds);
        EXPECT_GT(fed[4].microseconds, fed[2].microseconds);
        // 10 degrees a block as the source turned them, within what the gated
        // fit errs by.
        EXPECT_NEAR(fed[2].middleDegrees - fed[1].middleDegrees, 10.0, 1.5);
    }
    enableTimeCourseFeed(false);
}
