// Paint cost of the main dialog's upper plot under Wine: prints figures, checks
// nothing. Run: build/<dir>/wine-run build/<dir>/tests/plot/plot_bench.exe
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "plot/plot_control.h"
#include "plot/plot_instance.h"
#include "plot/plot_messages.h"
#include "plot/trace.h"

namespace {

const wchar_t kIqText[] =
    L"\002Sample\003Wert\004i\004q\003Fenster\004\0212w1\004\0212w2\004\004\004\004\003Amplitude"
    L"\v1\004\0213\004\0213\003Phase\t\x00B0\004\0214\004\0214";

double nowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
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

void feedAll(HWND w, int n, int round) {
    for (int t = 0; t < 12; ++t) {
        WPARAM word = (static_cast<WPARAM>(t) << 16) | static_cast<WPARAM>(n);
        SendMessageW(w, PXM_SETDATA, word, reinterpret_cast<LPARAM>(curve(n, t, round)));
    }
}

// Milliseconds per full paint through WM_PRINTCLIENT into a DIB section,
// with every trace's points recomputed first when `recompute` is set.
double paintMs(HWND w, HDC dc, bool recompute, int rounds) {
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        if (recompute)
            SendMessageW(w, PXM_INVALIDATE, 0, 0);  // hidden: marks only
        double start = nowMs();
        SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        GdiFlush();
        total += nowMs() - start;
    }
    return total / rounds;
}

// Arrays for `rounds` rounds of new curves for every trace, made before the
// clock runs: the sine of the test curve is not what is measured.
struct CurveStock {
    CurveStock(int n, int rounds) : n(n), rounds(rounds), arrays(new float*[12 * rounds]) {
        for (int r = 0; r < rounds; ++r) {
            for (int t = 0; t < 12; ++t)
                arrays[r * 12 + t] = curve(n, t, r + 1);
        }
    }
    ~CurveStock() {
        for (int i = next; i < 12 * rounds; ++i)
            delete[] arrays[i];
        delete[] arrays;
    }
    CurveStock(const CurveStock&) = delete;
    CurveStock& operator=(const CurveStock&) = delete;
    // Hands the next array over to the plot.
    void send(HWND w, int trace) {
        WPARAM word = (static_cast<WPARAM>(trace) << 16) | static_cast<WPARAM>(n);
        SendMessageW(w, PXM_SETDATA, word, reinterpret_cast<LPARAM>(arrays[next++]));
    }

    int n, rounds;
    float** arrays;
    int next = 0;
};

// Full paints with new points for every trace in every round.
double newPointsPaintMs(HWND w, HDC dc, int n, int rounds) {
    CurveStock stock(n, rounds);
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int t = 0; t < 12; ++t)
            stock.send(w, t);
        double start = nowMs();
        SendMessageW(w, PXM_INVALIDATE, 0, 0);  // hidden: marks only
        SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        GdiFlush();
        total += nowMs() - start;
    }
    return total / rounds;
}

// Where a recomputing paint spends its time: the value ranges, the axes'
// expansion to them, the points, and the paint of what is then current.
void printRecomputeBreakdown(HWND w, HDC dc, int n, bool newPoints, int rounds) {
    PlotControl& plot = *plotFromWindow(w);
    CurveStock stock(newPoints ? n : 0, newPoints ? rounds : 0);
    double ranges = 0, axes = 0, points = 0, paint = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int t = 0; newPoints && t < 12; ++t)
            stock.send(w, t);
        SendMessageW(w, PXM_INVALIDATE, 0, 0);
        double t0 = nowMs();
        for (Trace* t : plot.traces) {
            traceRange(*t, 0);
            traceRange(*t, 1);
        }
        double t1 = nowMs();
        for (Axis* a : plot.axes)
            autoExpand(*a);
        double t2 = nowMs();
        for (Trace* t : plot.traces)
            computePoints(*t);
        double t3 = nowMs();
        SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        GdiFlush();
        double t4 = nowMs();
        ranges += t1 - t0;
        axes += t2 - t1;
        points += t3 - t2;
        paint += t4 - t3;
    }
    std::printf("  of which: ranges %.3f, axis expansion %.3f, points %.3f, paint %.3f ms\n",
                ranges / rounds, axes / rounds, points / rounds, paint / rounds);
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
    paintMs(hidden, dc, false, 3);
    std::printf("full paint, no data:              %8.3f ms\n", paintMs(hidden, dc, false, 50));
    for (int n : {256, 4096}) {
        feedAll(hidden, n, 0);
        SendMessageW(hidden, PXM_INVALIDATE, 0, 0);
        paintMs(hidden, dc, false, 2);
        std::printf("full paint, 12 traces x %4d:      %8.3f ms (points kept)\n", n,
                    paintMs(hidden, dc, false, 20));
        std::printf("full paint, 12 traces x %4d:      %8.3f ms (points recomputed)\n", n,
                    paintMs(hidden, dc, true, 20));
        printRecomputeBreakdown(hidden, dc, n, false, 20);
        std::printf("full paint, 12 traces x %4d:      %8.3f ms (new points)\n", n,
                    newPointsPaintMs(hidden, dc, n, 20));
        printRecomputeBreakdown(hidden, dc, n, true, 20);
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
        const int rounds = 50;
        double start = nowMs();
        for (int r = 0; r < rounds; ++r) {
            for (int t = 0; t < 2; ++t) {
                WPARAM word = (static_cast<WPARAM>(t) << 16) | static_cast<WPARAM>(n);
                SendMessageW(shown, PXM_SETDATA, word, reinterpret_cast<LPARAM>(curve(n, t, r)));
            }
            SendMessageW(shown, PXM_INVALIDATE, 0, 3);
        }
        std::printf("SETDATA+INVALIDATE traces 0,1 x %4d: %8.3f ms per round\n", n,
                    (nowMs() - start) / rounds);
    }
    DestroyWindow(shown);
    DestroyWindow(host);
    DeleteDC(dc);
    DeleteObject(bmp);
    return 0;
}
