// Paint cost of the main dialog's upper plot under Wine: prints figures, checks
// nothing. Every figure is the median of its rounds, so that another program
// busy on the machine now and then does not move it.
// Run: cmake --build build/windows --target run_plot_bench
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "common/performance_clock.h"
#include "plot/axes/axis.h"
#include "plot/axis_fitting.h"
#include "plot/plot_control.h"
#include "plot/plot_instance.h"
#include "plot/plot_messages.h"
#include "plot/trace.h"

namespace {

const wchar_t kIqText[] =
    L"\002Sample\003Wert\004i\004q\003Fenster\004\0212w1\004\0212w2\004\004\004\004\003Amplitude"
    L"\v1\004\0213\004\0213\003Phase\t\x00B0\004\0214\004\0214";
constexpr int kTraces = 12;
constexpr int kRounds = 41;

double nowMs() {
    return 1000.0 * secondsBetween(0, counterTicks());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

float* curve(int n, int trace, int round) {
    float* v = new float[static_cast<size_t>(n)];
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n);
        v[i] = 1000.0f * std::sin(6.2831853f * (3.0f + static_cast<float>(trace)) * t +
                                  0.01f * static_cast<float>(round)) +
               (trace >= 8 ? 2000.0f : 0.0f);
    }
    return v;
}

WPARAM dataWord(int trace, int n) {
    return (static_cast<WPARAM>(trace) << 16) | static_cast<WPARAM>(n);
}

// Arrays for every round of new curves, made before the clock runs: the sine
// of the test curve is not what is measured.
class CurveStock {
  public:
    CurveStock(int n, int rounds) : n_(n) {
        for (int r = 0; r < rounds; ++r) {
            for (int t = 0; t < kTraces; ++t)
                arrays_.push_back(curve(n, t, r + 1));
        }
    }
    ~CurveStock() {
        for (size_t i = next_; i < arrays_.size(); ++i)
            delete[] arrays_[i];
    }
    CurveStock(const CurveStock&) = delete;
    CurveStock& operator=(const CurveStock&) = delete;

    // Hands the next array over to the plot.
    void send(HWND w, int trace) {
        SendMessageW(w, PXM_SETDATA, dataWord(trace, n_),
                     reinterpret_cast<LPARAM>(arrays_[next_++]));
    }

  private:
    int n_;
    std::vector<float*> arrays_;
    size_t next_ = 0;
};

void feedAll(HWND w, int n, int round) {
    for (int t = 0; t < kTraces; ++t)
        SendMessageW(w, PXM_SETDATA, dataWord(t, n), reinterpret_cast<LPARAM>(curve(n, t, round)));
}

void printClient(HWND w, HDC dc) {
    SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    GdiFlush();
}

enum class Data { kept, recomputed, renewed };

// One full paint through WM_PRINTCLIENT into a DIB section, and where it
// spends its time: the value ranges, the axes' expansion to them, the
// points, and the paint of what is then current.
struct PaintFigures {
    double total, invalidate, ranges, axes, points, paint;
};

PaintFigures paintFigures(HWND w, HDC dc, int n, Data data) {
    PlotControl& plot = *plotFromWindow(w);
    CurveStock stock(data == Data::renewed ? n : 0, data == Data::renewed ? 2 * kRounds : 0);
    std::vector<double> total, invalidate, ranges, axes, points, paint;
    for (int part = 0; part < 2; ++part) {
        for (int r = 0; r < kRounds; ++r) {
            for (int t = 0; data == Data::renewed && t < kTraces; ++t)
                stock.send(w, t);
            double t0 = nowMs();
            if (data != Data::kept)
                SendMessageW(w, PXM_INVALIDATE, 0, 0);  // hidden: marks only
            if (part == 0) {
                printClient(w, dc);
                total.push_back(nowMs() - t0);
                continue;
            }
            double t05 = nowMs();
            for (Trace* t : plot.traces) {
                traceRange(*t, 0);
                traceRange(*t, 1);
            }
            double t1 = nowMs();
            for (Axis* a : plot.axes)
                autoExpand(plot, *a);
            double t2 = nowMs();
            for (Trace* t : plot.traces)
                computePoints(*t);
            double t3 = nowMs();
            printClient(w, dc);
            double t4 = nowMs();
            invalidate.push_back(t05 - t0);
            ranges.push_back(t1 - t05);
            axes.push_back(t2 - t1);
            points.push_back(t3 - t2);
            paint.push_back(t4 - t3);
        }
    }
    return {median(total), median(invalidate), median(ranges),
            median(axes),  median(points),     median(paint)};
}

const char* dataName(Data d) {
    return d == Data::kept         ? "points kept"
           : d == Data::recomputed ? "points recomputed"
                                   : "new points";
}

void printPaint(HWND w, HDC dc, int n, Data data) {
    PaintFigures f = paintFigures(w, dc, n, data);
    std::printf("full paint, 12 traces x %4d:      %8.3f ms (%s)\n", n, f.total, dataName(data));
    if (data == Data::kept)
        return;
    double perPoint = 1e6 * (f.ranges + f.axes + f.points) / (kTraces * n);
    std::printf(
        "  PXM_INVALIDATE %.3f; ranges %.3f + axes %.3f + points %.3f ms (%.1f ns a point);"
        " paint %.3f ms\n",
        f.invalidate, f.ranges, f.axes, f.points, perPoint, f.paint);
}

// What the measurement's hand-over costs a shown plot, which repaints inside
// PXM_INVALIDATE: new curves of the first `traces` traces (I and Q: two) and
// their repaint request.
double roundMs(HWND shown, int n, int traces) {
    CurveStock stock(n, kRounds);
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        double start = nowMs();
        for (int t = 0; t < traces; ++t)
            stock.send(shown, t);
        SendMessageW(shown, PXM_INVALIDATE, 0, (LPARAM(1) << traces) - 1);
        GdiFlush();
        rounds.push_back(nowMs() - start);
        pump();  // the axes' own repaint requests, if the range moved
    }
    return median(rounds);
}

}  // namespace

int main() {
    registerPlotClass();
    const int width = 732, height = 300;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);

    HWND hidden = CreateWindowExW(0, L"PlotXY", kIqText, WS_POPUP, 0, 0, width, height, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    printPaint(hidden, dc, 0, Data::kept);
    for (int n : {256, 4096}) {
        feedAll(hidden, n, 0);
        SendMessageW(hidden, PXM_INVALIDATE, 0, 0);
        printClient(hidden, dc);
        for (Data d : {Data::kept, Data::recomputed, Data::renewed})
            printPaint(hidden, dc, n, d);
    }
    DestroyWindow(hidden);

    // A shown plot repaints inside PXM_INVALIDATE, as the worker's posts make it.
    HWND host = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND shown = CreateWindowExW(0, L"PlotXY", kIqText, WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                 host, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (int n : {256, 4096}) {
        feedAll(shown, n, 0);
        SendMessageW(shown, PXM_INVALIDATE, 0, 0);
        pump();
        std::printf("SETDATA+INVALIDATE traces 0,1 x %4d: %8.3f ms per round\n", n,
                    roundMs(shown, n, 2));
        std::printf("SETDATA+INVALIDATE all 12 x %4d:    %8.3f ms per round\n", n,
                    roundMs(shown, n, kTraces));
    }
    DestroyWindow(shown);
    DestroyWindow(host);
    DeleteDC(dc);
    DeleteObject(bmp);
    return 0;
}
