#pragma once

// The dialog's side of the movement plot: what the worker fed, taken in on
// the dialog's thread, unwrapped into millimetres and kept in the bounded
// history, with the window of time shown; and the carrier as a user types
// it. The numbers are the signal core's (signal/displacement*.h), which the
// offline evaluator runs too.

#include <cstdint>

#include "signal/displacement.h"
#include "signal/displacement_history.h"

// A carrier as typed: digits with one decimal comma or point, 1 to 300 GHz.
// False for anything else, *ghz then unchanged.
bool carrierFromText(const wchar_t* text, double* ghz);

class TimeCourseHistory {
  public:
    explicit TimeCourseHistory(float spanSeconds) : window_(spanSeconds) {}

    // The carrier the next measurement's history is unwrapped with.
    void setCarrier(double ghz) { carrierGhz_ = ghz; }
    // An empty history, following its newest point.
    void begin();
    // Forgets every point and gives the memory back.
    void clear() { points_.clear(); }

    struct Taken {
        bool came;   // points (or a new history) came
        bool began;  // a new measurement began: the earlier points are gone
    };
    // Everything the worker fed since the last call.
    Taken takeIn();

    const DisplacementHistory& points() const { return points_; }
    TimeWindow& window() { return window_; }
    const TimeWindow& window() const { return window_; }

  private:
    void keep(const DisplacementPoint& point);

    DisplacementHistory points_;
    TimeWindow window_;
    double carrierGhz_ = kDefaultCarrierGhz;
    DisplacementTrack track_{kDefaultCarrierGhz};
    uint64_t lastMicroseconds_ = 0;
    bool memoryLost_ = false;
};
