#include "signal/session_format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/float_bits.h"

namespace {

constexpr uint8_t kStatusSuccess = 1;
constexpr size_t kMagicLength = sizeof kSessionMagic;
// Magic, version, header length, baud rate, first count, window length.
constexpr size_t kFixedHeadLength = kMagicLength + 5 * 4;
constexpr size_t kMaxText = kSessionTextCapacity - 1;
constexpr uint32_t kMaxSamples = 0xFFFF;

uint64_t littleEndian(const uint8_t* bytes, size_t length) {
    uint64_t value = 0;
    for (size_t k = length; k-- > 0;)
        value = (value << 8) | bytes[k];
    return value;
}

void putLittleEndian(uint64_t value, uint8_t* bytes, size_t length) {
    for (size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<uint8_t>(value >> (8 * k));
}

uint16_t answerCount(const uint8_t* answer) {
    return static_cast<uint16_t>((answer[1] << 8) | answer[2]);
}

size_t textLength(const char* text) {
    const size_t n = std::strlen(text);
    return n > kMaxText ? kMaxText : n;
}

FormatCheck fault(FormatFault kind, size_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

FormatCheck fault(FormatFault kind, size_t offset, const char* format, ...) {
    FormatCheck check;
    check.fault = kind;
    check.offset = offset;
    va_list args;
    va_start(args, format);
    std::vsnprintf(check.reason, sizeof check.reason, format, args);
    va_end(args);
    return check;
}

// Reads the bytes of a header from front to back; each step checks that
// what it reads lies inside the header's stated length.
class HeaderCursor {
  public:
    HeaderCursor(const uint8_t* data, size_t end, size_t pos) : data_(data), end_(end), pos_(pos) {}
    bool has(size_t n) const { return end_ - pos_ >= n; }
    uint64_t number(size_t n) {
        const uint64_t value = littleEndian(data_ + pos_, n);
        pos_ += n;
        return value;
    }
    void text(char* out, size_t n) {
        std::memcpy(out, data_ + pos_, n);
        out[n] = '\0';
        pos_ += n;
    }
    size_t pos() const { return pos_; }

  private:
    const uint8_t* data_;
    size_t end_;
    size_t pos_;
};

FormatCheck readVersion2Header(const uint8_t* data,
                               size_t size,
                               SessionHeader& header,
                               size_t& length) {
    const uint64_t stated = littleEndian(data + 12, 4);
    if (stated < kFixedHeadLength + 1 + 1 + 1 + 4)
        return fault(FormatFault::kDamaged, 12, "header length %llu is too short",
                     static_cast<unsigned long long>(stated));
    if (stated > size)
        return fault(FormatFault::kCut, size, "the header is cut");
    header.baudRate = static_cast<uint32_t>(littleEndian(data + 16, 4));
    header.firstCount = static_cast<uint32_t>(littleEndian(data + 20, 4));
    header.windowLength = static_cast<uint32_t>(littleEndian(data + 24, 4));
    if (header.firstCount > kMaxSamples)
        return fault(FormatFault::kDamaged, 20, "sample count %u is out of range",
                     static_cast<unsigned>(header.firstCount));
    if (header.windowLength > kMaxSamples)
        return fault(FormatFault::kDamaged, 24, "window length %u is out of range",
                     static_cast<unsigned>(header.windowLength));
    const size_t end = static_cast<size_t>(stated);
    HeaderCursor at(data, end, kFixedHeadLength);
    for (char* text : {header.programVersion, header.portName}) {
        const size_t n = at.has(1) ? static_cast<size_t>(at.number(1)) : 0;
        if (!at.has(n))
            return fault(FormatFault::kDamaged, at.pos(), "a text runs past the header");
        at.text(text, n);
    }
    if (!at.has(1 + 4))
        return fault(FormatFault::kDamaged, at.pos(), "the reference runs past the header");
    const size_t countAt = at.pos();
    const uint64_t count = at.number(1);
    const uint64_t samples = at.number(4);
    if (count > 32 || (count != 0 && samples == 0))
        return fault(FormatFault::kDamaged, countAt, "reference count %llu does not fit",
                     static_cast<unsigned long long>(count));
    if (samples > kMaxSamples || !at.has(8 * static_cast<size_t>(samples)))
        return fault(FormatFault::kDamaged, countAt + 1, "the reference runs past the header");
    if (!header.reference.resize(static_cast<size_t>(samples)))
        return fault(FormatFault::kDamaged, countAt + 1, "no storage for the reference");
    for (Complex& c : header.reference) {
        const size_t sampleAt = at.pos();
        c.re = floatOf(static_cast<uint32_t>(at.number(4)));
        c.im = floatOf(static_cast<uint32_t>(at.number(4)));
        if (!std::isfinite(c.re) || !std::isfinite(c.im))
            return fault(FormatFault::kDamaged, sampleAt, "a reference sample is not finite");
    }
    header.referenceCount = static_cast<int8_t>(count);
    // Fields a later revision adds behind these are skipped.
    length = end;
    return FormatCheck();
}

}  // namespace

uint8_t packCheckBoxes(const CheckBoxes& boxes) {
    return static_cast<uint8_t>((boxes.remember ? 1 : 0) | (boxes.subtract ? 2 : 0) |
                                (boxes.windowing ? 4 : 0) | (boxes.visual ? 8 : 0));
}

CheckBoxes unpackCheckBoxes(uint8_t bits) {
    CheckBoxes boxes;
    boxes.remember = (bits & 1) != 0;
    boxes.subtract = (bits & 2) != 0;
    boxes.windowing = (bits & 4) != 0;
    boxes.visual = (bits & 8) != 0;
    return boxes;
}

bool encodeSessionHeader(const SessionHeader& header, GrowableArray<uint8_t>& out) {
    const size_t versionLength = textLength(header.programVersion);
    const size_t portLength = textLength(header.portName);
    const size_t samples = header.reference.size() > kMaxSamples ? 0 : header.reference.size();
    const size_t length =
        kFixedHeadLength + 1 + versionLength + 1 + portLength + 1 + 4 + 8 * samples;
    if (!out.resize(length))
        return false;
    uint8_t* p = out.data();
    std::memcpy(p, kSessionMagic, kMagicLength);
    putLittleEndian(kSessionVersion, p + 8, 4);
    putLittleEndian(length, p + 12, 4);
    putLittleEndian(header.baudRate, p + 16, 4);
    putLittleEndian(header.firstCount, p + 20, 4);
    putLittleEndian(header.windowLength, p + 24, 4);
    p += kFixedHeadLength;
    *p++ = static_cast<uint8_t>(versionLength);
    std::memcpy(p, header.programVersion, versionLength);
    p += versionLength;
    *p++ = static_cast<uint8_t>(portLength);
    std::memcpy(p, header.portName, portLength);
    p += portLength;
    *p++ = static_cast<uint8_t>(samples ? header.referenceCount : 0);
    putLittleEndian(samples, p, 4);
    p += 4;
    for (size_t k = 0; k < samples; ++k) {
        putLittleEndian(bitsOf(header.reference[k].re), p, 4);
        putLittleEndian(bitsOf(header.reference[k].im), p + 4, 4);
        p += 8;
    }
    return true;
}

size_t sessionRecordLength(uint8_t status, uint16_t count) {
    return kStampLength + 1 + kFetchHeaderLength + (status == kStatusSuccess ? 2u * count : 0);
}

void encodeSessionRecord(uint64_t timeUs,
                         uint8_t boxes,
                         uint8_t status,
                         uint16_t count,
                         const uint8_t* sampleBytes,
                         uint8_t* out) {
    if (status != kStatusSuccess)
        count = 0;
    putLittleEndian(timeUs, out, kStampLength);
    out[kStampLength] = boxes & kCheckBoxBits;
    out[kStampLength + 1] = status;
    out[kStampLength + 2] = static_cast<uint8_t>(count >> 8);
    out[kStampLength + 3] = static_cast<uint8_t>(count);
    if (count && sampleBytes)
        std::memcpy(out + kStampLength + 1 + kFetchHeaderLength, sampleBytes, 2u * count);
}

FormatCheck readSessionHeader(const uint8_t* data,
                              size_t size,
                              SessionHeader& header,
                              size_t& length) {
    header = SessionHeader();
    header.version = 0;
    length = 0;
    if (size < kMagicLength || std::memcmp(data, kSessionMagic, kMagicLength) != 0) {
        return fault(FormatFault::kNotRecording, 0, "%s",
                     size == 0 ? "empty file" : "no \"PWBLOCKS\" header");
    }
    if (size < kVersion1HeaderLength)
        return fault(FormatFault::kCut, size, "the header is cut");
    header.version = static_cast<uint32_t>(littleEndian(data + 8, 4));
    if (header.version == 1) {
        header.firstCount = static_cast<uint32_t>(littleEndian(data + 12, 4));
        if (header.firstCount > kMaxSamples)
            return fault(FormatFault::kDamaged, 12, "sample count %u is out of range",
                         static_cast<unsigned>(header.firstCount));
        length = kVersion1HeaderLength;
        return FormatCheck();
    }
    if (header.version != kSessionVersion)
        return fault(FormatFault::kDamaged, 8, "format version %u is not known",
                     static_cast<unsigned>(header.version));
    if (size < kFixedHeadLength)
        return fault(FormatFault::kCut, size, "the header is cut");
    return readVersion2Header(data, size, header, length);
}

FormatCheck readSessionRecord(const uint8_t* data,
                              size_t size,
                              size_t pos,
                              const SessionHeader& header,
                              const SessionRecord* previous,
                              SessionRecord& record) {
    record = SessionRecord();
    record.hasBoxes = header.version >= 2;
    const size_t head = kStampLength + (record.hasBoxes ? 1 : 0);
    if (pos > size || size - pos < head + kFetchHeaderLength)
        return fault(FormatFault::kCut, pos, "the last record is cut");
    record.offset = pos;
    record.answerOffset = pos + head;
    record.timeUs = littleEndian(data + pos, kStampLength);
    record.boxes = record.hasBoxes ? data[pos + kStampLength] : 0;
    const uint8_t* answer = data + record.answerOffset;
    record.status = answer[0];
    record.count = answerCount(answer);
    if (previous && record.timeUs < previous->timeUs)
        return fault(FormatFault::kDamaged, pos, "the time stamp goes back");
    if (record.boxes & ~kCheckBoxBits)
        return fault(FormatFault::kDamaged, pos + kStampLength, "unknown check-box bits 0x%02X",
                     static_cast<unsigned>(record.boxes));
    if (record.status != kStatusSuccess && record.count != 0)
        return fault(FormatFault::kDamaged, record.answerOffset, "status %u with a sample count",
                     static_cast<unsigned>(record.status));
    if (!previous && record.count != header.firstCount)
        return fault(FormatFault::kDamaged, record.answerOffset + 1,
                     "the first block has %u samples, the header %u",
                     static_cast<unsigned>(record.count), static_cast<unsigned>(header.firstCount));
    if (size - record.answerOffset - kFetchHeaderLength < 2u * record.count)
        return fault(FormatFault::kCut, pos, "the last record is cut");
    return FormatCheck();
}
