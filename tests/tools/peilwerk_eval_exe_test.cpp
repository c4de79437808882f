// peilwerk_eval.exe against the host build of the same evaluator: on the
// same recordings and options both print the same bytes on standard output
// and standard error, write the same CSV files and end with the same code.
// Both run in folders of their own on the same relative paths, so that the
// file names in their messages agree as well.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sensor/protocol_framing.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sensor_sim_client.h"
#include "tools/sensor_sim/recording.h"

namespace {

using Bytes = std::vector<uint8_t>;
using simclient::localPath;

constexpr double kPi = 3.14159265358979323846;
const std::string kWorkDir = PW_EVAL_WORK_DIR;

// A name in UTF-8 as the system's wide calls take it.
std::wstring wide(const std::string& utf8) {
    std::wstring text(utf8.size() + 1, L'\0');
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return text;
}

bool readAll(const std::string& unixPath, std::string& bytes) {
    return filebytes::readAll(localPath(unixPath), bytes);
}

bool writeAll(const std::string& unixPath, const std::string& bytes) {
    return filebytes::writeAll(localPath(unixPath), bytes);
}

// Noise that is the same on every run and in every build.
class Noise {
  public:
    double next(double sigma) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
            sum += static_cast<double>(state_ >> 11) / 9007199254740992.0 - 0.5;
        }
        return sum * sigma * std::sqrt(3.0);
    }

  private:
    uint64_t state_ = 12345;
};

// A fetch answer of two tones, bins per block and degrees, with noise and the
// sensor's 8-bit rounding.
Bytes toneAnswer(int count,
                 double bins,
                 double amp,
                 double iDeg,
                 double qDeg,
                 Noise& noise,
                 double sigma) {
    Bytes answer = {API_SUCCESS, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    for (int n = 0; n < count; ++n) {
        for (double deg : {iDeg, qDeg}) {
            answer.push_back(encodeSampleByte(
                amp * std::cos(2 * kPi * bins * n / count + deg * kPi / 180) + noise.next(sigma)));
        }
    }
    return answer;
}

// The recording's file bytes, as the simulator's recorder writes them.
std::string recordingBytes(const std::vector<Bytes>& answers) {
    const std::string path = kWorkDir + "/writing.pwrec";
    std::string bytes;
    {
        RecordingWriter writer;
        EXPECT_TRUE(writer.open(localPath(path)));
        uint64_t time = 800;
        for (const Bytes& answer : answers)
            EXPECT_TRUE(writer.add(time += 2731, answer.data(), answer.size()));
    }
    EXPECT_TRUE(readAll(path, bytes));
    return bytes;
}

// A recording as Peilwerk writes it: a capture with "Merken" under way at
// Start, whose running sum of three blocks has no short decimal form as a
// mean, then "Fenstern" and "Subtrahieren" moving during the session, and
// the line lost and back in the middle.
std::string ownRecordingBytes(const std::vector<Bytes>& answers) {
    SessionHeader header;
    header.baudRate = 921600;
    header.firstCount = 256;
    header.windowLength = 256;
    std::snprintf(header.portName, sizeof header.portName, "COM13");
    std::snprintf(header.programVersion, sizeof header.programVersion, "Peilwerk 1.2");
    header.referenceCount = 3;
    EXPECT_TRUE(header.reference.resize(256));
    for (size_t k = 0; k < 256; ++k)
        header.reference[k] = {std::round(std::sin(0.3f * k) * 91.3f) * 3 - 1,
                               std::round(std::cos(0.7f * k) * 77.1f) * 3 + 1};
    GrowableArray<uint8_t> bytes;
    EXPECT_TRUE(appendSessionHeader(header, bytes));
    for (size_t k = 0; k < answers.size(); ++k) {
        if (k == answers.size() / 2) {
            EXPECT_TRUE(appendLineLostRecord(1000 * k - 500, 1167, "COM13", bytes));
            EXPECT_TRUE(appendLineBackRecord(1000 * k - 100, "COM13", bytes));
        }
        const Bytes& a = answers[k];
        const uint16_t count = static_cast<uint16_t>(a[1] << 8 | a[2]);
        const uint8_t boxes =
            static_cast<uint8_t>((k < 5 ? 1 : 0) | (k >= 20 ? 2 : 0) | (k / 40 % 2 ? 4 : 0) | 8);
        EXPECT_TRUE(appendBlockRecord(1000 * k, boxes, a[0], count, a.data() + 3, bytes));
    }
    return std::string(bytes.begin(), bytes.end());
}

// A target that moves: both phases drift from block to block, over noise.
std::vector<Bytes> driftingSession(int blocks, int count) {
    Noise noise;
    std::vector<Bytes> answers;
    for (int k = 0; k < blocks; ++k) {
        answers.push_back(toneAnswer(count, 8 + 0.37 * std::sin(k * 0.1), 90, -170 + 7.3 * k,
                                     -170 + 7.3 * k + 40 + 0.9 * k, noise, 3.5));
    }
    return answers;
}

// Every length the program evaluates, one it refuses, and the sensor's
// answers without samples.
std::vector<Bytes> mixedSession() {
    Noise noise;
    std::vector<Bytes> answers;
    int k = 0;
    for (int count : {256, 32, 64, 128, 512, 1024, 2048, 4096, 48, 256, 100, 4096}) {
        answers.push_back(toneAnswer(count, count / 16.0 + 0.25 * k, 60 + 5 * k, 13 * k,
                                     13 * k - 75, noise, 2 + k));
        ++k;
    }
    answers.insert(answers.begin() + 3, Bytes{0xFA, 0, 0});
    answers.insert(answers.begin() + 6, Bytes{API_SUCCESS, 0, 0});
    answers.insert(answers.begin() + 9, Bytes{0x02, 0, 0});
    return answers;
}

// A reference of `count` samples in its stored form.
std::string storedReference(int count) {
    Noise noise;
    std::string bytes;
    for (int k = 0; k < count; ++k) {
        for (double phase : {1.0, 2.0}) {
            const double value =
                30 * std::cos(2 * kPi * 8 * k / count + phase) + noise.next(4) - 0.5;
            bytes += static_cast<char>(static_cast<int8_t>(std::lround(value)));
        }
    }
    return bytes;
}

struct EvalRun {
    std::string code;  // the exit code as text, for the host's sake
    std::string out, err, results, blocks, displacement;
    bool resultsWritten = false, blocksWritten = false, displacementWritten = false;
};

void collectFiles(const std::string& dir, EvalRun& run) {
    run.resultsWritten = readAll(dir + "/results.csv", run.results);
    run.blocksWritten = readAll(dir + "/blocks.csv", run.blocks);
    run.displacementWritten = readAll(dir + "/displacement.csv", run.displacement);
}

// Each run gets an empty folder of its own, made afresh.
bool freshFolder(const std::string& dir) {
    std::vector<std::string> names = {
        "out", "err", "rc", "results.csv", "blocks.csv", "displacement.csv", "run.sh"};
    for (const std::string& name : names)
        DeleteFileA(localPath(dir + "/" + name).c_str());
    CreateDirectoryA(localPath(dir).c_str(), nullptr);
    const DWORD attributes = GetFileAttributesA(localPath(dir).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A shell command in DIR, beside Wine. Wine starts a Unix program from
// CreateProcess, but its process handle cannot be waited for, so the shell
// leaves the exit code in DIR/rc once the command is done.
bool runShell(const std::string& dir, const std::string& command, std::string& code) {
    DeleteFileA(localPath(dir + "/rc").c_str());
    if (!writeAll(dir + "/run.sh", command + "\necho $? >rc.new && mv rc.new rc\n"))
        return false;
    std::wstring commandLine = L"/bin/sh run.sh";
    const std::string wineDir = localPath(dir);
    const std::wstring cwd(wineDir.begin(), wineDir.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        cwd.c_str(), &si, &pi)) {
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (DWORD waited = 0; !readAll(dir + "/rc", code); waited += 20) {
        if (waited > 60000)
            return false;
        Sleep(20);
    }
    if (!code.empty() && code.back() == '\n')
        code.pop_back();
    return true;
}

// The host build of the evaluator in a folder of its own.
bool runHost(const std::vector<std::string>& args, EvalRun& run) {
    const std::string dir = kWorkDir + "/host";
    if (!freshFolder(dir))
        return false;
    std::string command = "'" PW_PEILWERK_EVAL_HOST "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    if (!runShell(dir, command + " >out 2>err", run.code))
        return false;
    readAll(dir + "/out", run.out);
    readAll(dir + "/err", run.err);
    collectFiles(dir, run);
    return true;
}

HANDLE outputFile(const std::string& unixPath) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(localPath(unixPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// peilwerk_eval.exe with its standard output and error in files.
bool runExe(const std::vector<std::string>& args, EvalRun& run) {
    const std::string dir = kWorkDir + "/exe";
    if (!freshFolder(dir))
        return false;
    std::string commandLine = "\"" + localPath(PW_PEILWERK_EVAL_EXE) + "\"";
    for (const std::string& arg : args)
        commandLine += " \"" + arg + "\"";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = outputFile(dir + "/out"), err = outputFile(dir + "/err");
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    std::wstring wideLine = wide(commandLine);
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(nullptr, &wideLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        wide(localPath(dir)).c_str(), &si, &pi);
    for (HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    if (!started)
        return false;
    DWORD code = 259;
    const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(pi.hProcess, &code);
    if (!ended)
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    run.code = std::to_string(code);
    readAll(dir + "/out", run.out);
    readAll(dir + "/err", run.err);
    collectFiles(dir, run);
    return ended;
}

size_t countLines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Bytes for a failure message: line ends and the like made visible.
std::string visible(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return text;
}

// Where two texts first differ, with a little of each from there.
std::string firstDifference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size())
        return "equal";
    const size_t from = at < 40 ? 0 : at - 40;
    return "differ at byte " + std::to_string(at) + " (sizes " + std::to_string(a.size()) + ", " +
           std::to_string(b.size()) + ")\n host: ..." + visible(a.substr(from, 80)) +
           "\n exe:  ..." + visible(b.substr(from, 80));
}

class PeilwerkEvalExe : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        CreateDirectoryA(localPath(kWorkDir).c_str(), nullptr);
        const std::vector<Bytes> drifting = driftingSession(400, 256);
        const std::vector<Bytes> mixed = mixedSession();
        const std::string whole = recordingBytes(drifting);
        std::string damaged = recordingBytes({drifting[0], drifting[1], drifting[2]});
        // The third record's status says "no success" but comes with samples.
        damaged[kVersion1HeaderLength + 2 * (kStampLength + drifting[0].size()) + kStampLength] =
            0x02;
        ASSERT_TRUE(writeAll(kWorkDir + "/drifting.pwrec", whole));
        ASSERT_TRUE(writeAll(kWorkDir + "/mixed.pwrec", recordingBytes(mixed)));
        ASSERT_TRUE(writeAll(kWorkDir + "/own.pwrec", ownRecordingBytes(drifting)));
        ASSERT_TRUE(writeAll(kWorkDir + "/cut.pwrec", whole.substr(0, whole.size() - 100)));
        ASSERT_TRUE(writeAll(kWorkDir + "/damaged.pwrec", damaged));
        ASSERT_TRUE(writeAll(kWorkDir + "/foreign.pwrec", "PWBLOCKX, but no recording\n"));
        ASSERT_TRUE(writeAll(kWorkDir + "/reference.bin", storedReference(256)));
        ASSERT_TRUE(writeAll(kWorkDir + "/short.bin", storedReference(100)));
    }
};

TEST_F(PeilwerkEvalExe, GivesTheHostBuildsBytesOnTheSameRecordings) {
    const std::vector<std::string> outputs = {"--results",  "results.csv",    "--csv",
                                              "blocks.csv", "--displacement", "displacement.csv"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* code;
        // Of standard output, so that two empty outputs do not agree; the
        // first block gives no line.
        size_t minLines;
    };
    const Case cases[] = {
        {"drifting target", {"../drifting.pwrec"}, "0", 399},
        {"drifting target, window", {"--window", "../drifting.pwrec"}, "0", 399},
        {"drifting target, window and reference",
         {"--window", "--reference", "../reference.bin", "../drifting.pwrec"},
         "0",
         399},
        {"every block length and answers without samples",
         {"--reference", "../reference.bin", "../mixed.pwrec"},
         "0",
         15},
        {"recording cut inside its last record", {"--window", "../cut.pwrec"}, "0", 398},
        {"for German spreadsheets", {"--decimal-comma", "../own.pwrec"}, "0", 399},
        {"Peilwerk's own recording", {"../own.pwrec"}, "0", 399},
        {"Peilwerk's own recording, another carrier",
         {"--carrier", "61,25", "../own.pwrec"},
         "0",
         399},
        {"Peilwerk's own recording, overridden",
         {"--window", "--reference", "../reference.bin", "../own.pwrec"},
         "0",
         399},
        {"damaged recording", {"../damaged.pwrec"}, "2", 0},
        {"no recording", {"../foreign.pwrec"}, "2", 0},
        {"missing recording", {"../missing.pwrec"}, "2", 0},
        {"reference of no stored size",
         {"--reference", "../short.bin", "../drifting.pwrec"},
         "2",
         0},
        {"unknown option", {"--fenster", "../drifting.pwrec"}, "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = outputs;
        args.insert(args.end(), c.args.begin(), c.args.end());
        EvalRun host, exe;
        ASSERT_TRUE(runHost(args, host));
        ASSERT_TRUE(runExe(args, exe));
        EXPECT_EQ(host.code, c.code) << host.err;
        EXPECT_EQ(exe.code, c.code) << exe.err;
        EXPECT_GE(countLines(host.out), c.minLines);
        EXPECT_TRUE(host.out == exe.out)
            << "standard output: " << firstDifference(host.out, exe.out);
        EXPECT_TRUE(host.err == exe.err)
            << "standard error: " << firstDifference(host.err, exe.err);
        EXPECT_EQ(host.resultsWritten, exe.resultsWritten);
        EXPECT_EQ(host.blocksWritten, exe.blocksWritten);
        EXPECT_TRUE(host.results == exe.results)
            << "--results: " << firstDifference(host.results, exe.results);
        EXPECT_TRUE(host.blocks == exe.blocks)
            << "--csv: " << firstDifference(host.blocks, exe.blocks);
        EXPECT_EQ(host.displacementWritten, exe.displacementWritten);
        EXPECT_TRUE(host.displacement == exe.displacement)
            << "--displacement: " << firstDifference(host.displacement, exe.displacement);
        if (std::string(c.code) == "0") {
            EXPECT_GE(countLines(host.results), c.minLines + 1);
            EXPECT_GE(countLines(host.blocks), c.minLines * 32);
            EXPECT_GE(countLines(host.displacement), c.minLines);
        } else {
            EXPECT_FALSE(host.err.empty());
        }
    }
}

// Windows' rename does not replace a file, and its file names are not told
// apart by inode: an output that is already there is replaced whole, and one
// that names the recording is refused, in the same words as on the host.
TEST_F(PeilwerkEvalExe, ReplacesAnOutputThatIsThereAndRefusesOneThatIsTheInput) {
    EvalRun fresh, replaced;
    ASSERT_TRUE(runExe({"--results", "results.csv", "../drifting.pwrec"}, fresh));
    ASSERT_EQ(fresh.code, "0") << fresh.err;
    ASSERT_TRUE(writeAll(kWorkDir + "/stale.csv", "stale\n"));
    ASSERT_TRUE(runExe({"--results", "../stale.csv", "../drifting.pwrec"}, replaced));
    EXPECT_EQ(replaced.code, "0") << replaced.err;
    std::string stale;
    ASSERT_TRUE(readAll(kWorkDir + "/stale.csv", stale));
    EXPECT_TRUE(stale == fresh.results) << firstDifference(fresh.results, stale);

    std::string before, after;
    ASSERT_TRUE(readAll(kWorkDir + "/drifting.pwrec", before));
    const std::vector<std::string> args = {"--results", "../DRIFTING.pwrec", "../drifting.pwrec"};
    EvalRun exe;
    ASSERT_TRUE(runExe(args, exe));
    EXPECT_EQ(exe.code, "2") << exe.err;
    EXPECT_NE(exe.err.find("DRIFTING.pwrec"), std::string::npos) << exe.err;
    ASSERT_TRUE(readAll(kWorkDir + "/drifting.pwrec", after));
    EXPECT_TRUE(before == after) << "the recording was changed";
}

// An output name that is a link is written into the file it names, as on
// the host: the link stays, the file it names gets the new contents.
TEST_F(PeilwerkEvalExe, WritesThroughALinkIntoTheFileItNames) {
    EvalRun fresh, linked;
    ASSERT_TRUE(runExe({"--results", "results.csv", "../drifting.pwrec"}, fresh));
    ASSERT_EQ(fresh.code, "0") << fresh.err;
    CreateDirectoryA(localPath(kWorkDir + "/linked").c_str(), nullptr);
    ASSERT_TRUE(writeAll(kWorkDir + "/linked/target.csv", "stale\n"));
    std::string code;
    ASSERT_TRUE(runShell(kWorkDir, "rm -f link.csv && ln -s linked/target.csv link.csv", code));
    ASSERT_EQ(code, "0");
    ASSERT_TRUE(runExe({"--results", "../link.csv", "../drifting.pwrec"}, linked));
    EXPECT_EQ(linked.code, "0") << linked.err;
    std::string target;
    ASSERT_TRUE(readAll(kWorkDir + "/linked/target.csv", target));
    EXPECT_TRUE(target == fresh.results) << firstDifference(fresh.results, target);
    ASSERT_TRUE(runShell(kWorkDir, "test -L link.csv", code));
    EXPECT_EQ(code, "0") << "the link was replaced by a file";
}

// "Ωmega ł": no ANSI code page of Western Europe has either letter.
const std::string kForeignName = "\xCE\xA9mega \xC5\x82";

bool copyAs(const std::string& from, const std::string& to) {
    return CopyFileW(wide(localPath(from)).c_str(), wide(localPath(to)).c_str(), FALSE) != FALSE;
}

bool readAllWide(const std::string& unixPath, std::string& bytes) {
    HANDLE file = CreateFileW(wide(localPath(unixPath)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return true;
}

// Files named outside the ANSI code page are read and written as the host
// build does, and named in the same UTF-8 bytes on both outputs.
TEST_F(PeilwerkEvalExe, NamesOutsideTheAnsiCodePageAsTheHostBuildDoes) {
    const std::string name = kForeignName;
    ASSERT_TRUE(copyAs(kWorkDir + "/own.pwrec", kWorkDir + "/" + name + ".pwrec"));
    ASSERT_TRUE(copyAs(kWorkDir + "/cut.pwrec", kWorkDir + "/" + name + " cut.pwrec"));
    ASSERT_TRUE(copyAs(kWorkDir + "/reference.bin", kWorkDir + "/" + name + ".bin"));
    const std::string results = name + ".csv";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* code;
    };
    const Case cases[] = {
        {"recording, reference and output",
         {"--results", results, "--reference", "../" + name + ".bin", "../" + name + ".pwrec"},
         "0"},
        {"a cut recording, named on standard error",
         {"--window", "../" + name + " cut.pwrec"},
         "0"},
        {"a recording that is not there", {"../" + name + " fehlt.pwrec"}, "2"},
        {"an output that is the recording",
         {"--csv", "../" + name + ".pwrec", "../" + name + ".pwrec"},
         "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EvalRun host, exe;
        ASSERT_TRUE(runHost(c.args, host));
        ASSERT_TRUE(runExe(c.args, exe));
        EXPECT_EQ(host.code, c.code) << host.err;
        EXPECT_EQ(exe.code, c.code) << exe.err;
        EXPECT_TRUE(host.out == exe.out)
            << "standard output: " << firstDifference(host.out, exe.out);
        EXPECT_TRUE(host.err == exe.err)
            << "standard error: " << firstDifference(host.err, exe.err);
        if (std::string(c.code) == "2") {
            EXPECT_NE(host.err.find(name), std::string::npos) << host.err;
        }
    }
    std::string hostResults, exeResults;
    ASSERT_TRUE(readAllWide(kWorkDir + "/host/" + results, hostResults));
    ASSERT_TRUE(readAllWide(kWorkDir + "/exe/" + results, exeResults));
    EXPECT_GT(countLines(exeResults), 300u);
    EXPECT_TRUE(hostResults == exeResults) << firstDifference(hostResults, exeResults);
}

// A device is written straight, as a redirection would: nothing is made
// beside it and nothing renamed onto it.
TEST_F(PeilwerkEvalExe, WritesStraightIntoADevice) {
    EvalRun exe;
    ASSERT_TRUE(runExe({"--results", "NUL", "--csv", "../blocks.csv", "../drifting.pwrec"}, exe));
    EXPECT_EQ(exe.code, "0") << exe.err;
    EXPECT_TRUE(exe.err.empty()) << exe.err;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(localPath(kWorkDir + "/exe/NUL*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left beside the device: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

}  // namespace
