// A recorded session evaluated offline: Peilwerk measures against a
// recording simulator, and every result line in its pane is the line the
// offline evaluator prints for the same block; against the replay of the
// recording Peilwerk logs the very same lines again. With "Fenstern" on and
// off, and with a stored reference subtracted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/registry_names.h"
#include "plot/plot_messages.h"
#include "signal/session_format.h"
#include "tests/support/file_bytes.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

using e2e::Peilwerk;

// The result lines of the pane, in order.
std::vector<std::wstring> resultLines(const Peilwerk& app) {
    std::vector<std::wstring> out;
    for (const std::wstring& line : app.logLines()) {
        if (line.compare(0, 7, L"Mitte: ") == 0)
            out.push_back(line);
    }
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty())
        return L"";
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &wide[0], n);
    return wide;
}

bool readAll(const std::string& unixPath, std::string& bytes) {
    return filebytes::readAll(simclient::localPath(unixPath), bytes);
}

bool writeAll(const std::string& unixPath, const std::string& bytes) {
    return filebytes::writeAll(simclient::localPath(unixPath), bytes);
}

// Runs a Unix shell command beside Wine and gives its exit code, -1 when it
// could not be run. Wine starts a Unix program from CreateProcess, but its
// process handle cannot be waited for, so the shell leaves the exit code in
// a file once the command is done.
int runShell(const std::string& command) {
    const std::string dir = simclient::env("PW_SENSOR_SIM_DIR");
    const std::string script = dir + "/shell.sh", rc = dir + "/shell.rc";
    DeleteFileA(simclient::localPath(rc).c_str());
    if (!writeAll(script,
                  command + "\necho $? >'" + rc + ".new' && mv '" + rc + ".new' '" + rc + "'\n")) {
        return -1;
    }
    std::wstring commandLine = L"/bin/sh " + e2e::widen(script);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &pi)) {
        return -1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string code;
    if (!Peilwerk::waitFor([&] { return readAll(rc, code); }, 30000))
        return -1;
    return std::atoi(code.c_str());
}

// A small memory disk beside Wine, to fill up; mounting one takes root, so
// elsewhere mounted() is false and the test says it is skipped.
class SmallDisk {
  public:
    SmallDisk(const std::string& dir, const char* size) : dir_(dir) {
        mounted_ = runShell("[ \"$(id -u)\" = 0 ] && mkdir -p '" + dir_ +
                            "' && mount -t tmpfs -o size=" + size + " tmpfs '" + dir_ + "'") == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            runShell("umount '" + dir_ + "' && rmdir '" + dir_ + "'");
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

  private:
    std::string dir_;
    bool mounted_ = false;
};

// Runs the native evaluator beside Wine through runShell; what it printed
// on its standard error goes to `errors` when asked for.
bool runEvaluator(const std::string& options,
                  const std::string& recording,
                  std::string& out,
                  std::string* errorsOut = nullptr) {
    const std::string dir = simclient::env("PW_SENSOR_SIM_DIR");
    const int code = runShell("'" + simclient::env("PW_PEILWERK_EVAL") + "' " + options + " '" +
                              recording + "' >'" + dir + "/eval.out' 2>'" + dir + "/eval.err'");
    if (code < 0)
        return false;
    std::string errors;
    readAll(dir + "/eval.err", errors);
    EXPECT_EQ(code, 0) << errors;
    if (errorsOut)
        *errorsOut = errors;
    return readAll(dir + "/eval.out", out);
}

// The evaluator ends its lines with LF alone.
std::vector<std::wstring> outputLines(const std::string& utf8) {
    std::vector<std::wstring> lines;
    const std::wstring text = fromUtf8(utf8);
    size_t start = 0, end;
    while ((end = text.find(L'\n', start)) != std::wstring::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Where `run` stands in `all` as one unbroken stretch, or npos.
size_t findRun(const std::vector<std::wstring>& all, const std::vector<std::wstring>& run) {
    if (run.empty() || run.size() > all.size())
        return std::wstring::npos;
    for (size_t at = 0; at + run.size() <= all.size(); ++at) {
        if (std::equal(run.begin(), run.end(), all.begin() + static_cast<long>(at)))
            return at;
    }
    return std::wstring::npos;
}

// Whether `got` begins with `expected`'s lines, naming the first that
// differs.
testing::AssertionResult beginsWith(const std::vector<std::wstring>& got,
                                    const std::vector<std::wstring>& expected) {
    if (got.size() < expected.size())
        return testing::AssertionFailure()
               << got.size() << " lines, " << expected.size() << " expected";
    for (size_t k = 0; k < expected.size(); ++k) {
        if (got[k] != expected[k])
            return testing::AssertionFailure() << "line " << k << ": " << e2e::narrowForLog(got[k])
                                               << " against " << e2e::narrowForLog(expected[k]);
    }
    return testing::AssertionSuccess();
}

// Whether the replayed lines are the evaluator's, which start with the
// recording's second block. The replay serves the first block again after
// the last, and Peilwerk then evaluates it: a line the evaluator, for which
// it is the first block, has not got. The lines after it start over.
bool replayedInOrder(const std::vector<std::wstring>& evaluated,
                     const std::vector<std::wstring>& replayed) {
    if (evaluated.empty() || replayed.empty())
        return false;
    const size_t blocks = evaluated.size() + 1;
    for (size_t i = 0; i < replayed.size(); ++i) {
        const size_t block = (i + 1) % blocks;
        if (block != 0 && replayed[i] != evaluated[block - 1])
            return false;
    }
    return true;
}

// A reference of 256 samples in its stored form: a tone on the measured
// one's bin, so that subtracting it moves every phase.
std::string storedReference() {
    std::string bytes;
    for (int k = 0; k < 256; ++k) {
        for (double phase : {1.0, 2.0}) {
            const double value = 30 * std::cos(2 * e2e::kPi * 8 * k / 256 + phase);
            bytes += static_cast<char>(static_cast<int8_t>(std::lround(value)));
        }
    }
    return bytes;
}

bool storeReference(const std::string& bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, e2e::kKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG rc = RegSetValueExW(key, L"subsignal", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// A recording in the simulator's format: "PWBLOCKS", version 1 and the first
// block's count, little-endian; per block a time stamp (µs, little-endian)
// and the fetch answer as sent. Block k has a tone of `bins` cycles whose
// phases move on by 7 and 9 degrees a block, so every block has a line of
// its own.
std::string toneRecording(const std::vector<int>& counts, double bins) {
    auto little = [](std::string& out, uint64_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out += static_cast<char>((value >> (8 * b)) & 0xFF);
    };
    auto sample = [](double value) {
        const long rounded = std::lround(value);
        return static_cast<char>(std::min(127L, std::max(-128L, rounded)) + 128);
    };
    std::string out = "PWBLOCKS";
    little(out, 1, 4);
    little(out, static_cast<uint64_t>(counts.front()), 4);
    for (size_t k = 0; k < counts.size(); ++k) {
        const int n = counts[k];
        little(out, 5000 * (k + 1), 8);
        out += static_cast<char>(1);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
        for (int i = 0; i < n; ++i) {
            const double turn = 2 * e2e::kPi * bins * i / n;
            out += sample(90 * std::cos(turn + (17 + 7.0 * k) * e2e::kPi / 180));
            out += sample(80 * std::cos(turn + (47 + 9.0 * k) * e2e::kPi / 180));
        }
    }
    return out;
}

// A session in the program's own format: blocks of 256 samples 5 ms apart
// whose phases move on from block to block, "&Visualisierung" checked; the
// line to COM13 lost after block `lostAfter` (0: never) for `gapUs`.
std::string ownFormatRecording(size_t blocks, size_t lostAfter, uint64_t gapUs) {
    const std::string tones = toneRecording(std::vector<int>(blocks, 256), 12.25);
    SessionHeader header;
    header.baudRate = 115200;
    header.firstCount = 256;
    std::snprintf(header.programVersion, sizeof header.programVersion, "Peilwerk 1.2");
    std::snprintf(header.portName, sizeof header.portName, "COM13");
    GrowableArray<uint8_t> out;
    EXPECT_TRUE(appendSessionHeader(header, out));
    const size_t recordLength = kStampLength + kFetchHeaderLength + 512;
    uint64_t time = 0;
    for (size_t k = 0; k < blocks; ++k) {
        time += 5000;
        if (lostAfter && k == lostAfter) {
            EXPECT_TRUE(appendLineLostRecord(time, 1167, "COM13", out));
            time += gapUs;
            EXPECT_TRUE(appendLineBackRecord(time, "COM13", out));
            time += 5000;
        }
        const auto* samples = reinterpret_cast<const uint8_t*>(tones.data()) +
                              kVersion1HeaderLength + k * recordLength + kStampLength +
                              kFetchHeaderLength;
        EXPECT_TRUE(appendBlockRecord(time, 8, 1, 256, samples, out));
    }
    return std::string(out.begin(), out.end());
}

class RecordedSession : public e2e::PeilwerkTest {
  protected:
    // One measurement from a fresh start of the program; its result lines.
    // A stored reference is loaded at the start and "Subtrahieren" checked.
    std::vector<std::wstring> measure(bool windowed, bool subtracting) {
        app_.kill();
        EXPECT_TRUE(e2e::freshLine());
        launch(115200);
        if (app_.checked(IDC_WINDOWING) != windowed)
            app_.click(IDC_WINDOWING);
        EXPECT_EQ(app_.checked(IDC_WINDOWING), windowed);
        EXPECT_EQ(app_.checked(IDC_SUBTRACT), subtracting);
        EXPECT_TRUE(app_.clickStart());
        EXPECT_TRUE(app_.waitForReadings(25)) << logDump();
        EXPECT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
        return resultLines(app_);
    }
};

// The program does not evaluate the first block of a run, it only proves
// that the sensor delivers, and neither does the evaluator: its lines are
// the program's from the first on.
TEST_F(RecordedSession, EveryResultLineIsTheEvaluatorsAndTheReplayLogsThemAgain) {
    // Noise and a moving target give every block a line of its own.
    ASSERT_TRUE(e2e::sim("tone i bins=8,amp=90,phase=0,noise=1.5"));
    ASSERT_TRUE(e2e::sim("tone q bins=8,amp=80,phase=30,noise=1.5"));
    ASSERT_TRUE(e2e::sim("drift 3"));
    struct Case {
        const char* name;
        const char* file;
        bool windowed;
        bool subtracting;
    };
    const Case cases[] = {
        {"Fenstern off", "/plain.pwrec", false, false},
        {"Fenstern on", "/windowed.pwrec", true, false},
        {"Subtrahieren with a stored reference", "/subtracted.pwrec", false, true},
    };
    const std::string dir = simclient::env("PW_SENSOR_SIM_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string options = c.windowed ? "--window" : "";
        if (c.subtracting) {
            ASSERT_TRUE(storeReference(storedReference()));
            ASSERT_TRUE(writeAll(dir + "/reference.bin", storedReference()));
            options += " --reference '" + dir + "/reference.bin'";
        }
        const std::string recording = dir + c.file;
        ASSERT_TRUE(e2e::sim("record " + recording));
        const std::vector<std::wstring> measured = measure(c.windowed, c.subtracting);
        ASSERT_TRUE(e2e::sim("record off"));
        ASSERT_GE(measured.size(), 25u);

        std::string printed;
        ASSERT_TRUE(runEvaluator(options, recording, printed));
        const std::vector<std::wstring> evaluated = outputLines(printed);
        // A request still out at the stop may add a block Peilwerk dropped.
        ASSERT_GE(evaluated.size(), measured.size());
        EXPECT_EQ(findRun(evaluated, measured), 0u)
            << "first pane line: " << e2e::narrowForLog(measured.front())
            << "\nevaluator's first: " << e2e::narrowForLog(evaluated[0]);

        ASSERT_TRUE(e2e::sim("replay " + recording));
        const std::vector<std::wstring> replayed = measure(c.windowed, c.subtracting);
        ASSERT_TRUE(e2e::sim("replay off"));
        ASSERT_GE(replayed.size(), 25u);
        EXPECT_TRUE(replayedInOrder(evaluated, replayed))
            << replayed.size() << " replayed lines, " << evaluated.size()
            << " evaluated; first replayed line: " << e2e::narrowForLog(replayed.front());
    }
    // Each setting gives other lines for the same blocks.
    std::string plain, windowed, subtracted;
    ASSERT_TRUE(runEvaluator("", dir + "/plain.pwrec", plain));
    ASSERT_TRUE(runEvaluator("--window", dir + "/plain.pwrec", windowed));
    ASSERT_TRUE(
        runEvaluator("--reference '" + dir + "/reference.bin'", dir + "/plain.pwrec", subtracted));
    EXPECT_NE(plain, windowed);
    EXPECT_NE(plain, subtracted);
}

// Peilwerk builds its windows from the first block it evaluates, the second
// it fetches; windows from one first block of 64 samples before blocks of
// 256 would be 64 samples long and no line Peilwerk's.
TEST_F(RecordedSession, AFirstBlockOfAnotherLengthLeavesTheWindowsToTheNext) {
    std::vector<int> counts(80, 256);
    counts.front() = 64;
    const std::string recording = simclient::env("PW_SENSOR_SIM_DIR") + "/first64.pwrec";
    ASSERT_TRUE(writeAll(recording, toneRecording(counts, 12.25)));
    ASSERT_TRUE(e2e::sim("replay " + recording));
    const std::vector<std::wstring> replayed = measure(false, false);
    ASSERT_TRUE(e2e::sim("replay off"));
    ASSERT_GE(replayed.size(), 25u);
    ASSERT_LT(replayed.size(), counts.size()) << "the replay came round to the 64 samples again";

    std::string printed;
    ASSERT_TRUE(runEvaluator("", recording, printed));
    const std::vector<std::wstring> evaluated = outputLines(printed);
    EXPECT_EQ(evaluated.size(), counts.size() - 1);
    EXPECT_EQ(findRun(evaluated, replayed), 0u)
        << "first pane line: " << e2e::narrowForLog(replayed.front())
        << "\nevaluator's first: " << e2e::narrowForLog(evaluated[0]);
}

// The lines of a pane or of the evaluator that belong to blocks: the run's
// own lines (the recording's file, the thread's end) left out.
std::vector<std::wstring> blockLines(const std::vector<std::wstring>& lines) {
    std::vector<std::wstring> out;
    for (const std::wstring& line : lines) {
        if (line.empty() || line.compare(0, 14, L"Aufzeichnung: ") == 0 ||
            line.compare(0, 19, L"Thread mit Exitkode") == 0) {
            continue;
        }
        out.push_back(line);
    }
    return out;
}

// A Unix path as Peilwerk's command line takes it.
std::wstring argumentPath(const std::string& unixPath) {
    return L"\"" + e2e::widen(simclient::localPath(unixPath)) + L"\"";
}

long long fileSize(const std::string& unixPath) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(simclient::localPath(unixPath).c_str(), GetFileExInfoStandard,
                              &data)) {
        return -1;
    }
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

class OwnRecording : public RecordedSession {
  protected:
    void SetUp() override {
        RecordedSession::SetUp();
        // Noise and a moving target give every block a line of its own.
        ASSERT_TRUE(e2e::sim("tone i bins=8,amp=90,phase=0,noise=1.5"));
        ASSERT_TRUE(e2e::sim("tone q bins=8,amp=80,phase=30,noise=1.5"));
        ASSERT_TRUE(e2e::sim("drift 3"));
        dir_ = simclient::env("PW_SENSOR_SIM_DIR");
    }

    // The pane's result lines once there are `more` more than now.
    bool waitForMoreReadings(size_t more) {
        return app_.waitForReadings(app_.readings().size() + more);
    }

    std::string dir_;
};

// Peilwerk records a session in which "Fenstern" goes on and off again, the
// sensor refuses a few fetches (status 0 among them), and a reference is recorded with "Merken"
// and then subtracted; the evaluator
// prints exactly the lines the program logged for its blocks, with no
// option, and the program, playing the file, logs them once more, then
// one line that the recording is at its end, and the run ends by itself.
TEST_F(OwnRecording, EvaluatorAndReplayReproduceEveryLineOfASessionWithToggledBoxes) {
    const std::string recording = dir_ + "/own.pwrec";
    launch(115200, simclient::portIndex(), L"--record " + argumentPath(recording));
    ASSERT_FALSE(app_.checked(IDC_SUBTRACT));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(8)) << logDump();
    app_.click(IDC_WINDOWING);
    ASSERT_TRUE(waitForMoreReadings(8)) << logDump();
    // A sensor that refuses a few fetches: their lines are the session's
    // too, with a status 0 as with any other.
    const struct {
        const char* fault;
        const wchar_t* line;
    } refusals[] = {{"status fetch 250", L"Wrong answer byte -6 = API_ERROR_NO_TARGET"},
                    {"status fetch 0", L"Wrong answer byte 0 = UNKNOWN"}};
    for (const auto& refusal : refusals) {
        ASSERT_TRUE(e2e::sim(refusal.fault));
        ASSERT_TRUE(app_.waitForLog(refusal.line, 5000, 2)) << logDump();
        ASSERT_TRUE(e2e::sim("reset"));
        ASSERT_TRUE(waitForMoreReadings(4)) << logDump();
    }
    app_.click(IDC_WINDOWING);
    ASSERT_TRUE(waitForMoreReadings(4)) << logDump();
    app_.click(IDC_REMEMBER);
    // After 32 blocks the capture is complete and the box unchecks itself.
    ASSERT_TRUE(Peilwerk::waitFor([&] { return !app_.checked(IDC_REMEMBER); }, 15000));
    app_.click(IDC_SUBTRACT);
    ASSERT_TRUE(waitForMoreReadings(8)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    ASSERT_EQ(app_.lastExitCode(), 0) << logDump();
    const std::vector<std::wstring> logged = blockLines(app_.logLines());
    ASSERT_GE(logged.size(), 60u);
    EXPECT_TRUE(app_.logHas(L"Aufzeichnung: " + e2e::widen(simclient::localPath(recording))))
        << logDump();

    std::string printed;
    ASSERT_TRUE(runEvaluator("", recording, printed));
    const std::vector<std::wstring> evaluated = outputLines(printed);
    ASSERT_EQ(evaluated.size(), logged.size());
    ASSERT_TRUE(beginsWith(evaluated, logged));
    // Without the recorded boxes the same blocks give other lines.
    std::string windowed;
    ASSERT_TRUE(runEvaluator("--window", recording, windowed));
    EXPECT_NE(windowed, printed);

    // The replay, in a fresh program with boxes and a reference the
    // recording did not start with: it sets the boxes as recorded, moves them
    // where they moved, and plays with the recording's reference.
    app_.kill();
    const std::string ownReference = storedReference();
    ASSERT_TRUE(storeReference(ownReference));
    launch(115200, simclient::portIndex(), L"--replay " + argumentPath(recording));
    ASSERT_TRUE(app_.checked(IDC_SUBTRACT));
    app_.click(IDC_WINDOWING);
    ASSERT_TRUE(app_.clickStart());
    // Past its last block the replay says so once and ends as after Stop.
    ASSERT_TRUE(app_.waitForEnd(30000)) << logDump();
    EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
    EXPECT_TRUE(app_.checked(IDC_SUBTRACT));
    EXPECT_FALSE(app_.checked(IDC_WINDOWING));
    const std::vector<std::wstring> replayed = blockLines(app_.logLines());
    ASSERT_EQ(replayed.size(), logged.size() + 1) << logDump();
    ASSERT_TRUE(beginsWith(replayed, logged));
    unsigned blocks = 0;
    EXPECT_EQ(std::swscanf(replayed.back().c_str(),
                           L"Aufzeichnung zu Ende: %u Bl\xF6"
                           L"cke",
                           &blocks),
              1)
        << e2e::narrowForLog(replayed.back());
    // Every fetch is a block of the recording: those with a result line,
    // the refused ones, and the first, which has no line.
    const size_t refused = static_cast<size_t>(std::count_if(
        logged.begin(), logged.end(),
        [](const std::wstring& line) { return line.compare(0, 18, L"Wrong answer byte ") == 0; }));
    EXPECT_EQ(blocks, resultLines(app_).size() + refused + 1);
    // The program's own reference is back once the replay ended, and not the
    // one "Merken" took from the replayed blocks.
    DWORD exitCode = 0;
    ASSERT_TRUE(app_.close(10000, exitCode));
    const std::vector<unsigned char> saved = e2e::storedValue(L"subsignal");
    EXPECT_EQ(std::string(saved.begin(), saved.end()), ownReference);
}

// A file named outside the ANSI code page ("Ωmega ł"): the program records
// into it and plays it under that name, and its log names it so, never by
// the ANSI code page's best fit ("Omega l").
TEST_F(OwnRecording, ANameOutsideTheAnsiCodePageIsLoggedAsItIs) {
    const std::wstring dir = e2e::widen(simclient::localPath(dir_)) + L"\\";
    const std::wstring recording = dir + L"\u03A9mega \u0142.pwrec";
    const std::wstring damaged = dir + L"\u03A9mega \u0142 kaputt.pwrec";
    DeleteFileW(recording.c_str());
    launch(115200, simclient::portIndex(), L"--record \"" + recording + L"\"");
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(3)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_NE(GetFileAttributesW(recording.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(app_.logHas(L"Aufzeichnung: " + recording)) << logDump();

    HANDLE file =
        CreateFileW(damaged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "hello", 5, &written, nullptr);
    CloseHandle(file);
    for (const std::wstring& played : {recording, damaged}) {
        app_.kill();
        launch(115200, simclient::portIndex(), L"--replay \"" + played + L"\"");
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForLog(L"Thread mit Exitkode", 30000)) << logDump();
        EXPECT_EQ(app_.lastExitCode(), played == recording ? 0 : 14) << logDump();
    }
    EXPECT_TRUE(app_.logHas(L"Aufzeichnung " + damaged)) << logDump();
    EXPECT_FALSE(app_.logHas(L"Omega l")) << logDump();
}

// Killed in the middle of a measurement, the program leaves a recording
// that holds every block it logged a line for.
TEST_F(OwnRecording, KilledProgramLeavesItsRecordingReadable) {
    const std::string recording = dir_ + "/killed.pwrec";
    launch(115200, simclient::portIndex(), L"--record " + argumentPath(recording));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(20)) << logDump();
    // A sensor that stops answering holds the recording still while the
    // pane is read; then the program is killed.
    ASSERT_TRUE(e2e::sim("mute fetch"));
    ASSERT_TRUE(app_.waitForLog(L"get_measurement: Fehler!", 5000, 2)) << logDump();
    std::vector<std::wstring> logged;
    for (const std::wstring& line : blockLines(app_.logLines())) {
        if (line != L"Partial read, 0 of 3 bytes." && line != L"get_measurement: Fehler!")
            logged.push_back(line);
    }
    app_.kill();
    std::string printed;
    ASSERT_TRUE(runEvaluator("", recording, printed));
    EXPECT_EQ(outputLines(printed), logged);
}

// Turned off in the system menu while a session is recorded, the recording
// ends after the block in hand; the measurement goes on, and the next
// Start records nothing.
TEST_F(OwnRecording, TurnedOffInTheMenuTheRecordingEndsAndTheMeasurementGoesOn) {
    const std::string recording = dir_ + "/turned_off.pwrec";
    launch(115200, simclient::portIndex(), L"--record " + argumentPath(recording));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(10)) << logDump();
    ASSERT_TRUE(PostMessageW(app_.dialog(), WM_SYSCOMMAND, 0x0100, 0));
    // Once the file stops growing, the recording has ended.
    long long size = -1;
    ASSERT_TRUE(Peilwerk::waitFor(
        [&] {
            const long long before = fileSize(recording);
            e2e::pump(300);
            size = fileSize(recording);
            return size > 0 && size == before;
        },
        10000));
    ASSERT_TRUE(waitForMoreReadings(10)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_EQ(fileSize(recording), size);
    const std::vector<std::wstring> logged = blockLines(app_.logLines());
    std::string printed;
    ASSERT_TRUE(runEvaluator("", recording, printed));
    const std::vector<std::wstring> evaluated = outputLines(printed);
    ASSERT_GE(evaluated.size(), 10u);
    ASSERT_LT(evaluated.size() + 10, logged.size());
    EXPECT_TRUE(std::equal(evaluated.begin(), evaluated.end(), logged.begin()));

    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(3)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_FALSE(app_.logHas(L"Aufzeichnung")) << logDump();
}

// A recording that cannot be written or whose folder went ends with one
// line, and the measurement goes on; every session has a file of its own.
TEST_F(OwnRecording, FailingFilesEndTheRecordingAndTheMeasurementGoesOn) {
    struct Case {
        const char* name;
        std::string file;
        const wchar_t* line;
    };
    const std::string folder = dir_ + "/sessions";
    ASSERT_TRUE(CreateDirectoryA(simclient::localPath(folder).c_str(), nullptr));
    const Case cases[] = {
        {"full device", "/dev/full", L"l\xE4sst sich nicht schreiben"},
        {"vanished folder", folder + "/s.pwrec", L"l\xE4sst sich nicht anlegen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_.kill();
        ASSERT_TRUE(e2e::freshLine());
        launch(115200, simclient::portIndex(), L"--record " + argumentPath(c.file));
        if (c.file != "/dev/full") {
            // Two sessions into the folder, each into a file of its own.
            for (int session = 0; session < 2; ++session) {
                ASSERT_TRUE(app_.clickStart());
                ASSERT_TRUE(app_.waitForReadings(5)) << logDump();
                ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
            }
            const long long first = fileSize(c.file), second = fileSize(folder + "/s-2.pwrec");
            EXPECT_GT(first, 0);
            EXPECT_GT(second, 0);
            std::string printed;
            ASSERT_TRUE(runEvaluator("", folder + "/s-2.pwrec", printed));
            EXPECT_EQ(outputLines(printed), blockLines(app_.logLines()));
            ASSERT_TRUE(DeleteFileA(simclient::localPath(c.file).c_str()));
            ASSERT_TRUE(DeleteFileA(simclient::localPath(folder + "/s-2.pwrec").c_str()));
            ASSERT_TRUE(RemoveDirectoryA(simclient::localPath(folder).c_str()));
        }
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForLog(c.line)) << logDump();
        ASSERT_TRUE(waitForMoreReadings(10)) << logDump();
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
        EXPECT_TRUE(app_.logHas(L"Aufzeichnung beendet: ")) << logDump();
        EXPECT_FALSE(app_.logHas(L"Aufzeichnung beendet: ", 2)) << logDump();
        // Off after the failure: the next session records nothing.
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForReadings(3)) << logDump();
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        EXPECT_FALSE(app_.logHas(L"Aufzeichnung")) << logDump();
    }
}

// Picks `file` in the dialog that a system-menu item of the program opens
// (its title given), as a user would: the name typed, then OK. Wine's file
// dialog takes a name under C:, not one under Z:\\dev.
bool chooseInMenu(const Peilwerk& app,
                  UINT command,
                  const wchar_t* title,
                  const std::wstring& file,
                  bool replace = false) {
    if (!PostMessageW(app.dialog(), WM_SYSCOMMAND, command, 0))
        return false;
    HWND box = nullptr;
    if (!Peilwerk::waitFor([&] { return (box = FindWindowW(L"#32770", title)) != nullptr; },
                           10000)) {
        ADD_FAILURE() << "no dialog";
        return false;
    }
    e2e::pump(200);
    // The file name field: a combo box (Explorer style) or an edit.
    HWND name = GetDlgItem(box, 0x47C);
    if (!name)
        name = GetDlgItem(box, 0x480);
    if (!name) {
        ADD_FAILURE() << "no name field";
        return false;
    }
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    // The save dialog asks whether a file that is there is to be replaced,
    // in a box of its own with the same title.
    HWND question = nullptr;
    if (replace && !Peilwerk::waitFor(
                       [&] {
                           question = FindWindowExW(nullptr, nullptr, L"#32770", title);
                           while (question == box)
                               question = FindWindowExW(nullptr, question, L"#32770", title);
                           return question != nullptr;
                       },
                       10000)) {
        ADD_FAILURE() << "no question whether to replace " << e2e::narrowForLog(file);
        return false;
    }
    if (question)
        PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    const bool closed = Peilwerk::waitFor([&] { return !IsWindow(box); }, 10000);
    if (!closed)
        ADD_FAILURE() << "the dialog did not take " << e2e::narrowForLog(file);
    return closed;
}

// A replay evaluates with the recording's windows, whatever windows the
// program built before from blocks of another length, and the program's
// own are back for the live runs after it: a live run with 128 samples,
// then a 256-sample session played, then 128 samples live again.
TEST_F(OwnRecording, AReplayUsesTheRecordingsWindowsAndGivesTheProgramsBack) {
    const std::string recording = dir_ + "/windows256.pwrec";
    launch(115200, simclient::portIndex(), L"--record " + argumentPath(recording));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(12)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    const std::vector<std::wstring> logged = blockLines(app_.logLines());
    ASSERT_GE(logged.size(), 12u);

    app_.kill();
    launch(115200, simclient::portIndex());
    ASSERT_TRUE(e2e::sim("samples 128"));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(4)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();

    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring copy = std::wstring(temp) + L"windows256.pwrec";
    ASSERT_TRUE(
        CopyFileW(e2e::widen(simclient::localPath(recording)).c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(chooseInMenu(app_, 0x0110, L"Aufzeichnung abspielen", copy));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForEnd(30000)) << logDump();
    DeleteFileW(copy.c_str());
    const std::vector<std::wstring> replayed = blockLines(app_.logLines());
    ASSERT_EQ(replayed.size(), logged.size() + 1);
    EXPECT_TRUE(std::equal(logged.begin(), logged.end(), replayed.begin()))
        << "first replayed line: " << e2e::narrowForLog(replayed.front())
        << "\nrecorded: " << e2e::narrowForLog(logged.front());

    // Live again, recorded by the simulator, whose files carry no windows:
    // the evaluator builds them from the blocks, as the program should.
    ASSERT_TRUE(PostMessageW(app_.dialog(), WM_SYSCOMMAND, 0x0110, 0));
    const std::string live = dir_ + "/live128.pwrec";
    ASSERT_TRUE(e2e::sim("record " + live));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(8)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    ASSERT_TRUE(e2e::sim("record off"));
    const std::vector<std::wstring> measured = resultLines(app_);
    std::string printed;
    ASSERT_TRUE(runEvaluator("", live, printed));
    const std::vector<std::wstring> evaluated = outputLines(printed);
    EXPECT_EQ(findRun(evaluated, measured), 0u)
        << "first pane line: " << e2e::narrowForLog(measured.front())
        << "\nevaluator's first: " << e2e::narrowForLog(evaluated.front());
}

// A recording never replaces a file that is there, not the one being
// played, not one a run before recorded: its sessions take the numbered
// names that are free, and the log names each. A name whose folder has a
// dot and is written with "/" numbers the file, not the folder.
TEST_F(OwnRecording, ARecordingNeverReplacesAFileThatIsThere) {
    const std::string folder = dir_ + "/names.v1";
    ASSERT_TRUE(CreateDirectoryA(simclient::localPath(folder).c_str(), nullptr));
    const std::string played = folder + "/played.pwrec";
    ASSERT_TRUE(writeAll(played, toneRecording(std::vector<int>(40, 256), 8)));
    ASSERT_TRUE(writeAll(folder + "/kept.pwrec", "kept"));
    // The program's own spelling of a Unix path, with "/" for "\\".
    auto slashed = [](const std::string& unixPath) {
        std::string path = simclient::localPath(unixPath);
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    };
    struct Case {
        const char* name;
        std::wstring arguments;
        std::vector<std::string> sessions;  // the files the sessions go into
    };
    const Case cases[] = {
        {"a file that is there",
         L"--record " + argumentPath(folder + "/kept.pwrec"),
         {"kept-2.pwrec", "kept-3.pwrec"}},
        {"the file being played",
         L"--replay " + argumentPath(played) + L" --record " + argumentPath(played),
         {"played-2.pwrec", "played-3.pwrec"}},
        {"a new file",
         L"--record \"" + e2e::widen(slashed(folder + "/new")) + L"\"",
         {"new", "new-2"}},
        {"the same new file in a second run",
         L"--record \"" + e2e::widen(slashed(folder + "/new")) + L"\"",
         {"new-3", "new-4"}},
    };
    std::string playedBytes;
    ASSERT_TRUE(readAll(played, playedBytes));
    std::vector<std::pair<std::string, long long>> recorded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_.kill();
        ASSERT_TRUE(e2e::freshLine());
        launch(115200, simclient::portIndex(), c.arguments);
        for (const std::string& session : c.sessions) {
            // A replay ends by itself after its last block.
            ASSERT_TRUE(app_.clickStart());
            ASSERT_TRUE(app_.waitForReadings(4)) << logDump();
            if (c.arguments.find(L"--replay") == std::wstring::npos)
                ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
            else
                ASSERT_TRUE(app_.waitForEnd(30000)) << logDump();
            const std::string file = folder + "/" + session;
            EXPECT_GT(fileSize(file), 0) << session;
            const bool named =
                app_.logHas(L"Aufzeichnung: " + e2e::widen(slashed(file))) ||
                app_.logHas(L"Aufzeichnung: " + e2e::widen(simclient::localPath(file)));
            EXPECT_TRUE(named) << session << "\n" << logDump();
            recorded.emplace_back(file, fileSize(file));
        }
        std::string kept, playedNow;
        ASSERT_TRUE(readAll(folder + "/kept.pwrec", kept));
        ASSERT_TRUE(readAll(played, playedNow));
        EXPECT_TRUE(kept == "kept") << kept.size() << " bytes";
        EXPECT_TRUE(playedNow == playedBytes) << playedNow.size() << " bytes";
        for (const auto& file : recorded)
            EXPECT_EQ(fileSize(file.first), file.second) << file.first;
    }
}

// A disk with no room at all: not even the header goes in, and the file
// that holds nothing goes again; the measurement goes on.
TEST_F(OwnRecording, ADiskWithNoRoomLeavesNoEmptyFile) {
    const std::string disk = dir_ + "/no_room";
    SmallDisk small(disk, "16k");
    if (!small.mounted())
        GTEST_SKIP() << "mounting a small disk takes root";
    ASSERT_TRUE(writeAll(disk + "/filler", std::string(16384, 'x')));
    const std::string recording = disk + "/none.pwrec";
    launch(115200, simclient::portIndex(), L"--record " + argumentPath(recording));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForLog(L"Aufzeichnung beendet: ", 20000)) << logDump();
    ASSERT_TRUE(waitForMoreReadings(3)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    EXPECT_TRUE(app_.logHas(L"Aufzeichnung beendet: " +
                            e2e::widen(simclient::localPath(recording)) +
                            L" l\xE4sst sich nicht schreiben: der Datentr\xE4ger ist voll (Fehler "
                            L"112); kein ganzer Block darin, die Datei ist gel\xF6scht!"))
        << logDump();
    EXPECT_EQ(fileSize(recording), -1);
}

// Chosen in the save dialog, a file that is there is replaced once the
// dialog has asked and been told yes, but never the recording being played:
// the session then takes the first free numbered name.
TEST_F(OwnRecording, TheSaveDialogsYesReplacesAFileButNotTheOnePlayed) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring played = std::wstring(temp) + L"dialog_played.pwrec";
    const std::wstring other = std::wstring(temp) + L"dialog_other.pwrec";
    const std::string playedBytes = toneRecording(std::vector<int>(40, 256), 8);
    struct Case {
        const char* name;
        const std::wstring* file;
        const wchar_t* session;  // the file the session goes into
    };
    const Case cases[] = {
        {"another file", &other, L"dialog_other.pwrec"},
        {"the file being played", &played, L"dialog_played-2.pwrec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::wstring* file : {&played, &other}) {
            HANDLE h =
                CreateFileW(file->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            WriteFile(h, playedBytes.data(), static_cast<DWORD>(playedBytes.size()), &written,
                      nullptr);
            CloseHandle(h);
        }
        DeleteFileW((std::wstring(temp) + L"dialog_played-2.pwrec").c_str());
        app_.kill();
        launch(115200, simclient::portIndex(), L"--replay \"" + played + L"\"");
        ASSERT_TRUE(chooseInMenu(app_, 0x0100, L"Messung aufzeichnen", *c.file, true));
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForEnd(30000)) << logDump();
        const std::wstring session = std::wstring(temp) + c.session;
        EXPECT_TRUE(app_.logHas(L"Aufzeichnung: " + session)) << logDump();
        std::string playedNow;
        ASSERT_TRUE(filebytes::readAll(e2e::narrowForLog(played), playedNow));
        EXPECT_TRUE(playedNow == playedBytes) << playedNow.size() << " bytes";
        std::string recorded;
        ASSERT_TRUE(filebytes::readAll(e2e::narrowForLog(session), recorded));
        EXPECT_FALSE(recorded == playedBytes);
        EXPECT_EQ(recorded.compare(0, 8, "PWBLOCKS"), 0);
    }
    DeleteFileW(played.c_str());
    DeleteFileW(other.c_str());
    DeleteFileW((std::wstring(temp) + L"dialog_played-2.pwrec").c_str());
}

// A disk that fills up while a session is recorded: the log says so in
// words, and the file is cut back to its last whole record, which holds
// every block logged before, so the evaluator finds it whole.
TEST_F(OwnRecording, AFullDiskIsNamedAndTheFileEndsWithItsLastWholeBlock) {
    const std::string disk = dir_ + "/small_disk";
    SmallDisk small(disk, "16k");
    if (!small.mounted())
        GTEST_SKIP() << "mounting a small disk takes root";
    const std::string recording = disk + "/full.pwrec";
    launch(115200, simclient::portIndex(), L"--record " + argumentPath(recording));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForLog(L"Aufzeichnung beendet: ", 20000)) << logDump();
    ASSERT_TRUE(waitForMoreReadings(3)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    const std::vector<std::wstring> lines = blockLines(app_.logLines());
    const auto failure = std::find_if(lines.begin(), lines.end(), [](const std::wstring& line) {
        return line.compare(0, 22, L"Aufzeichnung beendet: ") == 0;
    });
    ASSERT_NE(failure, lines.end());
    EXPECT_NE(failure->find(L"der Datentr\xE4ger ist voll"), std::wstring::npos)
        << e2e::narrowForLog(*failure);
    const std::vector<std::wstring> recorded(lines.begin(), failure);
    ASSERT_GE(recorded.size(), 5u);

    std::string printed, errors;
    ASSERT_TRUE(runEvaluator("", recording, printed, &errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(outputLines(printed), recorded);
}

// A file that is no recording or is damaged is named in one line, and the
// run ends cleanly with its exit code; the program goes on.
TEST_F(OwnRecording, ReplayOfADamagedFileStopsCleanly) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring line;
    };
    std::string damaged = "PWBLOCKS";
    damaged += std::string("\x07\0\0\0\0\1\0\0", 8);
    // The third block's time stamp goes back behind the second's.
    std::string back = ownFormatRecording(3, 0, 0);
    const size_t header = back.find("COM13") + 5 + 1 + 4 + 4;
    const size_t recordLength = kStampLength + 1 + 1 + kFetchHeaderLength + 512 + kCrcLength;
    {
        GrowableArray<uint8_t> early;
        ASSERT_TRUE(appendBlockRecord(
            7000, 8, 1, 256,
            reinterpret_cast<const uint8_t*>(back.data()) + header + 2 * recordLength + 13, early));
        back.replace(header + 2 * recordLength, recordLength,
                     std::string(early.begin(), early.end()));
    }
    const std::wstring backAt = std::to_wstring(header + 2 * recordLength);
    const Case cases[] = {
        {"no recording", "hello", L"keine Aufzeichnung"},
        {"unknown version", damaged,
         L"besch\xE4"
         L"digt bei Byte 8"},
        {"time going back", back,
         L"besch\xE4"
         L"digt bei Byte " +
             backAt +
             L": der Zeitstempel geht zur\xFC"
             L"ck!"},
        {"header cut", back.substr(0, 40), L"abgeschnitten bei Byte 40, kein ganzer Block!"},
        {"empty", "", L"ist leer: eine Aufzeichnung ohne Block!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_ + "/bad.pwrec";
        ASSERT_TRUE(writeAll(file, c.bytes));
        app_.kill();
        launch(115200, simclient::portIndex(), L"--replay " + argumentPath(file));
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForLog(L"Thread mit Exitkode")) << logDump();
        EXPECT_TRUE(app_.logHas(c.line)) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 14) << logDump();
        EXPECT_TRUE(Peilwerk::waitFor([&] { return app_.idle(); }, 5000));
        EXPECT_TRUE(app_.running());
    }
}

// A recording whose line was lost for 1.5 s: the replay logs the loss, waits
// the gap out, logs the return, brings the sensor up again without a
// result line and goes on, every line as the evaluator gives it.
TEST_F(OwnRecording, ReplayReproducesALostLineAndWaitsItsGapOut) {
    const std::string recording = dir_ + "/gap.pwrec";
    ASSERT_TRUE(writeAll(recording, ownFormatRecording(24, 10, 1500000)));
    std::string printed;
    ASSERT_TRUE(runEvaluator("", recording, printed));
    const std::vector<std::wstring> evaluated = outputLines(printed);
    ASSERT_EQ(evaluated.size(), 24u - 2 + 2);
    const std::wstring lost =
        L"Verbindung zu COM13 verloren (Fehler 1167), warte auf den Sensor \u2026";
    const std::wstring back = L"Verbindung zu COM13 wieder da";
    EXPECT_EQ(evaluated[9], lost);
    EXPECT_EQ(evaluated[10], back);

    // Recorded again while it plays, the gap is in the new file too.
    const std::string again = dir_ + "/gap_again.pwrec";
    DeleteFileA(simclient::localPath(again).c_str());
    app_.kill();
    launch(115200, simclient::portIndex(),
           L"--replay " + argumentPath(recording) + L" --record " + argumentPath(again));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForLog(lost, 10000)) << logDump();
    const DWORD lostSeen = GetTickCount();
    ASSERT_TRUE(app_.waitForLog(back, 10000)) << logDump();
    const DWORD waited = GetTickCount() - lostSeen;
    ASSERT_TRUE(app_.waitForEnd(10000)) << logDump();
    EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
    EXPECT_GE(waited, 1300u);
    const std::vector<std::wstring> replayed = blockLines(app_.logLines());
    ASSERT_EQ(replayed.size(), evaluated.size() + 1) << logDump();
    EXPECT_EQ(replayed.back(),
              L"Aufzeichnung zu Ende: 24 Bl\xF6"
              L"cke");
    ASSERT_TRUE(beginsWith(replayed, evaluated));
    std::string reprinted;
    ASSERT_TRUE(runEvaluator("", again, reprinted));
    EXPECT_EQ(outputLines(reprinted), evaluated);
}

// The lines a recording can give again: the result lines and the line's
// loss and return (the failed fetches around a loss leave nothing to record).
std::vector<std::wstring> sessionLines(const std::vector<std::wstring>& lines) {
    std::vector<std::wstring> out;
    for (const std::wstring& line : lines) {
        if (line.compare(0, 7, L"Mitte: ") == 0 || line.compare(0, 14, L"Verbindung zu ") == 0)
            out.push_back(line);
    }
    return out;
}

// Peilwerk records a session in which the sensor's line goes away and comes
// back, the sensor having kept its rate or restarted at its own: the file
// marks the gap, the evaluator gives every result line with the loss and
// return lines between them and says where the gap was, and the replay logs
// them again.
TEST_F(OwnRecording, ARecordingAcrossALostLineGivesEveryLineAgain) {
    const struct {
        const char* name;
        bool restarted;
    } cases[] = {{"lost_line", false}, {"lost_line_restarted", true}};
    const std::string port = "COM" + std::to_string(simclient::comNumber());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string recording = dir_ + "/" + c.name + ".pwrec";
        DeleteFileA(simclient::localPath(recording).c_str());
        launch(115200, simclient::portIndex(), L"--record " + argumentPath(recording));
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForReadings(6)) << logDump();
        ASSERT_TRUE(e2e::sim("unplug"));
        ASSERT_TRUE(app_.waitForLog(L"warte auf den Sensor", 5000)) << logDump();
        e2e::pump(400);
        if (c.restarted) {
            ASSERT_TRUE(e2e::sim("restart"));
        }
        ASSERT_TRUE(e2e::sim("plug"));
        ASSERT_TRUE(app_.waitForLog(L"wieder da", 10000)) << logDump();
        ASSERT_TRUE(waitForMoreReadings(6)) << logDump();
        ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
        const std::vector<std::wstring> logged = sessionLines(app_.logLines());
        ASSERT_GE(logged.size(), 14u);

        std::string printed, errors;
        ASSERT_TRUE(runEvaluator("", recording, printed, &errors));
        const std::vector<std::wstring> evaluated = outputLines(printed);
        ASSERT_EQ(evaluated.size(), logged.size()) << printed;
        ASSERT_TRUE(beginsWith(evaluated, logged));
        EXPECT_NE(errors.find("the line to " + port + " was lost from "), std::string::npos)
            << errors;

        app_.kill();
        launch(115200, simclient::portIndex(), L"--replay " + argumentPath(recording));
        ASSERT_TRUE(app_.clickStart());
        ASSERT_TRUE(app_.waitForEnd(30000)) << logDump();
        EXPECT_EQ(app_.lastExitCode(), 0) << logDump();
        EXPECT_EQ(sessionLines(app_.logLines()), logged) << logDump();
        app_.kill();
    }
}

// "Zeitverlauf zeichnen" on for the next start, as the menu item leaves it.
bool storeTimeCourseOn() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, e2e::kKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD on = 1;
    const LONG rc = RegSetValueExW(key, kTimeCourseValue, 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&on), sizeof on);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// One value of a trace of plot 104, read from outside the program as the
// bits of its float; false for no such point.
bool plotValue(const Peilwerk& app, int trace, int dimension, size_t point, float& value) {
    const LRESULT bits = app.send(app.item(IDC_PLOT_TIME), PXM_GETVALUE, static_cast<WPARAM>(point),
                                  trace | dimension << 8);
    if (bits < 0)
        return false;
    const uint32_t word = static_cast<uint32_t>(bits);
    std::memcpy(&value, &word, sizeof value);
    return true;
}

uint32_t bitsOf(float value) {
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// A row of the evaluator's displacement CSV: nine significant digits give
// each float back exactly; an empty field (a gap) reads as NaN.
struct MovementRow {
    float seconds, middle, end;
};

std::vector<MovementRow> movementRows(const std::string& csv) {
    std::vector<MovementRow> rows;
    size_t at = csv.find('\n');
    while (at != std::string::npos && at + 1 < csv.size()) {
        const size_t next = csv.find('\n', at + 1);
        const std::string row = csv.substr(at + 1, next - at - 1);
        float fields[3] = {NAN, NAN, NAN};
        size_t from = 0;
        for (float& field : fields) {
            const size_t comma = row.find(',', from);
            const std::string text = row.substr(from, comma - from);
            if (!text.empty())
                field = std::strtof(text.c_str(), nullptr);
            from = comma == std::string::npos ? row.size() : comma + 1;
        }
        rows.push_back({fields[0], fields[1], fields[2]});
        at = next;
    }
    return rows;
}

// With "Zeitverlauf zeichnen" on and the session recorded, a target whose
// phase advances 0.02 rad a block: plot 104's points, read back from the
// running program, are the evaluator's displacement series over the
// recording, time and millimetres bit for bit, and both ranges draw a
// straight line of -lambda * 0.02 / (4 pi) = -0.01978 mm a block at
// 24.125 GHz.
TEST_F(OwnRecording, TheMovementPlotIsTheEvaluatorsSeriesToTheLastBit) {
    const size_t kTurn = 314;  // blocks for a whole turn of phase, 2 pi / 0.02
    // Without noise: what is left of it is the sensor's 8-bit rounding.
    ASSERT_TRUE(e2e::sim("tone i bins=8,amp=90,phase=0,noise=0"));
    ASSERT_TRUE(e2e::sim("tone q bins=8,amp=90,phase=-90,noise=0"));
    ASSERT_TRUE(e2e::sim("drift 1.1459155902616465"));  // 0.02 rad in degrees
    ASSERT_TRUE(storeTimeCourseOn());
    const std::string recording = dir_ + "/moving.pwrec";
    launch(921600, simclient::portIndex(), L"--record " + argumentPath(recording));
    ASSERT_TRUE(app_.clickStart());
    ASSERT_TRUE(app_.waitForReadings(kTurn + 1)) << logDump();
    ASSERT_TRUE(app_.clickStopAndWait()) << logDump();
    ASSERT_EQ(app_.lastExitCode(), 0) << logDump();
    ASSERT_FALSE(app_.logHas(L"get_measurement: Fehler!")) << logDump();
    const size_t evaluated = app_.readings().size();
    // The dialog takes the worker's points in a frame of the screen later.
    float value = 0.0f;
    ASSERT_TRUE(
        Peilwerk::waitFor([&] { return plotValue(app_, 0, 1, evaluated - 1, value); }, 5000));
    EXPECT_FALSE(plotValue(app_, 0, 1, evaluated, value));

    const std::string csvPath = dir_ + "/moving.csv";
    std::string printed, csv;
    ASSERT_TRUE(runEvaluator("--displacement '" + csvPath + "'", recording, printed));
    ASSERT_TRUE(readAll(csvPath, csv));
    ASSERT_EQ(csv.compare(0, 21, "t_s,mitte_mm,ende_mm\n"), 0) << csv.substr(0, 80);
    const std::vector<MovementRow> rows = movementRows(csv);
    ASSERT_EQ(rows.size(), evaluated);
    for (size_t k = 0; k < rows.size(); ++k) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(plotValue(app_, 0, 0, k, x0) && plotValue(app_, 0, 1, k, y0) &&
                    plotValue(app_, 1, 0, k, x1) && plotValue(app_, 1, 1, k, y1))
            << k;
        ASSERT_EQ(bitsOf(x0), bitsOf(rows[k].seconds)) << k << ": " << x0;
        ASSERT_EQ(bitsOf(x1), bitsOf(rows[k].seconds)) << k << ": " << x1;
        ASSERT_EQ(bitsOf(y0), bitsOf(rows[k].middle)) << k << ": " << y0;
        ASSERT_EQ(bitsOf(y1), bitsOf(rows[k].end)) << k << ": " << y1;
        if (k > 0) {
            ASSERT_GT(rows[k].seconds, rows[k - 1].seconds) << k;
        }
    }

    // The straight line, with neither trace broken: every step within half
    // a step of -0.01978 mm, and the slope within 0.1 % over a whole turn of
    // the phase, since the phase fitted to the rounded samples strays by up
    // to a degree and back again every half turn.
    const double perBlock = -0.01978;
    for (int range = 0; range < 2; ++range) {
        SCOPED_TRACE(range == 0 ? "Mitte" : "Ende");
        auto mm = [&](size_t k) {
            return static_cast<double>(range == 0 ? rows[k].middle : rows[k].end);
        };
        for (size_t k = 1; k < rows.size(); ++k)
            ASSERT_NEAR(mm(k) - mm(k - 1), perBlock, 0.5 * -perBlock) << k;
        EXPECT_NEAR((mm(kTurn) - mm(0)) / kTurn, perBlock, 0.001 * -perBlock);
    }
}

}  // namespace
