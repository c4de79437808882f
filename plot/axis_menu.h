#pragma once

// The context menu of an axis and its modeless range dialog "Bereich". Both
// change the axis's fields and show the change at once.

#include <windows.h>

class Axis;
struct PlotControl;

// Opens the context menu of an axis at a screen position and carries out
// the chosen command.
void showAxisMenu(PlotControl& plot, Axis& axis, POINT screenPoint);

// Sets the check marks and the name, unit and side texts of a loaded "Achse"
// pop-up for the axis.
void prepareAxisMenu(const Axis& axis, HMENU menu);

// Appends ": value" to the text of the item `command`; an empty value leaves
// the item as it is.
void appendMenuValue(HMENU menu, UINT command, const wchar_t* value);

// The effect of a menu command; other commands (cancelled menu, kinds,
// name, unit) change nothing. Returns the range dialog for "Details...",
// else nullptr.
HWND applyAxisMenuCommand(PlotControl& plot, Axis& axis, UINT command);

// A new modeless range dialog for the axis, owned by the plot's window.
// Each call opens another one.
HWND openRangeDialog(PlotControl& plot, Axis& axis);

INT_PTR CALLBACK rangeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Reads a number from an edit that may use the user's decimal separator;
// text behind the number (a unit symbol) is ignored. On failure `value`
// keeps what it held and the result is false.
bool parseEditFloat(HWND edit, float* value);

// Re-applies the axis's fields: new ticks, transform and layout, traces
// recomputed and the plot repainted.
void refreshAxis(PlotControl& plot, Axis& axis);

// Timer of the range dialog, which refreshes it from its axis.
constexpr UINT_PTR kRangeDialogTimer = 1;
constexpr UINT kRangeDialogTimerMs = 200;
