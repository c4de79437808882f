#include "measurement/tick_clock.h"

#include <windows.h>

#include "common/performance_clock.h"

namespace {

class SystemClock final : public TickClock {
  public:
    uint32_t milliseconds() override { return GetTickCount(); }
    uint64_t microseconds() override { return counterMicroseconds(); }
};

SystemClock programClock;

}  // namespace

TickClock& systemClock() {
    return programClock;
}
