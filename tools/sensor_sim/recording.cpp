#include "tools/sensor_sim/recording.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint8_t kStatusSuccess = 1;
constexpr size_t kRecordHeadLength = kRecordTimeLength + kAnswerHeaderLength;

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

RecordingCheck problem(RecordingState state, size_t offset, std::string reason) {
    RecordingCheck check;
    check.state = state;
    check.offset = offset;
    check.reason = std::move(reason);
    return check;
}

RecordingCheck checkHeader(const uint8_t* data, size_t size, Recording& out) {
    const size_t magicLength = sizeof kRecordingMagic;
    if (size < magicLength || std::memcmp(data, kRecordingMagic, magicLength) != 0) {
        return problem(RecordingState::kNotRecording, 0,
                       size == 0 ? "empty file" : "no \"PWBLOCKS\" header");
    }
    if (size < kRecordingHeaderLength)
        return problem(RecordingState::kCut, size, "the header is cut");
    out.version = static_cast<uint32_t>(littleEndian(data + 8, 4));
    out.firstCount = static_cast<uint32_t>(littleEndian(data + 12, 4));
    if (out.version != kRecordingVersion)
        return problem(RecordingState::kDamaged, 8,
                       "format version " + std::to_string(out.version) + " is not known");
    if (out.firstCount > 0xFFFF)
        return problem(RecordingState::kDamaged, 12,
                       "sample count " + std::to_string(out.firstCount) + " is out of range");
    return RecordingCheck();
}

// Checks one record at `pos` against what the writer ever puts there.
RecordingCheck checkRecord(const uint8_t* data, size_t size, size_t pos, const Recording& out) {
    if (size - pos < kRecordHeadLength)
        return problem(RecordingState::kCut, pos, "the last record is cut");
    const uint64_t time = littleEndian(data + pos, kRecordTimeLength);
    const uint8_t* answer = data + pos + kRecordTimeLength;
    const uint16_t count = answerCount(answer);
    if (!out.blocks.empty() && time < out.blocks.back().timeUs)
        return problem(RecordingState::kDamaged, pos, "the time stamp goes back");
    if (answer[0] != kStatusSuccess && count != 0)
        return problem(RecordingState::kDamaged, pos + kRecordTimeLength,
                       "status " + std::to_string(answer[0]) + " with a sample count");
    if (out.blocks.empty() && count != out.firstCount)
        return problem(RecordingState::kDamaged, pos + kRecordTimeLength + 1,
                       "the first block has " + std::to_string(count) + " samples, the header " +
                           std::to_string(out.firstCount));
    if (size - pos - kRecordHeadLength < 2u * count)
        return problem(RecordingState::kCut, pos, "the last record is cut");
    return RecordingCheck();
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
    RecordingCheck check = checkHeader(data, size, out);
    if (check.state != RecordingState::kWhole)
        return check;
    size_t pos = kRecordingHeaderLength;
    while (pos < size) {
        check = checkRecord(data, size, pos, out);
        if (check.state != RecordingState::kWhole)
            break;
        RecordedBlock block;
        block.timeUs = littleEndian(data + pos, kRecordTimeLength);
        block.offset = pos;
        block.status = data[pos + kRecordTimeLength];
        block.count = answerCount(data + pos + kRecordTimeLength);
        out.blocks.push_back(block);
        pos += kRecordHeadLength + 2u * block.count;
    }
    // The blocks index into a copy of everything up to the last whole one.
    out.bytes.assign(data, data + pos);
    return check;
}

RecordingCheck readRecordingFile(const std::string& path, Recording& out) {
    out = Recording();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return problem(RecordingState::kUnreadable, 0, std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return problem(RecordingState::kUnreadable, bytes.size(), "read error");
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

bool RecordingWriter::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        std::fprintf(stderr, "sensor_sim: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    path_ = path;
    blocks_ = 0;
    return true;
}

void RecordingWriter::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool RecordingWriter::put(const uint8_t* bytes, size_t length) {
    if (std::fwrite(bytes, 1, length, file_) == length)
        return true;
    std::fprintf(stderr, "sensor_sim: %s: %s, recording ends\n", path_.c_str(),
                 std::strerror(errno));
    close();
    return false;
}

bool RecordingWriter::add(uint64_t timeUs, const uint8_t* answer, size_t length) {
    if (!file_ || !isWholeFetchAnswer(answer, length))
        return false;
    uint8_t head[kRecordHeadLength];
    putLittleEndian(timeUs, head, kRecordTimeLength);
    std::memcpy(head + kRecordTimeLength, answer, kAnswerHeaderLength);
    if (answer[0] != kStatusSuccess)
        head[kRecordTimeLength + 1] = head[kRecordTimeLength + 2] = 0;
    if (blocks_ == 0) {
        uint8_t header[kRecordingHeaderLength];
        std::memcpy(header, kRecordingMagic, sizeof kRecordingMagic);
        putLittleEndian(kRecordingVersion, header + 8, 4);
        putLittleEndian(answerCount(head + kRecordTimeLength), header + 12, 4);
        if (!put(header, sizeof header))
            return false;
    }
    const size_t data = answer[0] == kStatusSuccess ? length - kAnswerHeaderLength : 0;
    if (!put(head, sizeof head) || !put(answer + kAnswerHeaderLength, data))
        return false;
    std::fflush(file_);
    ++blocks_;
    return true;
}
