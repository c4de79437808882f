#pragma once

// Checks of how dialog IDD_MAIN looks on screen, shared by the runs at 96 and at
// 144 DPI: the captions and labels of the plots fit their strips, and no
// window paints over its neighbours.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "plot/axes/axis.h"
#include "plot/axis_fitting.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/dib_canvas.h"

namespace fittest {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kPlotBackground = 0xFAFAFA;

// The plot drawn through WM_PRINTCLIENT into a white canvas larger than its
// client area by `margin` to the right and below: what it draws past its
// client edges (and the screen would cut off) stays visible there.
class OversizePicture {
  public:
    OversizePicture(HWND plot, int margin)
        : client_(clientOf(plot)), canvas_(client_.right + margin, client_.bottom + margin) {
        canvas_.fill(kWhite);
        SendMessageW(plot, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas_.dc()), PRF_CLIENT);
        bits_ = canvas_.read();
    }
    uint32_t at(int x, int y) const {
        return bits_[static_cast<size_t>(y) * canvas_.width() + x] & 0xFFFFFF;
    }
    bool ink(int x, int y) const {
        uint32_t p = at(x, y);
        return p != kWhite && p != kPlotBackground;
    }
    int width() const { return canvas_.width(); }
    int height() const { return canvas_.height(); }
    const RECT& client() const { return client_; }

  private:
    static RECT clientOf(HWND window) {
        RECT r = {};
        GetClientRect(window, &r);
        return r;
    }
    RECT client_;
    testutil::DibCanvas canvas_;
    std::vector<uint32_t> bits_;
};

inline Axis* axisNamed(PlotControl& plot, const wchar_t* name) {
    for (Axis* a : plot.axes) {
        if (lstrcmpW(a->settings.name.c_str(), name) == 0)
            return a;
    }
    return nullptr;
}

inline SIZE textSize(HFONT font, const wchar_t* text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s = {0, 0};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s;
}

// The strip of a horizontal axis as its last paint placed it.
inline RECT stripOf(const PlotControl& plot, const Axis& a) {
    return cellRect(plot, a.settings.gridColumn, a.settings.gridRow, 1, 1);
}

// The time caption below IDC_PLOT_TIME at the plot's size in the dialog: its ink
// lies wholly inside the client area, and nothing at all is drawn past it.
inline void expectTimeCaptionInside(HWND dialog) {
    HWND window = GetDlgItem(dialog, IDC_PLOT_TIME);
    ASSERT_NE(window, nullptr);
    PlotControl& plot = *plotFromWindow(window);
    OversizePicture picture(window, 60);
    const RECT& client = picture.client();
    Axis* time = axisNamed(plot, L"Zeit");
    ASSERT_NE(time, nullptr);
    ASSERT_FALSE(time->vertical());
    ASSERT_STREQ(time->caption.c_str(), L"Zeit in s");
    RECT strip = stripOf(plot, *time);
    SIZE caption = textSize(time->captionFont.get(), L"Zeit in s");
    SIZE label = textSize(time->labelFont.get(), L"0");
    int centre = strip.left + (strip.right - strip.left) / 2;
    // Below the tick labels only the caption draws.
    int top = strip.top + time->tickLength + time->labelGap + label.cy;
    int inkRows = 0, lowest = -1;
    for (int y = top; y < picture.height(); ++y) {
        bool row = false;
        for (int x = centre - caption.cx / 2 - 2; x <= centre + caption.cx / 2 + 2; ++x)
            row = row || picture.ink(x, y);
        if (row) {
            ++inkRows;
            lowest = y;
        }
    }
    EXPECT_GT(inkRows, caption.cy / 3) << "the caption is drawn";
    EXPECT_LT(lowest, client.bottom)
        << "caption ink ends at row " << lowest << ", client height " << client.bottom << ", strip "
        << strip.top << " ... " << strip.bottom;
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if ((x >= client.right || y >= client.bottom) && picture.at(x, y) != kWhite)
                ++outside;
        }
    }
    EXPECT_EQ(outside, 0) << "pixels drawn past the client area";
}

// Columns of a horizontal axis's label band that hold ink, as runs; gaps
// narrower than `merge` columns join their runs.
struct InkRun {
    int begin;
    int end;  // one past
};

inline std::vector<InkRun> labelRuns(const OversizePicture& picture,
                                     const PlotControl& plot,
                                     const Axis& a,
                                     int merge) {
    RECT strip = stripOf(plot, a);
    SIZE label = textSize(a.labelFont.get(), L"0");
    int top = strip.top + a.tickLength + a.labelGap;
    // Half a label sticks out past the plot cell at either end; beyond that
    // lie the vertical axes' captions.
    int overhang = textSize(a.labelFont.get(), L"255").cx / 2 + 1;
    std::vector<InkRun> runs;
    for (int x = std::max<int>(0, strip.left - overhang);
         x < std::min<int>(picture.width(), strip.right + overhang); ++x) {
        bool column = false;
        for (int y = top; y < top + label.cy && y < picture.height(); ++y)
            column = column || picture.ink(x, y);
        if (!column)
            continue;
        if (!runs.empty() && x - runs.back().end < merge) {
            runs.back().end = x + 1;
        } else {
            runs.push_back({x, x + 1});
        }
    }
    return runs;
}

// A plot whose "Sample" axis shows 0 ... 255, as a measurement of 256
// samples does: the last tick is the range end, and its label is printed
// whole at its tick, no other label nearer than `minimumGap` pixels. True
// when a label was left out for it.
inline bool expectEndLabelApart(HWND window, int minimumGap) {
    PlotControl& plot = *plotFromWindow(window);
    Axis* sample = axisNamed(plot, L"Sample");
    EXPECT_NE(sample, nullptr);
    if (!sample)
        return false;
    setAxisLimits(plot, *sample, 0.0f, 255.0f);
    { OversizePicture settle(window, 0); }  // lays out the strips for the new labels
    OversizePicture picture(window, 0);
    EXPECT_GE(sample->ticks.size(), 3u);
    if (sample->ticks.size() < 3)
        return false;
    const AxisTick& last = sample->ticks.back();
    EXPECT_EQ(last.value, 255.0f);
    int lastX = stripOf(plot, *sample).left + last.pixel;
    int lastWidth = textSize(sample->labelFont.get(), L"255").cx;
    std::vector<InkRun> runs = labelRuns(picture, plot, *sample, minimumGap);
    const InkRun* end = nullptr;
    for (const InkRun& r : runs) {
        if (r.begin <= lastX && lastX < r.end)
            end = &r;
    }
    EXPECT_NE(end, nullptr) << "no label at the end tick, x " << lastX;
    if (!end)
        return false;
    EXPECT_LE(end->end - end->begin, lastWidth + 1)
        << "another label comes within " << minimumGap << " pixels of the end label";
    EXPECT_NEAR((end->begin + end->end) / 2.0, lastX, 3.0);
    return runs.size() < sample->ticks.size();
}

// The same over a range of plot widths, so that the tick before the end
// comes near it in some of them, whatever the face of "Arial".
inline void expectEndLabelApartAtWidths(int minimumGap) {
    int leftOut = 0;
    int dpi = screenDpi();
    for (int width = scaleToDpi(560, dpi); width <= scaleToDpi(900, dpi);
         width += scaleToDpi(8, dpi)) {
        SCOPED_TRACE(width);
        HWND window = CreateWindowExW(0, L"PlotXY", L"\002Sample\003Wert", WS_POPUP, 0, 0, width,
                                      scaleToDpi(200, dpi), nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        leftOut += expectEndLabelApart(window, minimumGap);
        DestroyWindow(window);
    }
    EXPECT_GT(leftOut, 0) << "no width brought a label near the end label";
}

// Rows of a vertical axis's margin strip that hold ink, as runs.
inline std::vector<InkRun> inkRows(const OversizePicture& picture, const RECT& area) {
    std::vector<InkRun> runs;
    for (int y = std::max<int>(0, area.top); y < std::min<int>(picture.height(), area.bottom);
         ++y) {
        bool row = false;
        for (int x = std::max<int>(0, area.left); x < std::min<int>(picture.width(), area.right);
             ++x)
            row = row || picture.ink(x, y);
        if (!row)
            continue;
        if (!runs.empty() && runs.back().end == y) {
            runs.back().end = y + 1;
        } else {
            runs.push_back({y, y + 1});
        }
    }
    return runs;
}

// Rows of ink of a text drawn alone in the font.
inline int inkHeight(HFONT font, const wchar_t* text) {
    testutil::DibCanvas canvas(200, 100);
    canvas.fill(kWhite);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    TextOutW(canvas.dc(), 4, 4, text, lstrlenW(text));
    SelectObject(canvas.dc(), old);
    std::vector<uint32_t> bits = canvas.read();
    int rows = 0;
    for (int y = 0; y < 100; ++y) {
        bool row = false;
        for (int x = 0; x < 200; ++x)
            row = row || (bits[static_cast<size_t>(y) * 200 + x] & 0xFFFFFF) != kWhite;
        rows += row;
    }
    return rows;
}

// The label of the tick at the bottom (or the top) of a vertical axis.
inline const wchar_t* endLabel(const Axis& a, bool bottom) {
    const AxisTick* found = nullptr;
    for (const AxisTick& t : a.ticks) {
        if (!found || (bottom ? t.pixel > found->pixel : t.pixel < found->pixel))
            found = &t;
    }
    return found && found->label ? found->label : L"";
}

// IDC_PLOT_IQ stacks two plot rows with their axes on the left: the label at
// the bottom of the upper row ("0") and the one at the top of the lower
// row ("10") both stick into the strip between the rows, and both are
// printed whole, apart.
inline void expectStackedLabelsApart(HWND dialog) {
    HWND window = GetDlgItem(dialog, IDC_PLOT_IQ);
    ASSERT_NE(window, nullptr);
    PlotControl& plot = *plotFromWindow(window);
    OversizePicture picture(window, 0);
    Axis* upper = axisNamed(plot, L"Wert");
    Axis* lower = axisNamed(plot, L"Amplitude");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(upper->vertical() && lower->vertical());
    ASSERT_EQ(upper->settings.cell + 1, lower->settings.cell);
    RECT upperCell = cellRect(plot, upper->settings.gridColumn, upper->settings.gridRow, 1, 1);
    RECT lowerCell = cellRect(plot, lower->settings.gridColumn, lower->settings.gridRow, 1, 1);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, upper->labelFont.get());
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    int digits = tm.tmAscent - tm.tmInternalLeading;
    // From half a label above the upper row's bottom to half one below the
    // lower row's top; only the two labels lie there.
    RECT area = {upperCell.left, upperCell.bottom - digits / 2 - 2, upperCell.right,
                 lowerCell.top + digits / 2 + 2};
    std::vector<InkRun> runs = inkRows(picture, area);
    ASSERT_EQ(runs.size(), 2u) << "the two labels run into each other";
    const wchar_t* bottomLabel = endLabel(*upper, true);
    const wchar_t* topLabel = endLabel(*lower, false);
    EXPECT_GE(runs[0].end - runs[0].begin, inkHeight(upper->labelFont.get(), bottomLabel))
        << testutil::narrow(bottomLabel) << " cut short";
    EXPECT_GE(runs[1].end - runs[1].begin, inkHeight(lower->labelFont.get(), topLabel))
        << testutil::narrow(topLabel) << " cut short";
}

// Each window of the top rows looks on screen as it paints itself: the group
// box below does not paint over it.
inline void expectPaintedWhole(HWND dialog, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    int w = r.right - r.left, h = r.bottom - r.top;
    testutil::DibCanvas screen(w, h), own(w, h);
    HDC dc = GetDC(dialog);
    BitBlt(screen.dc(), 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
    ReleaseDC(dialog, dc);
    SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(own.dc()),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    std::vector<uint32_t> a = screen.read(), b = own.read();
    int differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0) << testutil::narrow(testutil::windowText(child));
}

// The plot's labels beside the dialog's own text: about as tall, at any DPI.
inline void expectPlotTextBesideDialogText(HWND dialog) {
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(dialogFont, nullptr);
    int dialogHeight = textSize(dialogFont, L"0").cy;
    PlotControl& plot = *plotFromWindow(GetDlgItem(dialog, IDC_PLOT_IQ));
    for (Axis* a : plot.axes) {
        int labelHeight = textSize(a->labelFont.get(), L"0").cy;
        int captionHeight = textSize(a->captionFont.get(), L"0").cy;
        EXPECT_GE(labelHeight * 5, dialogHeight * 4) << labelHeight << " beside " << dialogHeight;
        EXPECT_LE(labelHeight * 4, dialogHeight * 5) << labelHeight << " beside " << dialogHeight;
        EXPECT_GE(captionHeight, labelHeight);
    }
}

// The spacing labels keep, in pixels of this screen.
inline int labelSpacing() {
    return scaleToDpi(4, screenDpi());
}

inline HWND childWithText(HWND dialog, const wchar_t* text) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (testutil::windowText(c) == text)
            return c;
    }
    return nullptr;
}

// IDD_MAIN, shown: one per test program, as hiding a shown window costs
// Wine two seconds without a window manager.
class ShownDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        shelltest::clearSettingsKey();
        shelltest::resetSettings();
        window_ = new shelltest::MainDialogWindow;
        ShowWindow(window_->get(), SW_SHOWNORMAL);
        testutil::pumpFor(200);
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
        shelltest::clearSettingsKey();
    }
    HWND dialog() const { return window_->get(); }

    static shelltest::MainDialogWindow* window_;
};

inline shelltest::MainDialogWindow* ShownDialog::window_ = nullptr;

}  // namespace fittest
