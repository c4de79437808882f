#include "plot/frame_pacer.h"

namespace {

// Below 24 nobody would call it a screen; above 500 no screen is that fast,
// and a wrong answer would let the plot paint far too often.
constexpr int kLowestRefreshHz = 24;
constexpr int kHighestRefreshHz = 500;

}  // namespace

uint64_t frameMicroseconds(int refreshHz) {
    if (refreshHz < kLowestRefreshHz || refreshHz > kHighestRefreshHz)
        refreshHz = kDefaultRefreshHz;
    return 1000000u / static_cast<uint64_t>(refreshHz);
}

uint64_t FramePacer::waitUs(uint64_t nowUs) const {
    if (!paintedOnce_ || nowUs < lastPaintUs_)
        return 0;  // a clock that went back must not hold the paint up
    uint64_t since = nowUs - lastPaintUs_;
    return since >= frameUs_ ? 0 : frameUs_ - since;
}

uint64_t FramePacer::request(uint64_t nowUs) {
    if (!pending_) {
        pending_ = true;
        firstRequestUs_ = nowUs;
    }
    return waitUs(nowUs);
}

void FramePacer::painted(uint64_t nowUs, bool answers) {
    ++figures.paints;
    if (pending_ && answers) {
        uint64_t delay = nowUs >= firstRequestUs_ ? nowUs - firstRequestUs_ : 0;
        ++figures.answered;
        figures.delaySumUs += delay;
        if (delay > figures.delayMaxUs)
            figures.delayMaxUs = delay > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(delay);
        pending_ = false;
    }
    lastPaintUs_ = nowUs;
    paintedOnce_ = true;
}
