#include "tools/sensor_sim/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/sensor_sim/file_access.h"

namespace {

FormatCheck refused(const std::string& reason, int error = 0) {
    FormatCheck check;
    check.fault = FormatFault::kUnreadable;
    check.error = error;
    std::snprintf(check.reason, sizeof check.reason, "%s", reason.c_str());
    return check;
}

uint16_t answerCount(const uint8_t* answer) {
    return static_cast<uint16_t>((answer[1] << 8) | answer[2]);
}

}  // namespace

bool isWholeFetchAnswer(const uint8_t* answer, size_t length) {
    if (length < kFetchHeaderLength)
        return false;
    if (answer[0] != kFetchSuccess)
        return length == kFetchHeaderLength;
    return length == kFetchHeaderLength + 2u * answerCount(answer);
}

FormatCheck RecordingFile::open(const std::string& path, uint64_t largest) {
    close();
    // Not held up by a FIFO nobody writes to: it is refused below.
    const int fd = openFile(path, O_RDONLY | kOpenBinary | kOpenCloseOnExec | kOpenNonBlocking);
    if (fd < 0)
        return refused(std::strerror(errno), errno);
    struct stat st;
    std::string refusal;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
        refusal = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        refusal = "is a directory";
    } else if (!S_ISREG(st.st_mode)) {
        refusal = "is not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > largest) {
        refusal = std::to_string(st.st_size) + " bytes, more than a recording may have (" +
                  std::to_string(largest) + ")";
    }
    if (!refusal.empty()) {
        ::close(fd);
        return refused(refusal, error);
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    pos_ = 0;
    return FormatCheck();
}

void RecordingFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RecordingFile::read(uint8_t* out, size_t capacity, size_t& got, int& error) {
    got = 0;
    const uint64_t left = size_ - pos_;
    const size_t want = left < capacity ? static_cast<size_t>(left) : capacity;
    while (fd_ >= 0 && want > 0) {
        // At most 1 GiB a call, which every system's read takes.
        const size_t chunk = want > (size_t{1} << 30) ? size_t{1} << 30 : want;
        const auto n = ::read(fd_, out, static_cast<unsigned>(chunk));
        if (n > 0) {
            got = static_cast<size_t>(n);
            pos_ += got;
            return true;
        }
        if (n == 0)
            break;  // shorter than when it was opened: read up to there
        if (errno != EINTR) {
            error = errno;
            return false;
        }
    }
    return true;
}

namespace {

class RecordList final : public RecordSink {
  public:
    explicit RecordList(std::vector<SessionRecord>& records) : records_(records) {}
    bool take(SessionRecord& record) override {
        records_.push_back(std::move(record));
        return true;
    }

  private:
    std::vector<SessionRecord>& records_;
};

}  // namespace

FormatCheck readRecording(ByteSource& source, Recording& out) {
    out = Recording();
    SessionReader reader(source);
    RecordList list(out.records);
    const FormatCheck check = readSession(reader, out.header, list);
    out.end = reader.offset();
    return check;
}

FormatCheck readRecordingFile(const std::string& path, Recording& out, uint64_t largest) {
    out = Recording();
    RecordingFile file;
    const FormatCheck opened = file.open(path, largest);
    if (opened.fault != FormatFault::kWhole)
        return opened;
    return readRecording(file, out);
}

std::string describeCheck(const std::string& path, const FormatCheck& check) {
    const std::string at =
        " at byte " + std::to_string(check.offset) + ": " + std::string(check.reason);
    switch (check.fault) {
        case FormatFault::kWhole:
            return path + ": whole";
        case FormatFault::kCut:
            return path + ": cut" + at + ", read up to the last whole block";
        case FormatFault::kDamaged:
            return path + ": damaged" + at;
        case FormatFault::kNotRecording:
            return path + ": not a recording" + at;
        case FormatFault::kUnreadable:
            if (check.error != 0 && check.offset != 0)
                return path + ": " + check.reason + ": " + std::strerror(check.error);
            return path + ": " + check.reason;
    }
    return path;
}

bool RecordingWriter::open(const std::string& path, ExistingFile existing) {
    close();
    const int create = existing == ExistingFile::kReplace ? O_CREAT | O_TRUNC : O_CREAT | O_EXCL;
    fd_ = openFile(path, O_WRONLY | kOpenBinary | kOpenCloseOnExec | create, 0666);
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
bool RecordingWriter::put(const GrowableArray<uint8_t>& bytes) {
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
    // The simulator knows no check boxes: it writes version 1.
    GrowableArray<uint8_t> record;
    const uint16_t count = answer[0] == kFetchSuccess ? answerCount(answer) : 0;
    SessionHeader header;
    header.firstCount = count;
    if ((blocks_ == 0 && !appendSessionHeader(header, record, 1)) ||
        !appendBlockRecord(timeUs, 0, answer[0], count, answer + kFetchHeaderLength, record, 1)) {
        std::fprintf(stderr, "sensor_sim: %s: no memory for a record\n", path_.c_str());
        return false;
    }
    if (!put(record))
        return false;
    ++blocks_;
    return true;
}
