// Keys of the plot: the trace search beeps, the navigation keys do no harm.
#include "tests/plot_interaction/interaction_test_util.h"

namespace {

using interactiontest::kIqText;
using interactiontest::PlotWindow;

int beeps = 0;
UINT lastBeep = 0;

BOOL WINAPI countBeep(UINT type) {
    ++beeps;
    lastBeep = type;
    return TRUE;
}

class PlotKeys : public testing::Test {
  protected:
    void SetUp() override {
        saved_ = plotErrorBeep;
        plotErrorBeep = countBeep;
        beeps = 0;
        lastBeep = 0;
    }
    void TearDown() override { plotErrorBeep = saved_; }

  private:
    BOOL(WINAPI* saved_)(UINT) = nullptr;
};

TEST_F(PlotKeys, TabAndLettersBeepOnceWithOrWithoutTraces) {
    for (const wchar_t* text : {kIqText, L""}) {
        PlotWindow w(text);
        SCOPED_TRACE(testing::Message() << "traces: " << w.plot().traces.size());
        struct Case {
            UINT message;
            WPARAM key;
            int beeps;
        } cases[] = {
            {WM_KEYDOWN, VK_TAB, 1}, {WM_CHAR, L'a', 1},
            {WM_CHAR, L'Q', 1},      {WM_CHAR, 0x00E4, 1},  // a-umlaut is a letter too
            {WM_CHAR, L'7', 0},      {WM_CHAR, L' ', 0},
            {WM_CHAR, L'\t', 0},   // the character Tab's key-down brings
            {WM_KEYDOWN, 'A', 0},  // the letter beeps at its WM_CHAR
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "message " << c.message << ", key " << c.key);
            beeps = 0;
            w.send(c.message, c.key, 1);
            EXPECT_EQ(beeps, c.beeps);
            if (c.beeps) {
                EXPECT_EQ(lastBeep, static_cast<UINT>(MB_ICONERROR));
            }
        }
    }
}

// A typed letter goes through the message loop as WM_KEYDOWN and the
// WM_CHAR that TranslateMessage makes of it: one beep in all.
TEST_F(PlotKeys, TypedLetterThroughTheMessageLoop) {
    PlotWindow w(kIqText);
    testutil::pumpMessages();
    beeps = 0;
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW('K', MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(w.window, WM_KEYDOWN, 'K', scan | 1);
    testutil::pumpMessages();
    EXPECT_EQ(beeps, 1);
}

TEST_F(PlotKeys, NavigationKeysChangeNothing) {
    PlotWindow w(kIqText, 400, 300);
    PlotControl& p = w.plot();
    ValidateRect(w.window, nullptr);
    RECT cell = cellRect(p, 1, 1, 1, 1);
    int32_t rows = p.rows.sumSizes();
    float range = p.axes[1]->rangeMax;
    for (WPARAM key : {VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        w.send(WM_KEYDOWN, key, 1);
        EXPECT_EQ(beeps, 0);
        RECT update;
        EXPECT_FALSE(GetUpdateRect(w.window, &update, FALSE));
        RECT now = cellRect(p, 1, 1, 1, 1);
        EXPECT_TRUE(EqualRect(&now, &cell));
    }
    EXPECT_EQ(p.rows.sumSizes(), rows);
    EXPECT_EQ(p.axes[1]->rangeMax, range);
}

}  // namespace
