#include "signal/block_pass.h"

#include "common/log_text.h"

void conditionPass(ComplexArray& block,
                   const CheckBoxes& boxes,
                   ReferenceState& reference,
                   FloatArray& blackman,
                   PassObserver& observer) {
    const ConditioningResult conditioned = conditionBlock(block, boxes, reference, blackman);
    if (conditioned.uncheckRemember)
        observer.captureCompleted();
    if (conditioned.windowFailed)
        observer.line(kWindowFailedText);
    observer.conditioned(block);
}

void runBlockPass(ComplexArray& block,
                  const CheckBoxes& boxes,
                  ReferenceState& reference,
                  FloatArray& blackman,
                  PhaseGates& gates,
                  PassObserver& observer,
                  BlockAnalysis& analysis) {
    conditionPass(block, boxes, reference, blackman, observer);
    analyseBlock(block, gates, analysis);
    if (analysis.outcome == AnalysisOutcome::Evaluated) {
        for (bool fitted : analysis.fitted) {
            if (!fitted)
                observer.line(kFitFailedText);
        }
    }
    // The log keeps at most kMaxLogText characters of a line.
    char line[kMaxLogText + 1];
    formatAnalysisLine(analysis, line, sizeof line);
    observer.line(line);
}
