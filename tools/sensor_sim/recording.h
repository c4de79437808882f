#pragma once

// The recording of a sensor session: every fetch answer with the time it went
// out. The file format is described in README.md; all of it is plain bytes,
// so the reader takes a buffer and needs no system call but the file read.
// The simulator writes version 1:
//
//   header, 16 bytes:  "PWBLOCKS", format version (u32 LE), samples of the first block (u32 LE)
//   each record:       time stamp in µs since the start (u64 LE), then the fetch answer as
//                      sent: status, count (u16 BE), 2 * count sample bytes
//
// Peilwerk writes version 2 (signal/session_format.h), with the session's
// settings in the header and the check boxes in each record; both are read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "signal/session_format.h"

constexpr char kRecordingMagic[8] = {'P', 'W', 'B', 'L', 'O', 'C', 'K', 'S'};
constexpr uint32_t kRecordingVersion = 1;
constexpr size_t kRecordingHeaderLength = 16;
constexpr size_t kRecordTimeLength = 8;
constexpr size_t kAnswerHeaderLength = 3;
// A file is read whole into memory, so a larger one is refused: 1 GiB holds
// hours of blocks even at the sensor's fastest rate.
constexpr uint64_t kRecordingLargestFile = uint64_t{1} << 30;

// Where one record's answer lies in the recording's bytes.
struct RecordedBlock {
    uint64_t timeUs = 0;
    size_t offset = 0;        // of the record, i.e. of its time stamp
    size_t answerOffset = 0;  // of the answer's status byte
    bool hasBoxes = false;    // version 2: the check boxes that conditioned it
    uint8_t boxes = 0;        // packCheckBoxes
    uint8_t status = 0;
    uint16_t count = 0;
};

struct Recording {
    uint32_t version = 0;
    uint32_t firstCount = 0;
    SessionHeader session;       // version 2: the settings of the session
    size_t headerLength = 0;     // where the first record begins
    std::vector<uint8_t> bytes;  // the whole file
    std::vector<RecordedBlock> blocks;

    // The answer bytes of block k exactly as the sensor sent them.
    const uint8_t* answer(size_t k) const { return bytes.data() + blocks[k].answerOffset; }
    size_t answerLength(size_t k) const { return kAnswerHeaderLength + 2u * blocks[k].count; }
    // Sample bytes of block k: I then Q per sample, offset by 128.
    const uint8_t* samples(size_t k) const { return answer(k) + kAnswerHeaderLength; }
};

enum class RecordingState {
    kWhole,
    kCut,           // ends inside a record: readable up to the last whole block
    kDamaged,       // the blocks before the damage were read
    kNotRecording,  // no header of ours
    kUnreadable,    // the file could not be opened or read
};

struct RecordingCheck {
    RecordingState state = RecordingState::kWhole;
    size_t offset = 0;   // where the cut, the damage or the foreign content begins
    std::string reason;  // empty when whole
};

// Reads a recording from memory; whatever the bytes, it fills `out` with the
// whole blocks it found before anything wrong and says what that was.
RecordingCheck parseRecording(const uint8_t* data, size_t size, Recording& out);

// The same from a regular file of at most kRecordingLargestFile bytes;
// anything else is kUnreadable with the reason.
RecordingCheck readRecordingFile(const std::string& path, Recording& out);

// One line for the user: "FILE: damaged at byte N: REASON" and the like.
std::string describeCheck(const std::string& path, const RecordingCheck& check);

// What opening a recording does with a file that is already there.
enum class ExistingFile { kReplace, kRefuse };

// Appends fetch answers to a file, one record a write, so that a recorder
// killed at any moment leaves at most its last record cut. The header goes
// out with the first block, whose sample count it carries. A write that
// fails ends the recording, and the file is cut back to its whole records.
class RecordingWriter {
  public:
    RecordingWriter() = default;
    ~RecordingWriter() { close(); }
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Creates the file, or empties one that is there when `existing` lets
    // it; on failure it says why on standard error.
    bool open(const std::string& path, ExistingFile existing = ExistingFile::kReplace);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // A write failed and ended the recording.
    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }

    // True when the answer was whole and is now in the file. An answer whose
    // status is not success goes in as its status with count 0, the program
    // reading nothing of it past the status; a cut answer is left out.
    bool add(uint64_t timeUs, const uint8_t* answer, size_t length);
    size_t blocks() const { return blocks_; }

  private:
    bool put(const std::vector<uint8_t>& bytes);

    int fd_ = -1;
    std::string path_;
    size_t blocks_ = 0;
    uint64_t length_ = 0;  // bytes of the whole records in the file
    bool failed_ = false;
};

// True when the bytes are one whole fetch answer (3 + 2 * count bytes, or 3
// for a status other than success).
bool isWholeFetchAnswer(const uint8_t* answer, size_t length);
