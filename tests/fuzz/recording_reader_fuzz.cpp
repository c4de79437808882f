// The recording reader on any bytes. Properties: every record it hands out
// lies wholly inside the input, in order, without a gap; only a success
// carries samples; a whole recording is read to its end; a recording that
// is not whole stops at an offset inside the input, behind the last record
// it kept, with a reason in both languages; the bytes handed out a few at a
// time read as the bytes handed out at once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "signal/session_format.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class TrickleSource final : public ByteSource {
  public:
    TrickleSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool read(uint8_t* out, size_t capacity, size_t& got, int&) override {
        got = std::min({capacity, size_ - pos_, size_t{1} + (pos_ * 7919) % 13});
        std::memcpy(out, data_ + pos_, got);
        pos_ += got;
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Outcome {
    FormatCheck check;
    std::vector<uint64_t> offsets;
    uint64_t end = 0;
};

Outcome readAll(ByteSource& source, size_t size) {
    Outcome out;
    SessionReader reader(source);
    SessionHeader header;
    out.check = reader.readHeader(header);
    uint64_t end = reader.offset();
    bool atEnd = false;
    while (out.check.fault == FormatFault::kWhole) {
        SessionRecord r;
        out.check = reader.readRecord(r, atEnd);
        if (out.check.fault != FormatFault::kWhole || atEnd)
            break;
        fuzz::check(r.offset == end, "records follow each other without a gap");
        fuzz::check(r.kind != RecordKind::kBlock || r.status() == 1 || r.count() == 0,
                    "only a success carries samples");
        fuzz::check(
            r.kind != RecordKind::kBlock || r.answer.size() == kFetchHeaderLength + 2u * r.count(),
            "a block holds its whole answer");
        end = r.offset + r.length;
        fuzz::check(end <= size, "a record lies inside the input");
        out.offsets.push_back(r.offset);
    }
    out.end = end;
    if (out.check.fault == FormatFault::kWhole)
        fuzz::check(size == 0 || end == size, "a whole recording is read to its end");
    else
        fuzz::check(out.check.offset <= size &&
                        out.check.offset >= (out.offsets.empty() ? 0 : end) &&
                        out.check.reason[0] != '\0' && out.check.reasonGerman[0] != '\0',
                    "a fault is named at an offset behind the kept records");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource whole(data, size);
    const Outcome a = readAll(whole, size);
    TrickleSource trickle(data, size);
    const Outcome b = readAll(trickle, size);
    fuzz::check(a.check.fault == b.check.fault && a.check.offset == b.check.offset &&
                    a.offsets == b.offsets,
                "read a few bytes at a time it reads as whole");
    return 0;
}
