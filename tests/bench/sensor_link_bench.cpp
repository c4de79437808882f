// Throughput of the block fetch against the simulator: at once, and held to
// the line rate of 921600 baud. Prints figures; judges nothing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/performance_clock.h"
#include "sensor/sensor_protocol.h"
#include "sensor/serial_port.h"
#include "tests/support/sensor_sim_client.h"

namespace {

constexpr uint32_t kBaud = 921600;

double seconds() {
    return secondsBetween(0, counterTicks());
}

// Blocks per second over about `duration` seconds; negative on a failed fetch.
double blockRate(unsigned samples, double duration) {
    simclient::send("samples " + std::to_string(samples));
    ComplexArray block;
    if (!readSampleBlock(block))
        return -1;  // warm-up
    unsigned blocks = 0;
    double start = seconds();
    double elapsed = 0;
    do {
        if (!readSampleBlock(block) || block.size() != samples)
            return -1;
        ++blocks;
        elapsed = seconds() - start;
    } while (elapsed < duration);
    return blocks / elapsed;
}

}  // namespace

int main() {
    if (!simclient::available()) {
        std::fprintf(stderr, "run through tests/sensor/with_sensor_sim.sh\n");
        return 2;
    }
    if (!sensorPort.openPort(simclient::portIndex(), 0) || !changeBaudRate(kBaud) ||
        !setResultSelector(1)) {
        std::fprintf(stderr, "sensor set-up failed\n");
        return 1;
    }
    std::printf("readSampleBlock, simulator answering at once:\n");
    simclient::send("pace instant");
    for (unsigned samples : {256u, 4096u}) {
        double rate = blockRate(samples, 2.0);
        double bytes = rate * (3.0 + 2.0 * samples);
        std::printf("  %5u samples: %8.1f blocks/s  %10.0f bytes/s\n", samples, rate, bytes);
    }
    std::printf("readSampleBlock, simulator held to %u baud (10 bit times a byte):\n", kBaud);
    simclient::send("pace line");
    for (unsigned samples : {256u, 4096u}) {
        double rate = blockRate(samples, 3.0);
        double limit = kBaud / 10.0 / (3.0 + 2.0 * samples);
        std::printf("  %5u samples: %8.2f blocks/s of %8.2f line limit, ratio %.3f\n", samples,
                    rate, limit, rate / limit);
    }
    sensorPort.closePort();
    return 0;
}
