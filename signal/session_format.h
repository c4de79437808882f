#pragma once

// The bytes of a recorded measurement session and the one reader of them,
// which the program's replay, the simulator and the evaluator all use. Plain
// bytes both ways: the reader takes them from a ByteSource, so that a file of
// any length is read in bounded memory; no file is touched here.
//
// Version 3, which the program writes:
//   header:  "PWBLOCKS", version 3 (u32 LE), header length H (u32 LE), baud
//            rate, first block's samples, window length (u32 LE each),
//            program version and source name (u8 length + bytes each),
//            reference count (u8), reference samples R (u32 LE), R x (I, Q)
//            as f32 LE, then the CRC-32 of all the header's bytes before it
//            (u32 LE, the last four of H)
//   record:  time stamp in us since Start (u64 LE), kind (u8), its body, the
//            CRC-32 of the record's bytes before it (u32 LE); the bodies:
//            block       check boxes (u8), the fetch answer as sent: status,
//                        count (u16 BE), 2 * count bytes
//            line lost   Windows error code (u32 LE), port (u8 length + bytes)
//            line back   port (u8 length + bytes)
// Version 2: the same header without its CRC, ending at the reference;
//   records: time stamp, check boxes, the fetch answer, no kind and no CRC.
// Version 1: "PWBLOCKS", version 1, first block's samples (u32 LE each);
//   records: time stamp, the fetch answer.

#include <cstddef>
#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"

constexpr char kSessionMagic[8] = {'P', 'W', 'B', 'L', 'O', 'C', 'K', 'S'};
constexpr uint32_t kSessionVersion = 3;
constexpr size_t kSessionTextCapacity = 256;  // 255 bytes and the NUL
constexpr size_t kVersion1HeaderLength = 16;
constexpr size_t kStampLength = 8;
constexpr size_t kFetchHeaderLength = 3;
constexpr size_t kCrcLength = 4;
constexpr uint8_t kFetchSuccess = 1;
// Between two records (and from the Start to the first) no session lets
// more time pass than this: a line lost over a long holiday and back is
// still one, a stamp further ahead is damage.
constexpr uint64_t kMaxStampStepUs = 31ull * 24 * 3600 * 1000000;

// The check boxes of one record: bit 0 "Merken", 1 "Subtrahieren",
// 2 "Fenstern", 3 "&Visualisierung"; the other bits stay 0.
uint8_t packCheckBoxes(const CheckBoxes& boxes);
CheckBoxes unpackCheckBoxes(uint8_t bits);
constexpr uint8_t kCheckBoxBits = 0x0F;

struct SessionHeader {
    uint32_t version = kSessionVersion;
    uint32_t baudRate = 0;
    uint32_t firstCount = 0;
    // The block length the evaluation's windows were built from before the
    // session; 0 when they were not built yet (the session's first evaluated
    // block builds them).
    uint32_t windowLength = 0;
    char programVersion[kSessionTextCapacity] = {};
    char portName[kSessionTextCapacity] = {};
    // The reference in force at Start: count 0 for a mean (or none), 1 to 32
    // for a capture under way whose running sum the samples hold.
    int8_t referenceCount = 0;
    ComplexArray reference;
};

enum class RecordKind : uint8_t { kBlock = 0, kLineLost = 1, kLineBack = 2 };

// One record as read, holding its own bytes.
struct SessionRecord {
    RecordKind kind = RecordKind::kBlock;
    uint64_t timeUs = 0;
    uint64_t offset = 0;    // of the record in the file, i.e. of its time stamp
    uint64_t length = 0;    // its bytes in the file
    bool hasBoxes = false;  // versions 2 and 3
    uint8_t boxes = 0;
    // A block: the fetch answer exactly as the sensor sent it.
    GrowableArray<uint8_t> answer;
    // A line lost: the Windows error code that told of it.
    uint32_t error = 0;
    // A line lost or back: the port's name ("COM3").
    char portName[kSessionTextCapacity] = {};

    uint8_t status() const { return answer.size() ? answer[0] : 0; }
    uint16_t count() const;
    // I then Q per sample, offset by 128.
    const uint8_t* samples() const { return answer.data() + kFetchHeaderLength; }
};

// The header's bytes, appended to `out`; versions 1 and 2 for the
// simulator's files and those of the version before (version 1 takes only
// the first count). False when storage cannot be had.
bool appendSessionHeader(const SessionHeader& header,
                         GrowableArray<uint8_t>& out,
                         uint32_t version = kSessionVersion);

// A block's record: the answer's head and sample bytes as sent, behind the
// time stamp and the boxes. An answer whose status is not success goes in
// with count 0 and no samples, as the program reads nothing past it.
bool appendBlockRecord(uint64_t timeUs,
                       uint8_t boxes,
                       uint8_t status,
                       uint16_t count,
                       const uint8_t* sampleBytes,
                       GrowableArray<uint8_t>& out,
                       uint32_t version = kSessionVersion);
// The moments the line to the sensor went away (with the Windows error that
// told of it) and came back; version 3 only.
bool appendLineLostRecord(uint64_t timeUs,
                          uint32_t error,
                          const char* portName,
                          GrowableArray<uint8_t>& out);
bool appendLineBackRecord(uint64_t timeUs, const char* portName, GrowableArray<uint8_t>& out);

// What the reader found wrong and where; kind kWhole when nothing.
enum class FormatFault { kWhole, kCut, kDamaged, kNotRecording, kUnreadable };
struct FormatCheck {
    FormatFault fault = FormatFault::kWhole;
    uint64_t offset = 0;
    // What is wrong, for the tools' English lines and for the program's
    // German ones (in the log's code page, Windows-1252).
    char reason[128] = {};
    char reasonGerman[128] = {};
    // kUnreadable: the source's own error number (errno, or a Windows code).
    int error = 0;
};

// Where a reader's bytes come from, front to back.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to `capacity` bytes into `out`: true with `got` 0 at the end, false
    // with the source's error number when reading failed.
    virtual bool read(uint8_t* out, size_t capacity, size_t& got, int& error) = 0;
};

class MemorySource final : public ByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool read(uint8_t* out, size_t capacity, size_t& got, int& error) override;

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Reads a recording of any version as a stream, record by record, and
// checks each field against what the program can write. Memory is bounded
// by the largest header or record, whatever the file's length.
class SessionReader {
  public:
    explicit SessionReader(ByteSource& source) : source_(source) {}
    SessionReader(const SessionReader&) = delete;
    SessionReader& operator=(const SessionReader&) = delete;

    // First. An empty source is a whole recording without a block (version
    // 0 in the header, and the first readRecord ends at once): the header is
    // written with the first block.
    FormatCheck readHeader(SessionHeader& header);
    // The next record, or `atEnd` when the bytes ended behind the last one.
    // Damage names the record's first wrong byte; a record that runs past
    // the end is cut, and so is everything after the first fault.
    FormatCheck readRecord(SessionRecord& record, bool& atEnd);
    // Where the next record begins: behind the last one read whole.
    uint64_t offset() const { return consumed_; }

  private:
    bool need(size_t n);
    size_t available() const { return end_ - begin_; }
    const uint8_t* at() const { return buffer_.data() + begin_; }
    FormatCheck shortOf(uint64_t offset, const char* english, const char* german);
    FormatCheck cutRecord(uint64_t offset);
    FormatCheck readVersion2Header(SessionHeader& header);
    FormatCheck readBlockBody(SessionRecord& record, size_t head);
    FormatCheck readLossBody(SessionRecord& record);
    FormatCheck checkOrder(const SessionRecord& record);

    ByteSource& source_;
    GrowableArray<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t consumed_ = 0;  // file offset of buffer_[begin_]
    bool sourceEnded_ = false;
    int sourceError_ = 0;
    bool failed_ = false;
    uint32_t version_ = 0;
    uint32_t firstCount_ = 0;
    uint64_t records_ = 0;
    uint64_t lastTimeUs_ = 0;
    bool lineLost_ = false;
};

// What a reading of a whole recording hands each record to, in order.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    // False ends the reading behind this record.
    virtual bool take(SessionRecord& record) = 0;
};

// Counts the records and the blocks among them.
class RecordCount : public RecordSink {
  public:
    bool take(SessionRecord& record) override;

    uint64_t records = 0;
    uint64_t blocks = 0;
};

// The header, then every record into `sink`, until the bytes end behind the
// last one, the first fault or the sink's false; the check where it ended,
// kWhole at the end and at the sink's false.
FormatCheck readSession(SessionReader& reader, SessionHeader& header, RecordSink& sink);
