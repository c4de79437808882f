#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The simulated sensor without any I/O: it takes request bytes and control
// commands and says which bytes go back on the line, when, and at what pace.

using Bytes = std::vector<uint8_t>;

// One channel's tone. The frequency is either in bins of the block (cycles per
// block) or in cycles per sample; the phase is in degrees.
struct Tone {
    double frequency = 8.0;
    bool inBins = true;
    double amplitude = 90.0;
    double phaseDeg = 0.0;
    double offset = 0.0;
    double noise = 0.0;  // standard deviation of added Gaussian noise
};

// "bins=8,amp=90,phase=-90,dc=0,noise=1" or "cycles=0.03,..."; unknown keys,
// bad numbers and an empty text are rejected.
bool parseTone(const std::string& text, Tone& tone);

// Which requests a fault touches.
enum class FaultTarget { kNone, kGet, kSet, kFetch, kAny };

struct Faults {
    FaultTarget statusTarget = FaultTarget::kNone;
    uint8_t status = 1;
    FaultTarget cutTarget = FaultTarget::kNone;
    size_t cutLength = 0;
    FaultTarget muteTarget = FaultTarget::kNone;
    FaultTarget delayTarget = FaultTarget::kNone;
    unsigned delayMs = 0;
    long silentAfterBlocks = -1;  // counts down per answered block; 0 is silent
};

// What to do with one request.
struct Reply {
    Bytes bytes;           // may be empty: no answer
    unsigned delayMs = 0;  // before the first byte
    bool fetch = false;    // the request was a result-data fetch
};

// What a control command asks of the I/O side besides changing the model.
struct ControlEffect {
    bool ok = true;
    std::string error;
    Bytes emitNow;  // stray bytes for the line, at once
    bool hangup = false;
    // -1: the terminal is closed and its link removed, as when an adapter is
    // pulled out; 1: a new terminal under the same link, as when it is back.
    int line = 0;
    bool restart = false;  // the sensor came back from a loss of its power
    bool reset = false;  // "reset" or "defaults": the faults end, a delay under way too
    int choke = 0;       // 1: stop taking bytes off the line and fill it; -1: resume
    // "record FILE" and "replay FILE" name a file; "off" ends either.
    bool record = false;
    bool replay = false;
    std::string path;
};

class SensorModel {
  public:
    SensorModel();

    // Bytes of the requests that are complete are consumed from `pending`.
    // Returns true and fills `reply` for one complete request.
    bool takeRequest(Bytes& pending, Reply& reply);

    ControlEffect control(const std::string& line);

    // One block's sample bytes, I then Q per sample, advancing the block count.
    Bytes nextBlockData();

    uint32_t baudRate() const { return baudRate_; }
    bool pacedToLine() const { return paced_; }
    // The latency timer of a USB adapter in front of the line, 0 for none.
    unsigned adapterLatencyMs() const { return adapterLatencyMs_; }
    // Whether a request that comes while an answer goes out is lost, as
    // with a sensor that listens only between answers.
    bool dropsWhileAnswering() const { return dropsWhileAnswering_; }
    uint32_t samples() const { return samples_; }
    uint64_t requests() const { return requests_; }
    uint64_t blocks() const { return blocks_; }

    void setSamples(uint32_t count) { samples_ = count; }
    void setPaced(bool paced) { paced_ = paced; }
    void setDrift(double degPerBlock) { driftDeg_ = degPerBlock; }
    void setSeed(uint32_t seed) { random_.seed(seed); }
    Tone& toneI() { return i_; }
    Tone& toneQ() { return q_; }
    void queueAnswer(const Bytes& answer) { script_.push_back(answer); }
    // Fetches get these answers in turn, from the first again after the
    // last; an empty list brings back the generated blocks.
    void setReplay(std::vector<Bytes> answers);
    bool replaying() const { return !replay_.empty(); }

  private:
    struct ControlWords {
        std::string verb, a, b, rest;
    };
    // Each takes the verbs of one kind and returns false for any other; a
    // bad argument leaves a failed effect.
    bool controlLine(const ControlWords& w, ControlEffect& effect);
    bool controlFault(const ControlWords& w, ControlEffect& effect);
    bool controlSetting(const ControlWords& w, ControlEffect& effect);
    void restoreDefaults();
    void restart();
    Reply answerRequest(const uint8_t* request, FaultTarget target);
    Bytes answerGet(uint8_t id);
    Bytes answerSet(uint8_t id, uint32_t value, bool& noAnswer);
    Bytes answerFetch();
    double sampleValue(const Tone& tone, uint32_t n);

    Tone i_;
    Tone q_;
    uint32_t samples_ = 256;
    double driftDeg_ = 0.0;
    uint32_t selector_ = 1;
    uint32_t baudRate_ = 19200;
    bool paced_ = false;
    unsigned adapterLatencyMs_ = 0;
    bool dropsWhileAnswering_ = false;
    Faults faults_;
    std::vector<Bytes> script_;  // exact answers, first one next
    std::vector<Bytes> replay_;  // recorded fetch answers
    size_t replayNext_ = 0;
    uint64_t requests_ = 0;
    uint64_t blocks_ = 0;
    std::mt19937 random_{12345};
};

// Request length by command byte: 2 for a get, 6 for a set, 1 for a fetch
// and for any command the sensor does not know.
size_t requestLength(uint8_t command);

// "01 00 0x02 ff,80" and "010002" style hex; false on anything else.
bool parseHexBytes(const std::string& text, Bytes& out);
