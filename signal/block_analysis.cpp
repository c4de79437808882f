#include "signal/block_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

const char kFitFailedText[] = "fit_tone: Auswertung nicht m\xF6glich!";

namespace {

const GateWindow& gateOf(const PhaseGates& gates, int k) {
    return k < kIEnd ? gates.middle : gates.end;
}

}  // namespace

bool buildPhaseGates(PhaseGates& gates, int n) {
    const int ramp = n / 16;
    const bool built =
        makeGate(gates.middle, n, mulDivRounded(n, 33, 100), mulDivRounded(n, 66, 100), ramp) &&
        makeGate(gates.end, n, mulDivRounded(n, 66, 100), n, ramp);
    if (!built)
        gates = PhaseGates();  // both or neither, so the next block tries afresh
    return built;
}

namespace {

// One decimal of a float, as "%.1f" of its exact value: the value times ten is
// exact in double (24 + 4 bits), so the rounding to even below sees true ties.
int formatTenths(float value, char* out, size_t capacity) {
    const double x = static_cast<double>(value);
    if (std::isnan(x))
        return std::snprintf(out, capacity, "nan");
    if (std::isinf(x))
        return std::snprintf(out, capacity, x < 0 ? "-inf" : "inf");
    const double tenths = std::nearbyint(std::fabs(x) * 10.0);
    const double whole = std::floor(tenths / 10.0);
    const int digit = static_cast<int>(tenths - whole * 10.0);
    return std::snprintf(out, capacity, "%s%.0f.%d", std::signbit(x) ? "-" : "", whole, digit);
}

// Appends to a bounded buffer; `used` never passes capacity - 1.
class LineWriter {
  public:
    LineWriter(char* out, size_t capacity) : out_(out), capacity_(capacity) {
        if (capacity_)
            out_[0] = '\0';
    }
    void text(const char* s) {
        while (*s && used_ + 1 < capacity_)
            out_[used_++] = *s++;
        if (capacity_)
            out_[used_] = '\0';
    }
    void tenths(float value) {
        char number[64];
        formatTenths(value, number, sizeof number);
        text(number);
    }
    int length() const { return static_cast<int>(used_); }

  private:
    char* out_;
    size_t capacity_;
    size_t used_ = 0;
};

}  // namespace

int mulDivRounded(int a, int b, int c) {
    if (c == 0)
        return 0;
    const long long product = static_cast<long long>(a) * b;
    const long long magnitude = (std::llabs(product) * 2 + std::llabs(c)) / (2 * std::llabs(c));
    return static_cast<int>((product < 0) != (c < 0) ? -magnitude : magnitude);
}

int toneTrace(int k) {
    return k + 4;
}

int spectrumTrace(int k) {
    return k % 2 == 0 ? k / 2 + 8 : -1;
}

void analyseBlock(const ComplexArray& block, PhaseGates& gates, BlockAnalysis& analysis) {
    analysis.length = static_cast<uint32_t>(block.size());
    analysis.gatesBuilt = false;
    for (int k = 0; k < kFitCount; ++k) {
        analysis.fitted[k] = false;
        analysis.phases[k] = 0.0f;
    }
    analysis.reading = PhaseReading{};
    const size_t n = block.size();
    // The transform takes only powers of two; such a block is shown but not
    // evaluated.
    if (!isEvaluableLength(n)) {
        analysis.outcome = AnalysisOutcome::LengthRefused;
        return;
    }
    if (!gates.built()) {
        if (!buildPhaseGates(gates, static_cast<int>(n))) {
            analysis.outcome = AnalysisOutcome::GatesFailed;
            return;
        }
        analysis.gatesBuilt = true;
    }
    FloatArray i = mapToFloat(block, realPart);
    FloatArray q = mapToFloat(block, imagPart);
    if (i.size() != n || q.size() != n) {
        analysis.outcome = AnalysisOutcome::NoMemory;
        return;
    }
    for (int k = 0; k < kFitCount; ++k) {
        ToneFit& fit = analysis.fits[k];
        analysis.fitted[k] = analyseTone(k % 2 == 0 ? i : q, gateOf(gates, k), fit);
        analysis.phases[k] = analysis.fitted[k] ? fit.phase : 0.0f;
    }
    analysis.reading = phaseReading(analysis.phases[kIMiddle], analysis.phases[kQMiddle],
                                    analysis.phases[kIEnd], analysis.phases[kQEnd]);
    analysis.outcome = AnalysisOutcome::Evaluated;
}

int formatResultLine(const PhaseReading& r, char* out, size_t capacity) {
    LineWriter line(out, capacity);
    line.text("Mitte: Phase=");
    line.tenths(r.middlePhase);
    line.text("\xB0, Differenz=");
    line.tenths(r.middleDifference);
    line.text("\xB0; Ende: Phase=");
    line.tenths(r.endPhase);
    line.text("\xB0, Differenz=");
    line.tenths(r.endDifference);
    line.text("\xB0");
    return line.length();
}

int formatAnalysisLine(const BlockAnalysis& analysis, char* out, size_t capacity) {
    switch (analysis.outcome) {
        case AnalysisOutcome::Evaluated:
            return formatResultLine(analysis.reading, out, capacity);
        case AnalysisOutcome::LengthRefused: {
            char text[96];
            std::snprintf(text, sizeof text, "evaluate_phases: Blockl\xE4nge %u nicht auswertbar!",
                          static_cast<unsigned>(analysis.length));
            LineWriter line(out, capacity);
            line.text(text);
            return line.length();
        }
        case AnalysisOutcome::GatesFailed: {
            LineWriter line(out, capacity);
            line.text("evaluate_phases: Fenster lassen sich nicht bilden!");
            return line.length();
        }
        case AnalysisOutcome::NoMemory:
            break;
    }
    LineWriter line(out, capacity);
    line.text("evaluate_phases: Kein Speicher!");
    return line.length();
}
