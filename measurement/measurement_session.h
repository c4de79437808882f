#pragma once

// What a measurement run does besides talking to the sensor: recording its
// session (measurement/session_recorder.h) and playing a recorded one in
// the sensor's place (measurement/replay_source.h). This ties both into the
// worker and the block evaluation.

// Once, before any worker starts.
void installMeasurementSession();

// UI thread, right before a worker is created: the recording and replay
// chosen now hold for that run.
void prepareMeasurementRun();
