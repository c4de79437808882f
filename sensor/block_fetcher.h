#pragma once

#include <cstdint>

#include "common/growable_array.h"

// The I/Q blocks of one measurement over sensorPort, with more than one
// fetch request out: the sensor finds the next request waiting when it ends
// an answer, so it answers back to back, and behind a USB adapter the
// packets fill with the next answer instead of waiting for the adapter's
// latency timer. Answers come in the order of their requests, so each block
// read is the answer to the oldest request out.
//
// A block is taken only once the header of the answer behind it has come
// and begins with a status the sensor sends: a block that lost bytes takes
// the next answer's first bytes, a short answer the next answer's, and the
// header read behind it then mostly finds a sample byte where its status
// should be.
//
// Whether the sensor takes a request while it answers is tried once: the
// first request sent ahead goes out while an answer comes in, and nothing
// more goes until its answer has begun. When that answer never comes, one
// line says so and the fetcher keeps one request out, as a sensor that only
// listens between answers needs.
//
// After a failure nothing is out: what is still on its way is read until the
// line is quiet and both buffers are purged, so that no answer is taken for
// another's; the next fetch starts afresh. Worker thread only; a run's
// sensor source owns the one it fetches with.
class BlockFetcher {
  public:
    // The most requests kept out between two fetches.
    static constexpr unsigned kMostOut = 4;

    // A freshly opened port: nothing is out. `keepOut` is how many requests
    // go ahead between fetches: 0 alternates strictly, and kChosenByLine as
    // many as the answers' time on the line asks for (see chooseOut).
    static constexpr unsigned kChosenByLine = ~0u;
    void begin(unsigned keepOut);
    // The port was opened anew or its line went: nothing is out, the
    // number begin was given holds, and the sensor is tried again.
    void restart() { begin(choice_); }
    // The latency timer of the USB adapter the port is behind, 0 when none
    // is known; it only adds advice to the fallback's line.
    void setAdapterLatencyMs(unsigned ms) { adapterLatencyMs_ = ms; }

    // One block; a count of 0 gives an empty block and success. Every
    // failure has logged its own line.
    bool fetch(ComplexArray& block);
    // Whether the last fetch's answer header came whole, and its status byte
    // then (any byte, 0 too; 0 and meaningless without a header).
    bool lastAnswered() const { return lastAnswered_; }
    uint8_t lastStatus() const { return lastStatus_; }

    // Reads and drops the answers to the requests still out, each within its
    // bound, without a log line; to be called before the port closes.
    void drain();

    // Requests whose answers have not been taken yet.
    unsigned requestsOut() const { return out_ + (holding_ ? 1 : 0); }
    // How many requests go ahead between fetches now.
    unsigned keptOut() const { return keepOut_; }

    // Requests to keep out for answers of `count` samples at `baud`: the
    // answers waiting behind the one in progress cover kCoverMs of line
    // time, at least two requests, at most kMostOut.
    static unsigned chooseOut(uint32_t count, uint32_t baud);
    static constexpr unsigned kCoverMs = 4;

  private:
    enum class Probe { kNotYet, kOut, kDone };

    bool sendRequest();
    bool readFollowingHeader();
    void forgetOut();
    bool fail();
    void topUp();

    unsigned choice_ = 0;  // as begin was given it
    unsigned keepOut_ = 0;
    bool chosenByLine_ = false;
    unsigned out_ = 0;  // requests whose answers' headers have not come
    // The header of the next answer, read behind the last block.
    uint8_t held_[3] = {};
    bool holding_ = false;
    // The answer behind the last block did not come in time.
    bool timedOut_ = false;
    Probe probe_ = Probe::kDone;
    unsigned adapterLatencyMs_ = 0;
    bool lastAnswered_ = false;
    uint8_t lastStatus_ = 0;
};
