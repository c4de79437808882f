#pragma once

// A plot made ready to be painted. Data and size changes prepare it: the
// axes fitted to their data, the strips sized for the axes' labels and the
// grid laid out, the ticks placed, and the points of every trace whose data
// or scale changed computed. Painting then only reads what is prepared.

struct PlotControl;

// The grid laid out for a client size; the axes of a direction that changed
// are fitted to their new cells. `markRebuild`: the strips are sized anew at
// the next preparation.
bool relayout(PlotControl& plot, int width, int height, bool markRebuild);
// Strip sizes from the axes' measurements, the brushes, and the layout.
void rebuildLayout(PlotControl& plot);
// Wider labels than the strips were sized for: true when a visible axis now
// needs more room in a strip than the last rebuild gave it.
bool stripsOutgrown(PlotControl& plot);
// Everything the next paint reads, brought up to date.
void preparePlot(PlotControl& plot);
