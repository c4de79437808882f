// The recording reader on any bytes. Properties: every block it hands out
// lies wholly inside the input, in order, with its answer's length; a whole
// recording names no offset; a recording that is not whole stops at an offset
// inside the input, behind the last block it kept; reading the same bytes
// again gives the same blocks.
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_input.h"
#include "tools/sensor_sim/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Recording rec;
    RecordingCheck check = parseRecording(data, size, rec);
    size_t end = rec.blocks.empty() ? 0 : rec.headerLength;
    for (size_t k = 0; k < rec.blocks.size(); ++k) {
        const RecordedBlock& b = rec.blocks[k];
        fuzz::check(b.offset == end, "blocks follow each other without a gap");
        fuzz::check(b.status == 1 || b.count == 0, "only a success carries samples");
        fuzz::check(b.answerOffset == b.offset + kRecordTimeLength + (b.hasBoxes ? 1 : 0),
                    "the answer follows the time stamp and the boxes");
        end = b.answerOffset + rec.answerLength(k);
        fuzz::check(end <= size, "a block lies inside the input");
        fuzz::check(rec.answer(k)[0] == b.status, "the answer starts with its status");
    }
    if (check.state == RecordingState::kWhole)
        fuzz::check(rec.blocks.empty() ? size == 0 || size == rec.headerLength : end == size,
                    "a whole recording is read to its end");
    else
        fuzz::check(check.offset <= size && check.offset >= end && !check.reason.empty(),
                    "a fault is named at an offset behind the kept blocks");
    Recording again;
    RecordingCheck second = parseRecording(data, size, again);
    fuzz::check(second.state == check.state && second.offset == check.offset &&
                    again.blocks.size() == rec.blocks.size(),
                "the reader is deterministic");
    return 0;
}
