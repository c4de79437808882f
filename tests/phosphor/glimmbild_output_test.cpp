// The real glimmbild.exe started as a child: its lines in the file or pipe
// its standard output was given, else on the console it attaches to, or
// without a console in the debugger output.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phosphor/phosphor_platform.h"
#include "phosphor/phosphor_renderer.h"

namespace {

// The program's path in Wine's view of the build tree (drive Z: is the root).
std::string programPath() {
    std::string path = "Z:" GLIMMBILD_EXE;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

std::vector<std::string> reportLines;

void keepReportLine(const char* text) {
    std::string line = text;
    reportLines.push_back(line.substr(0, line.size() - 2));
}

// What reportCpuFeatures prints on this processor.
std::vector<std::string> expectedReport() {
    reportLines.clear();
    PhosphorPlatform saved = phosphorPlatform;
    phosphorPlatform.writeText = keepReportLine;
    reportCpuFeatures();
    phosphorPlatform = saved;
    return reportLines;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::vector<std::string> consoleRows(HANDLE console);

// The start-up lines, then for every paint the three stage times.
void expectProgramLines(const std::vector<std::string>& lines) {
    std::vector<std::string> report = expectedReport();
    ASSERT_GE(lines.size(), report.size() + 4) << "too few lines";
    for (size_t i = 0; i < report.size(); ++i)
        EXPECT_EQ(lines[i], report[i]);
    EXPECT_TRUE(startsWith(lines[report.size()], "calcpoints(")) << lines[report.size()];
    EXPECT_NE(lines[report.size()].find(" KByte"), std::string::npos);
    size_t stage = 0;
    const char* stages[] = {"addPoints dauerte ", "addColors dauerte ", "SetDIBits dauerte "};
    for (size_t i = report.size() + 1; i < lines.size(); ++i) {
        if (startsWith(lines[i], "calcpoints("))
            continue;  // a later resize
        EXPECT_TRUE(startsWith(lines[i], stages[stage % 3])) << i << ": " << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - 3), " ms") << lines[i];
        ++stage;
    }
    EXPECT_GE(stage, 3u);
    EXPECT_EQ(stage % 3, 0u);
}

// Closes the program's window once it exists and has painted.
bool closeProgramWindow() {
    HWND window = FindWindowA("glimmbild", nullptr);
    return window && PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST(GlimmbildOutput, WithoutAConsoleLinesGoToTheDebugger) {
    FreeConsole();
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::string path = programPath();
    ASSERT_TRUE(CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE,
                               DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS, nullptr, nullptr,
                               &startup, &process))
        << path << " error " << GetLastError();
    std::vector<std::string> lines;
    DWORD exitCode = 99;
    bool closed = false;
    DWORD start = GetTickCount();
    for (bool running = true; running && GetTickCount() - start < 30000;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 100)) {
            continue;
        }
        switch (event.dwDebugEventCode) {
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
                std::string text(info.nDebugStringLength, '\0');
                SIZE_T got = 0;
                ReadProcessMemory(process.hProcess, info.lpDebugStringData, &text[0], text.size(),
                                  &got);
                text.resize(got);
                text = text.c_str();  // up to the terminating zero
                if (text.size() >= 2)
                    text.resize(text.size() - 2);  // CR LF
                lines.push_back(text);
                break;
            }
            case CREATE_PROCESS_DEBUG_EVENT:
                CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                exitCode = event.u.ExitProcess.dwExitCode;
                running = false;
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId,
                           event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT
                               ? DBG_EXCEPTION_NOT_HANDLED
                               : DBG_CONTINUE);
        if (!closed && !lines.empty() && startsWith(lines.back(), "SetDIBits")) {
            closed = closeProgramWindow();
        }
    }
    if (exitCode == 99)
        TerminateProcess(process.hProcess, 98);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(closed);
    EXPECT_EQ(exitCode, 0u);
    expectProgramLines(lines);
}

// Waits until the child's window has painted once, closes it and waits for
// the end of the process.
DWORD closeAfterFirstPaint(HANDLE process, HANDLE console) {
    DWORD start = GetTickCount();
    bool closed = false;
    while (GetTickCount() - start < 30000) {
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
            break;
        bool painted = false;
        for (const std::string& row : consoleRows(console))
            painted |= startsWith(row, "SetDIBits");
        if (!closed && painted)
            closed = closeProgramWindow();
    }
    DWORD exitCode = 99;
    GetExitCodeProcess(process, &exitCode);
    if (exitCode == STILL_ACTIVE)
        TerminateProcess(process, 98);
    return exitCode;
}

// The rows of the console up to the cursor, without trailing blanks.
std::vector<std::string> consoleRows(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(console, &info);
    std::vector<std::string> rows;
    for (SHORT y = 0; y < info.dwCursorPosition.Y; ++y) {
        std::string row(info.dwSize.X, ' ');
        DWORD got = 0;
        ReadConsoleOutputCharacterA(console, &row[0], info.dwSize.X, COORD{0, y}, &got);
        row.resize(std::min<size_t>(got, row.find_last_not_of(' ') + 1));
        rows.push_back(row);
    }
    return rows;
}

// A fresh console of this test program standing in for the shell's: it
// shows a prompt, then starts the program, detached as a shell would start a
// GUI program or inheriting the console as Wine also does.
TEST(GlimmbildOutput, FromAConsoleTheLinesGoToIt) {
    const struct {
        const char* name;
        DWORD flags;
    } cases[] = {{"detached", DETACHED_PROCESS}, {"inheriting", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
        HANDLE console =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(console, INVALID_HANDLE_VALUE);
        DWORD mode = 0;
        GetConsoleMode(console, &mode);
        SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        DWORD written = 0;
        WriteConsoleA(console, "C:\\> ", 4, &written, nullptr);

        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        std::string path = programPath();
        ASSERT_TRUE(CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, c.flags, nullptr,
                                   nullptr, &startup, &process))
            << path << ": error " << GetLastError();
        DWORD exitCode = closeAfterFirstPaint(process.hProcess, console);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(exitCode, 0u);

        std::vector<std::string> rows = consoleRows(console);
        ASSERT_FALSE(rows.empty());
        // The first line returns to the prompt's start and erases it. Wine's
        // console keeps the erase sequence as text over the prompt instead of
        // obeying it, so only a terminal shows the empty line.
        EXPECT_TRUE(rows[0].empty() || startsWith(rows[0], "\x1B[K")) << rows[0];
        expectProgramLines(std::vector<std::string>(rows.begin() + 1, rows.end()));
        CloseHandle(console);
        FreeConsole();
    }
}

// The lines of a text that came in so far, CR LF or LF ended.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Standard output redirected into a file or a pipe, as `glimmbild.exe >
// times.txt` or `| more` does, with no console to attach to: the lines go
// there and nothing of a console's (no erase sequence) goes with them.
TEST(GlimmbildOutput, RedirectedTheLinesGoWhereStandardOutputGoes) {
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        FreeConsole();
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        char file[MAX_PATH] = {};
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "gbo", 0, file);
        HANDLE reader = INVALID_HANDLE_VALUE, writer = INVALID_HANDLE_VALUE;
        if (pipe) {
            ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 1 << 16));
            SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
        } else {
            writer = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
            reader = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        }
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writer;
        startup.hStdError = writer;
        PROCESS_INFORMATION process = {};
        std::string path = programPath();
        ASSERT_TRUE(CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                   nullptr, nullptr, &startup, &process))
            << path << ": error " << GetLastError();
        CloseHandle(writer);
        std::string text;
        bool closed = false;
        DWORD exitCode = STILL_ACTIVE;
        for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
            const bool ended = WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0;
            DWORD ready = 0;
            while ((pipe ? PeekNamedPipe(reader, nullptr, 0, nullptr, &ready, nullptr) && ready
                         : true)) {
                char chunk[4096];
                DWORD got = 0;
                if (!ReadFile(reader, chunk, sizeof chunk, &got, nullptr) || got == 0)
                    break;
                text.append(chunk, got);
            }
            if (ended)
                break;
            if (!closed && text.find("SetDIBits") != std::string::npos)
                closed = closeProgramWindow();
        }
        GetExitCodeProcess(process.hProcess, &exitCode);
        if (exitCode == STILL_ACTIVE)
            TerminateProcess(process.hProcess, 98);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(reader);
        DeleteFileA(file);
        EXPECT_TRUE(closed);
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(text.find('\x1B'), std::string::npos);
        expectProgramLines(textLines(text));
    }
}

}  // namespace
