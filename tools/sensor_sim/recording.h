#pragma once

// Recordings of sensor sessions for the tools: files read through the one
// reader (signal/session_format.h) and, for the simulator, written in
// version 1, every fetch answer with the time it went out. The formats are
// described in README.md.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "signal/session_format.h"

// The simulator's replay holds a recording in memory whole, so a larger
// file is refused there: 1 GiB holds hours of blocks even at the sensor's
// fastest rate. The evaluator streams files of any length.
constexpr uint64_t kRecordingLargestFile = uint64_t{1} << 30;

// A recording file read front to back, as far as it reached when it was
// opened: one still being recorded is read up to there.
class RecordingFile final : public ByteSource {
  public:
    RecordingFile() = default;
    ~RecordingFile() override { close(); }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Only a regular file is read; anything else is kUnreadable with the
    // reason, as is one larger than `largest`.
    FormatCheck open(const std::string& path, uint64_t largest = UINT64_MAX);
    void close();
    uint64_t size() const { return size_; }
    bool read(uint8_t* out, size_t capacity, size_t& got, int& error) override;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

// A recording held in memory: its header and every record up to anything
// wrong.
struct Recording {
    SessionHeader header;
    std::vector<SessionRecord> records;
    uint64_t end = 0;  // behind the last whole record
};

// Reads the whole recording, whatever the bytes, and says what was wrong.
FormatCheck readRecording(ByteSource& source, Recording& out);
FormatCheck readRecordingFile(const std::string& path,
                              Recording& out,
                              uint64_t largest = kRecordingLargestFile);

// One line for the user: "FILE: damaged at byte N: REASON" and the like.
std::string describeCheck(const std::string& path, const FormatCheck& check);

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
    bool put(const GrowableArray<uint8_t>& bytes);

    int fd_ = -1;
    std::string path_;
    size_t blocks_ = 0;
    uint64_t length_ = 0;  // bytes of the whole records in the file
    bool failed_ = false;
};

// True when the bytes are one whole fetch answer (3 + 2 * count bytes, or 3
// for a status other than success).
bool isWholeFetchAnswer(const uint8_t* answer, size_t length);
