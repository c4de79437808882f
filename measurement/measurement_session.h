#pragma once

#include <cstdint>

#include "measurement/measurement_run.h"
#include "measurement/replay_source.h"
#include "measurement/sensor_source.h"
#include "measurement/session_recorder.h"
#include "measurement/time_course_feed.h"

// The program's run for one Start: the sensor on the chosen port, or the
// recording chosen for replay in its place, with the session recorder
// and the movement plot's feed listening. The gate windows the program built are kept from one
// session to the next. UI thread: built right before the worker is created (the recording and
// replay chosen then hold for it), let go once the worker is gone.
class MeasurementSession {
  public:
    MeasurementSession(unsigned portIndex, uint32_t baudRate);
    ~MeasurementSession();
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;

    // What the worker works.
    MeasurementRun& run() { return run_; }

  private:
    SensorSource sensor_;
    ReplaySource replay_;
    SessionRecording recording_;
    TimeCourseListener timeCourse_;
    MeasurementRun run_;
};
