// The axis context menu: its prepared texts and check marks, read back with
// the menu functions, and the effect of each command.
#include <string>

#include "common/win_handles.h"
#include "plot/axis_menu.h"
#include "resources/resource_ids.h"
#include "tests/plot_interaction/interaction_test_util.h"

namespace {

using interactiontest::kIqText;
using interactiontest::PlotWindow;

// The "Achse" pop-up of IDM_AXIS, loaded and prepared for one axis.
class PreparedMenu {
  public:
    explicit PreparedMenu(const Axis& axis)
        : menu_(LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_AXIS))) {
        popup_ = menu_.get() ? GetSubMenu(menu_.get(), 0) : nullptr;
        if (popup_)
            prepareAxisMenu(axis, popup_);
    }

    HMENU popup() const { return popup_; }
    std::wstring text(UINT command) const {
        wchar_t buffer[128] = {};
        GetMenuStringW(popup_, command, buffer, 128, MF_BYCOMMAND);
        return buffer;
    }
    bool checked(UINT command) const {
        return (GetMenuState(popup_, command, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool greyed(UINT command) const {
        return (GetMenuState(popup_, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }

  private:
    MenuHandle menu_;
    HMENU popup_ = nullptr;
};

Axis& axisNamed(PlotControl& p, const wchar_t* name) {
    for (Axis* a : p.axes) {
        if (a->settings.name.c_str() == std::wstring(name))
            return *a;
    }
    ADD_FAILURE() << "no such axis";
    return *p.axes[0];
}

TEST(AxisMenu, DefaultVerticalAxis) {
    PlotWindow w(kIqText);
    PreparedMenu m(axisNamed(w.plot(), L"Wert"));
    ASSERT_NE(m.popup(), nullptr);
    EXPECT_EQ(m.text(IDM_AXIS_NAME), L"&Name: Wert");
    EXPECT_EQ(m.text(IDM_AXIS_UNIT), L"&Einheit");
    EXPECT_EQ(m.text(IDM_AXIS_SIDE), L"&Seite: links");
    EXPECT_EQ(m.text(IDM_AXIS_TURNED), L"&Gest\x00FCrzt");
    const struct {
        UINT command;
        bool checked;
    } marks[] = {
        {IDM_AXIS_AUTO_EXPAND, true},      {IDM_AXIS_AUTO_COMPRESS, true},
        {IDM_AXIS_INTEGRAL_START, false},  {IDM_AXIS_INTEGRAL_END, false},
        {IDM_AXIS_START_WITH_VALUE, true}, {IDM_AXIS_END_WITH_VALUE, true},
        {IDM_AXIS_ZERO_VISIBLE, true},     {IDM_AXIS_ZERO_CENTRED, false},
        {IDM_AXIS_TURNED, false},          {IDM_AXIS_COMMON_ZERO, false},
        {IDM_AXIS_LINEAR, true},           {IDM_AXIS_LOG, false},
    };
    for (const auto& mark : marks) {
        SCOPED_TRACE(testing::Message() << "command " << mark.command);
        EXPECT_EQ(m.checked(mark.command), mark.checked);
    }
    EXPECT_TRUE(m.greyed(IDM_AXIS_COMMON_ZERO));
    // The name item keeps its access key and stays a plain, enabled item.
    EXPECT_FALSE(m.greyed(IDM_AXIS_NAME));
}

TEST(AxisMenu, UnitAndSymbolUnit) {
    PlotWindow w(L"\002Zeit\ts\003Phase\t\x00B0");
    EXPECT_EQ(PreparedMenu(axisNamed(w.plot(), L"Zeit")).text(IDM_AXIS_UNIT), L"&Einheit: s");
    EXPECT_EQ(PreparedMenu(axisNamed(w.plot(), L"Phase")).text(IDM_AXIS_UNIT), L"&Einheit: \x00B0");
}

// The side toggles between the two names of the axis's direction, and the
// caption font turns with a vertical axis.
TEST(AxisMenu, SideToggle) {
    PlotWindow w(kIqText);
    Axis& sample = axisNamed(w.plot(), L"Sample");
    Axis& wert = axisNamed(w.plot(), L"Wert");
    EXPECT_EQ(PreparedMenu(sample).text(IDM_AXIS_SIDE), L"&Seite: unten");
    EXPECT_EQ(applyAxisMenuCommand(w.plot(), sample, IDM_AXIS_SIDE), nullptr);
    EXPECT_EQ(PreparedMenu(sample).text(IDM_AXIS_SIDE), L"&Seite: oben");
    applyAxisMenuCommand(w.plot(), sample, IDM_AXIS_SIDE);
    EXPECT_EQ(PreparedMenu(sample).text(IDM_AXIS_SIDE), L"&Seite: unten");

    auto escapement = [](const Axis& a) {
        LOGFONTW font = {};
        GetObjectW(a.captionFont.get(), sizeof(font), &font);
        return font.lfEscapement;
    };
    EXPECT_EQ(escapement(wert), 900);
    applyAxisMenuCommand(w.plot(), wert, IDM_AXIS_SIDE);
    EXPECT_EQ(PreparedMenu(wert).text(IDM_AXIS_SIDE), L"&Seite: rechts");
    EXPECT_EQ(escapement(wert), -900);
    applyAxisMenuCommand(w.plot(), wert, IDM_AXIS_SIDE);
    EXPECT_EQ(escapement(wert), 900);
    EXPECT_EQ(escapement(sample), 0);
}

// "Gestuerzt" is checked whenever the values do not grow to the right or
// upwards.
TEST(AxisMenu, TurnedOver) {
    PlotWindow w(kIqText);
    Axis& wert = axisNamed(w.plot(), L"Wert");
    Axis& sample = axisNamed(w.plot(), L"Sample");
    EXPECT_FALSE(PreparedMenu(sample).checked(IDM_AXIS_TURNED));
    applyAxisMenuCommand(w.plot(), wert, IDM_AXIS_TURNED);
    EXPECT_EQ(wert.flags() & AXF_MIN_AT_FAR_END, 0u);
    EXPECT_TRUE(PreparedMenu(wert).checked(IDM_AXIS_TURNED));
    applyAxisMenuCommand(w.plot(), sample, IDM_AXIS_TURNED);
    EXPECT_TRUE(PreparedMenu(sample).checked(IDM_AXIS_TURNED));
    applyAxisMenuCommand(w.plot(), wert, IDM_AXIS_TURNED);
    EXPECT_FALSE(PreparedMenu(wert).checked(IDM_AXIS_TURNED));
}

TEST(AxisMenu, TurnedVerticalAxisHasItsMinimumAtTheTop) {
    PlotWindow w(kIqText, 400, 300);
    plottest::Picture settle(w.window);
    Axis& wert = axisNamed(w.plot(), L"Wert");
    EXPECT_GT(wert.transform->toPixel(wert.rangeMin), wert.transform->toPixel(wert.rangeMax));
    applyAxisMenuCommand(w.plot(), wert, IDM_AXIS_TURNED);
    EXPECT_LT(wert.transform->toPixel(wert.rangeMin), wert.transform->toPixel(wert.rangeMax));
}

// Each range command toggles its own flag bit, shows its check mark and
// asks for the axis to be laid out and painted again.
TEST(AxisMenu, RangeCommandsToggleTheirFlag) {
    PlotWindow w(kIqText, 400, 300, true);  // hidden windows keep no update region
    PlotControl& p = w.plot();
    Axis& wert = axisNamed(p, L"Wert");
    for (UINT command = IDM_AXIS_AUTO_EXPAND; command <= IDM_AXIS_ZERO_CENTRED; ++command) {
        SCOPED_TRACE(testing::Message() << "command " << command);
        uint32_t before = wert.flags();
        bool wasChecked = PreparedMenu(wert).checked(command);
        ValidateRect(w.window, nullptr);
        p.flags = 0;
        EXPECT_EQ(applyAxisMenuCommand(w.plot(), wert, command), nullptr);
        EXPECT_EQ(wert.flags() ^ before, 1u << (command - 8));
        EXPECT_NE(PreparedMenu(wert).checked(command), wasChecked);
        EXPECT_EQ(p.flags & PF_REBUILD, PF_REBUILD);
        RECT update;
        EXPECT_TRUE(GetUpdateRect(w.window, &update, FALSE));
        applyAxisMenuCommand(w.plot(), wert, command);
        EXPECT_EQ(wert.flags(), before);
    }
}

TEST(AxisMenu, CommandsWithoutEffect) {
    PlotWindow w(kIqText, 400, 300, true);
    PlotControl& p = w.plot();
    Axis& wert = axisNamed(p, L"Wert");
    uint32_t flags = wert.flags();
    float low = wert.rangeMin, high = wert.rangeMax;
    UINT commands[] = {0,
                       IDM_AXIS_NAME,
                       IDM_AXIS_UNIT,
                       IDM_AXIS_COMMON_ZERO,
                       IDM_AXIS_LINEAR,
                       IDM_AXIS_LOG,
                       IDM_AXIS_TIME,
                       IDM_AXIS_DIGITAL,
                       15,
                       98};
    for (UINT command : commands) {
        SCOPED_TRACE(testing::Message() << "command " << command);
        ValidateRect(w.window, nullptr);
        p.flags = 0;
        EXPECT_EQ(applyAxisMenuCommand(w.plot(), wert, command), nullptr);
        EXPECT_EQ(wert.flags(), flags);
        EXPECT_EQ(wert.rangeMin, low);
        EXPECT_EQ(wert.rangeMax, high);
        EXPECT_EQ(wert.settings.name.c_str(), std::wstring(L"Wert"));
        EXPECT_EQ(p.flags, 0u);
        RECT update;
        EXPECT_FALSE(GetUpdateRect(w.window, &update, FALSE));
    }
}

TEST(AxisMenu, DetailsOpensAnotherDialogEachTime) {
    Axis& axis = interactiontest::freshAxis();
    PlotControl& plot = interactiontest::lastingPlot().plot();
    uint32_t flags = axis.flags();
    HWND first = applyAxisMenuCommand(plot, axis, IDM_AXIS_DETAILS);
    HWND second = applyAxisMenuCommand(plot, axis, IDM_AXIS_DETAILS);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(testutil::windowText(first), L"Bereich");
    // Owned by the plot's top-level window, which a child plot hands it to.
    EXPECT_EQ(GetWindow(first, GW_OWNER),
              GetAncestor(interactiontest::lastingPlot().window, GA_ROOT));
    EXPECT_EQ(reinterpret_cast<Axis*>(GetWindowLongPtrW(second, DWLP_USER)), &axis);
    EXPECT_EQ(axis.flags(), flags);
}

TEST(AxisMenu, AppendedValueStaysWithinTheItemText) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 11, L"&Name");
    appendMenuValue(menu, 11, L"");
    appendMenuValue(menu, 11, nullptr);
    wchar_t text[128] = {};
    GetMenuStringW(menu, 11, text, 128, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text), L"&Name");
    std::wstring longName(100, L'x');
    appendMenuValue(menu, 11, longName.c_str());
    GetMenuStringW(menu, 11, text, 128, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text), L"&Name: " + std::wstring(63 - 7, L'x'));
    // An item that is not there gets nothing.
    appendMenuValue(menu, 12, L"mm");
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    DestroyMenu(menu);
}

}  // namespace
