// The recording reader over a long session: a version-3 recording of
// 256-sample blocks made up on the fly (nothing stored), read record by
// record. Prints the reader's rate beside the rate of the bytes alone, and
// the process's peak memory beside the recording's length, so that the
// reader is seen to stay in bounded memory however long the file.
// recording_reader_bench [GIB] (default 1; above 4 the offsets pass 32 bits).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "signal/session_format.h"

namespace {

constexpr uint16_t kSamples = 256;
// A block of 515 bytes and its request at 921600 baud, 10 bit times a byte.
constexpr uint64_t kBlockStepUs = 5600;

// A session of `blocks` blocks, its records made as they are asked for.
class MadeUpSession final : public ByteSource {
  public:
    explicit MadeUpSession(uint64_t blocks) : blocks_(blocks) {
        SessionHeader header;
        header.baudRate = 921600;
        header.firstCount = kSamples;
        std::strcpy(header.programVersion, "Peilwerk 1.2");
        std::strcpy(header.portName, "COM3");
        appendSessionHeader(header, pending_);
        for (size_t k = 0; k < 2u * kSamples; ++k)
            samples_[k] = static_cast<uint8_t>(k * 37);
    }
    bool read(uint8_t* out, size_t capacity, size_t& got, int&) override {
        got = 0;
        while (got < capacity) {
            if (at_ == pending_.size()) {
                if (made_ == blocks_)
                    break;
                pending_.clear();
                at_ = 0;
                appendBlockRecord(made_ * kBlockStepUs, 8, 1, kSamples, samples_, pending_);
                ++made_;
            }
            const size_t n =
                pending_.size() - at_ < capacity - got ? pending_.size() - at_ : capacity - got;
            std::memcpy(out + got, pending_.data() + at_, n);
            at_ += n;
            got += n;
        }
        bytes_ += got;
        return true;
    }
    uint64_t bytes() const { return bytes_; }

  private:
    uint64_t blocks_;
    uint64_t made_ = 0;
    uint64_t bytes_ = 0;
    GrowableArray<uint8_t> pending_;
    size_t at_ = 0;
    uint8_t samples_[2 * kSamples];
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKib() {
    struct rusage usage;
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const double gib = argc > 1 ? std::atof(argv[1]) : 1.0;
    const uint64_t recordBytes = kStampLength + 2 + kFetchHeaderLength + 2 * kSamples + kCrcLength;
    const uint64_t blocks = static_cast<uint64_t>(gib * (1ull << 30) / recordBytes);

    // The peer: the same bytes made and handed over, nothing read of them.
    MadeUpSession alone(blocks);
    static uint8_t chunk[64 * 1024];
    auto start = std::chrono::steady_clock::now();
    size_t got = 0;
    int error = 0;
    while (alone.read(chunk, sizeof chunk, got, error) && got > 0) {
    }
    const double madeSeconds = seconds(start);

    const long peakBefore = peakKib();
    MadeUpSession session(blocks);
    SessionReader reader(session);
    SessionHeader header;
    start = std::chrono::steady_clock::now();
    FormatCheck check = reader.readHeader(header);
    SessionRecord record;
    uint64_t records = 0;
    bool atEnd = false;
    while (check.fault == FormatFault::kWhole) {
        check = reader.readRecord(record, atEnd);
        if (check.fault != FormatFault::kWhole || atEnd)
            break;
        ++records;
    }
    const double readSeconds = seconds(start);
    const double mib = static_cast<double>(session.bytes()) / (1 << 20);
    std::printf("recording: %.0f MiB, %llu blocks of %u samples (%.1f h at 921600 baud), %s\n", mib,
                static_cast<unsigned long long>(records), kSamples,
                static_cast<double>(blocks * kBlockStepUs) / 3.6e9,
                check.fault == FormatFault::kWhole ? "read whole" : check.reason);
    std::printf("reader: %.0f MiB/s; the bytes alone: %.0f MiB/s; ratio %.2f\n", mib / readSeconds,
                mib / madeSeconds, madeSeconds / readSeconds);
    std::printf("peak memory: %.1f MiB before the reader, %.1f MiB after it (%.4f of the file)\n",
                peakBefore / 1024.0, peakKib() / 1024.0, peakKib() / 1024.0 / mib);
    return 0;
}
