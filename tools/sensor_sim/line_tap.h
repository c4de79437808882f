#pragma once

// Watches the two directions of a line between the program and a real
// sensor without changing a byte: it frames the program's requests, sees
// the baud-rate requests pass and picks the fetch answers out of what the
// sensor sends back.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "tools/sensor_sim/sensor_model.h"

// A whole request of the program that the forwarder acts on.
struct TappedRequest {
    size_t end = 0;     // offset just past the request in the bytes given
    uint32_t baud = 0;  // the rate the sensor is told to switch to
};

class LineTap {
  public:
    // Program to sensor. Each baud-rate request completed in these bytes is
    // appended to `baudRequests`, so the forwarder can switch the sensor's
    // line after sending its last byte.
    void fromProgram(const uint8_t* bytes, size_t length, std::vector<TappedRequest>& baudRequests);

    // Sensor to program. Each fetch answer completed in these bytes is
    // appended to `answers`.
    void fromDevice(const uint8_t* bytes, size_t length, std::vector<Bytes>& answers);

    // The sensor has said nothing for longer than the program waits: an
    // answer it left unfinished will not come, and the next bytes belong to
    // the next request.
    void lineQuiet();

    // The program closed its port: what it had begun to ask is gone.
    void reset();

    bool awaitingAnswer() const { return !expected_.empty(); }
    uint64_t requests() const { return requests_; }

  private:
    // What the sensor owes for one request: a fixed number of bytes, or a
    // fetch answer whose length its header tells.
    struct Expected {
        bool fetch = false;
        size_t length = 0;
    };
    void takeAnswerByte(uint8_t byte, std::vector<Bytes>& answers);

    Bytes request_;  // the program's request begun so far
    std::deque<Expected> expected_;
    Bytes answer_;  // the current answer's bytes so far
    uint64_t requests_ = 0;
};
