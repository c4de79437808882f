#pragma once

// The trace list of a plot and the message API on it.

#include <windows.h>

#include <cstdint>

#include "plot/plot_messages.h"

struct PlotControl;

void applyConfigText(PlotControl& plot, const wchar_t* text);

// The message API; the results are those of the messages.
LRESULT addTrace(PlotControl& plot, TraceDescriptor* descriptor);
LRESULT getTrace(PlotControl& plot, TraceDescriptor* descriptor);
LRESULT hasTrace(PlotControl& plot, TraceDescriptor* descriptor);
LRESULT deleteTrace(PlotControl& plot, WPARAM index);
LRESULT invalidateTraces(PlotControl& plot, LPARAM mask);
LRESULT getAxisFlags(PlotControl& plot, WPARAM index);
LRESULT setAxisFlags(PlotControl& plot, WPARAM index, LPARAM flags);
LRESULT getTraceValue(PlotControl& plot, WPARAM point, LPARAM traceAndDimension);
LRESULT setTraceData(PlotControl& plot, WPARAM countAndIndex, LPARAM values, bool posted);
