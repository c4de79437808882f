#pragma once

#include <cstdint>

// The target's movement from block to block, from the phase of one range's
// strongest component: one whole turn of phase is half a wavelength of
// movement, so a step of the phase by dphi moves the target by
// -lambda * dphi / (4 pi), a phase that grows meaning a target that comes
// closer. The program's plot and the offline evaluator both run this, so
// their values agree to the last bit (double arithmetic only, no
// transcendental).

// The carrier the sensor transmits on, in GHz, and the range a user may set.
constexpr double kDefaultCarrierGhz = 24.125;
constexpr double kLowestCarrierGhz = 1.0;
constexpr double kHighestCarrierGhz = 300.0;
bool carrierAccepted(double ghz);
// A carrier as a user types it: digits with at most one decimal comma or
// point, spaces around. False for anything else; the range is not checked.
bool parseCarrierText(const char* text, double* ghz);

// Millimetres of movement for one degree of phase at the carrier.
double millimetresPerDegree(double carrierGhz);

// A step of the phase beyond this, in either direction, cannot be told from
// its alias a turn away: a quarter wavelength of movement per block.
constexpr float kLargestPhaseStep = 90.0f;

// One range's unwrapped phase as displacement since the first block fed.
// A step that is too large, or a block that failed, breaks the trace: the
// point there is NaN and the trace goes on from its last value.
class PhaseUnwrap {
  public:
    explicit PhaseUnwrap(double mmPerDegree) : mmPerDegree_(mmPerDegree) {}

    // The displacement in mm after the block whose phase is `degrees`
    // (-180 ... 180), or NaN where the trace breaks.
    float add(float degrees);
    // A block without a phase: a gap, and the next phase starts afresh from
    // the last value, since the step across the gap is unknown.
    void gap() { havePrevious_ = false; }

  private:
    double mmPerDegree_;
    double degrees_ = 0.0;  // the unwrapped phase since the first block
    float previous_ = 0.0f;
    bool havePrevious_ = false;
};

// `step` folded into [-180, 180).
float foldDegrees(float step);

// One point of the history: NaN in a range where its trace has a gap.
struct DisplacementPoint {
    float seconds;
    float middleMm;
    float endMm;
};

// Both ranges of one measurement, from its Start.
class DisplacementTrack {
  public:
    explicit DisplacementTrack(double carrierGhz);

    // An evaluated block: its time since Start and the I phases of the
    // middle and end ranges in degrees, as the result line has them.
    DisplacementPoint evaluated(uint64_t microseconds, float middleDegrees, float endDegrees);
    // A block that failed: a gap in both traces.
    DisplacementPoint failed(uint64_t microseconds);

  private:
    PhaseUnwrap middle_;
    PhaseUnwrap end_;
};

// Seconds since Start as the history stores them.
float secondsSinceStart(uint64_t microseconds);
