#pragma once

#include <windows.h>

// Plot 104 while "Zeitverlauf zeichnen" is on: the traces "Mitte" and
// "Ende", the target's movement in mm since the measurement's first
// evaluated block over the time since Start, the last 10 s following the
// newest point, the horizontal scroll bar back through the history. Off,
// the plot is as its configuration text made it. UI thread only.

constexpr UINT_PTR kTimeCourseTimer = 29;

// Turns the plot on or off (the menu item and the stored choice).
void showTimeCourse(HWND dialog, bool on);

// WM_DESTROY of the dialog: the feed stops and the history goes with the
// plot.
void endTimeCourse(HWND dialog);

// WM_TIMER kTimeCourseTimer: takes in what the worker fed and shows it,
// every second frame of the screen.
void onTimeCourseTimer(HWND dialog);

// WM_HSCROLL from plot 104; true when it was (then handled).
bool onTimeCourseScroll(HWND dialog, WPARAM request, LPARAM from);

// For tests: the points kept and the window shown, as seconds.
struct TimeCourseState {
    unsigned long long points;
    float from;
    float to;
    bool following;
};
TimeCourseState timeCourseState();
