#include "signal/session_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/float_bits.h"
#include "signal/crc32.h"
#include "signal/tone_fit.h"

namespace {

constexpr size_t kMagicLength = sizeof kSessionMagic;
// Magic, version, header length, baud rate, first count, window length.
constexpr size_t kFixedHeadLength = kMagicLength + 5 * 4;
constexpr size_t kMaxText = kSessionTextCapacity - 1;
constexpr uint32_t kMaxSamples = 0xFFFF;
constexpr int kMaxReferenceCount = 32;
// Room a later revision may add to a version-3 header before its CRC.
constexpr size_t kLaterFieldsRoom = 64 * 1024;
constexpr size_t kLargestHeader = kFixedHeadLength + 2 * (1 + kMaxText) + 1 + 4 +
                                  8 * size_t{kMaxSamples} + kLaterFieldsRoom + kCrcLength;
// What the reader asks of its source at a time.
constexpr size_t kReadChunk = 64 * 1024;
constexpr char kProgramPrefix[] = "Peilwerk ";
// The stamp and the kind of a version-3 record.
constexpr size_t kKindAt = kStampLength;
constexpr size_t kVersion3Head = kStampLength + 1;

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

size_t textLength(const char* text) {
    const size_t n = std::strlen(text);
    return n > kMaxText ? kMaxText : n;
}

// The texts take up to two numbers, each as %llu (or %llX).
FormatCheck fault(FormatFault kind,
                  uint64_t offset,
                  const char* english,
                  const char* german,
                  uint64_t a = 0,
                  uint64_t b = 0) {
    FormatCheck check;
    check.fault = kind;
    check.offset = offset;
    const unsigned long long x = a, y = b;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(check.reason, sizeof check.reason, english, x, y);
    std::snprintf(check.reasonGerman, sizeof check.reasonGerman, german, x, y);
#pragma GCC diagnostic pop
    return check;
}

FormatCheck damaged(uint64_t offset,
                    const char* english,
                    const char* german,
                    uint64_t a = 0,
                    uint64_t b = 0) {
    return fault(FormatFault::kDamaged, offset, english, german, a, b);
}

// Appends `n` bytes and hands out where they go; null without storage.
uint8_t* grow(GrowableArray<uint8_t>& out, size_t n) {
    const size_t at = out.size();
    return out.resize(at + n) ? out.data() + at : nullptr;
}

uint8_t* putText(uint8_t* p, const char* text) {
    const size_t n = textLength(text);
    *p++ = static_cast<uint8_t>(n);
    std::memcpy(p, text, n);
    return p + n;
}

// The CRC of a record or header put behind its bytes from `start` on.
void sealFrom(GrowableArray<uint8_t>& out, size_t start) {
    const size_t end = out.size() - kCrcLength;
    putLittleEndian(crc32Of(out.data() + start, end - start), out.data() + end, kCrcLength);
}

bool sealedBy(const uint8_t* bytes, size_t lengthWithCrc) {
    const size_t n = lengthWithCrc - kCrcLength;
    return crc32Of(bytes, n) == littleEndian(bytes + n, kCrcLength);
}

// The program's version text is its name and version in printable ASCII.
bool isProgramText(const char* text) {
    if (std::strncmp(text, kProgramPrefix, sizeof kProgramPrefix - 1) != 0)
        return false;
    for (const char* c = text; *c; ++c) {
        if (*c < 0x20 || *c > 0x7E)
            return false;
    }
    return true;
}

// A port ("COM3") or a played file's name in the log's code page: never
// empty, no control character.
bool isSourceText(const char* text) {
    if (!*text)
        return false;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c < 0x20 || *c == 0x7F)
            return false;
    }
    return true;
}

// A mean (count 0) or a stored reference lies within the samples' range; a
// running sum of k blocks holds whole numbers within k times it.
bool isReferenceValue(float v, int count) {
    if (!std::isfinite(v))
        return false;
    if (count == 0)
        return v >= -128.0f && v <= 128.0f;
    return v == std::floor(v) && v >= -128.0f * count && v <= 127.0f * count;
}

// Reads the bytes of a header from front to back; each step checks that
// what it reads lies inside the header's fields.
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

uint16_t SessionRecord::count() const {
    if (answer.size() < kFetchHeaderLength)
        return 0;
    return static_cast<uint16_t>((answer[1] << 8) | answer[2]);
}

bool appendSessionHeader(const SessionHeader& header,
                         GrowableArray<uint8_t>& out,
                         uint32_t version) {
    if (version == 1) {
        uint8_t* p = grow(out, kVersion1HeaderLength);
        if (!p)
            return false;
        std::memcpy(p, kSessionMagic, kMagicLength);
        putLittleEndian(1, p + 8, 4);
        putLittleEndian(header.firstCount, p + 12, 4);
        return true;
    }
    const size_t versionLength = textLength(header.programVersion);
    const size_t portLength = textLength(header.portName);
    const size_t samples = header.reference.size() > kMaxSamples ? 0 : header.reference.size();
    const size_t crc = version >= 3 ? kCrcLength : 0;
    const size_t length =
        kFixedHeadLength + 1 + versionLength + 1 + portLength + 1 + 4 + 8 * samples + crc;
    const size_t start = out.size();
    uint8_t* p = grow(out, length);
    if (!p)
        return false;
    std::memcpy(p, kSessionMagic, kMagicLength);
    putLittleEndian(version, p + 8, 4);
    putLittleEndian(length, p + 12, 4);
    putLittleEndian(header.baudRate, p + 16, 4);
    putLittleEndian(header.firstCount, p + 20, 4);
    putLittleEndian(header.windowLength, p + 24, 4);
    p = putText(p + kFixedHeadLength, header.programVersion);
    p = putText(p, header.portName);
    *p++ = static_cast<uint8_t>(samples ? header.referenceCount : 0);
    putLittleEndian(samples, p, 4);
    p += 4;
    for (size_t k = 0; k < samples; ++k) {
        putLittleEndian(bitsOf(header.reference[k].re), p, 4);
        putLittleEndian(bitsOf(header.reference[k].im), p + 4, 4);
        p += 8;
    }
    if (crc)
        sealFrom(out, start);
    return true;
}

bool appendBlockRecord(uint64_t timeUs,
                       uint8_t boxes,
                       uint8_t status,
                       uint16_t count,
                       const uint8_t* sampleBytes,
                       GrowableArray<uint8_t>& out,
                       uint32_t version) {
    if (status != kFetchSuccess)
        count = 0;
    const bool sealed = version >= 3;
    const size_t head = kStampLength + (sealed ? 1 : 0) + (version >= 2 ? 1 : 0);
    const size_t start = out.size();
    uint8_t* p = grow(out, head + kFetchHeaderLength + 2u * count + (sealed ? kCrcLength : 0));
    if (!p)
        return false;
    putLittleEndian(timeUs, p, kStampLength);
    if (sealed)
        p[kKindAt] = static_cast<uint8_t>(RecordKind::kBlock);
    if (version >= 2)
        p[head - 1] = boxes & kCheckBoxBits;
    p += head;
    p[0] = status;
    p[1] = static_cast<uint8_t>(count >> 8);
    p[2] = static_cast<uint8_t>(count);
    if (count && sampleBytes)
        std::memcpy(p + kFetchHeaderLength, sampleBytes, 2u * count);
    if (sealed)
        sealFrom(out, start);
    return true;
}

namespace {

bool appendLineRecord(uint64_t timeUs,
                      RecordKind kind,
                      const uint32_t* error,
                      const char* portName,
                      GrowableArray<uint8_t>& out) {
    const size_t start = out.size();
    const size_t body = (error ? 4 : 0) + 1 + textLength(portName);
    uint8_t* p = grow(out, kVersion3Head + body + kCrcLength);
    if (!p)
        return false;
    putLittleEndian(timeUs, p, kStampLength);
    p[kKindAt] = static_cast<uint8_t>(kind);
    p += kVersion3Head;
    if (error) {
        putLittleEndian(*error, p, 4);
        p += 4;
    }
    putText(p, portName);
    sealFrom(out, start);
    return true;
}

}  // namespace

bool appendLineLostRecord(uint64_t timeUs,
                          uint32_t error,
                          const char* portName,
                          GrowableArray<uint8_t>& out) {
    return appendLineRecord(timeUs, RecordKind::kLineLost, &error, portName, out);
}

bool appendLineBackRecord(uint64_t timeUs, const char* portName, GrowableArray<uint8_t>& out) {
    return appendLineRecord(timeUs, RecordKind::kLineBack, nullptr, portName, out);
}

bool MemorySource::read(uint8_t* out, size_t capacity, size_t& got, int&) {
    got = size_ - pos_ < capacity ? size_ - pos_ : capacity;
    if (got)
        std::memcpy(out, data_ + pos_, got);
    pos_ += got;
    return true;
}

// Makes at least `n` unread bytes lie at at(); false when the source ended
// or failed before, or no storage was had.
bool SessionReader::need(size_t n) {
    if (available() >= n)
        return true;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), at(), available());
        end_ -= begin_;
        begin_ = 0;
    }
    const size_t capacity = n > kReadChunk ? n : kReadChunk;
    if (buffer_.size() < capacity && !buffer_.resize(capacity)) {
        sourceError_ = -1;
        return false;
    }
    while (end_ < n && !sourceEnded_ && sourceError_ == 0) {
        size_t got = 0;
        int error = 0;
        if (!source_.read(buffer_.data() + end_, buffer_.size() - end_, got, error))
            sourceError_ = error ? error : -1;
        else if (got == 0)
            sourceEnded_ = true;
        end_ += got;
    }
    return end_ >= n;
}

// What a failed need() of a record or header beginning at `offset` means:
// the source failed, or the bytes end inside it.
FormatCheck SessionReader::shortOf(uint64_t offset, const char* english, const char* german) {
    failed_ = true;
    if (sourceError_ != 0) {
        FormatCheck check = sourceError_ < 0
                                ? fault(FormatFault::kUnreadable, consumed_ + available(),
                                        "no memory", "kein Speicher")
                                : fault(FormatFault::kUnreadable, consumed_ + available(),
                                        "read error at byte %llu", "Lesefehler bei Byte %llu",
                                        consumed_ + available());
        check.error = sourceError_ < 0 ? 0 : sourceError_;
        return check;
    }
    return fault(FormatFault::kCut, offset, english, german);
}

FormatCheck SessionReader::cutRecord(uint64_t offset) {
    return shortOf(offset, "the last record is cut", "der letzte Datensatz ist abgeschnitten");
}

FormatCheck SessionReader::readVersion2Header(SessionHeader& header) {
    const uint8_t* data = at();
    const uint64_t stated = littleEndian(data + 12, 4);
    const bool sealed = header.version >= 3;
    const size_t smallest = kFixedHeadLength + 1 + 1 + 1 + 4 + (sealed ? kCrcLength : 0);
    if (stated < smallest || stated > kLargestHeader)
        return damaged(12, "header length %llu does not fit its fields",
                       "Kopfl\xE4nge %llu passt nicht zu den Feldern", stated);
    const size_t length = static_cast<size_t>(stated);
    if (!need(length))
        return shortOf(consumed_ + available(), "the header is cut", "der Kopf ist abgeschnitten");
    data = at();
    header.baudRate = static_cast<uint32_t>(littleEndian(data + 16, 4));
    header.firstCount = static_cast<uint32_t>(littleEndian(data + 20, 4));
    header.windowLength = static_cast<uint32_t>(littleEndian(data + 24, 4));
    if (header.baudRate == 0)
        return damaged(16, "baud rate 0", "Baudrate 0");
    if (header.firstCount > kMaxSamples)
        return damaged(20, "sample count %llu is out of range",
                       "Blockl\xE4nge %llu au\xDF"
                       "erhalb des Bereichs",
                       header.firstCount);
    // The gate windows are built from a block the evaluation takes (a power
    // of two, isEvaluableLength), or not yet; the simulator links no tone fit.
    const uint32_t window = header.windowLength;
    if (window != 0 &&
        (window > kMaxSamples || window < kMinEvaluatedLength || (window & (window - 1)) != 0))
        return damaged(24, "window length %llu is out of range",
                       "Fensterl\xE4nge %llu au\xDF"
                       "erhalb des Bereichs",
                       header.windowLength);
    const size_t fieldsEnd = length - (sealed ? kCrcLength : 0);
    HeaderCursor cursor(data, fieldsEnd, kFixedHeadLength);
    for (char* text : {header.programVersion, header.portName}) {
        const size_t textAt = cursor.pos();
        const size_t n = cursor.has(1) ? static_cast<size_t>(cursor.number(1)) : 0;
        if (!cursor.has(n))
            return damaged(textAt, "a text runs past the header",
                           "ein Text reicht \xFC"
                           "ber den Kopf hinaus");
        cursor.text(text, n);
        const bool fits = text == header.portName ? isSourceText(text) : isProgramText(text);
        if (!fits)
            return damaged(textAt, "a text the program does not write",
                           "ein Text, den das Programm nicht schreibt");
    }
    if (!cursor.has(1 + 4))
        return damaged(cursor.pos(), "the reference runs past the header",
                       "die Referenz reicht \xFC"
                       "ber den Kopf hinaus");
    const size_t countAt = cursor.pos();
    const uint64_t count = cursor.number(1);
    const uint64_t samples = cursor.number(4);
    if (count > kMaxReferenceCount || (count != 0 && samples == 0))
        return damaged(countAt, "reference count %llu does not fit",
                       "Referenzz\xE4hler %llu passt nicht", count);
    if (samples > kMaxSamples || !cursor.has(8 * static_cast<size_t>(samples)))
        return damaged(countAt + 1, "the reference runs past the header",
                       "die Referenz reicht \xFC"
                       "ber den Kopf hinaus");
    if (!header.reference.resize(static_cast<size_t>(samples)))
        return fault(FormatFault::kUnreadable, countAt + 1, "no memory", "kein Speicher");
    for (Complex& c : header.reference) {
        const size_t sampleAt = cursor.pos();
        c.re = floatOf(static_cast<uint32_t>(cursor.number(4)));
        c.im = floatOf(static_cast<uint32_t>(cursor.number(4)));
        if (!isReferenceValue(c.re, static_cast<int>(count)) ||
            !isReferenceValue(c.im, static_cast<int>(count)))
            return damaged(sampleAt, "a reference value the program does not make",
                           "ein Referenzwert, den das Programm nicht bildet");
    }
    header.referenceCount = static_cast<int8_t>(count);
    // Version 2 was written with its fields alone; a later revision of
    // version 3 may add fields before the CRC, which are skipped.
    if (!sealed && cursor.pos() != length)
        return damaged(12, "header length %llu does not fit its fields",
                       "Kopfl\xE4nge %llu passt nicht zu den Feldern", stated);
    if (sealed && !sealedBy(data, length))
        return damaged(length - kCrcLength, "the header's check sum does not match",
                       "die Pr\xFC"
                       "fsumme des Kopfes stimmt nicht");
    begin_ += length;
    consumed_ += length;
    return FormatCheck();
}

FormatCheck SessionReader::readHeader(SessionHeader& header) {
    header = SessionHeader();
    header.version = 0;
    if (!need(kMagicLength)) {
        if (sourceError_ != 0)
            return shortOf(0, "", "");
        if (available() == 0)
            return FormatCheck();  // a recording without a block
    }
    if (available() < kMagicLength || std::memcmp(at(), kSessionMagic, kMagicLength) != 0) {
        failed_ = true;
        return fault(FormatFault::kNotRecording, 0, "no \"PWBLOCKS\" header",
                     "kein Kopf \"PWBLOCKS\"");
    }
    if (!need(kVersion1HeaderLength))
        return shortOf(consumed_ + available(), "the header is cut", "der Kopf ist abgeschnitten");
    header.version = static_cast<uint32_t>(littleEndian(at() + 8, 4));
    FormatCheck check;
    if (header.version == 1) {
        header.firstCount = static_cast<uint32_t>(littleEndian(at() + 12, 4));
        if (header.firstCount > kMaxSamples) {
            check = damaged(12, "sample count %llu is out of range",
                            "Blockl\xE4nge %llu au\xDF"
                            "erhalb des Bereichs",
                            header.firstCount);
        } else {
            begin_ += kVersion1HeaderLength;
            consumed_ += kVersion1HeaderLength;
        }
    } else if (header.version != 2 && header.version != 3) {
        check = damaged(8, "format version %llu is not known", "Formatversion %llu ist unbekannt",
                        header.version);
    } else if (!need(kFixedHeadLength)) {
        return shortOf(consumed_ + available(), "the header is cut", "der Kopf ist abgeschnitten");
    } else {
        check = readVersion2Header(header);
    }
    if (check.fault != FormatFault::kWhole)
        failed_ = true;
    version_ = header.version;
    firstCount_ = header.firstCount;
    return check;
}

// The order of the records that the program writes: a block first (the
// header goes out with it), then a lost line is followed by its return
// before any block.
FormatCheck SessionReader::checkOrder(const SessionRecord& record) {
    const bool fits = record.kind == RecordKind::kBlock
                          ? !lineLost_
                          : records_ > 0 && lineLost_ == (record.kind == RecordKind::kLineBack);
    if (!fits)
        return damaged(record.offset + kKindAt,
                       records_ == 0 ? "the first record is no block" : "a record out of order",
                       records_ == 0 ? "der erste Datensatz ist kein Block"
                                     : "ein Datensatz au\xDF"
                                       "er der Reihe");
    if (record.timeUs < lastTimeUs_)
        return damaged(record.offset, "the time stamp goes back",
                       "der Zeitstempel geht zur\xFC"
                       "ck");
    if (record.timeUs - lastTimeUs_ > kMaxStampStepUs)
        return damaged(record.offset,
                       "the time stamp jumps %llu s ahead, beyond what a session holds",
                       "der Zeitstempel springt %llu s vor, weiter als eine Sitzung reicht",
                       (record.timeUs - lastTimeUs_) / 1000000);
    return FormatCheck();
}

// A block's boxes, answer head and samples behind the `head` bytes of the
// stamp (and kind); with the CRC in version 3.
FormatCheck SessionReader::readBlockBody(SessionRecord& record, size_t head) {
    const size_t answerAt = head;
    const bool sealed = version_ >= 3;
    record.hasBoxes = version_ >= 2;
    if (!need(answerAt + kFetchHeaderLength))
        return cutRecord(record.offset);
    const uint8_t* p = at();
    record.boxes = record.hasBoxes ? p[answerAt - 1] : 0;
    const uint8_t status = p[answerAt];
    const uint16_t count = static_cast<uint16_t>((p[answerAt + 1] << 8) | p[answerAt + 2]);
    if (record.boxes & ~kCheckBoxBits)
        return damaged(record.offset + answerAt - 1, "unknown check-box bits 0x%02llX",
                       "unbekannte Bits der Kontrollk\xE4stchen 0x%02llX", record.boxes);
    if (status != kFetchSuccess && count != 0)
        return damaged(record.offset + answerAt, "status %llu with a sample count",
                       "Status %llu mit einer Blockl\xE4nge", status);
    if (records_ == 0 && count != firstCount_)
        return damaged(record.offset + answerAt + 1,
                       "the first block has %llu samples, the header %llu",
                       "der erste Block hat %llu Werte, der Kopf %llu", count, firstCount_);
    const size_t answerLength = kFetchHeaderLength + 2u * count;
    record.length = answerAt + answerLength + (sealed ? kCrcLength : 0);
    if (!need(static_cast<size_t>(record.length)))
        return cutRecord(record.offset);
    if (sealed && !sealedBy(at(), static_cast<size_t>(record.length)))
        return damaged(record.offset, "the record's check sum does not match",
                       "die Pr\xFC"
                       "fsumme des Datensatzes stimmt nicht");
    if (!record.answer.assign(at() + answerAt, answerLength))
        return fault(FormatFault::kUnreadable, record.offset, "no memory", "kein Speicher");
    return FormatCheck();
}

FormatCheck SessionReader::readLossBody(SessionRecord& record) {
    const bool lost = record.kind == RecordKind::kLineLost;
    const size_t textAt = kVersion3Head + (lost ? 4 : 0);
    if (!need(textAt + 1))
        return cutRecord(record.offset);
    const size_t n = at()[textAt];
    record.length = textAt + 1 + n + kCrcLength;
    if (!need(static_cast<size_t>(record.length)))
        return cutRecord(record.offset);
    if (!sealedBy(at(), static_cast<size_t>(record.length)))
        return damaged(record.offset, "the record's check sum does not match",
                       "die Pr\xFC"
                       "fsumme des Datensatzes stimmt nicht");
    record.error = lost ? static_cast<uint32_t>(littleEndian(at() + kVersion3Head, 4)) : 0;
    std::memcpy(record.portName, at() + textAt + 1, n);
    record.portName[n] = '\0';
    if (!isSourceText(record.portName))
        return damaged(record.offset + textAt, "a text the program does not write",
                       "ein Text, den das Programm nicht schreibt");
    return FormatCheck();
}

FormatCheck SessionReader::readRecord(SessionRecord& record, bool& atEnd) {
    record.kind = RecordKind::kBlock;
    record.answer.clear();
    record.error = 0;
    record.portName[0] = '\0';
    record.boxes = 0;
    record.hasBoxes = false;
    record.offset = consumed_;
    atEnd = false;
    if (failed_ || version_ == 0) {
        atEnd = true;
        return FormatCheck();
    }
    if (!need(1)) {
        if (sourceError_ != 0)
            return shortOf(record.offset, "", "");
        atEnd = true;
        return FormatCheck();
    }
    const bool sealed = version_ >= 3;
    const size_t head = kStampLength + (version_ >= 2 ? 1 : 0) + (sealed ? 1 : 0);
    if (!need(sealed ? kVersion3Head : kStampLength))
        return cutRecord(record.offset);
    record.timeUs = littleEndian(at(), kStampLength);
    if (sealed) {
        const uint8_t kind = at()[kKindAt];
        if (kind > static_cast<uint8_t>(RecordKind::kLineBack)) {
            failed_ = true;
            return damaged(record.offset + kKindAt, "record kind %llu is not known",
                           "Datensatzart %llu ist unbekannt", kind);
        }
        record.kind = static_cast<RecordKind>(kind);
    }
    FormatCheck check = checkOrder(record);
    if (check.fault == FormatFault::kWhole)
        check =
            record.kind == RecordKind::kBlock ? readBlockBody(record, head) : readLossBody(record);
    if (check.fault != FormatFault::kWhole) {
        failed_ = true;
        return check;
    }
    begin_ += static_cast<size_t>(record.length);
    consumed_ += record.length;
    ++records_;
    lastTimeUs_ = record.timeUs;
    if (record.kind != RecordKind::kBlock)
        lineLost_ = record.kind == RecordKind::kLineLost;
    return check;
}

bool RecordCount::take(SessionRecord& record) {
    ++records;
    blocks += record.kind == RecordKind::kBlock ? 1 : 0;
    return true;
}

FormatCheck readSession(SessionReader& reader, SessionHeader& header, RecordSink& sink) {
    FormatCheck check = reader.readHeader(header);
    bool atEnd = false;
    // One record for all, so that a sink that only looks keeps its storage.
    SessionRecord record;
    while (check.fault == FormatFault::kWhole) {
        check = reader.readRecord(record, atEnd);
        if (check.fault != FormatFault::kWhole || atEnd || !sink.take(record))
            break;
    }
    return check;
}
