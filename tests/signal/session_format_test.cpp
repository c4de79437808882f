// The session format's header and records: what goes in comes back bit for
// bit in every version, a file cut anywhere reads up to its last whole
// record, damage is named at its byte, and a file read a few bytes at a
// time reads as one read whole.
#include "signal/session_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/float_bits.h"
#include "signal/block_conditioning.h"
#include "signal/crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Written {
    Bytes bytes;
    size_t headerLength = 0;
    std::vector<size_t> recordEnds;
};

void append(Written& w, const GrowableArray<uint8_t>& bytes) {
    w.bytes.insert(w.bytes.end(), bytes.begin(), bytes.end());
}

// A session of three blocks of four samples, with a capture under way at
// Start whose running sum holds three blocks' whole numbers; in version 3
// the line is lost and back between the second and the third.
Written threeBlockSession(uint32_t version = kSessionVersion) {
    SessionHeader header;
    header.baudRate = 921600;
    header.firstCount = 4;
    header.windowLength = 256;
    std::strcpy(header.programVersion, "Peilwerk 1.2");
    std::strcpy(header.portName, "COM13");
    header.referenceCount = 3;
    EXPECT_TRUE(header.reference.resize(2));
    header.reference[0] = {-384.0f, 381.0f};
    header.reference[1] = {-381.0f, 0.0f};
    GrowableArray<uint8_t> out;
    EXPECT_TRUE(appendSessionHeader(header, out, version));
    Written w;
    append(w, out);
    w.headerLength = w.bytes.size();
    const uint8_t samples[8] = {0, 255, 128, 1, 2, 3, 4, 5};
    const struct {
        uint64_t time;
        uint8_t boxes;
        uint8_t status;
        uint16_t count;
    } records[] = {{0, 0x8, 1, 4}, {11000, 0x5, 0xFF, 4}, {3011000, 0xF, 1, 3}};
    for (const auto& r : records) {
        if (version >= 3 && r.time == 3011000) {
            out.clear();
            EXPECT_TRUE(appendLineLostRecord(12000, 1167, "COM13", out));
            append(w, out);
            w.recordEnds.push_back(w.bytes.size());
            out.clear();
            EXPECT_TRUE(appendLineBackRecord(3010000, "COM13", out));
            append(w, out);
            w.recordEnds.push_back(w.bytes.size());
        }
        out.clear();
        EXPECT_TRUE(appendBlockRecord(r.time, r.boxes, r.status, r.count, samples, out, version));
        append(w, out);
        w.recordEnds.push_back(w.bytes.size());
    }
    return w;
}

// Hands its bytes out a few at a time, as a pipe or a slow disk might.
class TrickleSource final : public ByteSource {
  public:
    explicit TrickleSource(const Bytes& bytes) : bytes_(bytes) {}
    bool read(uint8_t* out, size_t capacity, size_t& got, int&) override {
        got = std::min({capacity, bytes_.size() - pos_, size_t{1} + pos_ % 7});
        std::memcpy(out, bytes_.data() + pos_, got);
        pos_ += got;
        return true;
    }

  private:
    const Bytes& bytes_;
    size_t pos_ = 0;
};

// Keeps the records, or the first `most` of them.
class RecordList final : public RecordSink {
  public:
    explicit RecordList(std::vector<SessionRecord>& out, size_t most = SIZE_MAX)
        : out_(out), most_(most) {}
    bool take(SessionRecord& record) override {
        out_.push_back(std::move(record));
        return out_.size() < most_;
    }

  private:
    std::vector<SessionRecord>& out_;
    size_t most_;
};

// Reads the header and the records as the readers do.
FormatCheck readAllFrom(ByteSource& source,
                        SessionHeader& header,
                        std::vector<SessionRecord>& out) {
    out.clear();
    SessionReader reader(source);
    RecordList list(out);
    return readSession(reader, header, list);
}

FormatCheck readAll(const Bytes& bytes, SessionHeader& header, std::vector<SessionRecord>& out) {
    MemorySource source(bytes.data(), bytes.size());
    return readAllFrom(source, header, out);
}

TEST(SessionFormat, Crc32IsZlibs) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32Of(digits, sizeof digits), 0xCBF43926u);
    EXPECT_EQ(crc32Of(digits + 4, 5, crc32Of(digits, 4)), 0xCBF43926u);
    // Eight bytes at a time give what one at a time gives, at any length.
    std::vector<uint8_t> bytes(61);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(k * 151 + 7);
    for (size_t n = 0; n <= bytes.size(); ++n) {
        uint32_t stepped = 0;
        for (size_t k = 0; k < n; ++k)
            stepped = crc32Of(&bytes[k], 1, stepped);
        EXPECT_EQ(crc32Of(bytes.data(), n), stepped) << n << " bytes";
    }
}

TEST(SessionFormat, HeaderAndRecordsComeBackAsWrittenInEachVersion) {
    for (uint32_t version : {2u, 3u}) {
        SCOPED_TRACE(version);
        const Written w = threeBlockSession(version);
        SessionHeader header;
        std::vector<SessionRecord> records;
        ASSERT_EQ(readAll(w.bytes, header, records).fault, FormatFault::kWhole);
        EXPECT_EQ(header.version, version);
        EXPECT_EQ(header.baudRate, 921600u);
        EXPECT_EQ(header.firstCount, 4u);
        EXPECT_EQ(header.windowLength, 256u);
        EXPECT_STREQ(header.programVersion, "Peilwerk 1.2");
        EXPECT_STREQ(header.portName, "COM13");
        EXPECT_EQ(header.referenceCount, 3);
        ASSERT_EQ(header.reference.size(), 2u);
        EXPECT_EQ(bitsOf(header.reference[0].im), bitsOf(381.0f));
        EXPECT_EQ(header.reference[1].re, -381.0f);

        ASSERT_EQ(records.size(), version >= 3 ? 5u : 3u);
        const SessionRecord& last = records.back();
        EXPECT_EQ(records[0].offset, w.headerLength);
        EXPECT_EQ(records[0].length, w.recordEnds[0] - w.headerLength);
        EXPECT_TRUE(records[0].hasBoxes);
        EXPECT_EQ(records[1].boxes, 0x5);
        // An error status keeps nothing past its status, whatever the count was.
        EXPECT_EQ(records[1].status(), 0xFF);
        EXPECT_EQ(records[1].count(), 0u);
        EXPECT_EQ(last.timeUs, 3011000u);
        EXPECT_EQ(last.kind, RecordKind::kBlock);
        EXPECT_EQ(last.count(), 3u);
        EXPECT_EQ(last.answer.size(), 3u + 6);
        EXPECT_EQ(last.samples()[5], 3);  // the third sample's Q
        const CheckBoxes boxes = unpackCheckBoxes(records[1].boxes);
        EXPECT_TRUE(boxes.remember && !boxes.subtract && boxes.windowing && !boxes.visual);
        EXPECT_EQ(packCheckBoxes(boxes), 0x5);
        if (version >= 3) {
            EXPECT_EQ(records[2].kind, RecordKind::kLineLost);
            EXPECT_EQ(records[2].error, 1167u);
            EXPECT_STREQ(records[2].portName, "COM13");
            EXPECT_EQ(records[3].kind, RecordKind::kLineBack);
            EXPECT_EQ(records[3].timeUs, 3010000u);
            EXPECT_STREQ(records[3].portName, "COM13");
        }
    }
}

TEST(SessionFormat, Version1ReadsAsBefore) {
    const Bytes file = {'P', 'W', 'B', 'L', 'O', 'C', 'K', 'S', 1, 0, 0, 0, 1,   0, 0,
                        0,   7,   0,   0,   0,   0,   0,   0,   0, 1, 0, 1, 200, 56};
    SessionHeader header;
    std::vector<SessionRecord> records;
    ASSERT_EQ(readAll(file, header, records).fault, FormatFault::kWhole);
    EXPECT_EQ(header.version, 1u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].hasBoxes);
    EXPECT_EQ(records[0].timeUs, 7u);
    EXPECT_EQ(records[0].answer.size(), 5u);
    EXPECT_EQ(records[0].samples()[0], 200);
}

TEST(SessionFormat, EmptyFileIsAWholeRecordingWithoutABlock) {
    SessionHeader header;
    std::vector<SessionRecord> records;
    const FormatCheck check = readAll({}, header, records);
    EXPECT_EQ(check.fault, FormatFault::kWhole);
    EXPECT_EQ(header.version, 0u);
    EXPECT_TRUE(records.empty());
}

// A reading counts every record and the blocks among them; a sink that
// says no more ends it behind that record, where the reader then stands.
TEST(SessionFormat, AWholeReadingHandsEachRecordOnUntilTheSinkSaysNoMore) {
    const Written w = threeBlockSession(3);
    {
        MemorySource source(w.bytes.data(), w.bytes.size());
        SessionReader reader(source);
        SessionHeader header;
        RecordCount count;
        EXPECT_EQ(readSession(reader, header, count).fault, FormatFault::kWhole);
        EXPECT_EQ(count.records, 5u);
        EXPECT_EQ(count.blocks, 3u);
        EXPECT_EQ(reader.offset(), w.bytes.size());
    }
    for (size_t most = 1; most <= w.recordEnds.size(); ++most) {
        SCOPED_TRACE(most);
        MemorySource source(w.bytes.data(), w.bytes.size());
        SessionReader reader(source);
        SessionHeader header;
        std::vector<SessionRecord> records;
        RecordList list(records, most);
        EXPECT_EQ(readSession(reader, header, list).fault, FormatFault::kWhole);
        EXPECT_EQ(records.size(), most);
        EXPECT_EQ(reader.offset(), w.recordEnds[most - 1]);
    }
}

TEST(SessionFormat, FileCutAtAnyByteReadsUpToItsLastWholeRecord) {
    for (uint32_t version : {2u, 3u}) {
        const Written w = threeBlockSession(version);
        for (size_t size = 1; size < w.bytes.size(); ++size) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", " << size << " bytes");
            const Bytes cut(w.bytes.begin(), w.bytes.begin() + static_cast<long>(size));
            SessionHeader header;
            std::vector<SessionRecord> records;
            const FormatCheck check = readAll(cut, header, records);
            size_t whole = 0;
            while (whole < w.recordEnds.size() && w.recordEnds[whole] <= size)
                ++whole;
            EXPECT_EQ(records.size(), whole);
            FormatFault expected = FormatFault::kCut;
            if (size < 8)
                expected = FormatFault::kNotRecording;
            else if (size == w.headerLength || (whole > 0 && size == w.recordEnds[whole - 1]))
                expected = FormatFault::kWhole;
            EXPECT_EQ(check.fault, expected) << check.reason;
            const size_t lastEnd = whole > 0 ? w.recordEnds[whole - 1] : w.headerLength;
            if (expected == FormatFault::kCut) {
                EXPECT_EQ(check.offset, size < w.headerLength ? size : lastEnd);
            }
        }
    }
}

TEST(SessionFormat, ReadAFewBytesAtATimeItReadsAsWhole) {
    const Written w = threeBlockSession();
    for (size_t size : {w.bytes.size(), w.bytes.size() - 3, w.headerLength - 1}) {
        SCOPED_TRACE(size);
        const Bytes part(w.bytes.begin(), w.bytes.begin() + static_cast<long>(size));
        SessionHeader wholeHeader, trickledHeader;
        std::vector<SessionRecord> whole, trickled;
        TrickleSource trickle(part);
        const FormatCheck a = readAll(part, wholeHeader, whole);
        const FormatCheck b = readAllFrom(trickle, trickledHeader, trickled);
        EXPECT_EQ(a.fault, b.fault);
        EXPECT_EQ(a.offset, b.offset);
        ASSERT_EQ(whole.size(), trickled.size());
        for (size_t k = 0; k < whole.size(); ++k) {
            EXPECT_EQ(Bytes(whole[k].answer.begin(), whole[k].answer.end()),
                      Bytes(trickled[k].answer.begin(), trickled[k].answer.end()));
            EXPECT_EQ(whole[k].timeUs, trickled[k].timeUs);
        }
    }
}

void putLittle(Bytes& file, size_t at, uint64_t value, size_t n) {
    for (size_t k = 0; k < n; ++k)
        file[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

TEST(SessionFormat, DamageIsNamedAtItsByte) {
    // Version 2 has no check sum: its fields alone must tell the damage.
    const Written w = threeBlockSession(2);
    const size_t h = w.headerLength;
    // Header: 28 fixed bytes, 1 + 12 version, 1 + 5 port, then the reference.
    const size_t referenceCountAt = 28 + 13 + 6;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        size_t at;
        uint64_t value;
        size_t width;
        FormatFault fault;
        size_t offset;
        size_t recordsBefore;
    };
    const Case cases[] = {
        {"version 4", 8, 4, 1, FormatFault::kDamaged, 8, 0},
        {"header length too short", 12, 20, 4, FormatFault::kDamaged, 12, 0},
        {"header length longer than its fields", 12, h + 8, 4, FormatFault::kDamaged, 12, 0},
        {"header length past the end", 14, 1, 1, FormatFault::kCut, w.bytes.size(), 0},
        {"baud rate 0", 16, 0, 4, FormatFault::kDamaged, 16, 0},
        {"window length beyond 16 bits", 24, 0x10100, 4, FormatFault::kDamaged, 24, 0},
        {"window length not a power of two", 24, 257, 4, FormatFault::kDamaged, 24, 0},
        {"window length of a block never evaluated", 24, 16, 4, FormatFault::kDamaged, 24, 0},
        {"window length of two powers of two", 24, 1280, 4, FormatFault::kDamaged, 24, 0},
        {"a text past the header", 28, 200, 1, FormatFault::kDamaged, 28, 0},
        {"a text length that shifts the rest", 28, 11, 1, FormatFault::kDamaged, 40, 0},
        {"no program version", 29, 'X', 1, FormatFault::kDamaged, 28, 0},
        {"a control character in the port", 43, 2, 1, FormatFault::kDamaged, 41, 0},
        {"reference count 33", referenceCountAt, 33, 1, FormatFault::kDamaged, referenceCountAt, 0},
        {"reference length 0", referenceCountAt + 1, 0, 4, FormatFault::kDamaged, referenceCountAt,
         0},
        {"reference count of a mean", referenceCountAt, 0, 1, FormatFault::kDamaged,
         referenceCountAt + 5, 0},
        {"reference sum of fewer blocks", referenceCountAt, 2, 1, FormatFault::kDamaged,
         referenceCountAt + 5, 0},
        {"reference sample not finite", referenceCountAt + 5, bitsOf(nan), 4, FormatFault::kDamaged,
         referenceCountAt + 5, 0},
        {"reference sample not whole", referenceCountAt + 13, bitsOf(0.5f), 4,
         FormatFault::kDamaged, referenceCountAt + 13, 0},
        {"first block of another length", h + 11, 5, 1, FormatFault::kDamaged, h + 10, 0},
        {"unknown check-box bits", h + 8, 0x18, 1, FormatFault::kDamaged, h + 8, 0},
        {"first time stamp far ahead", h + 7, 0x40, 1, FormatFault::kDamaged, h, 0},
        {"error status with a count", w.recordEnds[0] + 11, 1, 1, FormatFault::kDamaged,
         w.recordEnds[0] + 9, 1},
        {"time going back", w.recordEnds[1], 5, 8, FormatFault::kDamaged, w.recordEnds[1], 2},
        {"time jumping beyond a session", w.recordEnds[1], uint64_t{1} << 62, 8,
         FormatFault::kDamaged, w.recordEnds[1], 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = w.bytes;
        putLittle(file, c.at, c.value, c.width);
        SessionHeader header;
        std::vector<SessionRecord> records;
        const FormatCheck check = readAll(file, header, records);
        EXPECT_EQ(check.fault, c.fault) << check.reason;
        EXPECT_EQ(check.offset, c.offset) << check.reason;
        EXPECT_EQ(records.size(), c.recordsBefore);
        EXPECT_NE(check.reason[0], '\0');
        EXPECT_NE(check.reasonGerman[0], '\0');
    }
}

// Whatever reference the program makes, a capture under way or its mean,
// reads back as it was written: the checks refuse only what it cannot make.
TEST(SessionFormat, EveryReferenceTheProgramMakesReadsBack) {
    ComplexArray block;
    ASSERT_TRUE(block.resize(3));
    block[0] = {-128.0f, 127.0f};
    block[1] = {127.0f, -128.0f};
    block[2] = {-1.0f, 3.0f};
    for (int blocks = 1; blocks <= ReferenceState::kMaxBlocks; ++blocks) {
        ReferenceState reference;
        for (int k = 0; k < blocks; ++k)
            captureStep(reference, block, true);
        for (bool finished : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << blocks << " blocks, " << (finished ? "mean" : "sum"));
            if (finished)
                finishCapture(reference);
            SessionHeader header;
            header.baudRate = 115200;
            header.firstCount = 3;
            std::strcpy(header.programVersion, "Peilwerk 1.2");
            std::strcpy(header.portName, "COM3");
            header.referenceCount = reference.count;
            ASSERT_TRUE(header.reference.copyFrom(reference.samples));
            GrowableArray<uint8_t> out;
            ASSERT_TRUE(appendSessionHeader(header, out));
            const Bytes file(out.begin(), out.end());
            SessionHeader read;
            std::vector<SessionRecord> records;
            const FormatCheck check = readAll(file, read, records);
            EXPECT_EQ(check.fault, FormatFault::kWhole) << check.reason;
            EXPECT_EQ(read.referenceCount, reference.count);
        }
    }
}

// The gate windows are built only from a block the evaluation takes, so a
// header names no window length but those, or 0 for none built yet.
TEST(SessionFormat, EveryWindowLengthTheProgramBuildsReadsBack) {
    for (uint32_t length = 0; length <= 65536; length = length ? 2 * length : 32) {
        SCOPED_TRACE(length);
        for (uint32_t version : {2u, kSessionVersion}) {
            SessionHeader header;
            header.baudRate = 115200;
            header.firstCount = 3;
            header.windowLength = length;
            std::strcpy(header.programVersion, "Peilwerk 1.2");
            std::strcpy(header.portName, "COM3");
            GrowableArray<uint8_t> out;
            ASSERT_TRUE(appendSessionHeader(header, out, version));
            const Bytes file(out.begin(), out.end());
            SessionHeader read;
            std::vector<SessionRecord> records;
            const FormatCheck check = readAll(file, read, records);
            EXPECT_EQ(check.fault, length <= 32768 ? FormatFault::kWhole : FormatFault::kDamaged)
                << check.reason;
        }
    }
}

TEST(SessionFormat, EverySingleBitFlipOfTheNewVersionIsNamed) {
    const Written w = threeBlockSession();
    for (size_t bit = 0; bit < 8 * w.bytes.size(); ++bit) {
        Bytes file = w.bytes;
        file[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        SessionHeader header;
        std::vector<SessionRecord> records;
        const FormatCheck check = readAll(file, header, records);
        ASSERT_NE(check.fault, FormatFault::kWhole) << "bit " << bit;
        // The records before the flipped byte's stay readable.
        size_t before = 0;
        while (before < w.recordEnds.size() && w.recordEnds[before] <= bit / 8)
            ++before;
        EXPECT_EQ(records.size(), before) << "bit " << bit;
        EXPECT_LE(check.offset, w.bytes.size()) << "bit " << bit;
    }
}

TEST(SessionFormat, LossRecordsComeInTheOrderTheProgramWritesThem) {
    const Written w = threeBlockSession();
    GrowableArray<uint8_t> lost, back, block;
    ASSERT_TRUE(appendLineLostRecord(5000, 5, "COM13", lost));
    ASSERT_TRUE(appendLineBackRecord(6000, "COM13", back));
    const uint8_t samples[8] = {};
    ASSERT_TRUE(appendBlockRecord(7000, 0, 1, 4, samples, block));
    const auto bytesOf = [](const GrowableArray<uint8_t>& a) { return Bytes(a.begin(), a.end()); };
    const Bytes head(w.bytes.begin(), w.bytes.begin() + static_cast<long>(w.headerLength));
    const Bytes first(w.bytes.begin() + static_cast<long>(w.headerLength),
                      w.bytes.begin() + static_cast<long>(w.recordEnds[0]));
    struct Case {
        const char* name;
        std::vector<Bytes> records;
        FormatFault fault;
        size_t whole;
    };
    const Case cases[] = {
        {"lost before the first block", {bytesOf(lost)}, FormatFault::kDamaged, 0},
        {"back without a loss", {first, bytesOf(back)}, FormatFault::kDamaged, 1},
        {"a block while lost", {first, bytesOf(lost), bytesOf(block)}, FormatFault::kDamaged, 2},
        {"lost twice", {first, bytesOf(lost), bytesOf(lost)}, FormatFault::kDamaged, 2},
        {"lost to the end", {first, bytesOf(lost)}, FormatFault::kWhole, 2},
        {"lost, back and on",
         {first, bytesOf(lost), bytesOf(back), bytesOf(block)},
         FormatFault::kWhole,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = head;
        for (const Bytes& r : c.records)
            file.insert(file.end(), r.begin(), r.end());
        SessionHeader header;
        std::vector<SessionRecord> records;
        EXPECT_EQ(readAll(file, header, records).fault, c.fault);
        EXPECT_EQ(records.size(), c.whole);
    }
}

}  // namespace
