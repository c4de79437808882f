// logLine and appendLogText on the real log pane of dialog IDD_MAIN: the cut at
// 253 characters, the ANSI conversion, a reader's selection, scrolling, and
// a pane that keeps taking lines through a measurement of hours.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dib_canvas.h"

#include "shell/log_pane.h"
#include "shell/shell_core.h"
#include "tests/shell/shell_test_util.h"

namespace {

class LogPane : public ::testing::Test {
  protected:
    void SetUp() override {
        shelltest::clearSettingsKey();
        shelltest::resetSettings();
        ASSERT_NE(window_.get(), nullptr);
        edit_ = window_.item(IDC_LOG);
        SetWindowTextW(edit_, L"");
    }
    void TearDown() override { shelltest::clearSettingsKey(); }

    std::wstring text() const { return testutil::windowText(edit_); }
    void selection(DWORD& start, DWORD& end) const {
        SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
    }
    long firstVisibleLine() const {
        return static_cast<long>(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0));
    }
    void logLines(int count, const char* format) {
        for (int k = 0; k < count; ++k)
            logLine(format, k);
    }
    // Fills the pane to just below the bound with numbered 74-character lines.
    void fillToTheBound() {
        int k = 0;
        while (GetWindowTextLengthW(edit_) <= shellcore::kMaxPaneChars - 2 * 74) {
            logLine("Zeile %06d, etwas Text bis vierundsiebzig Zeichen ..................", k++);
        }
    }
    std::wstring lastLine() const {
        std::wstring all = text();
        size_t end = all.size() >= 2 ? all.size() - 2 : 0;
        size_t begin = all.rfind(L"\r\n", end > 0 ? end - 1 : 0);
        begin = begin == std::wstring::npos ? 0 : begin + 2;
        return all.substr(begin, end - begin);
    }

    shelltest::MainDialogWindow window_;
    HWND edit_ = nullptr;
};

TEST_F(LogPane, LinesAreCutTo253Characters) {
    std::string exact(253, 'a');
    exact[252] = 'Z';
    std::string longer(300, 'b');
    logLine("%s", exact.c_str());
    logLine("%s", longer.c_str());
    std::wstring want = std::wstring(252, L'a') + L"Z\r\n" + std::wstring(253, L'b') + L"\r\n";
    EXPECT_EQ(text(), want);
}

TEST_F(LogPane, GermanTextArrivesFromTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the program's format strings are Windows-1252";
    logLine("Unkooperativer Thread get\xF6tet!");
    logLine(
        "COM%u l\xE4sst sich nicht \xF6"
        "ffnen!",
        3u);
    logLine("Mitte: Phase=%.1f\xB0", -12.25);
    EXPECT_EQ(text(),
              L"Unkooperativer Thread get\x00F6tet!\r\nCOM3 l\x00E4sst sich nicht \x00F6"
              "ffnen!\r\n"
              L"Mitte: Phase=-12.2\x00B0\r\n");
}

DWORD WINAPI logFromAnotherThread(void*) {
    logLine("vom Arbeitsthread: %s",
            "Gr\xFC\xDF"
            "e");
    return 0;
}

TEST_F(LogPane, LinesFromAnotherThreadWaitForThisOne) {
    HANDLE thread = CreateThread(nullptr, 0, logFromAnotherThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(
        shelltest::pumpUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }));
    CloseHandle(thread);
    EXPECT_EQ(text(),
              L"vom Arbeitsthread: Gr\x00FC\x00DF"
              "e\r\n");
}

TEST_F(LogPane, NewLineScrollsIntoViewWithoutSelection) {
    logLines(60, "Zeile %d");
    EXPECT_GT(firstVisibleLine(), 40) << "the newest line is in view";
    DWORD start = 0;
    DWORD end = 0;
    selection(start, end);
    EXPECT_EQ(start, end);
    EXPECT_EQ(static_cast<int>(end), GetWindowTextLengthW(edit_)) << "caret behind the last line";
}

// A burst of lines is put in with the pane's drawing off; it is drawn again,
// with the newest line in view, without any further line coming.
TEST_F(LogPane, ShownPaneIsDrawnAgainAfterABurst) {
    ShowWindow(window_.get(), SW_SHOW);
    testutil::pumpMessages();
    ASSERT_TRUE(IsWindowVisible(edit_));
    logLines(60, "Zeile %d");
    DWORD start = GetTickCount();
    shelltest::pumpUntil([this] { return IsWindowVisible(edit_) != FALSE; }, 1000);
    EXPECT_TRUE(IsWindowVisible(edit_)) << "drawing stayed off";
    EXPECT_LT(GetTickCount() - start, 500u);
    EXPECT_GT(firstVisibleLine(), 40) << "the newest line is in view";
    RECT update = {};
    EXPECT_FALSE(GetUpdateRect(edit_, &update, FALSE)) << "painted, nothing left to paint";
    ShowWindow(window_.get(), SW_HIDE);
}

// The pane with its frame as the screen shows it.
std::vector<uint32_t> paneOnScreen(HWND edit) {
    RECT r;
    GetWindowRect(edit, &r);
    testutil::DibCanvas canvas(r.right - r.left, r.bottom - r.top);
    HDC dc = GetWindowDC(edit);
    BitBlt(canvas.dc(), 0, 0, r.right - r.left, r.bottom - r.top, dc, 0, 0, SRCCOPY);
    ReleaseDC(edit, dc);
    return canvas.read();
}

int burstLines = 0;

DWORD WINAPI logBurst(void*) {
    for (int k = 0; k < burstLines; ++k)
        logLine(
            "Mitte: Phase=%.1f\xB0, Differenz=%.1f\xB0; Ende: Phase=%.1f\xB0, Differenz=%.1f\xB0",
            k * 0.1, k * 0.2, k * 0.3, k * 0.4);
    return 0;
}

// After bursts of lines from the worker the screen shows the pane exactly as
// a repaint of all of it, frame and scroll bar included, would: the repaint
// after a burst leaves out only what has not changed.
TEST_F(LogPane, AfterABurstTheScreenShowsThePaneAsAFullRepaint) {
    ShowWindow(window_.get(), SW_SHOW);
    SetFocus(window_.item(IDC_START));  // no caret blinking in the pictures
    testutil::pumpMessages();
    struct Case {
        const char* name;
        int lines;
        bool toTheBound;
    } cases[] = {
        {"a few lines into an empty pane", 3, false},
        {"a burst that fills the view", 40, false},
        {"a long burst", 400, false},
        {"a burst at the bound", 400, true},
        {"one line at the bound", 1, true},
        {"two lines at the bound", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowTextW(edit_, L"");
        if (c.toTheBound)
            fillToTheBound();
        testutil::pumpFor(100);
        burstLines = c.lines;
        HANDLE thread = CreateThread(nullptr, 0, logBurst, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(shelltest::pumpUntil(
            [thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }));
        CloseHandle(thread);
        testutil::pumpFor(100);
        ASSERT_TRUE(IsWindowVisible(edit_));
        std::vector<uint32_t> shown = paneOnScreen(edit_);
        RedrawWindow(edit_, nullptr, nullptr,
                     RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_TRUE(shown == paneOnScreen(edit_)) << "the screen differs from a full repaint";
    }
    ShowWindow(window_.get(), SW_HIDE);
}

// Lines of a burst wait for the pane's next repaint to go in together; a
// reader meanwhile finds every one of them in, and the pane, drawn again,
// shows the newest.
TEST_F(LogPane, LinesWaitingForTheRepaintAreInForEveryReader) {
    ShowWindow(window_.get(), SW_SHOW);
    testutil::pumpMessages();
    burstLines = 20;
    HANDLE thread = CreateThread(nullptr, 0, logBurst, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Only the sent lines are served here, no timer: the burst's repaint waits.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(thread);
    EXPECT_FALSE(IsWindowVisible(edit_)) << "the burst's repaint is still to come";
    const std::wstring all = text();
    size_t lines = 0;
    for (size_t at = all.find(L"\r\n"); at != std::wstring::npos; at = all.find(L"\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 20u);
    EXPECT_NE(all.find(L"Differenz=7.6\x00B0\r\n"), std::wstring::npos) << "the last line";
    DWORD start = 0;
    DWORD end = 0;
    selection(start, end);
    EXPECT_EQ(static_cast<size_t>(end), all.size()) << "caret behind the last line";
    EXPECT_TRUE(shelltest::pumpUntil([this] { return IsWindowVisible(edit_) != FALSE; }, 1000));
    EXPECT_EQ(text(), all) << "nothing put in twice";
    ShowWindow(window_.get(), SW_HIDE);
}

TEST_F(LogPane, SelectionSurvivesANewLineWithoutScrolling) {
    logLines(60, "Zeile %d");
    SendMessageW(edit_, EM_SETSEL, 0, 0);
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
    ASSERT_EQ(firstVisibleLine(), 0);
    SendMessageW(edit_, EM_SETSEL, 9, 17);  // "Zeile 1" in the second line
    logLine("neu");
    DWORD start = 0;
    DWORD end = 0;
    selection(start, end);
    EXPECT_EQ(start, 9u);
    EXPECT_EQ(end, 17u);
    EXPECT_EQ(firstVisibleLine(), 0) << "the view does not jump";
    EXPECT_EQ(lastLine(), L"neu") << "appended behind the last line";
}

TEST_F(LogPane, CaretElsewhereNeitherSplitsALineNorScrolls) {
    logLines(60, "Zeile %d");
    SendMessageW(edit_, EM_SETSEL, 12, 12);  // inside "Zeile 1"
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
    long view = firstVisibleLine();
    logLine("neu");
    EXPECT_EQ(text().compare(0, 18, L"Zeile 0\r\nZeile 1\r\n"), 0);
    EXPECT_EQ(lastLine(), L"neu");
    DWORD start = 0;
    DWORD end = 0;
    selection(start, end);
    EXPECT_EQ(start, 12u);
    EXPECT_EQ(end, 12u);
    EXPECT_EQ(firstVisibleLine(), view);
}

TEST_F(LogPane, KeepsAppendingThroughHours) {
    // 5000 result lines are about 400000 characters, far past the edit
    // control's default limit; the oldest whole lines give way.
    for (int k = 0; k < 5000; ++k) {
        logLine(
            "Mitte: Phase=%.1f\xB0, Differenz=%.1f\xB0; Ende: Phase=%.1f\xB0, Differenz=%.1f\xB0 "
            "#%d",
            k * 0.1, -k * 0.2, k * 0.3, -k * 0.4, k);
    }
    std::wstring all = text();
    EXPECT_LE(static_cast<long>(all.size()), shellcore::kMaxPaneChars);
    EXPECT_GE(static_cast<long>(all.size()), shellcore::kKeptPaneChars - 200);
    EXPECT_NE(lastLine().find(L"#4999"), std::wstring::npos) << testutil::narrow(lastLine());
    EXPECT_EQ(all.compare(0, 6, L"Mitte:"), 0) << "only whole lines are dropped";
    EXPECT_EQ(all.compare(all.size() - 2, 2, L"\r\n"), 0);
}

TEST_F(LogPane, SelectionMovesWithTheDroppedText) {
    fillToTheBound();
    long length = GetWindowTextLengthW(edit_);
    // Mark "Zeile 002300" near the end, then push the pane over its bound.
    std::wstring all = text();
    size_t at = all.find(L"Zeile 002300");
    ASSERT_NE(at, std::wstring::npos);
    SendMessageW(edit_, EM_SETSEL, at, at + 12);
    logLines(10, "mehr %d .................................................................. ");
    DWORD start = 0;
    DWORD end = 0;
    selection(start, end);
    all = text();
    ASSERT_LT(static_cast<long>(all.size()), length) << "old lines were dropped";
    ASSERT_LT(end, all.size());
    EXPECT_EQ(all.substr(start, end - start), L"Zeile 002300");
    EXPECT_EQ(lastLine().compare(0, 6, L"mehr 9"), 0) << "still appended at the end";
}

TEST_F(LogPane, CaretInTheDroppedTextGoesToTheEnd) {
    fillToTheBound();
    SendMessageW(edit_, EM_SETSEL, 3, 3);
    logLines(10, "mehr %d .................................................................. ");
    EXPECT_EQ(lastLine().compare(0, 6, L"mehr 9"), 0);
    EXPECT_EQ(text().find(L"mehr"), text().find(L"mehr 0")) << "no line went in elsewhere";
    DWORD start = 0;
    DWORD end = 0;
    selection(start, end);
    EXPECT_EQ(start, end);
    EXPECT_EQ(static_cast<int>(end), GetWindowTextLengthW(edit_));
}

}  // namespace
