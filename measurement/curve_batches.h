#pragma once

#include <cstdint>

// The worker's curves reach IDC_PLOT_IQ as posted messages. While eight
// batches of them wait unhandled in the dialog thread's queue the next one is
// left out, so that a worker faster than the painting cannot make the queue
// grow without end; on the dialog's own thread there is always room.
bool plotQueueHasRoom();
// How many times plotQueueHasRoom said no since the program started.
uint32_t curveBatchesLeftOut();
// Ends a batch that was posted (its repaint request sent).
void endCurveBatch();
// The dialog's thread has taken a batch in.
void takeCurveBatch();
// Start of a worker: no batch waits.
void resetCurveBatches();
