#include "usb_adapter.h"

void UsbAdapter::setLatencyMs(unsigned ms) {
    latencyMs_ = ms;
}

void UsbAdapter::take(const uint8_t* bytes, size_t count, double now, std::vector<uint8_t>& out) {
    if (!active()) {
        out.insert(out.end(), bytes, bytes + count);
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        if (held_.empty())
            heldSince_ = now;
        held_.push_back(bytes[k]);
        if (held_.size() == kPacketBytes) {
            out.insert(out.end(), held_.begin(), held_.end());
            held_.clear();
        }
    }
}

void UsbAdapter::release(double now, std::vector<uint8_t>& out) {
    if (held_.empty() || secondsUntilRelease(now) > 0)
        return;
    out.insert(out.end(), held_.begin(), held_.end());
    held_.clear();
}

double UsbAdapter::secondsUntilRelease(double now) const {
    if (held_.empty())
        return -1;
    const double left = heldSince_ + latencyMs_ / 1000.0 - now;
    return left > 0 ? left : 0;
}
