// IDD_MAIN with its own procedure: start-up state, the layout pass on
// resizing, the minimum size and closing through IDCANCEL and IDOK.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "common/check_boxes.h"
#include "measurement/acquisition_worker.h"
#include "measurement/dialog_wire.h"
#include "measurement/replay_source.h"
#include "measurement/session_recorder.h"
#include "shell/log_pane.h"
#include "shell/session_menu.h"
#include "shell/worker_control.h"
#include "tests/shell/shell_test_util.h"

namespace {

using shelltest::pumpUntil;

// GetWindowRect answers in screen coordinates; mapping the RECT as two points brings it into the
// dialog's client area, so rectangles taken before and after the dialog itself moves can be
// compared.
RECT childRect(HWND dialog, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Direct children in z-order. The tests match controls across snapshots by index alone, so this
// order must stay the same between two calls.
std::vector<HWND> children(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

std::vector<RECT> childRects(HWND dialog) {
    std::vector<RECT> out;
    for (HWND c : children(dialog))
        out.push_back(childRect(dialog, c));
    return out;
}

SIZE clientSize(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

class MainDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The key is cleared before resetSettings, which loads whatever record it finds there; the
        // other way round, a record left behind earlier would reach the dialog.
        shelltest::clearSettingsKey();
        shelltest::resetSettings();
        window_.reset(new shelltest::MainDialogWindow);
        ASSERT_NE(dialog(), nullptr);
    }
    void TearDown() override {
        window_.reset();
        shelltest::clearSettingsKey();
    }
    HWND dialog() const { return window_->get(); }

    std::unique_ptr<shelltest::MainDialogWindow> window_;
};

// What another thread sends over the wire, and what it gets back.
struct WireCall {
    UINT message;
    LPARAM lParam;
};

DWORD WINAPI sendOverTheWire(void* call) {
    WireCall& c = *static_cast<WireCall*>(call);
    SendMessageW(mainDialog, c.message, 0, c.lParam);
    return 0;
}

void sendFromAnotherThread(UINT message, LPARAM lParam) {
    WireCall call{message, lParam};
    HANDLE thread = CreateThread(nullptr, 0, sendOverTheWire, &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    pumpUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
    CloseHandle(thread);
}

// The dialog answers the worker's wire itself: the boxes as they stand, in
// one message, and a line into the pane.
TEST_F(MainDialogTest, TheDialogAnswersTheWorkersWire) {
    struct Case {
        bool remember, subtract, windowing, visual;
    };
    const Case cases[] = {{false, false, false, false},
                          {true, false, true, false},
                          {false, true, false, true},
                          {true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remember + 2 * c.subtract + 4 * c.windowing + 8 * c.visual);
        CheckDlgButton(dialog(), IDC_REMEMBER, c.remember ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog(), IDC_SUBTRACT, c.subtract ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog(), IDC_WINDOWING, c.windowing ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog(), IDC_VISUAL, c.visual ? BST_CHECKED : BST_UNCHECKED);
        CheckBoxes boxes;
        boxes.remember = !c.remember;  // every field must be written
        boxes.subtract = !c.subtract;
        boxes.windowing = !c.windowing;
        boxes.visual = !c.visual;
        sendFromAnotherThread(kCheckBoxesMessage, reinterpret_cast<LPARAM>(&boxes));
        EXPECT_EQ(boxes.remember, c.remember);
        EXPECT_EQ(boxes.subtract, c.subtract);
        EXPECT_EQ(boxes.windowing, c.windowing);
        EXPECT_EQ(boxes.visual, c.visual);
    }
    SetDlgItemTextW(dialog(), IDC_LOG, L"");
    const wchar_t line[] = L"vom Draht\r\n";
    sendFromAnotherThread(kLogLineMessage, reinterpret_cast<LPARAM>(line));
    pumpUntil([this] { return shelltest::itemText(dialog(), IDC_LOG) == L"vom Draht\r\n"; });
    EXPECT_EQ(shelltest::itemText(dialog(), IDC_LOG), L"vom Draht\r\n");
}

TEST_F(MainDialogTest, StartUpState) {
    EXPECT_EQ(mainDialog, dialog());
    EXPECT_EQ(IsDlgButtonChecked(dialog(), IDC_VISUAL), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog(), IDC_SUBTRACT), BST_UNCHECKED) << "no stored reference";
    EXPECT_EQ(shelltest::itemText(dialog(), IDC_START), L"&Start");
    HICON icon = reinterpret_cast<HICON>(GetClassLongPtrW(dialog(), GCLP_HICON));
    EXPECT_NE(icon, nullptr);
    EXPECT_NE(GetClassLongPtrW(dialog(), GCLP_HICONSM), 0u);
    // The pane takes far more than the edit control's default 30000 characters.
    EXPECT_GT(SendMessageW(GetDlgItem(dialog(), IDC_LOG), EM_GETLIMITTEXT, 0, 0), 200000);
}

// One test, as hiding a shown window costs Wine two seconds without a
// window manager.
TEST_F(MainDialogTest, LayoutOnMinimiseRestoreAndMaximise) {
    ShowWindow(dialog(), SW_SHOWNORMAL);
    testutil::pumpMessages();
    std::vector<HWND> all = children(dialog());
    std::vector<RECT> before = childRects(dialog());
    SIZE layoutBefore = lastLayoutSize();

    ShowWindow(dialog(), SW_MINIMIZE);
    testutil::pumpMessages();
    EXPECT_EQ(lastLayoutSize().cx, layoutBefore.cx) << "minimised sizes are ignored";
    EXPECT_EQ(lastLayoutSize().cy, layoutBefore.cy);
    ShowWindow(dialog(), SW_RESTORE);
    testutil::pumpMessages();
    std::vector<RECT> restored = childRects(dialog());
    ASSERT_EQ(restored.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k) {
        EXPECT_TRUE(EqualRect(&before[k], &restored[k])) << "restored to the old size, " << k;
    }

    SIZE clientBefore = clientSize(dialog());
    ShowWindow(dialog(), SW_MAXIMIZE);
    testutil::pumpMessages();
    ASSERT_TRUE(IsZoomed(dialog()));
    SIZE clientAfter = clientSize(dialog());
    int dx = clientAfter.cx - clientBefore.cx;
    int dy = clientAfter.cy - clientBefore.cy;
    // Without real growth in both directions the comparisons below would pass even if no child had
    // moved.
    ASSERT_GT(dx, 0);
    ASSERT_GT(dy, 0);
    EXPECT_EQ(lastLayoutSize().cx, clientAfter.cx);
    EXPECT_EQ(lastLayoutSize().cy, clientAfter.cy);

    // The walk begins at the group box in front of IDC_PLOT_IQ.
    size_t walkStart = 0;
    while (walkStart < all.size() && GetDlgCtrlID(all[walkStart + 1]) != IDC_PLOT_IQ)
        ++walkStart;
    // Index 13 is the group box and 14 the plot, so a control added in front of them in the dialog
    // fails here first, before the rectangle checks.
    ASSERT_EQ(walkStart, 13u);
    for (size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        RECT want = before[k];
        // Children before the walk stay put. With dx 200 and dy 100, child 14 at (10, 20, 300,
        // 200) is expected at (10, 20, 500, 300), while child 15 at (10, 210, 300, 260) keeps its
        // height and goes to (10, 310, 500, 360).
        if (k >= walkStart) {
            want.right += dx;
            if (k < walkStart + 2) {
                want.bottom += dy;
            } else {
                OffsetRect(&want, 0, dy);
            }
        }
        RECT got = childRect(dialog(), all[k]);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right, want.right);
        EXPECT_EQ(got.bottom, want.bottom);
    }
    // The log pane stays at the bottom edge.
    EXPECT_EQ(clientAfter.cy - childRect(dialog(), GetDlgItem(dialog(), IDC_LOG)).bottom,
              clientBefore.cy - before.back().bottom);

    ShowWindow(dialog(), SW_RESTORE);
    testutil::pumpMessages();
    restored = childRects(dialog());
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_TRUE(EqualRect(&before[k], &restored[k])) << k;
}

TEST_F(MainDialogTest, CannotBeMadeSmallerThanAtCreation) {
    RECT window;
    GetWindowRect(dialog(), &window);
    SIZE created = minimumTrackSize();
    EXPECT_EQ(created.cx, window.right - window.left);
    EXPECT_EQ(created.cy, window.bottom - window.top);
    MINMAXINFO info = {};
    SendMessageW(dialog(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, created.cx);
    EXPECT_EQ(info.ptMinTrackSize.y, created.cy);

    // Asks for half the size in each direction; the system applies the minimum track size to a
    // sizable window here too, so one created at 800 by 600 must refuse 400 by 300.
    SetWindowPos(dialog(), nullptr, 0, 0, created.cx / 2, created.cy / 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    testutil::pumpMessages();
    GetWindowRect(dialog(), &window);
    EXPECT_EQ(window.right - window.left, created.cx);
    EXPECT_EQ(window.bottom - window.top, created.cy);
}

TEST_F(MainDialogTest, SizeMessagesOfOtherKindsAreIgnored) {
    std::vector<RECT> before = childRects(dialog());
    // Both sizes differ from the real client area, so a layout pass run for either message would
    // show in the rectangles.
    SendMessageW(dialog(), WM_SIZE, SIZE_MAXSHOW, MAKELPARAM(2000, 2000));
    SendMessageW(dialog(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    std::vector<RECT> after = childRects(dialog());
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_TRUE(EqualRect(&before[k], &after[k])) << k;
}

// Modal runs, driven from a thread timer inside the dialog's own loop.
std::atomic<int> step{0};
std::atomic<bool> workerRan{false};

// Takes the place of acquisitionWorker for a modal run and ends only when stopRequested turns
// non-zero, logging all the while.
DWORD WINAPI runUntilStopped(void*) {
    workerRan.store(true);
    while (stopRequested.load() == 0) {
        logLine("Messung");
        Sleep(2);
    }
    return 0;
}

UINT closeCommand = IDCANCEL;

void CALLBACK driveModal(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!mainDialog)
        return;
    if (step.load() == 0) {
        // As the Start button starts the program's own worker.
        startWorker(mainDialog, runUntilStopped);
        step.store(1);
    } else if (step.load() == 1 && workerRan.load()) {
        step.store(2);
        KillTimer(nullptr, timer);
        PostMessageW(mainDialog, WM_COMMAND, MAKEWPARAM(closeCommand, 0), 0);
    }
}

INT_PTR runModal(UINT command) {
    step.store(0);
    workerRan.store(false);
    closeCommand = command;
    routeLogToDialog();
    registerPlotClass();
    appInstance = GetModuleHandleW(nullptr);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, driveModal);
    INT_PTR result =
        DialogBoxParamW(appInstance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, mainDialogProc, 0);
    KillTimer(nullptr, timer);
    return result;
}

class ModalClose : public ::testing::Test {
  protected:
    void SetUp() override {
        shelltest::clearSettingsKey();
        shelltest::resetSettings();
    }
    void TearDown() override {
        // IDOK leaves the worker running, so it has to be stopped here; stopWorker is tried again
        // until it reports success or the wait runs out.
        pumpUntil([] { return stopWorker(); });
        shelltest::clearSettingsKey();
    }
};

TEST_F(ModalClose, CancelWhileRunningStopsTheWorkerAndSaves) {
    // Changed in memory only, so finding 460800 in the registry afterwards proves that IDCANCEL
    // saved.
    settings.baudRate = 460800;
    EXPECT_EQ(runModal(IDCANCEL), 2);
    EXPECT_FALSE(workerExists()) << "stopped before the dialog ended";
    ComSelRecord stored = {};
    ASSERT_TRUE(shelltest::readComSel(stored));
    EXPECT_EQ(stored.baudRate, 460800u);
    EXPECT_NE(stored.placementFlag, 0);
    EXPECT_GT(stored.right, stored.left);
}

TEST_F(ModalClose, OkSavesAndLeavesTheWorker) {
    EXPECT_EQ(runModal(IDOK), 1);
    EXPECT_TRUE(workerExists()) << "IDOK does not stop the worker";
    ComSelRecord stored = {};
    EXPECT_TRUE(shelltest::readComSel(stored));
}

// The system menu's two items: their texts, and a check mark exactly while
// recording or replay is chosen; chosen again, an item turns its choice off
// without asking for a file.
TEST_F(MainDialogTest, SystemMenuItemsShowAndTurnOffTheirChoice) {
    HMENU menu = GetSystemMenu(dialog(), FALSE);
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char* name;
        UINT command;
        const wchar_t* text;
        void (*choose)(const wchar_t*);
        bool (*chosen)();
    };
    const Case cases[] = {
        {"record", kRecordCommand, L"Messung aufzeichnen\u2026",
         [](const wchar_t* path) { chooseRecording(path); }, recordingChosen},
        {"replay", kReplayCommand, L"Aufzeichnung abspielen\u2026", chooseReplay, replayChosen},
    };
    auto checkedNow = [&](UINT command) {
        SendMessageW(dialog(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, 1));
        return (GetMenuState(menu, command, MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t text[64] = {};
        ASSERT_GT(GetMenuStringW(menu, c.command, text, 64, MF_BYCOMMAND), 0);
        EXPECT_STREQ(text, c.text);
        EXPECT_FALSE(checkedNow(c.command));
        c.choose(L"C:\\sessions\\a.pwrec");
        EXPECT_TRUE(checkedNow(c.command));
        SendMessageW(dialog(), WM_SYSCOMMAND, c.command, 0);
        EXPECT_FALSE(c.chosen());
        EXPECT_FALSE(checkedNow(c.command));
    }
}

// The items open the save and the open dialog, with their own titles, and
// take the file picked there; a cancelled dialog changes nothing. A second
// thread answers the dialog as a user would.
TEST_F(MainDialogTest, SystemMenuItemsAskForTheFile) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    // The replay's file exists; the recording's does not yet, so the save
    // dialog asks nothing more.
    const std::wstring file = std::wstring(folder) + L"menu_test.pwrec";
    const std::wstring fresh = std::wstring(folder) + L"menu_test_new.pwrec";
    DeleteFileW(fresh.c_str());
    HANDLE existing =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(existing, INVALID_HANDLE_VALUE);
    CloseHandle(existing);
    struct Case {
        const char* name;
        UINT command;
        const wchar_t* title;
        bool pick;
        const std::wstring* file;
        bool (*chosen)();
        const wchar_t* (*path)();
    };
    const Case cases[] = {
        {"record, cancelled", kRecordCommand, L"Messung aufzeichnen", false, &fresh,
         recordingChosen, recordingPath},
        {"record", kRecordCommand, L"Messung aufzeichnen", true, &fresh, recordingChosen,
         recordingPath},
        {"replay, cancelled", kReplayCommand, L"Aufzeichnung abspielen", false, &file, replayChosen,
         replayPath},
        {"replay", kReplayCommand, L"Aufzeichnung abspielen", true, &file, replayChosen,
         replayPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Answer {
            const wchar_t* title;
            const std::wstring* file;
            bool pick;
            std::atomic<bool> found{false};
        } answer{c.title, c.file, c.pick};
        HANDLE user = CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                Answer& a = *static_cast<Answer*>(p);
                HWND box = nullptr;
                for (int k = 0; k < 500 && !box; ++k, Sleep(10))
                    box = FindWindowW(L"#32770", a.title);
                if (!box)
                    return 1;
                a.found = true;
                Sleep(200);
                if (a.pick) {
                    // The file name field: a combo box (Explorer style) or an edit.
                    HWND name = GetDlgItem(box, 0x47C);
                    if (!name)
                        name = GetDlgItem(box, 0x480);
                    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.file->c_str()));
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                } else {
                    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                }
                return 0;
            },
            &answer, 0, nullptr);
        ASSERT_NE(user, nullptr);
        SendMessageW(dialog(), WM_SYSCOMMAND, c.command, 0);
        WaitForSingleObject(user, 10000);
        CloseHandle(user);
        EXPECT_TRUE(answer.found);
        EXPECT_EQ(c.chosen(), c.pick);
        if (c.pick) {
            EXPECT_EQ(_wcsicmp(c.path(), c.file->c_str()), 0);
        }
        chooseRecording(nullptr);
        chooseReplay(nullptr);
    }
    DeleteFileW(file.c_str());
}

// Recording chosen while a measurement runs starts with the next Start,
// and until then the item says so; once a run records, or while none runs,
// the item reads as ever.
TEST_F(MainDialogTest, RecordingChosenWhileMeasuringSaysItWaitsForStart) {
    HMENU menu = GetSystemMenu(dialog(), FALSE);
    ASSERT_NE(menu, nullptr);
    auto itemText = [&] {
        SendMessageW(dialog(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, 1));
        wchar_t text[128] = {};
        GetMenuStringW(menu, kRecordCommand, text, 128, MF_BYCOMMAND);
        return std::wstring(text);
    };
    auto startStop = [&] {
        SendMessageW(dialog(), WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog(), IDC_START)));
    };
    const std::wstring plain = L"Messung aufzeichnen\u2026";
    const std::wstring waiting = L"Messung aufzeichnen\u2026 (ab dem n\u00E4chsten Start)";
    ASSERT_TRUE(startWorker(dialog(), runUntilStopped));
    chooseRecording(L"C:\\sessions\\a.pwrec");
    EXPECT_EQ(itemText(), waiting);
    EXPECT_EQ(GetMenuState(menu, kRecordCommand, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    startStop();
    EXPECT_TRUE(pumpUntil([] { return !workerExists(); }));
    EXPECT_EQ(itemText(), plain) << "no measurement to wait for";
    ASSERT_TRUE(startWorker(dialog(), runUntilStopped));
    EXPECT_EQ(itemText(), plain) << "this run records";
    // Chosen again meanwhile (off, then on), it waits for the next Start again.
    SendMessageW(dialog(), WM_SYSCOMMAND, kRecordCommand, 0);
    chooseRecording(L"C:\\sessions\\a.pwrec");
    EXPECT_EQ(itemText(), waiting);
    startStop();
    EXPECT_TRUE(pumpUntil([] { return !workerExists(); }));
    chooseRecording(nullptr);
}

TEST(SessionArguments, RecordAndReplayTakeAFileAndAnythingElseIsRefused) {
    struct Case {
        const wchar_t* commandLine;
        bool understood;
        const wchar_t* record;
        const wchar_t* replay;
    };
    const Case cases[] = {
        {L"Peilwerk.exe", true, L"", L""},
        {L"Peilwerk.exe --record a.pwrec", true, L"a.pwrec", L""},
        {L"Peilwerk.exe --replay \"C:\\x y\\b.pwrec\" --record c", true, L"c", L"C:\\x y\\b.pwrec"},
        {L"Peilwerk.exe --record", false, L"", L""},
        {L"Peilwerk.exe --recorder a.pwrec", false, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.commandLine)));
        chooseRecording(nullptr);
        chooseReplay(nullptr);
        EXPECT_EQ(takeSessionArguments(c.commandLine), c.understood);
        EXPECT_STREQ(recordingPath(), c.record);
        EXPECT_STREQ(replayPath(), c.replay);
    }
    chooseRecording(nullptr);
    chooseReplay(nullptr);
}

}  // namespace
