#include "tools/peilwerk_eval/block_lines.h"

#include <cstdio>

#include "common/log_text.h"
#include "sensor/protocol_framing.h"
#include "signal/block_pass.h"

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

// The pass's lines, collected in order.
class CollectedLines final : public PassObserver {
  public:
    explicit CollectedLines(std::vector<std::string>& lines) : lines_(lines) {}
    void line(const char* text) override { lines_.push_back(text); }

  private:
    std::vector<std::string>& lines_;
};

}  // namespace

SessionEvaluator::SessionEvaluator(bool windowing, ComplexArray reference) {
    boxes_.windowing = windowing;
    boxes_.subtract = !reference.empty();
    reference_.samples = std::move(reference);
}

SessionEvaluator::SessionEvaluator(SessionHeader& header) {
    reference_.samples.swap(header.reference);
    reference_.count = header.referenceCount;
    if (header.windowLength)
        buildPhaseGates(gates_, static_cast<int>(header.windowLength));
}

BlockLines SessionEvaluator::evaluate(const uint8_t* answer,
                                      size_t length,
                                      const CheckBoxes* boxes,
                                      bool analyse) {
    BlockLines out;
    out.boxes = boxes ? *boxes : boxes_;
    out.passDue = started_ && analyse;
    ComplexArray block;
    if (!fetchedBlock(answer, length, block, out))
        return out;
    CollectedLines lines(out.lines);
    if (!started_ || !analyse) {
        // Peilwerk's first block of a run only proves that the sensor
        // delivers: it is conditioned (a capture counts it), not evaluated,
        // and the windows come from the next.
        conditionPass(block, out.boxes, reference_, blackman_, lines);
        started_ = true;
        return out;
    }
    BlockAnalysis analysis;
    runBlockPass(block, out.boxes, reference_, blackman_, gates_, lines, analysis);
    if (analysis.outcome == AnalysisOutcome::Evaluated) {
        out.evaluated = true;
        out.reading = analysis.reading;
    }
    return out;
}
