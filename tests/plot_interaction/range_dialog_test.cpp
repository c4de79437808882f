// The modeless range dialog "Bereich", driven with real focus changes,
// edit texts and timer messages.
#include <string>

#include "plot/axis_menu.h"
#include "resources/resource_ids.h"
#include "tests/plot_interaction/interaction_test_util.h"

namespace {

using interactiontest::freshAxis;
using interactiontest::lastingPlot;
using interactiontest::PlotWindow;

constexpr uint32_t kAutoFlags = AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS;

class RangeDialog : public testing::Test {
  protected:
    RangeDialog() : w(lastingPlot()), axis(freshAxis()) {}
    void SetUp() override {
        savedSeparator_ = localeSettings.decimalSeparator[0];
        dialog = openRangeDialog(w.plot(), axis);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override { localeSettings.decimalSeparator[0] = savedSeparator_; }

    HWND item(int id) const { return GetDlgItem(dialog, id); }
    std::wstring text(int id) const { return testutil::windowText(item(id)); }
    void tick(HWND d = nullptr) const {
        SendMessageW(d ? d : dialog, WM_TIMER, kRangeDialogTimer, 0);
    }
    // Types into an edit as the user does: focus, new text, modified flag;
    // leaving it (focus to the first check box) sends EN_KILLFOCUS.
    void type(int id, const wchar_t* value, bool leave = true) const {
        SetFocus(item(id));
        SendMessageW(item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
        SendMessageW(item(id), EM_SETMODIFY, TRUE, 0);
        if (leave)
            SetFocus(item(IDC_RANGE_AUTO_EXPAND));
    }
    void freeLimits() {
        axis.settings.flags &= ~kAutoFlags;
        tick();
    }
    std::wstring formatted(float v) const {
        wchar_t buffer[16] = {};
        formatAxisValue(axis, v, buffer, 16);
        return buffer;
    }

    PlotWindow& w;
    Axis& axis;
    HWND dialog = nullptr;

  private:
    wchar_t savedSeparator_ = L'.';
};

TEST_F(RangeDialog, ShowsTheAxisFromTheStart) {
    EXPECT_EQ(testutil::windowText(dialog), L"Bereich");
    EXPECT_EQ(reinterpret_cast<Axis*>(GetWindowLongPtrW(dialog, DWLP_USER)), &axis);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RANGE_AUTO_EXPAND), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RANGE_AUTO_COMPRESS), BST_CHECKED);
    EXPECT_EQ(text(IDC_RANGE_DELAY), L"1000");
    EXPECT_EQ(text(IDC_RANGE_PERCENT), L"1");
    EXPECT_EQ(text(IDC_RANGE_MIN), formatted(axis.rangeMin));
    EXPECT_EQ(text(IDC_RANGE_MAX), formatted(axis.rangeMax));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_RANGE_MIN)));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_RANGE_MAX)));
}

TEST_F(RangeDialog, DelayAndPercentageInTheirFields) {
    const struct {
        int id;
        const wchar_t* typed;
        unsigned stored;
        const wchar_t* shown;
    } cases[] = {
        {IDC_RANGE_DELAY, L"900", 9, L"900"},       {IDC_RANGE_DELAY, L"950", 9, L"900"},
        {IDC_RANGE_DELAY, L"2000", 20, L"2000"},    {IDC_RANGE_DELAY, L"99", 0, L"0"},
        {IDC_RANGE_DELAY, L"30000", 255, L"25500"},  // held within eight bits
        {IDC_RANGE_DELAY, L"viel", 255, L"25500"},   // not a number: kept
        {IDC_RANGE_PERCENT, L"5", 5, L"5"},         {IDC_RANGE_PERCENT, L"300", 255, L"255"},
        {IDC_RANGE_PERCENT, L"", 255, L"255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << testutil::narrow(c.typed));
        type(c.id, c.typed);
        unsigned stored =
            c.id == IDC_RANGE_DELAY ? axis.settings.compressDelay : axis.settings.compressPercent;
        EXPECT_EQ(stored, c.stored);
        tick();
        EXPECT_EQ(text(c.id), c.shown);
    }
}

TEST_F(RangeDialog, UnmodifiedOrFocusedEditIsLeftAlone) {
    SetFocus(item(IDC_RANGE_DELAY));
    SendMessageW(item(IDC_RANGE_DELAY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"300"));
    tick();
    EXPECT_EQ(text(IDC_RANGE_DELAY), L"300");  // being typed in
    SetFocus(item(IDC_RANGE_AUTO_EXPAND));     // modified flag clear: not taken
    EXPECT_EQ(axis.settings.compressDelay, 10);
    tick();
    EXPECT_EQ(text(IDC_RANGE_DELAY), L"1000");
}

TEST_F(RangeDialog, LimitsWithTheLocaleSeparator) {
    freeLimits();
    ASSERT_TRUE(IsWindowEnabled(item(IDC_RANGE_MIN)));
    ASSERT_TRUE(IsWindowEnabled(item(IDC_RANGE_MAX)));
    localeSettings.decimalSeparator[0] = L',';
    type(IDC_RANGE_MIN, L"12,5");
    EXPECT_FLOAT_EQ(axis.rangeMin, 0.0f);  // refused: above the upper limit 10
    type(IDC_RANGE_MAX, L"40");
    EXPECT_FLOAT_EQ(axis.rangeMax, 40.0f);
    type(IDC_RANGE_MIN, L"12,5");
    EXPECT_FLOAT_EQ(axis.rangeMin, 12.5f);
    type(IDC_RANGE_MAX, L"20,25 V");  // a unit behind the number is ignored
    EXPECT_FLOAT_EQ(axis.rangeMax, 20.25f);
    type(IDC_RANGE_MIN, L"-3.5");  // the point is read as well
    EXPECT_FLOAT_EQ(axis.rangeMin, -3.5f);
}

TEST_F(RangeDialog, RefusedLimitIsShownAgain) {
    freeLimits();
    const wchar_t* refused[] = {L"abc", L"", L"50", L"10"};
    for (const wchar_t* typed : refused) {
        SCOPED_TRACE(testing::Message() << "typed " << testutil::narrow(typed));
        type(IDC_RANGE_MIN, typed);
        EXPECT_FLOAT_EQ(axis.rangeMin, 0.0f);
        tick();
        EXPECT_EQ(text(IDC_RANGE_MIN), formatted(0.0f));
    }
    type(IDC_RANGE_MAX, L"-1");
    EXPECT_FLOAT_EQ(axis.rangeMax, 10.0f);
}

// Typed limits survive the updates that painting runs.
TEST_F(RangeDialog, TypedLimitsPersist) {
    freeLimits();
    type(IDC_RANGE_MAX, L"8");
    type(IDC_RANGE_MIN, L"2");
    ValidateRect(w.window, nullptr);
    plottest::Picture shot(w.window);
    updateAxis(w.plot(), axis);
    EXPECT_FLOAT_EQ(axis.rangeMin, 2.0f);
    EXPECT_FLOAT_EQ(axis.rangeMax, 8.0f);
    tick();
    EXPECT_EQ(text(IDC_RANGE_MIN), formatted(2.0f));
    EXPECT_EQ(text(IDC_RANGE_MAX), formatted(8.0f));
}

TEST_F(RangeDialog, LimitEditsFollowTheRangeWhileAutoRanging) {
    for (uint32_t on : {AXF_AUTO_EXPAND, AXF_AUTO_COMPRESS}) {
        SCOPED_TRACE(testing::Message() << "flag " << on);
        axis.settings.flags = (axis.settings.flags & ~kAutoFlags) | on;
        axis.rangeMin = -4.0f;
        axis.rangeMax = 42.0f;
        tick();
        EXPECT_FALSE(IsWindowEnabled(item(IDC_RANGE_MIN)));
        EXPECT_FALSE(IsWindowEnabled(item(IDC_RANGE_MAX)));
        EXPECT_EQ(text(IDC_RANGE_MIN), formatted(-4.0f));
        EXPECT_EQ(text(IDC_RANGE_MAX), formatted(42.0f));
    }
    freeLimits();
    EXPECT_TRUE(IsWindowEnabled(item(IDC_RANGE_MIN)));
}

TEST_F(RangeDialog, CheckBoxesToggleAndRepaint) {
    PlotControl& p = w.plot();
    ValidateRect(w.window, nullptr);
    p.flags = 0;
    SendMessageW(item(IDC_RANGE_AUTO_EXPAND), BM_CLICK, 0, 0);
    EXPECT_EQ(axis.flags() & kAutoFlags, AXF_AUTO_COMPRESS);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_RANGE_AUTO_EXPAND), BST_UNCHECKED);
    EXPECT_EQ(p.flags & PF_REBUILD, PF_REBUILD);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(w.window, &update, FALSE));
    SendMessageW(item(IDC_RANGE_AUTO_COMPRESS), BM_CLICK, 0, 0);
    EXPECT_EQ(axis.flags() & kAutoFlags, 0u);
    EXPECT_TRUE(IsWindowEnabled(item(IDC_RANGE_MAX)));
    SendMessageW(item(IDC_RANGE_AUTO_EXPAND), BM_CLICK, 0, 0);
    EXPECT_EQ(axis.flags() & kAutoFlags, AXF_AUTO_EXPAND);
    EXPECT_FALSE(IsWindowEnabled(item(IDC_RANGE_MAX)));
}

// Every open dialog follows a change made in another one or in the menu.
TEST_F(RangeDialog, SeveralDialogsFollowEveryChange) {
    HWND second = openRangeDialog(w.plot(), axis);
    HWND other = openRangeDialog(w.plot(), freshAxis());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(other, nullptr);
    SendMessageW(item(IDC_RANGE_AUTO_COMPRESS), BM_CLICK, 0, 0);
    type(IDC_RANGE_DELAY, L"3000");
    applyAxisMenuCommand(w.plot(), axis, IDM_AXIS_AUTO_EXPAND);
    for (HWND d : {dialog, second}) {
        tick(d);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_RANGE_AUTO_COMPRESS), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_RANGE_AUTO_EXPAND), BST_UNCHECKED);
        EXPECT_EQ(testutil::windowText(GetDlgItem(d, IDC_RANGE_DELAY)), L"3000");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_RANGE_MIN)));
    }
    tick(other);
    EXPECT_EQ(IsDlgButtonChecked(other, IDC_RANGE_AUTO_EXPAND), BST_CHECKED);
    EXPECT_EQ(testutil::windowText(GetDlgItem(other, IDC_RANGE_DELAY)), L"1000");
}

// The dialog's own 200 ms timer refreshes it without any help.
TEST_F(RangeDialog, OwnTimerRefreshes) {
    axis.settings.compressDelay = 42;
    DWORD start = GetTickCount();
    while (text(IDC_RANGE_DELAY) != L"4200" && GetTickCount() - start < 5000)
        testutil::pumpFor(20);
    EXPECT_EQ(text(IDC_RANGE_DELAY), L"4200");
}

// The close box sends WM_CLOSE, which the dialog manager turns into the
// IDCANCEL of Esc.
TEST_F(RangeDialog, CloseBoxEndsIt) {
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    while (IsWindow(dialog) && GetTickCount() - start < 5000)
        testutil::pumpFor(10);
    EXPECT_FALSE(IsWindow(dialog));
}

// Inside another dialog's modal loop nobody calls IsDialogMessage for the
// range dialog; its keys still work: Tab moves on, Esc closes it.
TEST_F(RangeDialog, KeysWorkWithoutItsOwnDialogLoop) {
    SetFocus(item(IDC_RANGE_DELAY));
    PostMessageW(item(IDC_RANGE_DELAY), WM_KEYDOWN, VK_TAB, 0);
    testutil::pumpMessages();  // a plain loop, as a modal one is for this dialog
    EXPECT_EQ(GetFocus(), item(IDC_RANGE_PERCENT));
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    DWORD start = GetTickCount();
    while (IsWindow(dialog) && GetTickCount() - start < 5000)
        testutil::pumpFor(10);
    EXPECT_FALSE(IsWindow(dialog));
}

// A plot inside a dialog hands the range dialog to the top-level window, so
// the plot can go first; the range dialog then closes instead of touching
// the freed axis.
TEST(RangeDialogOwner, ClosesWhenItsPlotIsGone) {
    plottest::registerOnce();
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(top, nullptr);
    HWND plot = CreateWindowExW(0, L"PlotXY", L"\002X\003Y", WS_CHILD, 0, 0, 400, 300, top, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(plot, nullptr);
    HWND dialog = openRangeDialog(*plotFromWindow(plot), *plotFromWindow(plot)->axes[1]);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), top);
    SendMessageW(dialog, WM_TIMER, kRangeDialogTimer, 0);
    EXPECT_TRUE(IsWindow(dialog));
    DestroyWindow(plot);
    SendMessageW(dialog, WM_TIMER, kRangeDialogTimer, 0);
    EXPECT_FALSE(IsWindow(dialog));
    DestroyWindow(top);
}

}  // namespace
