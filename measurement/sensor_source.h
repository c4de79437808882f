#pragma once

#include <cstdint>

#include "measurement/block_source.h"

// The sensor on its serial port as a run's source: opened at the user's
// port, brought to the user's rate, asked for the I/Q block, and from then
// on asked for each next block while the last is evaluated (one request
// ahead). The protocol's state of one run (the request in flight, the last
// status) is this source's.
class SensorSource final : public BlockSource {
  public:
    SensorSource(unsigned portIndex, uint32_t baudRate);

    const char* name() override { return name_; }
    WorkerExitCode open() override;
    FetchResult fetch(ComplexArray& block) override;
    bool refusal(uint8_t& status) override;
    void close() override;
    bool watchedPort(unsigned& portIndex) override {
        portIndex = portIndex_;
        return true;
    }

  private:
    unsigned portIndex_;
    uint32_t baudRate_;
    char name_[16] = {};
};
