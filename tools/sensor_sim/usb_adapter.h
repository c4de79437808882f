#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A USB-serial adapter between the sensor's line and the program's port, as
// the common ones behave: the bytes the sensor sends are handed to the PC in
// USB packets of 62 data bytes, a full packet at once, one that is not full
// only when the adapter's latency timer has run out since its first byte
// came in (16 ms in their drivers by default). No I/O: it is told what came
// in and when, and says what goes to the PC.
class UsbAdapter {
  public:
    static constexpr size_t kPacketBytes = 62;

    // 0 takes the adapter out: every byte goes on as it comes.
    void setLatencyMs(unsigned ms);
    unsigned latencyMs() const { return latencyMs_; }
    bool active() const { return latencyMs_ > 0; }

    // Bytes that came in from the line at `now` (seconds); appends to `out`
    // what goes to the PC now: every packet that is full.
    void take(const uint8_t* bytes, size_t count, double now, std::vector<uint8_t>& out);
    // Appends the part-filled packet to `out` once its timer has run out.
    void release(double now, std::vector<uint8_t>& out);
    // Seconds until the part-filled packet goes, negative when none waits.
    double secondsUntilRelease(double now) const;
    // The PC's port was closed: what the adapter still holds is lost.
    void drop() { held_.clear(); }

  private:
    unsigned latencyMs_ = 0;
    std::vector<uint8_t> held_;
    double heldSince_ = 0;
};
