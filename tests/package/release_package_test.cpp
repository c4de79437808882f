// The release package as its user meets it: unpacked into an empty folder
// (by the test's set-up, with Info-ZIP's unzip rather than the tool that
// packed it), the folder holds the three programs and the guide, and each
// program starts from there: Peilwerk and glimmbild open their windows and
// end when closed, peilwerk_eval evaluates a recording.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sensor/protocol_framing.h"
#include "tests/support/file_bytes.h"
#include "tools/sensor_sim/recording.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double kPi = 3.14159265358979323846;

// The folder in Wine's view of the build tree (drive Z: is the root).
std::string packageDir() {
    std::string path = "Z:" PW_PACKAGE_DIR;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string inPackage(const char* name) {
    return packageDir() + "\\" + name;
}

using filebytes::readAll;

TEST(ReleasePackage, HoldsTheThreeProgramsAndTheGuide) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((packageDir() + "\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << packageDir();
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Anleitung.txt", "Peilwerk.exe", "glimmbild.exe",
                                               "peilwerk_eval.exe"}));

    // Notepad of every Windows version reads it as UTF-8 and breaks its lines.
    std::string guide;
    ASSERT_TRUE(readAll(inPackage("Anleitung.txt"), guide));
    EXPECT_EQ(guide.substr(0, 3), "\xEF\xBB\xBF");
    size_t lineEnds = 0, bareLineEnds = 0;
    for (size_t k = 0; k < guide.size(); ++k) {
        if (guide[k] == '\n') {
            ++lineEnds;
            bareLineEnds += k == 0 || guide[k - 1] != '\r';
        }
    }
    EXPECT_GT(lineEnds, 20u);
    EXPECT_EQ(bareLineEnds, 0u);
    EXPECT_EQ(guide.find('@'), std::string::npos) << "a placeholder left in the guide";
}

// The program's own version block is what Windows shows for the file: the
// zip and the guide are named after its text ("1.02 (3/24)" gives
// Peilwerk-1.02-win64.zip and "Version 1.02 (3/24)"), and its numbers are
// the project's.
TEST(ReleasePackage, IsNamedAfterPeilwerksVersionBlock) {
    const std::string path = inPackage("Peilwerk.exe");
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), PW_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), PW_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), PW_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), PW_VERSION_MINOR);

    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040704b0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    const std::string version = text;
    const std::string zip = PW_PACKAGE_ZIP;
    EXPECT_EQ(zip.substr(zip.rfind('/') + 1),
              "Peilwerk-" + version.substr(0, version.find(' ')) + "-win64.zip");
    std::string guide;
    ASSERT_TRUE(readAll(inPackage("Anleitung.txt"), guide));
    EXPECT_NE(guide.find("Version " + version + ","), std::string::npos) << version;
}

struct ProcessWindow {
    DWORD process;
    HWND window;
};

BOOL CALLBACK findProcessWindow(HWND window, LPARAM data) {
    ProcessWindow* wanted = reinterpret_cast<ProcessWindow*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != wanted->process || !IsWindowVisible(window))
        return TRUE;
    wanted->window = window;
    return FALSE;
}

// The process's visible top-level window, once it has one.
HWND waitForWindow(DWORD process, HANDLE handle, DWORD timeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        ProcessWindow found = {process, nullptr};
        EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&found));
        if (found.window)
            return found.window;
        if (WaitForSingleObject(handle, 50) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

std::string windowClass(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string windowTitle(HWND window) {
    char title[128] = {};
    GetWindowTextA(window, title, sizeof title);
    return title;
}

TEST(ReleasePackage, ProgramsStartFromTheFolderAndCloseAgain) {
    struct Case {
        const char* program;
        const char* windowClass;
        const char* title;
        DWORD exitCode;  // Peilwerk's dialog ends through IDCANCEL when closed
    };
    const Case cases[] = {
        {"Peilwerk.exe", "#32770", "Peilwerk", 2},
        {"glimmbild.exe", "glimmbild", "Digitaler Phosphor", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string path = inPackage(c.program);
        std::string commandLine = "\"" + path + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, packageDir().c_str(), &startup, &process))
            << GetLastError();
        HWND window = waitForWindow(process.dwProcessId, process.hProcess, 30000);
        EXPECT_NE(window, nullptr) << "no window";
        if (window) {
            EXPECT_EQ(windowClass(window), c.windowClass);
            EXPECT_EQ(windowTitle(window), c.title);
            // What the window's close box sends.
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended) << "still running after its window was closed";
        DWORD exitCode = 0;
        if (!ended) {
            TerminateProcess(process.hProcess, 98);
        } else {
            ASSERT_TRUE(GetExitCodeProcess(process.hProcess, &exitCode));
            EXPECT_EQ(exitCode, c.exitCode);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

// Two cosines on a bin of a block of 256 samples, with the sensor's
// rounding: the evaluation finds their phases to the last digit shown.
Bytes toneAnswer(double iDeg, double qDeg) {
    const int count = 256;
    Bytes answer = {API_SUCCESS, 1, 0};
    for (int n = 0; n < count; ++n) {
        for (double deg : {iDeg, qDeg})
            answer.push_back(
                encodeSampleByte(120 * std::cos(2 * kPi * 20 * n / count + deg * kPi / 180)));
    }
    return answer;
}

HANDLE inheritableOutput(const std::string& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ReleasePackage, EvaluatorEvaluatesARecordingFromTheFolder) {
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string base = std::string(temp) + "pw_release_package";
    const std::string recording = base + ".pwrec", results = base + "_results.csv";
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.open(recording));
        // Peilwerk evaluates none of a measurement's first block, nor does
        // the evaluator.
        const Bytes first = toneAnswer(0, 30);
        const Bytes blocks[] = {first,
                                toneAnswer(0.3 * 180 / kPi, 0.3 * 180 / kPi + 30),
                                {API_SUCCESS, 0, 0},
                                toneAnswer(-100, -160)};
        uint64_t time = 0;
        for (const Bytes& block : blocks)
            ASSERT_TRUE(writer.add(time += 4000, block.data(), block.size()));
    }
    const std::string out = base + ".out", err = base + ".err";
    HANDLE outFile = inheritableOutput(out), errFile = inheritableOutput(err);
    ASSERT_NE(outFile, INVALID_HANDLE_VALUE);
    ASSERT_NE(errFile, INVALID_HANDLE_VALUE);
    const std::string path = inPackage("peilwerk_eval.exe");
    std::string commandLine =
        "\"" + path + "\" --results \"" + results + "\" \"" + recording + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process = {};
    const bool started = CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, packageDir().c_str(), &startup, &process);
    CloseHandle(outFile);
    CloseHandle(errFile);
    ASSERT_TRUE(started) << GetLastError();
    const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    DWORD exitCode = 99;
    if (!ended)
        TerminateProcess(process.hProcess, 98);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ended);

    std::string lines, errors, rows;
    readAll(out, lines);
    readAll(err, errors);
    EXPECT_EQ(exitCode, 0u) << errors;
    EXPECT_EQ(lines,
              "Mitte: Phase=17.2\xC2\xB0, Differenz=30.0\xC2\xB0; "
              "Ende: Phase=17.2\xC2\xB0, Differenz=30.0\xC2\xB0\n"
              "get_measurement: Keine Daten!\n"
              "Mitte: Phase=-100.0\xC2\xB0, Differenz=-60.0\xC2\xB0; "
              "Ende: Phase=-100.0\xC2\xB0, Differenz=-60.0\xC2\xB0\n");
    ASSERT_TRUE(readAll(results, rows));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 5);
    EXPECT_NE(rows.find("\n0,4000,,,,,0,0,0\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\n2,12000,,,,,0,0,0\n"), std::string::npos) << rows;
    for (const std::string& file : {recording, results, out, err})
        DeleteFileA(file.c_str());
}

}  // namespace
