#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "plot/axes/axis.h"
#include "plot/axis_fitting.h"
#include "plot/plot_control.h"
#include "plot/plot_instance.h"
#include "plot/plot_layout.h"
#include "plot/plot_prepare.h"
#include "plot/trace.h"
#include "tests/support/dib_canvas.h"
#include "tests/support/win_test_util.h"

namespace plottest {

// The configuration text of the main dialog's upper plot.
inline const wchar_t kIqText[] =
    L"\002Sample\003Wert\004i\004q\003Fenster\004\0212w1\004\0212w2\004\004\004\004\003Amplitude"
    L"\v1\004\0213\004\0213\003Phase\t\x00B0\004\0214\004\0214";

inline void registerOnce() {
    static ATOM atom = registerPlotClass();
    ASSERT_NE(atom, 0);
}

// Visible plots are children of one visible host that lives as long as the
// test program: under Wine without a window manager, destroying a visible
// top-level window waits about two seconds for X to withdraw it.
inline HWND visibleHost() {
    static HWND host = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PlotTestHost";
        RegisterClassW(&wc);
        return CreateWindowExW(0, L"PlotTestHost", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }();
    return host;
}

// A plot window whose client area is its size. Hidden ones get no WM_PAINT
// of their own, which keeps state tests free of repaints between the steps.
class PlotWindow {
  public:
    PlotWindow(const wchar_t* text, int width = 400, int height = 300, bool visible = false) {
        registerOnce();
        DWORD style = visible ? WS_CHILD | WS_VISIBLE : WS_POPUP;
        HWND parent = visible ? visibleHost() : nullptr;
        window = CreateWindowExW(0, L"PlotXY", text, style, 0, 0, width, height, parent, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    ~PlotWindow() {
        if (window)
            DestroyWindow(window);
    }
    PlotWindow(const PlotWindow&) = delete;
    PlotWindow& operator=(const PlotWindow&) = delete;

    PlotControl& plot() const { return *plotFromWindow(window); }
    LRESULT send(UINT message, WPARAM w = 0, LPARAM l = 0) const {
        return SendMessageW(window, message, w, l);
    }

    HWND window = nullptr;
};

// Pumps until the plot has painted every repaint request it got (a paced
// paint waits up to a frame of the screen), then handles what that paint
// left queued; false when it has not painted within `limitMs`.
inline bool pumpUntilPainted(const PlotWindow& w, DWORD limitMs = 1000) {
    DWORD start = GetTickCount();
    for (;;) {
        testutil::pumpMessages();
        if (!w.plot().pacer.pending())
            break;
        if (GetTickCount() - start > limitMs)
            return false;
        Sleep(1);
    }
    testutil::pumpMessages();
    return true;
}

// Renders the client area through WM_PRINTCLIENT into a 32-bit DIB section.
class Picture {
  public:
    Picture(HWND window)
        : width(clientSize(window).right),
          height(clientSize(window).bottom),
          canvas_(width, height) {
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas_.dc()), PRF_CLIENT);
        bits_ = canvas_.pixels();
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // As COLORREF 0x00BBGGRR.
    COLORREF at(int x, int y) const {
        uint32_t p = bits_[y * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Pixels of the rectangle that have the colour.
    int count(const RECT& r, COLORREF colour) const {
        int n = 0;
        for (int y = r.top; y < r.bottom && y < height; ++y) {
            for (int x = r.left; x < r.right && x < width; ++x)
                n += at(x, y) == colour;
        }
        return n;
    }
    // Pixels of the rectangle that are neither of the two colours.
    int countOther(const RECT& r, COLORREF a, COLORREF b) const {
        int n = 0;
        for (int y = r.top; y < r.bottom && y < height; ++y) {
            for (int x = r.left; x < r.right && x < width; ++x) {
                COLORREF c = at(x, y);
                n += c != a && c != b;
            }
        }
        return n;
    }

    int width = 0;
    int height = 0;

  private:
    static RECT clientSize(HWND window) {
        RECT r = {};
        GetClientRect(window, &r);
        return r;
    }

    testutil::DibCanvas canvas_;
    const uint32_t* bits_ = nullptr;
};

// The axis operations on the plot's frame of the axis, as the plot calls them.
inline void layoutTick(PlotControl& p, AxisTick& t) {
    CachedDc dc(p.dcCache);
    ::layoutTick(t, axisFrame(p, *t.axis), dc.dc());
}
inline int32_t axisLength(const PlotControl& p, const Axis& a) {
    return axisFrame(p, a).length;
}
inline int32_t marginThickness(const PlotControl& p, const Axis& a) {
    return axisFrame(p, a).margin;
}
// How many traces are drawn against the axis.
inline size_t tracesOn(const PlotControl& p, const Axis* a) {
    size_t n = 0;
    for (const Trace* t : p.traces)
        n += t->drawnAgainst(a);
    return n;
}
inline void drawAxis(const PlotControl& p, const Axis& a, HDC dc) {
    a.draw(dc, axisFrame(p, a));
}

// A descriptor as an application fills it before PXM_ADDTRACE.
inline TraceDescriptor blankDescriptor() {
    TraceDescriptor d = {};
    d.traceIndex = -1;
    d.xCell = d.yCell = -1;
    d.xAxisIndex = d.yAxisIndex = -1;
    d.lineColour = 0xFF;
    d.fillColour = d.markerColour = 0xFFFFFFFF;
    return d;
}

// A fresh array from new[], as the worker hands it over.
inline float* newValues(int n, float start = 0, float step = 1) {
    float* v = new float[static_cast<size_t>(n)];
    for (int i = 0; i < n; ++i)
        v[i] = start + step * static_cast<float>(i);
    return v;
}

inline WPARAM dataWord(int trace, int n) {
    return (static_cast<WPARAM>(trace) << 16) | static_cast<WPARAM>(n);
}

}  // namespace plottest
