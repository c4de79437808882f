// The movement plot in the main dialog: its system-menu items and their
// stored choices, the carrier dialog's refusals, the points the worker feeds
// shown in plot 104 with the window following or scrolled back, and plot
// 104 as its configuration made it once the plot is off again.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "measurement/time_course_feed.h"
#include "plot/data_source.h"
#include "plot/plot_instance.h"
#include "plot/trace.h"
#include "shell/time_course_menu.h"
#include "shell/time_course_settings.h"
#include "shell/time_course_view.h"
#include "signal/displacement.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/dib_canvas.h"

namespace {

using shelltest::pumpUntil;

constexpr wchar_t kKey[] = L"Software\\Lindgrau\\Peilwerk";
constexpr double kPi = 3.14159265358979323846;

bool readDrawing(DWORD& value) {
    DWORD size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, kKey, L"Zeitverlauf", RRF_RT_REG_DWORD, nullptr, &value,
                        &size) == ERROR_SUCCESS;
}

std::wstring readCarrier() {
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"Tr\u00E4gerfrequenz", RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS)
        return L"<none>";
    return text;
}

void writeStored(DWORD drawing, const wchar_t* carrier) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, L"Zeitverlauf", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&drawing),
                   sizeof drawing);
    RegSetValueExW(key, L"Tr\u00E4gerfrequenz", 0, REG_SZ, reinterpret_cast<const BYTE*>(carrier),
                   static_cast<DWORD>((wcslen(carrier) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

class TimeCourseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shelltest::clearSettingsKey();
        shelltest::resetSettings();
        timeCourseSettings = TimeCourseSettings();
    }
    void TearDown() override {
        window_.reset();
        shelltest::clearSettingsKey();
        timeCourseSettings = TimeCourseSettings();
    }
    void open() {
        window_.reset(new shelltest::MainDialogWindow);
        ASSERT_NE(dialog(), nullptr);
    }
    HWND dialog() const { return window_->get(); }
    HWND plot() const { return window_->item(IDC_PLOT_TIME); }
    PlotControl& plotControl() const { return *plotFromWindow(plot()); }
    bool checked() const {
        HMENU menu = GetSystemMenu(dialog(), FALSE);
        return (GetMenuState(menu, kTimeCourseCommand, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    void toggle() { SendMessageW(dialog(), WM_SYSCOMMAND, kTimeCourseCommand, 0); }
    // What the screen would show of plot 104.
    std::vector<uint32_t> pixels() const {
        RECT r;
        GetClientRect(plot(), &r);
        testutil::DibCanvas canvas(r.right, r.bottom);
        canvas.fill(0x123456);
        SendMessageW(plot(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()),
                     PRF_CLIENT | PRF_ERASEBKGND);
        return canvas.read();
    }

    std::unique_ptr<shelltest::MainDialogWindow> window_;
};

TEST_F(TimeCourseTest, MenuItemsAndTheChoiceKeptForTheNextStart) {
    open();
    HMENU menu = GetSystemMenu(dialog(), FALSE);
    wchar_t text[64] = {};
    ASSERT_GT(GetMenuStringW(menu, kTimeCourseCommand, text, 64, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, L"Zeitverlauf zeichnen");
    ASSERT_GT(GetMenuStringW(menu, kCarrierCommand, text, 64, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, L"Tr\u00E4gerfrequenz \u2026");
    // Off at the first start, and plot 104 without traces.
    EXPECT_FALSE(checked());
    EXPECT_EQ(plotControl().traces.size(), 0u);
    DWORD stored = 7;
    toggle();
    EXPECT_TRUE(checked());
    EXPECT_EQ(plotControl().traces.size(), 2u);
    ASSERT_TRUE(readDrawing(stored));
    EXPECT_EQ(stored, 1u);
    EXPECT_EQ(readCarrier(), L"24,125");

    // The next start finds it on.
    window_.reset();
    timeCourseSettings = TimeCourseSettings();
    open();
    EXPECT_TRUE(checked());
    ASSERT_EQ(plotControl().traces.size(), 2u);
    EXPECT_STREQ(plotControl().traces[0]->d.name, L"Mitte");
    EXPECT_STREQ(plotControl().traces[1]->d.name, L"Ende");
    toggle();
    EXPECT_FALSE(checked());
    EXPECT_EQ(plotControl().traces.size(), 0u);
    ASSERT_TRUE(readDrawing(stored));
    EXPECT_EQ(stored, 0u);
}

TEST_F(TimeCourseTest, StoredValuesThatNoUserCouldTypeKeepTheDefaults) {
    struct Case {
        const wchar_t* stored;
        double ghz;
    } cases[] = {{L"61,25", 61.25}, {L"0,5", 24.125}, {L"abc", 24.125}, {L"300.0", 300}};
    for (const Case& c : cases) {
        writeStored(1, c.stored);
        timeCourseSettings = TimeCourseSettings();
        loadTimeCourseSettings(timeCourseSettings);
        EXPECT_TRUE(timeCourseSettings.drawing);
        EXPECT_EQ(timeCourseSettings.carrierGhz, c.ghz) << testutil::narrow(c.stored);
    }
}

// A user at the carrier dialog, on a thread of its own: types each text and
// presses OK, reading and closing the message box of a refusal, and at the
// end cancels the dialog if it is still there. Each captioned window that
// goes costs two seconds under Wine without a window manager, so one
// dialog takes several texts.
struct CarrierUser {
    std::vector<const wchar_t*> typed;
    const wchar_t* cancelled;  // typed last, then Cancel; null: none
    std::atomic<bool> dialogFound{false};
    std::vector<std::wstring> refusals;  // per text, empty when none came
};

HWND findOwnedBox(HWND owner) {
    struct Search {
        HWND owner, found;
    } s{owner, nullptr};
    EnumThreadWindows(
        GetWindowThreadProcessId(owner, nullptr),
        [](HWND w, LPARAM p) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(p);
            if (GetWindow(w, GW_OWNER) == s.owner && IsWindowVisible(w)) {
                s.found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

DWORD WINAPI actAsUser(void* p) {
    CarrierUser& u = *static_cast<CarrierUser*>(p);
    HWND box = nullptr;
    for (int k = 0; k < 500 && !box; ++k, Sleep(10))
        box = FindWindowW(L"#32770", L"Tr\u00E4gerfrequenz");
    if (!box)
        return 1;
    u.dialogFound = true;
    for (const wchar_t* text : u.typed) {
        SendDlgItemMessageW(box, IDC_CARRIER_GHZ, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        std::wstring refusal;
        // Either the dialog goes, or a message box owned by it comes.
        for (int k = 0; k < 300 && IsWindow(box) && refusal.empty(); ++k, Sleep(10)) {
            if (HWND message = findOwnedBox(box)) {
                wchar_t said[256] = {};
                GetDlgItemTextW(message, 0xFFFF, said, 256);
                refusal = said;
                PostMessageW(message, WM_COMMAND, IDOK, 0);
                for (int j = 0; j < 300 && IsWindow(message); ++j)
                    Sleep(10);
            }
        }
        u.refusals.push_back(refusal);
    }
    if (u.cancelled && IsWindow(box)) {
        SendDlgItemMessageW(box, IDC_CARRIER_GHZ, WM_SETTEXT, 0,
                            reinterpret_cast<LPARAM>(u.cancelled));
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

TEST_F(TimeCourseTest, CarrierDialogTakesCommaAndPointAndRefusesTheRest) {
    open();
    struct Case {
        const char* name;
        std::vector<const wchar_t*> typed;
        std::vector<bool> refused;
        const wchar_t* cancelled;
        const wchar_t* stored;  // afterwards
        double ghz;
    } cases[] = {
        {"below the range, no number, then a comma",
         {L"0,99", L"24 GHz", L" 61,25 "},
         {true, true, false},
         nullptr,
         L"61,25",
         61.25},
        {"a point", {L"300.0"}, {false}, nullptr, L"300.0", 300},
        {"cancelled", {}, {}, L"77", L"300.0", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierUser user{c.typed, c.cancelled, {false}, {}};
        HANDLE thread = CreateThread(nullptr, 0, actAsUser, &user, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        SendMessageW(dialog(), WM_SYSCOMMAND, kCarrierCommand, 0);
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);
        EXPECT_TRUE(user.dialogFound);
        ASSERT_EQ(user.refusals.size(), c.refused.size());
        for (size_t k = 0; k < c.refused.size(); ++k) {
            EXPECT_EQ(user.refusals[k], c.refused[k] ? kCarrierRefusal : L"")
                << testutil::narrow(c.typed[k]);
        }
        EXPECT_EQ(readCarrier(), c.stored);
        EXPECT_EQ(timeCourseSettings.carrierGhz, c.ghz);
    }
}

// The phase of both ranges advancing 0.02 rad a block, a block every 10 ms.
void feedSteadyTarget(int first, int count, int failedAt = -1) {
    for (int k = first; k < first + count; ++k) {
        TimeCourseSample s = {};
        s.microseconds = 10000ull * static_cast<unsigned>(k + 1);
        s.kind = k == failedAt ? TIME_COURSE_FAILED : TIME_COURSE_EVALUATED;
        const float degrees = static_cast<float>(std::remainder(0.02 * k * 180 / kPi, 360.0));
        s.middleDegrees = degrees;
        s.endDegrees = -degrees;
        feedTimeCourse(s);
    }
}

float valueOf(const Trace& t, int dimension, uint32_t i) {
    return t.source(dimension)->value(i);
}

TEST_F(TimeCourseTest, PointsFollowTheNewestAndScrollBack) {
    open();
    toggle();
    PlotControl& p = plotControl();
    ASSERT_EQ(p.traces.size(), 2u);
    TimeCourseSample start = {};
    start.kind = TIME_COURSE_START;
    feedTimeCourse(start);
    feedSteadyTarget(0, 3000, 1500);  // 30 s, one block failed
    ASSERT_TRUE(pumpUntil([] { return timeCourseState().points == 3000; }));
    TimeCourseState state = timeCourseState();
    EXPECT_TRUE(state.following);
    EXPECT_FLOAT_EQ(state.to, 30.0f);
    EXPECT_FLOAT_EQ(state.from, 20.0f);

    // The last 10 s: the trace's points are the unwrap's, bit for bit.
    const Trace& middle = *p.traces[0];
    const Trace& end = *p.traces[1];
    const uint32_t n = middle.source(1)->count();
    EXPECT_EQ(n, 1001u);  // 20.00 ... 30.00 s
    DisplacementTrack track(24.125);
    std::vector<DisplacementPoint> expected;
    for (int k = 0; k < 3000; ++k) {
        const float degrees = static_cast<float>(std::remainder(0.02 * k * 180 / kPi, 360.0));
        expected.push_back(k == 1500 ? track.failed(10000ull * (k + 1))
                                     : track.evaluated(10000ull * (k + 1), degrees, -degrees));
    }
    for (uint32_t i = 0; i < n; ++i) {
        const DisplacementPoint& e = expected[3000 - n + i];
        ASSERT_EQ(valueOf(middle, 0, i), e.seconds) << i;
        ASSERT_EQ(valueOf(middle, 1, i), e.middleMm) << i;
        ASSERT_EQ(valueOf(end, 1, i), e.endMm) << i;
    }
    // The straight line: -0.01978 mm a block, +0.01978 for the opposite phase.
    EXPECT_NEAR((valueOf(middle, 1, n - 1) - valueOf(middle, 1, 0)) / (n - 1), -0.01978,
                0.01978e-3);
    EXPECT_NEAR((valueOf(end, 1, n - 1) - valueOf(end, 1, 0)) / (n - 1), 0.01978, 0.01978e-3);

    // The bar covers the history, its thumb at the end.
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(plot(), SB_HORZ, &si));
    EXPECT_EQ(si.nMin, 1);
    EXPECT_EQ(si.nMax, 2999);
    EXPECT_EQ(si.nPage, 1000u);
    EXPECT_EQ(si.nPos, 2000);

    // A page back: the window stays there while points come.
    SendMessageW(plot(), WM_HSCROLL, SB_PAGELEFT, 0);
    state = timeCourseState();
    EXPECT_FALSE(state.following);
    EXPECT_FLOAT_EQ(state.to, 20.0f);
    // The failed block at 15.01 s is a gap in both traces.
    // The window starts with block 999, at 10.00 s.
    EXPECT_EQ(valueOf(middle, 0, 0), expected[999].seconds);
    EXPECT_TRUE(std::isnan(valueOf(middle, 1, 1500 - 999)));
    EXPECT_TRUE(std::isnan(valueOf(end, 1, 1500 - 999)));
    EXPECT_EQ(valueOf(middle, 1, 1501 - 999), valueOf(middle, 1, 1499 - 999));
    feedSteadyTarget(3000, 200);
    ASSERT_TRUE(pumpUntil([] { return timeCourseState().points == 3200; }));
    EXPECT_FLOAT_EQ(timeCourseState().to, 20.0f);
    ASSERT_TRUE(GetScrollInfo(plot(), SB_HORZ, &si));
    EXPECT_EQ(si.nMax, 3199);
    EXPECT_EQ(si.nPos, 1000);
    // To the end: following again.
    SendMessageW(plot(), WM_HSCROLL, SB_RIGHT, 0);
    state = timeCourseState();
    EXPECT_TRUE(state.following);
    EXPECT_FLOAT_EQ(state.to, 32.0f);
    // Home is a page back, as the bar's page request.
    SendMessageW(plot(), WM_KEYDOWN, VK_HOME, 1);
    state = timeCourseState();
    EXPECT_FALSE(state.following);
    EXPECT_FLOAT_EQ(state.to, 22.0f);
    SendMessageW(plot(), WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(timeCourseState().from, 0.01f);
    // A new Start begins a new history at 0 s.
    feedTimeCourse(start);
    feedSteadyTarget(0, 5);
    ASSERT_TRUE(pumpUntil([] { return timeCourseState().points == 5; }));
    EXPECT_TRUE(timeCourseState().following);
    EXPECT_EQ(valueOf(middle, 1, 0), 0.0f);
}

TEST_F(TimeCourseTest, OffAgainThePlotIsAsItsConfigurationMadeIt) {
    open();
    const std::vector<uint32_t> untouched = pixels();
    const LRESULT timeFlags = SendMessageW(plot(), PXM_GETAXISFLAGS, 0, 0);
    const LRESULT distanceFlags = SendMessageW(plot(), PXM_GETAXISFLAGS, 1, 0);
    toggle();
    TimeCourseSample start = {};
    start.kind = TIME_COURSE_START;
    feedTimeCourse(start);
    feedSteadyTarget(0, 1500);
    ASSERT_TRUE(pumpUntil([] { return timeCourseState().points == 1500; }));
    testutil::pumpFor(50);
    const std::vector<uint32_t> on = pixels();
    EXPECT_NE(on, untouched);
    toggle();
    EXPECT_EQ(SendMessageW(plot(), PXM_GETAXISFLAGS, 0, 0), timeFlags);
    EXPECT_EQ(SendMessageW(plot(), PXM_GETAXISFLAGS, 1, 0), distanceFlags);
    testutil::pumpFor(50);
    const std::vector<uint32_t> after = pixels();
    EXPECT_EQ(after, untouched);
    // Nothing is fed while off.
    feedSteadyTarget(0, 10);
    testutil::pumpFor(50);
    EXPECT_EQ(timeCourseState().points, 0u);
    // On again, the plot reads no point of the history that went.
    toggle();
    EXPECT_EQ(plotControl().traces.size(), 2u);
    EXPECT_EQ(plotControl().traces[0]->source(1)->count(), 0u);
    testutil::pumpFor(50);
    EXPECT_EQ(timeCourseState().points, 0u);
}

}  // namespace
