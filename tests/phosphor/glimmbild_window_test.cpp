// The glimmbild window driven with real messages under Wine: its class and
// title, the view's pan, zoom and resize rules, the picture of one frame,
// the colour dialog and the end of the window.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/performance_clock.h"
#include "phosphor/glimmbild_window.h"
#include "phosphor/phosphor_renderer.h"
#include "tests/phosphor/fake_platform.h"
#include "tests/support/dib_canvas.h"
#include "tests/support/win_test_util.h"

namespace {

using phosphortest::machine;

const int kWidth = 240, kHeight = 160;

class GlimmbildWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerGlimmbildClass(GetModuleHandleW(nullptr))); }
    void SetUp() override {
        phosphortest::installFakeMachine();
        machine().leaves[0][0] = 1;  // a processor without leaf 7
        window_ = createGlimmbildWindow(GetModuleHandleW(nullptr));
        ASSERT_NE(window_, nullptr);
        // WM_CREATE read the real counter's frequency; the fake counter has its own.
        createdFrequency_ = counterFrequency;
        counterFrequency = 1000000;
        // Put the client area at a known size; the window gets WM_SIZE for it.
        RECT frame = {0, 0, kWidth, kHeight};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(window_, nullptr, 20, 20, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        GetClientRect(window_, &client);
        ASSERT_EQ(client.right, kWidth);
        ASSERT_EQ(client.bottom, kHeight);
    }
    void TearDown() override {
        if (IsWindow(window_))
            DestroyWindow(window_);
        // Drops the quit message the window posted.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        phosphortest::removeFakeMachine();
    }
    void wheel(int x, int y, int delta, WORD keys) {
        POINT screen = {x, y};
        ClientToScreen(window_, &screen);
        SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(keys, delta),
                     MAKELPARAM(screen.x, screen.y));
    }
    HWND window_ = nullptr;
    int64_t createdFrequency_ = 0;
};

TEST_F(GlimmbildWindow, ClassTitleAndStartOutput) {
    char name[64] = {};
    GetClassNameA(window_, name, sizeof(name));
    EXPECT_STREQ(name, "glimmbild");
    char title[64] = {};
    GetWindowTextA(window_, title, sizeof(title));
    EXPECT_STREQ(title, "Digitaler Phosphor");
    UINT style = static_cast<UINT>(GetClassLongPtrW(window_, GCL_STYLE));
    EXPECT_EQ(style, static_cast<UINT>(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(GetClassLongPtrW(window_, GCLP_HBRBACKGROUND)),
              GetStockObject(BLACK_BRUSH));
    EXPECT_NE(GetClassLongPtrW(window_, GCLP_HICON), 0);
    EXPECT_EQ(GetWindowLongW(window_, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

    // The report of leaf 1 (no leaf 7, so no AVX2), then the curve for the first size.
    std::vector<std::string>& lines = machine().lines;
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "SSE3   : Nein");
    EXPECT_EQ(lines[5], "AVX    : Nein");
    EXPECT_EQ(lines[6].rfind("calcpoints(", 0), 0u) << lines[6];
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("AVX2"), std::string::npos);
    EXPECT_GE(pointCapacity, static_cast<size_t>(kWidth) * kPointsPerColumn);

    EXPECT_EQ(view.scaleX, 1.0f);
    EXPECT_EQ(view.scaleY, 1.0f);
    EXPECT_EQ(view.offsetY, kHeight * 0.5f);
    EXPECT_EQ(createdFrequency_, counterTicksPerSecond());
}

TEST_F(GlimmbildWindow, WheelZoomsAboutTheCursor) {
    wheel(100, 30, 120, 0);
    EXPECT_FLOAT_EQ(view.scaleX, 1.12f);
    EXPECT_FLOAT_EQ(view.offsetX, -12.0f);
    EXPECT_EQ(view.scaleY, 1.0f);

    wheel(100, 30, 120, MK_CONTROL);
    EXPECT_FLOAT_EQ(view.scaleX, 1.12f);

    wheel(50, 40, 120, MK_CONTROL | MK_SHIFT);
    EXPECT_FLOAT_EQ(view.scaleX, 1.12f);
    EXPECT_FLOAT_EQ(view.scaleY, 1.12f);
    EXPECT_FLOAT_EQ(view.offsetY, 40.0f - 1.12f * (40.0f - kHeight * 0.5f));
}

TEST_F(GlimmbildWindow, DragMovesTheCurveByTheMouseDistance) {
    const ViewTransform before = view;
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(90, 90));
    EXPECT_EQ(view.offsetX, before.offsetX) << "no drag without the button";

    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 60));
    EXPECT_EQ(GetCapture(), window_);
    SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(55, 62));
    SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 65));
    EXPECT_EQ(view.offsetX, before.offsetX + 10.0f);
    EXPECT_EQ(view.offsetY, before.offsetY + 5.0f);
    // Positions left of and above the client area are negative 16-bit values.
    SendMessageW(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, -3));
    EXPECT_EQ(view.offsetX, before.offsetX + 10.0f - 65.0f);
    EXPECT_EQ(view.offsetY, before.offsetY + 5.0f - 68.0f);
    SendMessageW(window_, WM_LBUTTONUP, 0, MAKELPARAM(-5, -3));
    EXPECT_EQ(GetCapture(), nullptr);

    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(view.offsetX, before.offsetX - 55.0f);

    // A resize puts the zero line back into the middle and keeps the rest.
    SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth, 100));
    EXPECT_EQ(view.offsetY, 50.0f);
    EXPECT_EQ(view.offsetX, before.offsetX - 55.0f);
}

using MemoryCanvas = testutil::DibCanvas;

void keepImage(void* target, const Plane& image, int width, int height) {
    auto& pixels = *static_cast<std::vector<uint32_t>*>(target);
    const uint32_t* rows = static_cast<const uint32_t*>(image.data);
    for (int y = 0; y < height; ++y) {
        pixels.insert(pixels.end(), rows + y * image.stride, rows + y * image.stride + width);
    }
}

TEST_F(GlimmbildWindow, FrameIsBlittedTopDownIntoTheClientArea) {
    view.scaleY = 0.6f;
    SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(0, 0));
    std::vector<uint32_t> expected;
    renderFrameWith(kWidth, kHeight, keepImage, &expected);

    // A canvas wider than the client area shows that only w columns are drawn.
    MemoryCanvas canvas(kWidth + 8, kHeight);
    canvas.fill(0x00123456);
    renderFrame(canvas.dc(), kWidth, kHeight);
    std::vector<uint32_t> pixels = canvas.read();
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth + 8; ++x) {
            uint32_t p = pixels[y * (kWidth + 8) + x];
            if (x >= kWidth) {
                ASSERT_EQ(p, 0x00123456u) << x << ", " << y;
            } else {
                ASSERT_EQ(p, expected[y * kWidth + x]) << x << ", " << y;
                lit += p != 0;
            }
        }
    }
    EXPECT_GT(lit, kWidth);
    // Top-down: the curve (at most 60 pixels either side of the middle row at
    // this scale) leaves the top rows black and crosses the middle row.
    auto rowLit = [&](int y) {
        int n = 0;
        for (int x = 0; x < kWidth; ++x)
            n += pixels[y * (kWidth + 8) + x] != 0;
        return n;
    };
    EXPECT_EQ(rowLit(0) + rowLit(10) + rowLit(kHeight - 1), 0);
    EXPECT_GT(rowLit(kHeight / 2), 10);
}

// The curve's first reservation covers kReservedColumns; a wider window moves
// the curve and is drawn to its right edge.
TEST_F(GlimmbildWindow, WindowWiderThanTheReservationIsDrawnToItsEdge) {
    const int wide = kReservedColumns + 100, high = 40;
    SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(wide, high));
    EXPECT_EQ(machine().lines.back().rfind("calcpoints(8292) dauerte ", 0), 0u)
        << machine().lines.back();
    EXPECT_EQ(pointCapacity, static_cast<size_t>(wide) * kPointsPerColumn);
    EXPECT_EQ(machine().liveReservations, 1);

    MemoryCanvas canvas(wide, high);
    renderFrame(canvas.dc(), wide, high);
    std::vector<uint32_t> pixels = canvas.read();
    int litAtTheEdge = 0;
    for (int y = 0; y < high; ++y) {
        for (int x = wide - 100; x < wide; ++x)
            litAtTheEdge += pixels[y * wide + x] != 0;
    }
    EXPECT_GT(litAtTheEdge, 100);
}

TEST_F(GlimmbildWindow, PaintDrawsTheFrameAndPrintsTheThreeStageTimes) {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    testutil::pumpFor(50);
    machine().lines.clear();
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    const std::vector<std::string> expected = {
        "addPoints dauerte 2.50 ms", "addColors dauerte 2.50 ms", "SetDIBits dauerte 2.50 ms"};
    EXPECT_EQ(machine().lines, expected);

    std::vector<uint32_t> frame;
    renderFrameWith(kWidth, kHeight, keepImage, &frame);
    MemoryCanvas canvas(kWidth, kHeight);
    HDC windowDc = GetDC(window_);
    BitBlt(canvas.dc(), 0, 0, kWidth, kHeight, windowDc, 0, 0, SRCCOPY);
    ReleaseDC(window_, windowDc);
    std::vector<uint32_t> shown = canvas.read();
    for (uint32_t& p : shown)
        p &= 0x00FFFFFF;  // the fourth byte of the screen is not ours
    EXPECT_EQ(shown, frame);
}

// The colour dialog is modal; a timer that fires inside its message loop
// works it like a user.
struct DialogScript {
    HWND owner;
    bool confirm;
    bool seen;
};
DialogScript script;

BOOL CALLBACK findColourDialog(HWND candidate, LPARAM found) {
    char cls[16] = {};
    GetClassNameA(candidate, cls, sizeof(cls));
    if (std::string(cls) == "#32770" && IsWindowVisible(candidate)) {
        *reinterpret_cast<HWND*>(found) = candidate;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK workColourDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findColourDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return;
    KillTimer(nullptr, id);
    script.seen = true;
    if (script.confirm) {
        // The red, green and blue fields of the full dialog.
        SetDlgItemInt(dialog, 706, 10, FALSE);
        SetDlgItemInt(dialog, 707, 20, FALSE);
        SetDlgItemInt(dialog, 708, 30, FALSE);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(GlimmbildWindow, ColourDialogRecordAndCancel) {
    CHOOSECOLORA& record = colourDialog();
    EXPECT_EQ(record.lStructSize, 72u);
    EXPECT_EQ(record.hwndOwner, window_);
    EXPECT_EQ(record.Flags, 0x103u);
    EXPECT_EQ(record.rgbResult, kInitialColour);
    ASSERT_NE(record.lpCustColors, nullptr);

    script = {window_, false, false};
    UINT_PTR timer = SetTimer(nullptr, 0, 50, workColourDialog);
    SendMessageW(window_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    KillTimer(nullptr, timer);
    EXPECT_TRUE(script.seen);
    EXPECT_EQ(curveColour, kInitialColour);
}

TEST_F(GlimmbildWindow, ConfirmedColourIsDrawn) {
    script = {window_, true, false};
    UINT_PTR timer = SetTimer(nullptr, 0, 50, workColourDialog);
    SendMessageW(window_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    KillTimer(nullptr, timer);
    ASSERT_TRUE(script.seen);
    EXPECT_EQ(curveColour, static_cast<uint32_t>(RGB(10, 20, 30)));
    EXPECT_EQ(colourDialog().rgbResult, static_cast<COLORREF>(RGB(10, 20, 30)));

    MemoryCanvas canvas(kWidth, kHeight);
    renderFrame(canvas.dc(), kWidth, kHeight);
    uint32_t brightest = 0;
    for (uint32_t p : canvas.read())
        brightest = std::max(brightest, p);
    EXPECT_EQ(brightest, 0x000A141Eu);
    colourDialog().rgbResult = kInitialColour;
}

TEST_F(GlimmbildWindow, CancelCommandEndsTheWindowAndFreesTheCurve) {
    ASSERT_NE(pointBuffer, nullptr);
    SendMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(pointBuffer, nullptr);
    EXPECT_EQ(machine().liveBlocks, 0);
    EXPECT_EQ(machine().liveReservations, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

}  // namespace

// A start that cannot make its window (here: the class is already taken by
// this process) names the failure and does not end with the code of a run.
TEST(GlimmbildStart, WithoutItsWindowEndsWithAFailureCode) {
    ASSERT_TRUE(registerGlimmbildClass(GetModuleHandleW(nullptr)) ||
                GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(runGlimmbild(), 1);
    EXPECT_EQ(pointBuffer, nullptr);
}
