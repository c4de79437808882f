#pragma once

#include <cstddef>
#include <cstdint>

#include "common/growable_array.h"
#include "signal/dsp.h"
#include "signal/tone_fit.h"

// The phase evaluation of one conditioned block, free of the dialog: the gate
// windows, the four tone fits, the derived angles and the text of the block's
// log line. The dialog side posts the curves it leaves and logs the line.

// The middle (33 % to 66 %) and end (66 % to 100 %) windows. Built from the
// first block evaluated and then kept, so a block of another length reads
// them cyclically.
struct PhaseGates {
    GateWindow middle;
    GateWindow end;
    bool built() const { return !middle.values.empty(); }
};

// Builds both windows for blocks of n samples, or neither.
bool buildPhaseGates(PhaseGates& gates, int n);

enum class AnalysisOutcome {
    Evaluated,      // the four fits ran; the result line stands
    LengthRefused,  // not a power of two of at least 32 samples
    GatesFailed,    // the windows could not be built (no storage)
    NoMemory,       // no storage for the I and Q signals
};

// The fits in their fixed order: I middle, Q middle, I end, Q end.
enum FitIndex { kIMiddle = 0, kQMiddle = 1, kIEnd = 2, kQEnd = 3, kFitCount = 4 };

struct BlockAnalysis {
    AnalysisOutcome outcome = AnalysisOutcome::NoMemory;
    uint32_t length = 0;
    bool gatesBuilt = false;  // this block built the windows
    ToneFit fits[kFitCount];
    bool fitted[kFitCount] = {};   // false: no storage for that fit, phase 0
    float phases[kFitCount] = {};  // radians
    PhaseReading reading = {};     // degrees
};

// Evaluates the block; builds `gates` first if they are not built yet. The
// outcome says how far it got; a fit that fails leaves its phase 0 and the
// rest goes on.
void analyseBlock(const ComplexArray& block, PhaseGates& gates, BlockAnalysis& analysis);

// The trace of IDC_PLOT_IQ that takes the tone of fit k, and the one that takes
// its magnitude spectrum (-1: none; only the I fits post theirs).
int toneTrace(int k);
int spectrumTrace(int k);

// The block's log line (without CR LF) as the program writes it: the result
// line, or the text of the outcome that stopped the evaluation. Windows-1252,
// the degree sign is 0xB0. Returns the length written, cut to capacity - 1.
int formatAnalysisLine(const BlockAnalysis& analysis, char* out, size_t capacity);

// "Mitte: Phase=%.1f°, Differenz=%.1f°; Ende: Phase=%.1f°, Differenz=%.1f°",
// with every number rounded here, halves to even, so that every build writes
// the same bytes.
int formatResultLine(const PhaseReading& reading, char* out, size_t capacity);

// Written once before the result line for each fit that failed.
extern const char kFitFailedText[];

// a * b / c rounded to the nearest integer, halves away from zero, as the
// platform's multiply-divide does; 0 for c = 0.
int mulDivRounded(int a, int b, int c);
