#include "tools/sensor_sim/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/sensor_sim/file_access.h"

namespace {

constexpr uint8_t kStatusSuccess = 1;
constexpr size_t kRecordHeadLength = kRecordTimeLength + kAnswerHeaderLength;

void putLittleEndian(uint64_t value, uint8_t* bytes, size_t length) {
    for (size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<uint8_t>(value >> (8 * k));
}

uint16_t answerCount(const uint8_t* answer) {
    return static_cast<uint16_t>((answer[1] << 8) | answer[2]);
}

RecordingCheck problem(RecordingState state, size_t offset, std::string reason) {
    RecordingCheck check;
    check.state = state;
    check.offset = offset;
    check.reason = std::move(reason);
    return check;
}

RecordingState stateOf(FormatFault fault) {
    switch (fault) {
        case FormatFault::kWhole:
            return RecordingState::kWhole;
        case FormatFault::kCut:
            return RecordingState::kCut;
        case FormatFault::kDamaged:
            return RecordingState::kDamaged;
        case FormatFault::kNotRecording:
            break;
    }
    return RecordingState::kNotRecording;
}

RecordingCheck checkOf(const FormatCheck& check) {
    if (check.fault == FormatFault::kWhole)
        return RecordingCheck();
    return problem(stateOf(check.fault), check.offset, check.reason);
}

}  // namespace

bool isWholeFetchAnswer(const uint8_t* answer, size_t length) {
    if (length < kAnswerHeaderLength)
        return false;
    if (answer[0] != kStatusSuccess)
        return length == kAnswerHeaderLength;
    return length == kAnswerHeaderLength + 2u * answerCount(answer);
}

RecordingCheck parseRecording(const uint8_t* data, size_t size, Recording& out) {
    out = Recording();
    // The header goes out with the first block: an empty file is a
    // recording without one.
    if (size == 0)
        return RecordingCheck();
    size_t pos = 0;
    RecordingCheck check = checkOf(readSessionHeader(data, size, out.session, pos));
    out.version = out.session.version;
    out.firstCount = out.session.firstCount;
    out.headerLength = pos;
    if (check.state != RecordingState::kWhole) {
        // Nothing of a header that is not whole is kept.
        out.bytes.clear();
        return check;
    }
    SessionRecord record, previous;
    while (pos < size) {
        check = checkOf(readSessionRecord(data, size, pos, out.session,
                                          out.blocks.empty() ? nullptr : &previous, record));
        if (check.state != RecordingState::kWhole)
            break;
        RecordedBlock block;
        block.timeUs = record.timeUs;
        block.offset = record.offset;
        block.answerOffset = record.answerOffset;
        block.hasBoxes = record.hasBoxes;
        block.boxes = record.boxes;
        block.status = record.status;
        block.count = record.count;
        out.blocks.push_back(block);
        previous = record;
        pos += record.length();
    }
    // The blocks index into a copy of everything up to the last whole one.
    out.bytes.assign(data, data + pos);
    return check;
}

RecordingCheck readRecordingFile(const std::string& path, Recording& out) {
    out = Recording();
    // Not held up by a FIFO nobody writes to: it is refused below.
    const int fd =
        ::open(path.c_str(), O_RDONLY | kOpenBinary | kOpenCloseOnExec | kOpenNonBlocking);
    if (fd < 0)
        return problem(RecordingState::kUnreadable, 0, std::strerror(errno));
    struct stat st;
    std::string refusal;
    if (fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        refusal = "is a directory";
    else if (!S_ISREG(st.st_mode))
        refusal = "is not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > kRecordingLargestFile)
        refusal = std::to_string(st.st_size) + " bytes, more than a recording may have (" +
                  std::to_string(kRecordingLargestFile) + ")";
    if (!refusal.empty()) {
        ::close(fd);
        return problem(RecordingState::kUnreadable, 0, refusal);
    }
    // Read as far as the file reached when it was opened: one still being
    // recorded is read up to there.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    int error = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR) {
            error = n < 0 ? errno : 0;
            break;
        }
    }
    ::close(fd);
    if (error != 0)
        return problem(RecordingState::kUnreadable, got,
                       "read error at byte " + std::to_string(got) + ": " + std::strerror(error));
    bytes.resize(got);
    return parseRecording(bytes.data(), bytes.size(), out);
}

std::string describeCheck(const std::string& path, const RecordingCheck& check) {
    const std::string at = " at byte " + std::to_string(check.offset) + ": " + check.reason;
    switch (check.state) {
        case RecordingState::kWhole:
            return path + ": whole";
        case RecordingState::kCut:
            return path + ": cut" + at + ", read up to the last whole block";
        case RecordingState::kDamaged:
            return path + ": damaged" + at;
        case RecordingState::kNotRecording:
            return path + ": not a recording" + at;
        case RecordingState::kUnreadable:
            return path + ": " + check.reason;
    }
    return path;
}

bool RecordingWriter::open(const std::string& path, ExistingFile existing) {
    close();
    const int create = existing == ExistingFile::kReplace ? O_CREAT | O_TRUNC : O_CREAT | O_EXCL;
    fd_ = ::open(path.c_str(), O_WRONLY | kOpenBinary | kOpenCloseOnExec | create, 0666);
    if (fd_ < 0) {
        if (errno == EEXIST)
            std::fprintf(stderr, "sensor_sim: %s exists; a recording does not replace it\n",
                         path.c_str());
        else
            std::fprintf(stderr, "sensor_sim: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    path_ = path;
    blocks_ = 0;
    length_ = 0;
    failed_ = false;
    return true;
}

void RecordingWriter::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Writes one record whole or ends the recording; what a short write left of
// the record is cut off again, so that the file stays readable to its end.
bool RecordingWriter::put(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    int error = EIO;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        break;
    }
    if (done == bytes.size()) {
        length_ += done;
        return true;
    }
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        (void)!ftruncate(fd_, static_cast<off_t>(length_));
    std::fprintf(stderr, "sensor_sim: %s: %s; the recording ends, %zu whole blocks in it\n",
                 path_.c_str(), std::strerror(error), blocks_);
    close();
    failed_ = true;
    return false;
}

bool RecordingWriter::add(uint64_t timeUs, const uint8_t* answer, size_t length) {
    if (fd_ < 0 || !isWholeFetchAnswer(answer, length))
        return false;
    uint8_t head[kRecordHeadLength];
    putLittleEndian(timeUs, head, kRecordTimeLength);
    std::memcpy(head + kRecordTimeLength, answer, kAnswerHeaderLength);
    if (answer[0] != kStatusSuccess)
        head[kRecordTimeLength + 1] = head[kRecordTimeLength + 2] = 0;
    std::vector<uint8_t> record;
    if (blocks_ == 0) {
        uint8_t header[kRecordingHeaderLength];
        std::memcpy(header, kRecordingMagic, sizeof kRecordingMagic);
        putLittleEndian(kRecordingVersion, header + 8, 4);
        putLittleEndian(answerCount(head + kRecordTimeLength), header + 12, 4);
        record.assign(header, header + sizeof header);
    }
    const size_t data = answer[0] == kStatusSuccess ? length - kAnswerHeaderLength : 0;
    record.insert(record.end(), head, head + sizeof head);
    record.insert(record.end(), answer + kAnswerHeaderLength, answer + kAnswerHeaderLength + data);
    if (!put(record))
        return false;
    ++blocks_;
    return true;
}
