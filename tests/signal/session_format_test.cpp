// The session format's header and records: what goes in comes back bit for
// bit, a file cut anywhere reads up to its last whole record, and damage is
// named at its byte.
#include "signal/session_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/float_bits.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Written {
    Bytes bytes;
    size_t headerLength = 0;
    std::vector<size_t> recordEnds;
};

// A session of three blocks of four samples, with a capture under way at
// Start whose running sum has no short binary form.
Written threeBlockSession() {
    SessionHeader header;
    header.baudRate = 921600;
    header.firstCount = 4;
    header.windowLength = 256;
    std::strcpy(header.programVersion, "Peilwerk 1.2");
    std::strcpy(header.portName, "COM13");
    header.referenceCount = 3;
    EXPECT_TRUE(header.reference.resize(2));
    header.reference[0] = {0.1f, -1e-30f};
    header.reference[1] = {-381.25f, 1.0f / 3.0f};
    GrowableArray<uint8_t> head;
    EXPECT_TRUE(encodeSessionHeader(header, head));
    Written w;
    w.bytes.assign(head.begin(), head.end());
    w.headerLength = w.bytes.size();
    const uint8_t samples[8] = {0, 255, 128, 1, 2, 3, 4, 5};
    const struct {
        uint64_t time;
        uint8_t boxes;
        uint8_t status;
        uint16_t count;
    } records[] = {{0, 0x8, 1, 4}, {11000, 0x5, 0xFF, 4}, {11000, 0xF, 1, 3}};
    for (const auto& r : records) {
        Bytes record(sessionRecordLength(r.status, r.count));
        encodeSessionRecord(r.time, r.boxes, r.status, r.count, samples, record.data());
        w.bytes.insert(w.bytes.end(), record.begin(), record.end());
        w.recordEnds.push_back(w.bytes.size());
    }
    return w;
}

// Reads the header and the records as the readers do.
FormatCheck readAll(const Bytes& bytes, SessionHeader& header, std::vector<SessionRecord>& out) {
    out.clear();
    size_t pos = 0;
    FormatCheck check = readSessionHeader(bytes.data(), bytes.size(), header, pos);
    while (check.fault == FormatFault::kWhole && pos < bytes.size()) {
        SessionRecord record;
        check = readSessionRecord(bytes.data(), bytes.size(), pos, header,
                                  out.empty() ? nullptr : &out.back(), record);
        if (check.fault != FormatFault::kWhole)
            break;
        out.push_back(record);
        pos += record.length();
    }
    return check;
}

TEST(SessionFormat, HeaderAndRecordsComeBackAsWritten) {
    const Written w = threeBlockSession();
    SessionHeader header;
    std::vector<SessionRecord> records;
    ASSERT_EQ(readAll(w.bytes, header, records).fault, FormatFault::kWhole);
    EXPECT_EQ(header.version, 2u);
    EXPECT_EQ(header.baudRate, 921600u);
    EXPECT_EQ(header.firstCount, 4u);
    EXPECT_EQ(header.windowLength, 256u);
    EXPECT_STREQ(header.programVersion, "Peilwerk 1.2");
    EXPECT_STREQ(header.portName, "COM13");
    EXPECT_EQ(header.referenceCount, 3);
    ASSERT_EQ(header.reference.size(), 2u);
    // The running sum must come back to the bit, or the mean would differ.
    EXPECT_EQ(bitsOf(header.reference[0].im), bitsOf(-1e-30f));
    EXPECT_EQ(bitsOf(header.reference[1].im), bitsOf(1.0f / 3.0f));
    EXPECT_EQ(header.reference[1].re, -381.25f);

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].offset, w.headerLength);
    EXPECT_TRUE(records[0].hasBoxes);
    EXPECT_EQ(records[1].boxes, 0x5);
    // An error status keeps nothing past its status, whatever the count was.
    EXPECT_EQ(records[1].status, 0xFF);
    EXPECT_EQ(records[1].count, 0u);
    EXPECT_EQ(records[2].timeUs, 11000u);
    EXPECT_EQ(records[2].count, 3u);
    EXPECT_EQ(w.bytes[records[2].answerOffset + 3 + 5], 3);  // the third sample's Q
    const CheckBoxes boxes = unpackCheckBoxes(records[1].boxes);
    EXPECT_TRUE(boxes.remember && !boxes.subtract && boxes.windowing && !boxes.visual);
    EXPECT_EQ(packCheckBoxes(boxes), 0x5);
}

TEST(SessionFormat, FileCutAtAnyByteReadsUpToItsLastWholeRecord) {
    const Written w = threeBlockSession();
    for (size_t size = 0; size < w.bytes.size(); ++size) {
        SCOPED_TRACE(size);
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
    }
}

TEST(SessionFormat, DamageIsNamedAtItsByte) {
    const Written w = threeBlockSession();
    const size_t h = w.headerLength;
    // Header: 28 fixed bytes, 1 + 12 version, 1 + 5 port, then the reference.
    const size_t referenceCountAt = 28 + 13 + 6;
    const uint32_t nan = bitsOf(std::numeric_limits<float>::quiet_NaN());
    struct Case {
        const char* name;
        size_t at;
        Bytes value;
        FormatFault fault;
        size_t offset;
        size_t recordsBefore;
    };
    const Case cases[] = {
        {"version 3", 8, {3}, FormatFault::kDamaged, 8, 0},
        {"header length too short", 12, {20, 0, 0, 0}, FormatFault::kDamaged, 12, 0},
        {"header length past the end", 14, {1}, FormatFault::kCut, w.bytes.size(), 0},
        {"a text past the header", 28, {200}, FormatFault::kDamaged, 29, 0},
        {"reference count 33", referenceCountAt, {33}, FormatFault::kDamaged, referenceCountAt, 0},
        {"reference sample not finite",
         referenceCountAt + 5,
         {static_cast<uint8_t>(nan), static_cast<uint8_t>(nan >> 8),
          static_cast<uint8_t>(nan >> 16), static_cast<uint8_t>(nan >> 24)},
         FormatFault::kDamaged,
         referenceCountAt + 5,
         0},
        {"first block of another length", h + 11, {5}, FormatFault::kDamaged, h + 10, 0},
        {"unknown check-box bits", h + 8, {0x18}, FormatFault::kDamaged, h + 8, 0},
        {"error status with a count",
         w.recordEnds[0] + 11,
         {1},
         FormatFault::kDamaged,
         w.recordEnds[0] + 9,
         1},
        {"time going back", w.recordEnds[1] + 1, {0}, FormatFault::kDamaged, w.recordEnds[1], 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = w.bytes;
        std::copy(c.value.begin(), c.value.end(), file.begin() + static_cast<long>(c.at));
        SessionHeader header;
        std::vector<SessionRecord> records;
        const FormatCheck check = readAll(file, header, records);
        EXPECT_EQ(check.fault, c.fault) << check.reason;
        EXPECT_EQ(check.offset, c.offset) << check.reason;
        EXPECT_EQ(records.size(), c.recordsBefore);
        EXPECT_NE(check.reason[0], '\0');
    }
}

}  // namespace
