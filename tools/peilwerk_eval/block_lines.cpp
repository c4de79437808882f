#include "tools/peilwerk_eval/block_lines.h"

#include <cstdio>

#include "common/log_text.h"
#include "sensor/protocol_framing.h"

namespace {

// The log pane keeps at most kMaxLogText characters of a line.
constexpr size_t kLineCapacity = kMaxLogText + 1;

// What the program makes of a fetched answer before the conditioning: its
// serial side logs a refused status, then the fetch fails; an empty block
// is reported as such.
bool fetchedBlock(const uint8_t* answer, size_t length, ComplexArray& block, BlockLines& out) {
    if (answer[0] != API_SUCCESS) {
        char text[kLineCapacity];
        std::snprintf(text, sizeof text, kWrongAnswerFormat, statusAsSigned(answer[0]),
                      statusName(answer[0]));
        out.lines.push_back(text);
        out.lines.push_back(kFetchFailedText);
        return false;
    }
    const size_t count = (length - kResultHeaderLength) / 2;
    if (!decodeSamples(answer + kResultHeaderLength, count, block)) {
        out.lines.push_back(kFetchFailedText);
        return false;
    }
    if (count == 0) {
        out.lines.push_back(kNoDataText);
        return false;
    }
    return true;
}

}  // namespace

SessionEvaluator::SessionEvaluator(bool windowing, ComplexArray reference) {
    boxes_.windowing = windowing;
    boxes_.subtract = !reference.empty();
    reference_.samples = std::move(reference);
}

BlockLines SessionEvaluator::evaluate(const uint8_t* answer, size_t length) {
    BlockLines out;
    ComplexArray block;
    if (!fetchedBlock(answer, length, block, out))
        return out;
    if (conditionBlock(block, boxes_, reference_, blackman_).windowFailed)
        out.lines.push_back(kWindowFailedText);
    BlockAnalysis analysis;
    analyseBlock(block, gates_, analysis);
    if (analysis.outcome == AnalysisOutcome::Evaluated) {
        for (int k = 0; k < kFitCount; ++k) {
            if (!analysis.fitted[k])
                out.lines.push_back(kFitFailedText);
        }
        out.evaluated = true;
        out.reading = analysis.reading;
    }
    char line[kLineCapacity];
    formatAnalysisLine(analysis, line, sizeof line);
    out.lines.push_back(line);
    return out;
}
