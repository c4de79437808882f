#include "measurement/tick_clock.h"

#include <windows.h>

namespace {

class SystemClock final : public TickClock {
  public:
    uint32_t milliseconds() override { return GetTickCount(); }
    uint64_t microseconds() override {
        LARGE_INTEGER frequency = {};
        LARGE_INTEGER now = {};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&now);
        const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
        const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
        return perSecond ? ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond
                         : 0;
    }
};

SystemClock programClock;

}  // namespace

TickClock& systemClock() {
    return programClock;
}
