#pragma once

// When a plot paints for the repaint requests it gets: at most once a frame
// of the screen, and a request is painted at the latest one frame after it
// came. Plain arithmetic on microsecond time stamps, so both builds test it.
#include <cstdint>

// Frames of a screen that reports no usable refresh rate.
constexpr int kDefaultRefreshHz = 60;

// The length of one frame for a reported refresh rate; rates no screen has
// (0 and 1 mean "the hardware's default" on Windows) give 60 a second.
uint64_t frameMicroseconds(int refreshHz);

// What the plot's paints looked like, for figures.
struct PaintFigures {
    uint32_t paints = 0;      // every paint that showed the window's drawing
    uint32_t answered = 0;    // paints that answered at least one request
    uint64_t delaySumUs = 0;  // from the first unanswered request to its paint
    uint32_t delayMaxUs = 0;
};

class FramePacer {
  public:
    explicit FramePacer(uint64_t frameUs) : frameUs_(frameUs) {}

    // A repaint request at `nowUs`: 0 when the paint is due at once, else how
    // long to wait for it.
    uint64_t request(uint64_t nowUs);
    // How long a waiting request has still to wait (0: paint now).
    uint64_t waitUs(uint64_t nowUs) const;
    // The plot has painted at `nowUs`; with `answers` it painted all its new
    // data and what was waiting is answered, without it (a paint of other
    // parts) the requests wait on.
    void painted(uint64_t nowUs, bool answers);
    bool pending() const { return pending_; }
    uint64_t frameUs() const { return frameUs_; }

    PaintFigures figures;

  private:
    uint64_t frameUs_;
    uint64_t lastPaintUs_ = 0;
    bool paintedOnce_ = false;
    bool pending_ = false;
    uint64_t firstRequestUs_ = 0;
};
