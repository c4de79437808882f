// IDD_MAIN created from the program's own resources: every control with its
// id, class, text, style and place in the child order.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/plot_control.h"
#include "resources/resource_ids.h"
#include "tests/support/win_test_util.h"

namespace {

INT_PTR CALLBACK plainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

struct ExpectedControl {
    int id;
    const wchar_t* cls;
    const wchar_t* text;  // nullptr: not compared
    DWORD styleBits;      // bits that must be set (controls drop WS_BORDER and a combo its WS_VSCROLL)
    RECT dlu;             // left, top, width, height in dialog units
};

const wchar_t kPlotText[] =
    L"\002Sample\003Wert\004i\004q\003Fenster\004\0212w1\004\0212w2\004\004\004\004\003Amplitude"
    L"\v1\004\0213\004\0213\003Phase\t\x00B0\004\0214\004\0214";

const ExpectedControl kControls[] = {
    {-1, L"Static", L"&Schnittstelle", SS_RIGHT, {8, 4, 50, 8}},
    {IDC_PORT, L"ComboBoxEx32", nullptr, CBS_DROPDOWNLIST | WS_TABSTOP, {60, 2, 200, 100}},
    {-1, L"Static", L"&Baudrate:", SS_RIGHT, {8, 20, 50, 8}},
    {IDC_BAUD, L"ComboBox", nullptr, CBS_DROPDOWN | WS_TABSTOP, {60, 18, 80, 100}},
    {IDC_START, L"Button", L"&Start", BS_PUSHBUTTON | WS_TABSTOP, {150, 18, 40, 12}},
    {IDC_VISUAL, L"Button", L"&Visualisierung", BS_AUTOCHECKBOX | WS_TABSTOP, {200, 18, 60, 8}},
    {-1, L"Static", L"Aktualisierungsrate", SS_RIGHT, {156, 33, 64, 8}},
    {IDC_RATE, L"Edit", L"", ES_READONLY | ES_CENTER | WS_TABSTOP, {222, 32, 26, 10}},
    {-1, L"Static", L"Hz", 0, {250, 33, 10, 8}},
    {IDC_REMEMBER, L"Button", L"Merken", BS_AUTOCHECKBOX | WS_TABSTOP, {270, 4, 60, 8}},
    {IDC_SUBTRACT, L"Button", L"Subtrahieren", BS_AUTOCHECKBOX | WS_TABSTOP, {270, 14, 60, 8}},
    {IDC_WINDOWING, L"Button", L"Fenstern", BS_AUTOCHECKBOX | WS_TABSTOP, {270, 24, 60, 8}},
    {IDC_SECTION, L"Button", L"Ausschnitt", BS_AUTOCHECKBOX | WS_TABSTOP, {270, 34, 60, 8}},
    {-1, L"Button", L"I/Q-Daten vom Sensor", BS_GROUPBOX, {6, 40, 370, 128}},
    {IDC_PLOT_IQ, L"PlotXY", kPlotText, WS_TABSTOP, {8, 49, 366, 116}},
    {-1, L"Button", L"Zeitverlauf", BS_GROUPBOX, {6, 168, 370, 110}},
    {IDC_PLOT_TIME, L"PlotXY", L"\002Zeit\ts\003Abstand\tmm", WS_HSCROLL | WS_TABSTOP, {8, 177, 366, 98}},
    {-1, L"Static", L"&Log", 0, {8, 278, 80, 8}},
    {IDC_LOG, L"Edit", L"",
     ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, {8, 286, 366, 40}},
};

class DialogTemplate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerPlotClass(); }
    void SetUp() override {
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr,
                                     plainDialogProc, 0);
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override { DestroyWindow(dialog_); }
    HWND dialog_ = nullptr;
};

TEST_F(DialogTemplate, CaptionAndStyle) {
    EXPECT_EQ(testutil::windowText(dialog_), L"Peilwerk");
    LONG style = GetWindowLongW(dialog_, GWL_STYLE);
    for (LONG bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    }
    RECT r = {0, 0, 382, 330};
    MapDialogRect(dialog_, &r);
    RECT client;
    GetClientRect(dialog_, &client);
    EXPECT_EQ(client.right, r.right);
    EXPECT_EQ(client.bottom, r.bottom);
}

TEST_F(DialogTemplate, ControlsInChildOrder) {
    HWND child = GetWindow(dialog_, GW_CHILD);
    for (const ExpectedControl& want : kControls) {
        SCOPED_TRACE(testutil::narrow(want.text ? want.text : L"") + " id " + std::to_string(want.id));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), want.id);
        EXPECT_EQ(testutil::className(child), want.cls);
        if (want.text) {
            EXPECT_EQ(testutil::windowText(child), want.text);
        }
        DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        EXPECT_EQ(style & want.styleBits, want.styleBits) << std::hex << style;
        bool tabStop = (style & WS_TABSTOP) != 0;
        EXPECT_EQ(tabStop, want.id != -1) << "tab stops on all but labels and group boxes";

        // The dialog manager converts position and size separately.
        RECT pos = {want.dlu.left, want.dlu.top, want.dlu.right, want.dlu.bottom};
        MapDialogRect(dialog_, &pos);
        RECT actual;
        GetWindowRect(child, &actual);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, pos.left);
        EXPECT_EQ(actual.top, pos.top);
        EXPECT_EQ(actual.right - actual.left, pos.right);
        if (want.id != IDC_PORT && want.id != IDC_BAUD) {  // combo boxes size their closed height
            EXPECT_EQ(actual.bottom - actual.top, pos.bottom);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "no control beyond the template's";
}

TEST_F(DialogTemplate, CreatedEvenWithoutPlotClassControls) {
    // DS_NOFAILCREATE: the dialog survives controls that cannot be created.
    DWORD style = static_cast<DWORD>(GetWindowLongW(dialog_, GWL_STYLE));
    (void)style;
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_MAIN), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    ASSERT_NE(res, nullptr);
    const WORD* words = static_cast<const WORD*>(LockResource(LoadResource(nullptr, res)));
    ASSERT_EQ(words[1], 0xFFFF) << "DIALOGEX template";
    DWORD templateStyle = *reinterpret_cast<const DWORD*>(words + 6);
    EXPECT_TRUE(templateStyle & DS_NOFAILCREATE);
}

}  // namespace
