#include "shell/time_course_view.h"

#include <cmath>
#include <initializer_list>

#include "common/log_line.h"
#include "measurement/time_course_feed.h"
#include "measurement/time_course_history.h"
#include "plot/axes/axis_flags.h"
#include "plot/data_source.h"
#include "plot/plot_messages.h"
#include "resources/resource_ids.h"
#include "shell/time_course_settings.h"

namespace {

constexpr float kSpanSeconds = 10.0f;
// Every second frame of the screen: the window moves by under two pixels
// a step, and each step makes the plot compute every point of the window
// again, since the time axis moved. At every frame that cost the
// measurement at full speed about a fifth of its blocks, at every second
// one some 7 % (peilwerk_bench). The plot paces its own paints to the
// frame.
constexpr UINT kStepMs = 33;
// Axes of plot 104's configuration text.
constexpr WPARAM kTimeAxis = 0;
constexpr WPARAM kDistanceAxis = 1;
// The traces follow those of the configuration text, which makes none.
constexpr COLORREF kMiddleColour = RGB(0, 0x60, 0xC0);
constexpr COLORREF kEndColour = RGB(0xC0, 0x30, 0x00);

// The tick steps 1, 2, 5 times a power of ten.
constexpr uint32_t kOneTwoFive = 2;

enum Column { SECONDS, MIDDLE, END };

// The points of the window shown, read by the plot straight from the
// history: nothing is copied, and the plot reads them only after it was
// told they changed. Owned here, never by the plot.
class WindowSource final : public DataSource {
  public:
    WindowSource(const DisplacementHistory& history, Column column)
        : history_(history), column_(column) {}

    void show(uint64_t first, uint64_t end, float from, float to) {
        first_ = first;
        count_ = static_cast<uint32_t>(end - first);
        from_ = from;
        to_ = to;
    }
    uint32_t count() const override { return count_; }
    float value(uint32_t index) const override {
        const DisplacementPoint& p = history_.at(first_ + index);
        return column_ == SECONDS ? p.seconds : column_ == MIDDLE ? p.middleMm : p.endMm;
    }
    // The time axis shows the whole window, however few points are in it.
    bool valueRange(float range[2]) const override {
        if (column_ != SECONDS)
            return DataSource::valueRange(range);
        range[0] = from_;
        range[1] = to_;
        return true;
    }
    void destroy(unsigned) override {}

  private:
    const DisplacementHistory& history_;
    Column column_;
    uint64_t first_ = 0;
    uint32_t count_ = 0;
    float from_ = 0.0f;
    float to_ = kSpanSeconds;
};

struct View {
    TimeCourseHistory course{kSpanSeconds};
    const DisplacementHistory& history = course.points();
    TimeWindow& window = course.window();
    WindowSource seconds[2] = {{history, SECONDS}, {history, SECONDS}};
    WindowSource millimetres[2] = {{history, MIDDLE}, {history, END}};
    bool on = false;
    int firstTrace = -1;
    // As the configuration text left them, given back when the plot goes off.
    LRESULT timeFlags = -2;
    LRESULT distanceFlags = -2;
    SCROLLINFO bar = {};
};

View view;

HWND plotWindow(HWND dialog) {
    return GetDlgItem(dialog, IDC_PLOT_TIME);
}

bool addTraces(HWND plot) {
    static const wchar_t* const kNames[2] = {L"Mitte", L"Ende"};
    const COLORREF colours[2] = {kMiddleColour, kEndColour};
    for (int k = 0; k < 2; ++k) {
        TraceDescriptor d = {};
        d.xSource = &view.seconds[k];
        d.ySource = &view.millimetres[k];
        d.traceIndex = -1;
        d.xCell = d.yCell = -1;
        d.xAxisIndex = static_cast<int8_t>(kTimeAxis);
        d.yAxisIndex = static_cast<int8_t>(kDistanceAxis);
        d.lineColour = colours[k];
        d.fillColour = d.markerColour = 0xFFFFFFFF;
        d.name = const_cast<wchar_t*>(kNames[k]);
        d.markerFont.face = const_cast<wchar_t*>(L"");
        d.flags = TF_HITTEST;
        if (SendMessageW(plot, PXM_ADDTRACE, 0, reinterpret_cast<LPARAM>(&d)) != 0)
            return false;
        if (k == 0)
            view.firstTrace = d.traceIndex;
    }
    return true;
}

void removeTraces(HWND plot) {
    if (view.firstTrace < 0)
        return;
    SendMessageW(plot, PXM_DELETETRACE, static_cast<WPARAM>(view.firstTrace + 1), 0);
    SendMessageW(plot, PXM_DELETETRACE, static_cast<WPARAM>(view.firstTrace), 0);
    view.firstTrace = -1;
}

void keepAxisFlags(HWND plot) {
    view.timeFlags = SendMessageW(plot, PXM_GETAXISFLAGS, kTimeAxis, 0);
    view.distanceFlags = SendMessageW(plot, PXM_GETAXISFLAGS, kDistanceAxis, 0);
}

// Fitted to the data shown: no zero kept in view, no delay in following.
// Seconds step as the traces chose (whole minutes past 60), millimetres by
// 1, 2 and 5.
void fitAxesToWindow(HWND plot) {
    const uint32_t fitted =
        AXF_AUTO_EXPAND | AXF_AUTO_COMPRESS | AXF_START_WITH_VALUE | AXF_END_WITH_VALUE;
    const LRESULT time = SendMessageW(plot, PXM_GETAXISFLAGS, kTimeAxis, 0);
    if (time >= 0) {
        SendMessageW(plot, PXM_SETAXISFLAGS, kTimeAxis,
                     fitted | (static_cast<uint32_t>(time) & AXF_STEP_SERIES));
    }
    SendMessageW(plot, PXM_SETAXISFLAGS, kDistanceAxis,
                 fitted | (kOneTwoFive << AXF_STEP_SERIES_SHIFT));
}

void restoreAxes(HWND plot) {
    if (view.timeFlags >= 0)
        SendMessageW(plot, PXM_SETAXISFLAGS, kTimeAxis, view.timeFlags);
    if (view.distanceFlags >= 0)
        SendMessageW(plot, PXM_SETAXISFLAGS, kDistanceAxis, view.distanceFlags);
}

void updateBar(HWND plot) {
    const ScrollFrame f = scrollFrame(view.history, view.window);
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = f.minimum;
    si.nMax = f.maximum;
    si.nPage = static_cast<UINT>(f.page);
    si.nPos = f.position;
    SetScrollInfo(plot, SB_HORZ, &si, TRUE);
}

// The window's points to the plot, one repaint request for both traces.
void showWindow(HWND plot) {
    const uint64_t first = view.window.firstPoint(view.history);
    const uint64_t end = view.window.endPoint(view.history);
    const float from = view.window.from(view.history), to = view.window.to(view.history);
    for (int k = 0; k < 2; ++k) {
        view.seconds[k].show(first, end, from, to);
        view.millimetres[k].show(first, end, from, to);
    }
    if (view.firstTrace >= 0) {
        const LPARAM mask = LPARAM{3} << view.firstTrace;
        SendMessageW(plot, PXM_INVALIDATE, 0, mask);
    }
    updateBar(plot);
}

// Sources that still named points of a history gone would read freed chunks
// at the plot's next look.
void emptySources() {
    for (int k = 0; k < 2; ++k) {
        view.seconds[k].show(0, 0, 0.0f, kSpanSeconds);
        view.millimetres[k].show(0, 0, 0.0f, kSpanSeconds);
    }
}

void beginHistory() {
    view.course.setCarrier(timeCourseSettings.carrierGhz);
    view.course.begin();
    emptySources();
}

// True when points came.
bool takeIn() {
    view.course.setCarrier(timeCourseSettings.carrierGhz);
    const TimeCourseHistory::Taken taken = view.course.takeIn();
    if (taken.began)
        emptySources();
    return taken.came;
}

}  // namespace

void showTimeCourse(HWND dialog, bool on) {
    HWND plot = plotWindow(dialog);
    if (on == view.on || !plot)
        return;
    view.on = on;
    if (on) {
        view.bar.cbSize = sizeof view.bar;
        view.bar.fMask = SIF_ALL;
        GetScrollInfo(plot, SB_HORZ, &view.bar);
        beginHistory();
        keepAxisFlags(plot);
        if (!addTraces(plot))
            logLine("Zeitverlauf: Kurven nicht angelegt!");
        fitAxesToWindow(plot);
        showWindow(plot);
        enableTimeCourseFeed(true);
        SetTimer(dialog, kTimeCourseTimer, kStepMs, nullptr);
    } else {
        enableTimeCourseFeed(false);
        KillTimer(dialog, kTimeCourseTimer);
        // Entries still waiting belong to the history that goes.
        while (takeIn()) {
        }
        removeTraces(plot);
        restoreAxes(plot);
        view.course.clear();
        emptySources();
        view.bar.fMask = SIF_ALL;
        SetScrollInfo(plot, SB_HORZ, &view.bar, TRUE);
        InvalidateRect(plot, nullptr, FALSE);
    }
}

void endTimeCourse(HWND dialog) {
    enableTimeCourseFeed(false);
    KillTimer(dialog, kTimeCourseTimer);
    while (takeIn()) {
    }
    view.on = false;
    view.firstTrace = -1;
    view.course.clear();
    emptySources();
}

void onTimeCourseTimer(HWND dialog) {
    if (!view.on)
        return;
    HWND plot = plotWindow(dialog);
    if (!takeIn() || !plot)
        return;
    if (view.window.following())
        showWindow(plot);
    else
        updateBar(plot);
}

bool onTimeCourseScroll(HWND dialog, WPARAM request, LPARAM from) {
    HWND plot = plotWindow(dialog);
    if (!plot || reinterpret_cast<HWND>(from) != plot)
        return false;
    if (!view.on)
        return true;
    const ScrollFrame f = scrollFrame(view.history, view.window);
    const int line = 100;  // a second
    int position = f.position;
    switch (LOWORD(request)) {
        case SB_LINELEFT:
            position -= line;
            break;
        case SB_LINERIGHT:
            position += line;
            break;
        case SB_PAGELEFT:
            position -= f.page;
            break;
        case SB_PAGERIGHT:
            position += f.page;
            break;
        case SB_LEFT:
            position = f.minimum;
            break;
        case SB_RIGHT:
            position = f.maximum;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si = {};
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(plot, SB_HORZ, &si);
            position = si.nTrackPos;
            break;
        }
        default:
            return true;
    }
    view.window.scrollTo(view.history, windowEndForPosition(f, position));
    showWindow(plot);
    return true;
}

TimeCourseState timeCourseState() {
    return {static_cast<unsigned long long>(view.history.end() - view.history.begin()),
            view.window.from(view.history), view.window.to(view.history), view.window.following()};
}
