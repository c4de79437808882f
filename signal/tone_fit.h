#pragma once

#include <cstddef>

#include "common/growable_array.h"
#include "signal/dsp.h"

// The strongest spectral component of one channel seen through a gate.
struct ToneFit {
    FloatArray magnitudes;  // every bin of the gated signal's spectrum
    FloatArray tone;        // the component re-synthesised, through the gate
    int bin = -1;           // -1: no bin of the lower half rose above 0
    float amplitude = 0.0f;
    float phase = 0.0f;  // radians, of the peak bin
};

// False only when storage runs out (or the length is one the transform
// refuses); the fit is then left empty with phase 0.
bool analyseTone(const FloatArray& x, const GateWindow& gate, ToneFit& fit);

// The four numbers of the result line, in degrees: the phase of I and the
// difference Q - I folded by half turns, for the middle and the end range.
struct PhaseReading {
    float middlePhase;
    float middleDifference;
    float endPhase;
    float endDifference;
};
PhaseReading phaseReading(float iMiddle, float qMiddle, float iEnd, float qEnd);

// The evaluation transforms whole blocks, so it takes powers of two; below 32
// samples the gate ramps (N/16) vanish and the ranges shrink to a few bins.
constexpr size_t kMinEvaluatedLength = 32;
bool isEvaluableLength(size_t n);
