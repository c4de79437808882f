// The offline evaluator: the lines it prints for hand-worked blocks, for the
// blocks Peilwerk does not evaluate, with the window and the reference, and
// the program's outputs and exit codes: inputs that are no regular files,
// outputs that name an input or each other, and outputs on a full disk.
#include "tools/peilwerk_eval/block_lines.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sensor/protocol_framing.h"
#include "signal/displacement.h"
#include "tools/sensor_sim/recording.h"
#include "tests/support/spawn_capture.h"
#include "tests/support/small_disk.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double kPi = 3.14159265358979323846;

// A fetch answer of `count` samples of two cosines, bins per block and
// degrees, with the sensor's 8-bit rounding.
Bytes toneAnswer(int count, double bins, double amp, double iDeg, double qDeg) {
    Bytes answer = {API_SUCCESS, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    for (int n = 0; n < count; ++n) {
        for (double deg : {iDeg, qDeg})
            answer.push_back(
                encodeSampleByte(amp * std::cos(2 * kPi * bins * n / count + deg * kPi / 180)));
    }
    return answer;
}

std::string lastLine(SessionEvaluator& session, const Bytes& answer) {
    BlockLines lines = session.evaluate(answer.data(), answer.size());
    return lines.lines.empty() ? "" : lines.lines.back();
}

// A session past Peilwerk's first block, which is not evaluated.
SessionEvaluator& started(SessionEvaluator& session) {
    const Bytes first = toneAnswer(256, 8, 60, 0, 30);
    EXPECT_TRUE(session.evaluate(first.data(), first.size()).lines.empty());
    return session;
}

// "Mitte: Phase=17.2°, Differenz=0.0°; ..." with the degree sign as the
// program's narrow texts have it.
std::string field(const char* name, const char* value) {
    return std::string(name) + "=" + value + "\xB0";
}

TEST(PeilwerkEval, HandWorkedBlocksGiveTheirPhaseAndFoldedDifference) {
    // I = 120 cos(2 pi 20 i / 256 + 0.3 rad), 0.3 rad being 17.19 degrees;
    // the amplitude keeps the sensor's 8-bit rounding below the last digit.
    const double iDeg = 0.3 * 180 / kPi;
    struct Case {
        double qAheadDeg;
        const char* difference;
    };
    const Case cases[] = {{0, "0.0"}, {30, "30.0"}, {120, "-60.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qAheadDeg);
        SessionEvaluator session(false, ComplexArray());
        // A tone on a bin keeps its phase through either gate.
        EXPECT_EQ(lastLine(started(session), toneAnswer(256, 20, 120, iDeg, iDeg + c.qAheadDeg)),
                  "Mitte: " + field("Phase", "17.2") + ", " + field("Differenz", c.difference) +
                      "; Ende: " + field("Phase", "17.2") + ", " +
                      field("Differenz", c.difference));
    }
}

TEST(PeilwerkEval, BlocksThatAreNotEvaluatedGetTheProgramsLines) {
    SessionEvaluator session(false, ComplexArray());
    started(session);
    struct Case {
        const char* name;
        Bytes answer;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"status 250",
         {0xFA, 0, 0},
         {"Wrong answer byte -6 = API_ERROR_NO_TARGET", "get_measurement: Fehler!"}},
        {"status 2",
         {0x02, 0, 0},
         {"Wrong answer byte 2 = API_SUCCESS_WEAK_SIGNAL", "get_measurement: Fehler!"}},
        {"no samples", {0x01, 0, 0}, {"get_measurement: Keine Daten!"}},
        {"48 samples",
         toneAnswer(48, 4, 50, 0, 30),
         {"evaluate_phases: Blockl\xE4nge 48 nicht auswertbar!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockLines got = session.evaluate(c.answer.data(), c.answer.size());
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_FALSE(got.evaluated);
    }
}

// The windows come from the first block evaluated and stay, as in the
// program: a block of another length does not rebuild them.
TEST(PeilwerkEval, GatesComeFromTheFirstEvaluatedBlockAndStay) {
    const Bytes small = toneAnswer(64, 8, 20, -114.6, -84.6);
    const Bytes large = toneAnswer(256, 12.25, 90, 17, 47);
    const Bytes refused = toneAnswer(48, 4, 50, 0, 30);
    SessionEvaluator fresh(false, ComplexArray());
    const std::string alone = lastLine(started(fresh), large);
    SessionEvaluator afterSmall(false, ComplexArray());
    lastLine(started(afterSmall), small);
    EXPECT_NE(lastLine(afterSmall, large), alone);
    SessionEvaluator afterRefused(false, ComplexArray());
    lastLine(started(afterRefused), refused);
    EXPECT_EQ(lastLine(afterRefused, large), alone);
}

// Peilwerk's first block of a measurement only proves that the sensor
// delivers: it logs nothing for it and builds its windows from the next.
// Windows from a first block of another length (64 samples, then 256) would
// be 64 samples long, and no line Peilwerk's.
TEST(PeilwerkEval, TheFirstBlockIsNotEvaluatedAndLeavesTheWindowsToTheNext) {
    const Bytes small = toneAnswer(64, 8, 20, -114.6, -84.6);
    const Bytes large = toneAnswer(256, 12.25, 90, 17, 47);
    SessionEvaluator session(false, ComplexArray());
    BlockLines first = session.evaluate(small.data(), small.size());
    EXPECT_TRUE(first.lines.empty()) << first.lines.front();
    EXPECT_FALSE(first.evaluated);
    // The end window of 256 samples gives this leaking tone 90.3 degrees.
    const std::string line = lastLine(session, large);
    EXPECT_NE(line.find("Ende: " + field("Phase", "90.3")), std::string::npos) << line;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(lastLine(session, large), line);

    // A start that fails at its first block (a refused status, no samples)
    // ends the measurement; the next start's first block is again a first.
    SessionEvaluator restarted(false, ComplexArray());
    const Bytes failures[] = {{0xFF, 0, 0}, {0x01, 0, 0}};
    for (const Bytes& failed : failures)
        EXPECT_FALSE(restarted.evaluate(failed.data(), failed.size()).lines.empty());
    EXPECT_TRUE(restarted.evaluate(small.data(), small.size()).lines.empty());
    EXPECT_EQ(lastLine(restarted, large), line);
}

TEST(PeilwerkEval, WindowAndReferenceConditionTheBlockAsTheCheckBoxesDo) {
    // Between two bins the tone leaks, and the window changes how.
    const Bytes leaking = toneAnswer(256, 12.25, 90, 17, 47);
    SessionEvaluator plain(false, ComplexArray()), windowed(true, ComplexArray());
    started(plain);
    started(windowed);
    EXPECT_NE(lastLine(plain, leaking).find("Ende: " + field("Phase", "90.3")), std::string::npos)
        << lastLine(plain, leaking);
    EXPECT_NE(lastLine(windowed, leaking).find("Ende: " + field("Phase", "83.3")),
              std::string::npos)
        << lastLine(windowed, leaking);

    // A reference equal to the block leaves nothing to find.
    std::vector<int8_t> stored;
    for (size_t k = 3; k < leaking.size(); ++k)
        stored.push_back(static_cast<int8_t>(leaking[k] - 128));
    ComplexArray reference;
    ASSERT_TRUE(decodeStoredReference(stored.data(), stored.size(), reference));
    EXPECT_EQ(reference.size(), 256u);
    EXPECT_EQ(reference[0].re, static_cast<float>(static_cast<int>(leaking[3]) - 128));
    SessionEvaluator subtracting(false, std::move(reference));
    started(subtracting);
    BlockLines lines = subtracting.evaluate(leaking.data(), leaking.size());
    EXPECT_EQ(lines.lines.back(),
              "Mitte: " + field("Phase", "0.0") + ", " + field("Differenz", "0.0") +
                  "; Ende: " + field("Phase", "0.0") + ", " + field("Differenz", "0.0"));

    ComplexArray refused;
    const std::vector<int8_t> zeros(4096);
    EXPECT_FALSE(decodeStoredReference(zeros.data(), 100, refused));
    EXPECT_FALSE(decodeStoredReference(zeros.data(), 4096, refused));
    EXPECT_TRUE(refused.empty());
}

using spawncapture::slurp;

struct EvalRun {
    int code = -1;
    std::string out;
    std::string err;
};

EvalRun runEval(std::vector<std::string> args) {
    const std::string base = testing::TempDir() + "pw_eval_" + std::to_string(getpid());
    EvalRun run;
    pid_t pid = spawncapture::start(PW_PEILWERK_EVAL_PATH, std::move(args), base);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.out = slurp(base + ".out");
    run.err = slurp(base + ".err");
    return run;
}

// The same with standard output going to `out`.
EvalRun runEvalInto(const std::string& out, std::vector<std::string> args) {
    const std::string err = testing::TempDir() + "pw_eval_into_" + std::to_string(getpid());
    args.insert(args.begin(), PW_PEILWERK_EVAL_PATH);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EvalRun run;
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    posix_spawn_file_actions_destroy(&files);
    run.err = slurp(err);
    return run;
}

size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string writeRecording(const char* name, const std::vector<Bytes>& answers) {
    const std::string path = testing::TempDir() + name;
    RecordingWriter writer;
    EXPECT_TRUE(writer.open(path));
    uint64_t time = 1000;
    for (const Bytes& answer : answers)
        EXPECT_TRUE(writer.add(time += 2500, answer.data(), answer.size()));
    return path;
}

TEST(PeilwerkEvalProgram, PrintsEveryBlocksLinesInUtf8AndWritesBothCsvFiles) {
    const Bytes block = toneAnswer(256, 12.25, 90, 17, 47);
    // Peilwerk evaluates none of the first block and logs nothing for it.
    const std::string recording =
        writeRecording("pw_eval_session.rec",
                       {block, block, {0xFF, 0, 0}, {0x01, 0, 0}, toneAnswer(48, 4, 50, 0, 30)});
    SessionEvaluator session(false, ComplexArray());
    std::string resultLine = lastLine(started(session), block);
    std::string utf8;
    for (char c : resultLine)
        utf8 += c == '\xB0' ? std::string("\xC2\xB0") : std::string(1, c);

    const std::string results = testing::TempDir() + "pw_eval_results.csv";
    const std::string csv = testing::TempDir() + "pw_eval_blocks.csv";
    EvalRun run = runEval({"--results", results, "--csv", csv, recording});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, utf8 + "\n" +
                           "Wrong answer byte -1 = API_ERROR\n"
                           "get_measurement: Fehler!\n"
                           "get_measurement: Keine Daten!\n"
                           "evaluate_phases: Blockl\xC3\xA4nge 48 nicht auswertbar!\n");

    std::istringstream rows(slurp(results));
    std::string header, row;
    std::getline(rows, header);
    EXPECT_EQ(header,
              "block,time_us,middle_phase,middle_difference,end_phase,end_difference,remember,"
              "subtract,window");
    std::getline(rows, row);
    EXPECT_EQ(row, "0,3500,,,,,0,0,0");
    std::getline(rows, row);
    double phase = 0, difference = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "1,6000,%lf,%lf,", &phase, &difference), 2) << row;
    EXPECT_EQ(row.substr(row.size() - 6), ",0,0,0") << row;
    // The result line's numbers are these, rounded to tenths.
    char middle[64];
    std::snprintf(middle, sizeof middle, "Mitte: Phase=%.1f\xB0, Differenz=%.1f\xB0", phase,
                  difference);
    EXPECT_EQ(resultLine.rfind(middle, 0), 0u) << row;
    for (const char* want : {"2,8500,,,,,0,0,0", "3,11000,,,,,0,0,0", "4,13500,,,,,0,0,0"}) {
        std::getline(rows, row);
        EXPECT_EQ(row, want);
    }

    const std::string blocks = slurp(csv);
    EXPECT_EQ(blocks.rfind("block,sample,I,Q\n0,0,", 0), 0u) << blocks.substr(0, 40);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), '\n'), 1 + 256 + 256 + 48);
    EXPECT_NE(blocks.find("\n4,47,"), std::string::npos);

    // The window gives another line for the same block.
    EXPECT_NE(runEval({"--window", recording}).out, run.out);
}

// For a spreadsheet with German settings: ";" parts the fields and every
// fraction has a decimal comma; the rows are the same otherwise, and so are
// the lines.
TEST(PeilwerkEvalProgram, DecimalCommaWritesEveryCsvFileForGermanSpreadsheets) {
    const std::string recording =
        writeRecording("pw_eval_comma.rec", {toneAnswer(64, 8, 20, 0, 30),
                                             toneAnswer(64, 8.3, 20, 10, 40),
                                             {0xFF, 0, 0},
                                             toneAnswer(64, 7.6, 20, -100, 170)});
    const std::string dir = testing::TempDir();
    auto outputs = [&](const char* stem) {
        std::vector<std::string> args;
        for (const char* option : {"--results", "--csv", "--displacement"})
            args.insert(args.end(), {option, dir + stem + (option + 2) + ".csv"});
        args.push_back(recording);
        return args;
    };
    const EvalRun plain = runEval(outputs("pw_eval_comma_"));
    std::vector<std::string> germanArgs = outputs("pw_eval_komma_");
    germanArgs.insert(germanArgs.begin(), "--decimal-comma");
    const EvalRun german = runEval(germanArgs);
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(german.code, 0) << german.err;
    EXPECT_EQ(german.out, plain.out);
    auto asGerman = [](std::string text) {
        for (char& c : text)
            c = c == ',' ? ';' : c == '.' ? ',' : c;
        return text;
    };
    for (const char* output : {"results", "csv", "displacement"}) {
        SCOPED_TRACE(output);
        const std::string file = slurp(dir + "pw_eval_komma_" + output + ".csv");
        EXPECT_EQ(file, asGerman(slurp(dir + "pw_eval_comma_" + output + ".csv")));
    }
    const std::string results = slurp(dir + "pw_eval_komma_results.csv");
    EXPECT_EQ(results.rfind("block;time_us;middle_phase;", 0), 0u) << results;
    EXPECT_EQ(std::count(results.begin(), results.end(), ','), 8) << results;
    const std::string moved = slurp(dir + "pw_eval_komma_displacement.csv");
    EXPECT_EQ(moved.rfind("t_s;mitte_mm;ende_mm\n", 0), 0u) << moved;
    EXPECT_GE(std::count(moved.begin(), moved.end(), ','), 2) << moved;
}

// A recording as Peilwerk writes it: its header, then each answer behind
// its time stamp and check boxes; in version 3 the line is lost after the
// answers' `lostAfter` and back before the next.
struct SessionShape {
    uint32_t version = kSessionVersion;
    size_t lostAfter = 0;  // 0: never lost
};

std::string writeSession(const char* name,
                         const std::vector<Bytes>& answers,
                         const std::vector<uint8_t>& boxes,
                         const std::vector<int8_t>& reference = {},
                         SessionShape shape = SessionShape()) {
    SessionHeader header;
    header.baudRate = 115200;
    header.firstCount = answers.front()[1] << 8 | answers.front()[2];
    std::strcpy(header.programVersion, "Peilwerk 1.2");
    std::strcpy(header.portName, "COM13");
    EXPECT_TRUE(header.reference.resize(reference.size() / 2));
    for (size_t k = 0; k < header.reference.size(); ++k)
        header.reference[k] = {float(reference[2 * k]), float(reference[2 * k + 1])};
    GrowableArray<uint8_t> bytes;
    EXPECT_TRUE(appendSessionHeader(header, bytes, shape.version));
    for (size_t k = 0; k < answers.size(); ++k) {
        const Bytes& a = answers[k];
        const uint16_t count = static_cast<uint16_t>(a[1] << 8 | a[2]);
        const uint64_t time =
            1000 * (k + 1) + (shape.lostAfter && k >= shape.lostAfter ? 3000000 : 0);
        if (shape.lostAfter && k == shape.lostAfter) {
            EXPECT_TRUE(appendLineLostRecord(1000 * k + 500, 1167, "COM13", bytes));
            EXPECT_TRUE(appendLineBackRecord(time - 200, "COM13", bytes));
        }
        EXPECT_TRUE(
            appendBlockRecord(time, boxes[k], a[0], count, a.data() + 3, bytes, shape.version));
    }
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    return path;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The recorded boxes steer every block, the first block of the run gets no
// line, the header's reference is the one subtracted, and options win over
// the recording with a word on standard error.
TEST(PeilwerkEvalProgram, RecordingOfItsOwnIsEvaluatedAsItWasMeasured) {
    std::vector<Bytes> answers;
    for (int k = 0; k < 8; ++k)
        answers.push_back(toneAnswer(256, 12.25, 90, 17 + 9 * k, 47 + 5 * k));
    const std::string plain = writeRecording("pw_eval_v1.rec", answers);
    const std::vector<std::string> unwindowed = linesOf(runEval({plain}).out);
    const std::vector<std::string> windowed = linesOf(runEval({"--window", plain}).out);
    // A version-1 file gives no line for its first block either.
    ASSERT_EQ(unwindowed.size(), 7u);
    ASSERT_EQ(windowed.size(), 7u);

    // "Fenstern" checked for blocks 3 and 4, "&Visualisierung" throughout.
    const std::vector<uint8_t> toggled = {8, 8, 8, 12, 12, 8, 8, 8};
    const std::string session = writeSession("pw_eval_v2.rec", answers, toggled);
    const std::string results = testing::TempDir() + "pw_eval_v2.csv";
    EvalRun run = runEval({"--results", results, session});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    std::vector<std::string> expected;
    for (size_t k = 1; k < answers.size(); ++k)
        expected.push_back((toggled[k] & 4 ? windowed : unwindowed)[k - 1]);
    EXPECT_EQ(linesOf(run.out), expected);
    const std::vector<std::string> rows = linesOf(slurp(results));
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[1], "0,1000,,,,,0,0,0");
    EXPECT_EQ(rows[4].substr(rows[4].size() - 6), ",0,0,1") << rows[4];
    EXPECT_EQ(rows[6].substr(rows[6].size() - 6), ",0,0,0") << rows[6];

    // The version before reads the same.
    SessionShape before;
    before.version = 2;
    const std::string older = writeSession("pw_eval_v2_old.rec", answers, toggled, {}, before);
    EXPECT_EQ(linesOf(runEval({older}).out), expected);

    run = runEval({"--window", session});
    EXPECT_EQ(linesOf(run.out), windowed);
    EXPECT_NE(run.err.find("--window overrides the recorded \"Fenstern\""), std::string::npos)
        << run.err;

    // The reference in force at Start, with "Subtrahieren" checked.
    std::vector<int8_t> stored;
    for (size_t k = 3; k < answers[2].size(); ++k)
        stored.push_back(static_cast<int8_t>(answers[2][k] - 128 - 7));
    const std::string referenceFile = testing::TempDir() + "pw_eval_v2.ref";
    std::ofstream(referenceFile, std::ios::binary) << std::string(stored.begin(), stored.end());
    const std::vector<std::string> subtracted =
        linesOf(runEval({"--reference", referenceFile, plain}).out);
    ASSERT_EQ(subtracted.size(), 7u);
    const std::string withReference =
        writeSession("pw_eval_v2_ref.rec", answers, std::vector<uint8_t>(8, 2), stored);
    EXPECT_EQ(linesOf(runEval({withReference}).out), subtracted);
    // Overridden: the file's reference replaces the recorded one, here none.
    const std::string withoutReference =
        writeSession("pw_eval_v2_noref.rec", answers, std::vector<uint8_t>(8, 2));
    EXPECT_NE(runEval({withoutReference}).out, runEval({withReference}).out);
    run = runEval({"--reference", referenceFile, withoutReference});
    EXPECT_EQ(linesOf(run.out), subtracted);
    EXPECT_NE(run.err.find("--reference overrides the recorded reference"), std::string::npos)
        << run.err;
}

// The line lost after block 3 and back 3 s later: the loss and return lines
// stand between the result lines as Peilwerk logged them, the block that
// brought the sensor up again gets no line, and standard error says where
// the gap was.
TEST(PeilwerkEvalProgram, GivesTheLinesOfALostLineAndSaysWhereTheGapWas) {
    std::vector<Bytes> answers;
    for (int k = 0; k < 8; ++k)
        answers.push_back(toneAnswer(256, 12.25, 90, 17 + 9 * k, 47 + 5 * k));
    const std::vector<uint8_t> boxes(8, 8);
    const std::vector<std::string> plain =
        linesOf(runEval({writeSession("pw_eval_whole.rec", answers, boxes)}).out);
    ASSERT_EQ(plain.size(), 7u);
    SessionShape shape;
    shape.lostAfter = 4;
    const std::string lossy = writeSession("pw_eval_lost.rec", answers, boxes, {}, shape);
    const std::string results = testing::TempDir() + "pw_eval_lost.csv";
    EvalRun run = runEval({"--results", results, lossy});
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> expected(plain.begin(), plain.begin() + 3);
    expected.push_back("Verbindung zu COM13 verloren (Fehler 1167), warte auf den Sensor \u2026");
    expected.push_back("Verbindung zu COM13 wieder da");
    expected.insert(expected.end(), plain.begin() + 4, plain.end());
    EXPECT_EQ(linesOf(run.out), expected);
    EXPECT_EQ(run.err, "peilwerk_eval: " + lossy +
                           ": the line to COM13 was lost from 0.004500 s to 3.004800 s "
                           "(3.000300 s), after block 4\n");
    const std::vector<std::string> rows = linesOf(slurp(results));
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[5], "4,3005000,,,,,0,0,0") << "the block that brought the sensor up";

    // A session stopped while the line was away ends inside its gap.
    std::string cut = slurp(lossy);
    const size_t back = cut.find("COM13", cut.find("COM13", cut.find("COM13") + 5) + 5);
    ASSERT_NE(back, std::string::npos);
    const std::string stopped = testing::TempDir() + "pw_eval_stopped.rec";
    std::ofstream(stopped, std::ios::binary) << cut.substr(0, back - 10);
    run = runEval({stopped});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).size(), 4u);
    EXPECT_NE(run.err.find("lost from 0.004500 s to the end of the recording, after block 4"),
              std::string::npos)
        << run.err;
}

TEST(PeilwerkEvalProgram, RefusesWhatItCannotReadAndReadsACutFileToItsLastBlock) {
    const Bytes block = toneAnswer(64, 8, 20, 0, 30);
    const std::string recording = writeRecording("pw_eval_cut.rec", {block, block, block});
    const std::string bytes = slurp(recording);
    const std::string cut = testing::TempDir() + "pw_eval_cut2.rec";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 5);
    EvalRun run = runEval({cut});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    EXPECT_NE(run.err.find(cut + ": cut at byte " + std::to_string(16 + 2 * (8 + 3 + 128))),
              std::string::npos)
        << run.err;

    const std::string damaged = testing::TempDir() + "pw_eval_damaged.rec";
    std::string changed = bytes;
    changed[8] = 7;
    std::ofstream(damaged, std::ios::binary) << changed;
    run = runEval({damaged});
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(damaged + ": damaged at byte 8"), std::string::npos) << run.err;

    const std::string badReference = testing::TempDir() + "pw_eval_ref100";
    std::ofstream(badReference, std::ios::binary) << std::string(100, '\0');
    EXPECT_EQ(runEval({"--reference", badReference, recording}).code, 2);
    EXPECT_EQ(runEval({"--no-such-option", recording}).code, 2);
    EXPECT_EQ(runEval({}).code, 2);
}

// Asked for, the usage is the answer: standard output and success. A call
// it cannot make sense of gets the same text on standard error and code 2.
TEST(PeilwerkEvalProgram, HelpIsAnAnswerAndAMistakeIsNot) {
    const EvalRun help = runEval({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: peilwerk_eval ", 0), 0u) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
    const EvalRun shortHelp = runEval({"-h"});
    EXPECT_EQ(shortHelp.code, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    const std::vector<std::string> mistakes[] = {{}, {"--fenster", "a.pwrec"}, {"--csv"}};
    for (const std::vector<std::string>& args : mistakes) {
        const EvalRun run = runEval(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(run.err, help.out);
    }
}

// Inputs that are no regular files, or a reference larger than any, are
// refused with one line before anything is read into memory.
TEST(PeilwerkEvalProgram, RefusesInputsThatAreNoRegularFilesWithOneLine) {
    const std::string recording =
        writeRecording("pw_eval_inputs.rec", {toneAnswer(64, 8, 20, 0, 30)});
    const std::string dir = testing::TempDir();
    const std::string large = dir + "pw_eval_ref4096";
    std::ofstream(large, std::ios::binary) << std::string(4096, '\0');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {"endless recording", {"/dev/zero"}, "/dev/zero: is not a regular file"},
        {"directory as the recording", {dir}, dir + ": is a directory"},
        {"endless reference",
         {"--reference", "/dev/zero", recording},
         "/dev/zero: is not a regular file"},
        {"directory as the reference", {"--reference", dir, recording}, dir + ": is a directory"},
        {"reference beyond the largest",
         {"--reference", large, recording},
         large + ": 4096 bytes are no stored reference (64, 128, 256, 512, 1024 or 2048 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EvalRun run = runEval(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "peilwerk_eval: " + c.line + "\n");
        EXPECT_TRUE(run.out.empty());
    }
}

// The format's recording without a block is an empty file.
TEST(PeilwerkEvalProgram, AnEmptyRecordingHasNoBlocks) {
    const std::string recording = writeRecording("pw_eval_empty.rec", {});
    const std::string results = testing::TempDir() + "pw_eval_empty.csv";
    EvalRun run = runEval({"--results", results, recording});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(run.err.empty());
    EXPECT_EQ(slurp(results),
              "block,time_us,middle_phase,middle_difference,end_phase,end_difference,remember,"
              "subtract,window\n");
}

// No output may be an input or the other output, however it is spelled;
// such a run is refused before anything is written.
TEST(PeilwerkEvalProgram, RefusesAnOutputThatIsAnInputOrTheOtherOutput) {
    const std::string recording = writeRecording("pw_eval_own.rec", {toneAnswer(64, 8, 20, 0, 30)});
    const std::string bytes = slurp(recording);
    const std::string dir = testing::TempDir();
    const std::string reference = dir + "pw_eval_own_ref";
    std::ofstream(reference, std::ios::binary) << std::string(128, '\0');
    const std::string fresh = dir + "pw_eval_own_out.csv";
    const std::string sameFresh = dir + "./pw_eval_own_out.csv";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"--csv is the recording", {"--csv", recording, recording}, "is the recording"},
        {"--results is the recording", {"--results", recording, recording}, "is the recording"},
        {"--results is the reference",
         {"--reference", reference, "--results", reference, recording},
         "is the reference"},
        {"both outputs one new file",
         {"--csv", fresh, "--results", sameFresh, recording},
         "both name"},
        {"--displacement is the recording",
         {"--displacement", recording, recording},
         "is the recording"},
        {"--displacement and --csv one new file",
         {"--displacement", fresh, "--csv", sameFresh, recording},
         "--csv and --displacement both name"},
        {"a carrier out of range",
         {"--displacement", fresh, "--carrier", "0,5", recording},
         "not a frequency of 1 to 300 GHz"},
        {"a carrier that is no number",
         {"--displacement", fresh, "--carrier", "24 GHz", recording},
         "--carrier 24 GHz"},
        {"a carrier without its output",
         {"--carrier", "24.125", recording},
         "--carrier goes with --displacement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(fresh.c_str());
        EvalRun run = runEval(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(slurp(recording), bytes);
        EXPECT_EQ(slurp(reference), std::string(128, '\0'));
        EXPECT_FALSE(exists(fresh));
    }
}

std::vector<std::string> fieldsOf(const std::string& row) {
    std::vector<std::string> fields(1);
    for (char c : row) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The I phase of both ranges advancing 0.02 rad a block is a target coming
// closer by 0.01978 mm a block at 24.125 GHz; a block that failed and a jump
// of the phase beyond a quarter turn leave gaps, and every value is the one
// the program's own unwrap gives for the result lines' phases. The gated
// fit's phase errs a little with the phase itself, so the slope is taken
// over whole turns.
TEST(PeilwerkEvalProgram, DisplacementFollowsThePhaseAndBreaksAtGaps) {
    constexpr size_t kBlocks = 850, kFailed = 330, kJump = 500, kTurn = 314;
    std::vector<Bytes> answers;
    double degrees = 0;
    for (size_t k = 0; k < kBlocks; ++k) {
        if (k == kFailed) {
            answers.push_back({0xFF, 0, 0});
            continue;
        }
        degrees += 0.02 * 180 / kPi + (k == kJump ? 120 : 0);
        answers.push_back(toneAnswer(256, 8, 120, degrees, degrees + 30));
    }
    const std::string recording = writeRecording("pw_eval_moving.rec", answers);
    const std::string out = testing::TempDir() + "pw_eval_moving.csv";
    EvalRun run = runEval({"--displacement", out, recording});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> rows = linesOf(slurp(out));
    ASSERT_EQ(rows.size(), kBlocks);  // the header, no row for the run's first block
    EXPECT_EQ(rows[0], "t_s,mitte_mm,ende_mm");

    SessionEvaluator session(false, ComplexArray());
    DisplacementTrack track(kDefaultCarrierGhz);
    // By block: the fields of its row.
    std::vector<std::vector<std::string>> fields(1);
    for (size_t k = 0; k < kBlocks; ++k) {
        BlockLines lines = session.evaluate(answers[k].data(), answers[k].size());
        if (k == 0)
            continue;
        const uint64_t us = 1000 + 2500 * (k + 1);
        DisplacementPoint p =
            lines.evaluated ? track.evaluated(us, lines.reading.middlePhase, lines.reading.endPhase)
                            : track.failed(us);
        fields.push_back(fieldsOf(rows[k]));
        const std::vector<std::string>& f = fields.back();
        ASSERT_EQ(f.size(), 3u) << rows[k];
        EXPECT_EQ(std::stof(f[0]), p.seconds) << rows[k];
        const bool gap = k == kFailed || k == kJump;
        EXPECT_EQ(f[1].empty(), gap) << rows[k];
        EXPECT_EQ(f[2].empty(), gap) << rows[k];
        if (!gap) {
            EXPECT_EQ(std::stof(f[1]), p.middleMm) << rows[k];
            EXPECT_EQ(std::stof(f[2]), p.endMm) << rows[k];
        }
    }
    auto mm = [&](size_t block, int range) { return std::stod(fields[block][range]); };
    EXPECT_EQ(fields[1][1], "0");
    EXPECT_NEAR(mm(1 + kTurn, 1) / kTurn, -0.01978, 0.01978e-3);
    EXPECT_NEAR((mm(kJump + 1 + kTurn, 2) - mm(kJump + 1, 2)) / kTurn, -0.01978, 0.01978e-3);
    // Across each gap the trace goes on from its last value.
    EXPECT_EQ(fields[kFailed + 1][1], fields[kFailed - 1][1]);
    EXPECT_NEAR(mm(kJump + 1, 1) - mm(kJump - 1, 1), -0.01978, 0.002);

    // Another carrier scales the same phases.
    run = runEval({"--displacement", out, "--carrier", "12,0625", recording});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> halved = linesOf(slurp(out));
    EXPECT_NEAR(std::stod(fieldsOf(halved[kTurn + 1])[1]), 2 * mm(1 + kTurn, 1), 1e-5);
}

// A line lost and back breaks the movement: a gap where it went, no row for
// the block that brought the sensor up again, and the trace goes on from its
// last value.
TEST(PeilwerkEvalProgram, DisplacementBreaksWhereTheLineWasLost) {
    std::vector<Bytes> answers;
    for (int k = 0; k < 8; ++k)
        answers.push_back(toneAnswer(256, 8, 100, 10.0 * k, 10.0 * k + 30));
    SessionShape shape;
    shape.lostAfter = 4;
    const std::string lossy =
        writeSession("pw_eval_lost_mm.rec", answers, std::vector<uint8_t>(8, 8), {}, shape);
    const std::string out = testing::TempDir() + "pw_eval_lost_mm.csv";
    EvalRun run = runEval({"--displacement", out, lossy});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> rows = linesOf(slurp(out));
    // Header; blocks 1 to 3; the gap at 4.5 ms; blocks 5 to 7.
    ASSERT_EQ(rows.size(), 8u);
    const std::vector<std::string> gap = fieldsOf(rows[4]);
    ASSERT_EQ(gap.size(), 3u);
    EXPECT_EQ(std::stof(gap[0]), 0.0045f);
    EXPECT_EQ(gap[1] + gap[2], "");
    EXPECT_EQ(fieldsOf(rows[3]).size(), 3u);
    EXPECT_NE(fieldsOf(rows[3])[1], "");
    // Block 5 starts afresh from block 3's value, block 4's step not counted.
    EXPECT_EQ(fieldsOf(rows[5])[1], fieldsOf(rows[3])[1]);
    EXPECT_EQ(std::stof(fieldsOf(rows[5])[0]), 3.006f);
}

// The evaluator run while `reader` takes what comes through it; the reader is
// opened once the evaluator runs, as a FIFO's would be.
EvalRun runEvalThrough(std::vector<std::string> args,
                       int (*openReader)(const std::string&),
                       const std::string& name,
                       std::string& got) {
    const std::string base = testing::TempDir() + "pw_eval_through_" + std::to_string(getpid());
    EvalRun run;
    const pid_t pid = spawncapture::start(PW_PEILWERK_EVAL_PATH, std::move(args), base);
    const int reader = openReader(name);
    int status = 0;
    bool ended = false;
    // A FIFO without a writer polls as hung up at once: the time is counted.
    for (int waitedMs = 0; waitedMs < 20000 && pid > 0; waitedMs += 5) {
        usleep(5000);
        char chunk[4096];
        ssize_t n = 0;
        while (reader >= 0 && (n = read(reader, chunk, sizeof chunk)) > 0)
            got.append(chunk, static_cast<size_t>(n));
        if (ended)
            break;
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (reader >= 0)
        close(reader);
    if (ended && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.out = slurp(base + ".out");
    run.err = slurp(base + ".err");
    return run;
}

int openFifoReader(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

// The terminal's other side; its own side is kept open and raw, so that
// what is written comes through unchanged.
int openTerminalReader(const std::string& master) {
    return dup(std::atoi(master.c_str()));
}

bool isFifo(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// An output name that is no plain file is written through, not replaced: a
// link keeps pointing where it did and its file gets the output (made when
// it is missing), a FIFO's reader and a terminal get the bytes, and each
// stays what it was. A directory is refused with one line.
TEST(PeilwerkEvalProgram, OutputsThatAreNoPlainFilesAreWrittenThroughNotReplaced) {
    const std::string recording = writeRecording(
        "pw_eval_through.rec", {toneAnswer(64, 8, 20, 0, 30), toneAnswer(64, 8, 20, 10, 40)});
    const std::string dir = testing::TempDir();
    const std::string plain = dir + "pw_eval_through_plain.csv";
    ASSERT_EQ(runEval({"--results", plain, recording}).code, 0);
    const std::string expected = slurp(plain);
    ASSERT_FALSE(expected.empty());

    struct Link {
        const char* name;
        bool targetThere;
    };
    for (const Link& c : {Link{"link to a file", true}, Link{"link to no file yet", false}}) {
        SCOPED_TRACE(c.name);
        const std::string target = dir + "pw_eval_link_target.csv";
        const std::string link = dir + "pw_eval_link.csv";
        unlink(target.c_str());
        unlink(link.c_str());
        if (c.targetThere)
            std::ofstream(target) << "earlier\n";
        ASSERT_EQ(symlink("pw_eval_link_target.csv", link.c_str()), 0);
        const EvalRun run = runEval({"--results", link, recording});
        EXPECT_EQ(run.code, 0) << run.err;
        char pointsTo[256] = {};
        EXPECT_GT(readlink(link.c_str(), pointsTo, sizeof pointsTo - 1), 0) << "no longer a link";
        EXPECT_STREQ(pointsTo, "pw_eval_link_target.csv");
        EXPECT_EQ(slurp(target), expected);
    }

    {
        SCOPED_TRACE("FIFO");
        const std::string fifo = dir + "pw_eval_fifo.csv";
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string got;
        const EvalRun run =
            runEvalThrough({"--results", fifo, recording}, openFifoReader, fifo, got);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(isFifo(fifo)) << "the FIFO was replaced";
        unlink(fifo.c_str());
    }

    {
        SCOPED_TRACE("terminal");
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string terminal = ptsname(master);
        const int own = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(own, 0);
        termios raw = {};
        tcgetattr(own, &raw);
        cfmakeraw(&raw);
        tcsetattr(own, TCSANOW, &raw);
        std::string got;
        const EvalRun run = runEvalThrough({"--results", terminal, recording}, openTerminalReader,
                                           std::to_string(master), got);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(got, expected);
        struct stat st;
        EXPECT_TRUE(stat(terminal.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
        close(own);
        close(master);
    }

    const EvalRun run = runEval({"--csv", dir, recording});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "peilwerk_eval: " + dir + ": is a directory\n");
}

// A write that fails is named, ends with code 1, and leaves no partial file
// under an output's name: a file that was there stays as it was.
TEST(PeilwerkEvalProgram, AFailedWriteLeavesNoPartialOutput) {
    std::vector<Bytes> answers(40, toneAnswer(256, 12.25, 90, 17, 47));
    const std::string recording = writeRecording("pw_eval_full.rec", answers);
    EvalRun full = runEvalInto("/dev/full", {recording});
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err, "peilwerk_eval: standard output: write failed: No space left on device\n");

    SmallDisk disk("16k");
    if (!disk.mounted()) {
        std::printf("the 16 KByte file system needs root: the full CSV is skipped\n");
        return;
    }
    // 40 blocks of 256 samples are some 150 KByte of CSV; the results,
    // which would fit, are not written either when the blocks fail.
    const std::string csv = disk.path("blocks.csv");
    const std::string results = testing::TempDir() + "pw_eval_full_results.csv";
    std::ofstream(results) << "earlier\n";
    EvalRun run = runEvalInto("/dev/null", {"--csv", csv, "--results", results, recording});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "peilwerk_eval: " + csv +
                           ": write failed: No space left on device; the file is not written\n");
    EXPECT_FALSE(exists(csv));
    EXPECT_TRUE(disk.files().empty());
    EXPECT_EQ(slurp(results), "earlier\n");
    EXPECT_EQ(runEval({"--results", results, recording}).code, 0);
    EXPECT_NE(slurp(results), "earlier\n");
}

}  // namespace
