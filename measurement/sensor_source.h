#pragma once

#include <cstdint>

#include "measurement/block_source.h"
#include "sensor/block_fetcher.h"

// The sensor on its serial port as a run's source: opened at the user's
// port, brought to the user's rate, asked for the I/Q block, and from then
// on asked for the next blocks while the last is evaluated (requests in
// flight, sensor/block_fetcher.h). The protocol's state of one run (the
// requests in flight, the last status) is this source's fetcher.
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
    BlockFetcher* lineFetcher() override { return &fetcher_; }

  private:
    unsigned portIndex_;
    uint32_t baudRate_;
    char name_[16] = {};
    BlockFetcher fetcher_;
};
