// The recording format of the simulator: what the writer puts down, what the
// reader makes of whole, cut and damaged files, the replay of the model and
// the tap that picks fetch answers off a forwarded line.
#include "tools/sensor_sim/recording.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/sensor_sim/line_tap.h"
#include "tools/sensor_sim/sensor_model.h"

namespace {

Bytes fetchAnswer(uint8_t status, uint16_t count, uint8_t fill) {
    Bytes answer = {status, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    for (size_t k = 0; k < 2u * count; ++k)
        answer.push_back(static_cast<uint8_t>(fill + k));
    return answer;
}

Bytes fileBytes(const std::string& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

std::string tempPath(const char* name) {
    return testing::TempDir() + "pw_recording_" + name;
}

// Three records: 4 samples, an error status, 4 samples; written by the writer.
Bytes threeBlockFile() {
    const std::string path = tempPath("three");
    RecordingWriter writer;
    EXPECT_TRUE(writer.open(path));
    EXPECT_TRUE(writer.add(100, fetchAnswer(1, 4, 10).data(), 11));
    EXPECT_TRUE(writer.add(250, fetchAnswer(0xFA, 0, 0).data(), 3));
    EXPECT_TRUE(writer.add(250, fetchAnswer(1, 4, 50).data(), 11));
    writer.close();
    return fileBytes(path);
}

FormatCheck parse(const uint8_t* data, size_t size, Recording& out) {
    MemorySource source(data, size);
    return readRecording(source, out);
}

FormatCheck parse(const Bytes& bytes, Recording& out) {
    return parse(bytes.data(), bytes.size(), out);
}

Bytes answerOf(const Recording& r, size_t k) {
    return Bytes(r.records[k].answer.begin(), r.records[k].answer.end());
}

TEST(Recording, WrittenAnswersReadBackWithTheirTimesAndBytes) {
    const Bytes file = threeBlockFile();
    // Header, then 8 + 11, 8 + 3 and 8 + 11 bytes.
    ASSERT_EQ(file.size(), 16u + 19 + 11 + 19);
    EXPECT_EQ(std::memcmp(file.data(), "PWBLOCKS\x01\0\0\0\x04\0\0\0", 16), 0);
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 24), (Bytes{100, 0, 0, 0, 0, 0, 0, 0}));

    Recording r;
    FormatCheck check = parse(file, r);
    EXPECT_EQ(check.fault, FormatFault::kWhole) << check.reason;
    EXPECT_EQ(r.header.firstCount, 4u);
    ASSERT_EQ(r.records.size(), 3u);
    const uint64_t times[] = {100, 250, 250};
    const Bytes answers[] = {fetchAnswer(1, 4, 10), fetchAnswer(0xFA, 0, 0), fetchAnswer(1, 4, 50)};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.records[k].timeUs, times[k]);
        EXPECT_EQ(answerOf(r, k), answers[k]);
    }
    EXPECT_EQ(r.records[2].samples()[0], 50);
}

TEST(Recording, WriterKeepsOutCutAnswersAndDropsTheDataOfAnErrorStatus) {
    const std::string path = tempPath("writer");
    RecordingWriter writer;
    ASSERT_TRUE(writer.open(path));
    const Bytes whole = fetchAnswer(1, 3, 0);
    EXPECT_FALSE(writer.add(0, whole.data(), whole.size() - 1));  // cut short
    EXPECT_FALSE(writer.add(0, whole.data(), 2));
    const Bytes error = {0xFF, 0x00, 0x05};  // a sensor's error with a count
    EXPECT_TRUE(writer.add(7, error.data(), error.size()));
    EXPECT_TRUE(writer.add(9, whole.data(), whole.size()));
    writer.close();
    Recording r;
    EXPECT_EQ(readRecordingFile(path, r).fault, FormatFault::kWhole);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.header.firstCount, 0u);
    EXPECT_EQ(answerOf(r, 0), (Bytes{0xFF, 0, 0}));
    EXPECT_EQ(answerOf(r, 1), whole);
}

// A recorder killed at any byte leaves every whole record before that byte
// readable, and says where the cut record begins.
TEST(Recording, FileCutAtAnyByteReadsUpToItsLastWholeBlock) {
    const Bytes file = threeBlockFile();
    const size_t recordEnds[] = {16, 35, 46, 65};
    for (size_t size = 0; size <= file.size(); ++size) {
        SCOPED_TRACE(size);
        Recording r;
        FormatCheck check = parse(file.data(), size, r);
        size_t whole = 0;
        while (whole < 3 && recordEnds[whole + 1] <= size)
            ++whole;
        // The header goes out with the first block: no byte is a recording
        // without a block.
        if (size == 0) {
            EXPECT_EQ(check.fault, FormatFault::kWhole);
            EXPECT_TRUE(r.records.empty());
            continue;
        }
        if (size < 8) {
            EXPECT_EQ(check.fault, FormatFault::kNotRecording);
            continue;
        }
        EXPECT_EQ(r.records.size(), size < 16 ? 0 : whole);
        if (size < 16) {
            EXPECT_EQ(check.fault, FormatFault::kCut);
        } else if (size == recordEnds[whole]) {
            EXPECT_EQ(check.fault, FormatFault::kWhole);
        } else {
            EXPECT_EQ(check.fault, FormatFault::kCut);
            EXPECT_EQ(check.offset, recordEnds[whole]);
        }
    }
}

TEST(Recording, DamageIsReportedWithItsByteOffset) {
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        FormatFault state;
        size_t offset;
        size_t blocksBefore;
    };
    const Case cases[] = {
        {"foreign magic", 0, 'X', FormatFault::kNotRecording, 0, 0},
        {"version 4", 8, 4, FormatFault::kDamaged, 8, 0},
        {"version 3 over a version-1 header", 8, 3, FormatFault::kDamaged, 12, 0},
        {"header count 5", 12, 5, FormatFault::kDamaged, 25, 0},
        {"header count beyond 16 bits", 14, 1, FormatFault::kDamaged, 12, 0},
        {"first count changed", 26, 5, FormatFault::kDamaged, 25, 0},
        {"time going back", 46, 99, FormatFault::kDamaged, 46, 2},
        {"error status with a count", 45, 1, FormatFault::kDamaged, 43, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = threeBlockFile();
        file[c.at] = c.value;
        Recording r;
        FormatCheck check = parse(file, r);
        EXPECT_EQ(check.fault, c.state) << check.reason;
        EXPECT_EQ(check.offset, c.offset) << check.reason;
        EXPECT_EQ(r.records.size(), c.blocksBefore);
        std::string line = describeCheck("x.rec", check);
        EXPECT_NE(line.find("x.rec: "), std::string::npos) << line;
        EXPECT_NE(line.find("byte " + std::to_string(c.offset)), std::string::npos) << line;
    }
}

// Only a regular file is read, so that an endless device cannot fill the
// memory; each refusal is one line with the reason.
TEST(Recording, WhatIsNoRegularFileIsRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", tempPath("missing/none"), "No such file or directory"},
        {"directory", testing::TempDir(), "is a directory"},
        {"endless device", "/dev/zero", "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        FormatCheck check = readRecordingFile(c.path, r);
        EXPECT_EQ(check.fault, FormatFault::kUnreadable);
        EXPECT_TRUE(r.records.empty());
        EXPECT_EQ(describeCheck(c.path, check), c.path + ": " + c.reason);
    }
}

TEST(RecordingWriter, RefusesAFileThatIsThereUnlessToldToReplaceIt) {
    const std::string path = tempPath("existing");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("precious", f);
    std::fclose(f);
    RecordingWriter writer;
    EXPECT_FALSE(writer.open(path, ExistingFile::kRefuse));
    EXPECT_EQ(fileBytes(path), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_TRUE(writer.open(path, ExistingFile::kReplace));
    EXPECT_TRUE(fileBytes(path).empty());
}

// A write that fails ends the recording: the answer is not counted, and
// nothing more goes in once space would return.
TEST(RecordingWriter, AFailedWriteEndsTheRecording) {
    RecordingWriter writer;
    ASSERT_TRUE(writer.open("/dev/full", ExistingFile::kReplace));
    const Bytes answer = fetchAnswer(1, 4, 0);
    EXPECT_FALSE(writer.add(0, answer.data(), answer.size()));
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.blocks(), 0u);
    EXPECT_FALSE(writer.add(1, answer.data(), answer.size()));
}

Reply exchange(SensorModel& model, const Bytes& request) {
    Bytes pending = request;
    Reply reply;
    EXPECT_TRUE(model.takeRequest(pending, reply));
    return reply;
}

TEST(SensorSimReplay, FetchesGetTheRecordedAnswersInTurnAndOthersAsBefore) {
    SensorModel model;
    const Bytes a = fetchAnswer(1, 2, 1), b = fetchAnswer(0xFB, 0, 0);
    model.setReplay({a, b});
    EXPECT_EQ(exchange(model, {0x03}).bytes, a);
    EXPECT_EQ(exchange(model, {0x01, 0x49}).bytes, (Bytes{1, 0, 0, 0x4B, 0}));
    EXPECT_EQ(exchange(model, {0x03}).bytes, b);
    Reply again = exchange(model, {0x03});
    EXPECT_EQ(again.bytes, a);
    EXPECT_TRUE(again.fetch);
    EXPECT_EQ(model.blocks(), 3u);
    // Faults act on the replayed answers as on the generated ones.
    ASSERT_TRUE(model.control("cut fetch 4").ok);
    EXPECT_EQ(exchange(model, {0x03}).bytes, Bytes(b.begin(), b.end()));
    EXPECT_EQ(exchange(model, {0x03}).bytes, Bytes(a.begin(), a.begin() + 4));
    ASSERT_TRUE(model.control("defaults").ok);
    EXPECT_FALSE(model.replaying());
    EXPECT_EQ(exchange(model, {0x03}).bytes.size(), 3u + 512);
}

TEST(SensorSimReplay, RecordAndReplayCommandsNameAFileOrOff) {
    SensorModel model;
    ControlEffect e = model.control("record /tmp/a b.rec");
    EXPECT_TRUE(e.ok && e.record && !e.replay);
    EXPECT_EQ(e.path, "/tmp/a b.rec");
    e = model.control("replay off");
    EXPECT_TRUE(e.ok && e.replay && e.path.empty());
    EXPECT_FALSE(model.control("record").ok);
}

// The tap sees what a forwarder passes on, in pieces as the line gives them.
TEST(LineTap, FindsBaudRequestsAndFetchAnswersInAnySplit) {
    const Bytes program = {0x01, 0x49, 0x02, 0x49, 0x00, 0x01, 0xC2, 0x00,
                           0x02, 0x41, 0,    0,    0,    1,    0x03, 0x03};
    const Bytes first = fetchAnswer(1, 3, 7), second = fetchAnswer(0xFE, 0, 0);
    Bytes device = {0x01, 0, 0, 0x4B, 0x00, 0x01};
    device.insert(device.end(), first.begin(), first.end());
    device.insert(device.end(), second.begin(), second.end());
    for (size_t piece : {1, 2, 5, 64}) {
        SCOPED_TRACE(piece);
        LineTap tap;
        std::vector<TappedRequest> bauds;
        std::vector<size_t> ends;
        for (size_t at = 0; at < program.size(); at += piece) {
            size_t n = std::min(piece, program.size() - at);
            std::vector<TappedRequest> got;
            tap.fromProgram(program.data() + at, n, got);
            for (TappedRequest& r : got)
                ends.push_back(at + r.end);
            bauds.insert(bauds.end(), got.begin(), got.end());
        }
        ASSERT_EQ(bauds.size(), 1u);
        EXPECT_EQ(bauds[0].baud, 115200u);
        EXPECT_EQ(ends[0], 8u);  // just past the baud request
        EXPECT_EQ(tap.requests(), 5u);
        std::vector<Bytes> answers;
        for (size_t at = 0; at < device.size(); at += piece)
            tap.fromDevice(device.data() + at, std::min(piece, device.size() - at), answers);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0], first);
        EXPECT_EQ(answers[1], second);
        EXPECT_FALSE(tap.awaitingAnswer());
    }
}

TEST(LineTap, AnUnfinishedAnswerIsGivenUpWhenTheLineFallsQuiet) {
    LineTap tap;
    std::vector<TappedRequest> bauds;
    std::vector<Bytes> answers;
    const uint8_t fetch = 0x03;
    tap.fromProgram(&fetch, 1, bauds);
    const Bytes cut = {0x01, 0x00, 0x04, 0x80};
    tap.fromDevice(cut.data(), cut.size(), answers);
    EXPECT_TRUE(tap.awaitingAnswer());
    tap.lineQuiet();
    tap.fromProgram(&fetch, 1, bauds);
    const Bytes whole = fetchAnswer(1, 1, 0x80);
    tap.fromDevice(whole.data(), whole.size(), answers);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], whole);
}

}  // namespace
