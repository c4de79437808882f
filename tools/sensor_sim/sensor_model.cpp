#include "sensor_model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "sensor/protocol_framing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool parseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

// Decimal or 0x-prefixed, within [0, limit].
bool parseUnsigned(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value <= limit;
}

bool parseTarget(const std::string& word, FaultTarget& target) {
    if (word == "get")
        target = FaultTarget::kGet;
    else if (word == "set")
        target = FaultTarget::kSet;
    else if (word == "fetch")
        target = FaultTarget::kFetch;
    else if (word == "any")
        target = FaultTarget::kAny;
    else
        return false;
    return true;
}

bool hits(FaultTarget fault, FaultTarget request) {
    return fault != FaultTarget::kNone && (fault == FaultTarget::kAny || fault == request);
}

FaultTarget targetOf(uint8_t command) {
    switch (command) {
        case CMD_GET_PARAMETER:
            return FaultTarget::kGet;
        case CMD_SET_PARAMETER:
            return FaultTarget::kSet;
        case CMD_GET_RESULT_DATA:
            return FaultTarget::kFetch;
        default:
            return FaultTarget::kAny;
    }
}

ControlEffect failure(const std::string& why) {
    ControlEffect effect;
    effect.ok = false;
    effect.error = why;
    return effect;
}

// The verb was ours but its arguments were not: say how it is written.
bool refuse(ControlEffect& effect, const char* usage) {
    effect = failure(usage);
    return true;
}

}  // namespace

size_t requestLength(uint8_t command) {
    switch (command) {
        case CMD_GET_PARAMETER:
            return kGetParameterRequestLength;
        case CMD_SET_PARAMETER:
            return kSetParameterRequestLength;
        default:
            return 1;  // result data, or a command the sensor does not know
    }
}

bool parseTone(const std::string& text, Tone& tone) {
    if (text.empty())
        return false;
    Tone parsed = tone;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            return false;
        std::string key = item.substr(0, eq);
        double value = 0;
        if (!parseNumber(item.substr(eq + 1), value))
            return false;
        if (key == "bins") {
            parsed.frequency = value;
            parsed.inBins = true;
        } else if (key == "cycles") {
            parsed.frequency = value;
            parsed.inBins = false;
        } else if (key == "amp") {
            parsed.amplitude = value;
        } else if (key == "phase") {
            parsed.phaseDeg = value;
        } else if (key == "dc") {
            parsed.offset = value;
        } else if (key == "noise" && value >= 0) {
            parsed.noise = value;
        } else {
            return false;
        }
    }
    tone = parsed;
    return true;
}

bool parseHexBytes(const std::string& text, Bytes& out) {
    Bytes bytes;
    std::string digits;
    std::stringstream words(text);
    std::string word;
    while (words >> word) {
        for (char& c : word) {
            if (c == ',')
                c = ' ';
        }
        std::stringstream parts(word);
        std::string part;
        while (parts >> part) {
            if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X'))
                part = part.substr(2);
            digits += part;
        }
    }
    if (digits.empty() || digits.size() % 2)
        return false;
    for (size_t k = 0; k < digits.size(); k += 2) {
        unsigned long value = 0;
        if (!parseUnsigned("0x" + digits.substr(k, 2), 255, value))
            return false;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    out = bytes;
    return true;
}

SensorModel::SensorModel() {
    q_.phaseDeg = -90.0;
}

void SensorModel::restoreDefaults() {
    // The counters go on: tests compare them across their cases.
    uint64_t requests = requests_;
    uint64_t blocks = blocks_;
    *this = SensorModel();
    requests_ = requests;
    blocks_ = blocks;
}

// A sensor that lost its power forgets what it was told and listens at its
// power-on rate again; the simulator's own settings and faults stay.
void SensorModel::restart() {
    const SensorModel fresh;
    baudRate_ = fresh.baudRate_;
    selector_ = fresh.selector_;
    script_.clear();
}

bool SensorModel::takeRequest(Bytes& pending, Reply& reply) {
    if (pending.empty())
        return false;
    size_t length = requestLength(pending[0]);
    if (pending.size() < length)
        return false;
    Bytes request(pending.begin(), pending.begin() + static_cast<long>(length));
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
    ++requests_;
    reply = Reply();
    reply.fetch = request[0] == CMD_GET_RESULT_DATA;
    if (!script_.empty()) {
        reply.bytes = script_.front();
        script_.erase(script_.begin());
        return true;
    }
    if (faults_.silentAfterBlocks == 0)
        return true;
    const bool fetch = reply.fetch;
    reply = answerRequest(request.data(), targetOf(request[0]));
    reply.fetch = fetch;
    return true;
}

Reply SensorModel::answerRequest(const uint8_t* request, FaultTarget target) {
    Reply reply;
    // A muted request changes nothing, not even the block count.
    if (hits(faults_.muteTarget, target))
        return reply;
    bool noAnswer = false;
    bool overridden = hits(faults_.statusTarget, target);
    switch (request[0]) {
        case CMD_GET_PARAMETER:
            reply.bytes = answerGet(request[1]);
            break;
        case CMD_SET_PARAMETER:
            reply.bytes = answerSet(request[1], bigEndian32(request + 2), noAnswer);
            break;
        case CMD_GET_RESULT_DATA:
            if (overridden) {
                reply.bytes = {faults_.status, 0, 0};
            } else {
                reply.bytes = answerFetch();
            }
            break;
        default:
            reply.bytes = {API_ERROR_COMMAND};
            break;
    }
    if (noAnswer)
        reply.bytes.clear();
    if (overridden && !reply.bytes.empty())
        reply.bytes[0] = faults_.status;
    if (hits(faults_.cutTarget, target) && reply.bytes.size() > faults_.cutLength)
        reply.bytes.resize(faults_.cutLength);
    if (hits(faults_.delayTarget, target))
        reply.delayMs = faults_.delayMs;
    return reply;
}

Bytes SensorModel::answerGet(uint8_t id) {
    Bytes answer(kGetParameterAnswerLength, 0);
    answer[0] = API_SUCCESS;
    if (id == PARAM_RESULT_SELECTOR) {
        putBigEndian32(selector_, &answer[1]);
    } else if (id == PARAM_BAUD_RATE) {
        putBigEndian32(baudRate_, &answer[1]);
    } else {
        answer[0] = API_ERROR_PARAMETER;
    }
    return answer;
}

Bytes SensorModel::answerSet(uint8_t id, uint32_t value, bool& noAnswer) {
    if (id == PARAM_BAUD_RATE) {
        // The sensor changes its rate without a word: the host does not wait
        // for one, and a stray status would shift every later answer.
        noAnswer = true;
        if (value > 0)
            baudRate_ = value;
        return {};
    }
    if (id == PARAM_RESULT_SELECTOR) {
        selector_ = value;
        return {API_SUCCESS};
    }
    return {API_ERROR_PARAMETER};
}

void SensorModel::setReplay(std::vector<Bytes> answers) {
    replay_ = std::move(answers);
    replayNext_ = 0;
}

Bytes SensorModel::answerFetch() {
    if (!replay_.empty()) {
        Bytes answer = replay_[replayNext_];
        replayNext_ = (replayNext_ + 1) % replay_.size();
        ++blocks_;
        if (faults_.silentAfterBlocks > 0)
            --faults_.silentAfterBlocks;
        return answer;
    }
    uint32_t count = (selector_ & kSelectorIqBlock) ? samples_ : 0;
    Bytes answer(kResultHeaderLength);
    answer[0] = API_SUCCESS;
    putBigEndian16(static_cast<uint16_t>(count), &answer[1]);
    if (count == 0)
        return answer;
    Bytes data = nextBlockData();
    answer.insert(answer.end(), data.begin(), data.end());
    if (faults_.silentAfterBlocks > 0)
        --faults_.silentAfterBlocks;
    return answer;
}

double SensorModel::sampleValue(const Tone& tone, uint32_t n) {
    double cyclesPerSample = tone.inBins ? tone.frequency / samples_ : tone.frequency;
    double phase = (tone.phaseDeg + driftDeg_ * static_cast<double>(blocks_)) * kPi / 180.0;
    double value = tone.offset + tone.amplitude * std::cos(2.0 * kPi * cyclesPerSample * n + phase);
    if (tone.noise > 0)
        value += std::normal_distribution<double>(0.0, tone.noise)(random_);
    return value;
}

Bytes SensorModel::nextBlockData() {
    Bytes data(2 * static_cast<size_t>(samples_));
    for (uint32_t n = 0; n < samples_; ++n) {
        data[2 * n] = encodeSampleByte(sampleValue(i_, n));
        data[2 * n + 1] = encodeSampleByte(sampleValue(q_, n));
    }
    ++blocks_;
    return data;
}

ControlEffect SensorModel::control(const std::string& line) {
    std::stringstream words(line);
    ControlWords w;
    if (!(words >> w.verb) || w.verb[0] == '#')
        return ControlEffect();
    words >> w.a >> w.b;
    std::getline(words, w.rest);
    ControlEffect effect;
    if (!controlLine(w, effect) && !controlFault(w, effect) && !controlSetting(w, effect))
        return failure("unknown command " + w.verb);
    return effect;
}

bool SensorModel::controlLine(const ControlWords& w, ControlEffect& effect) {
    if (w.verb == "reset") {
        faults_ = Faults();
        script_.clear();
        effect.reset = true;
        effect.choke = -1;
    } else if (w.verb == "defaults") {
        restoreDefaults();
        effect.reset = true;
        effect.choke = -1;
    } else if (w.verb == "choke") {
        effect.choke = 1;
    } else if (w.verb == "hangup") {
        effect.hangup = true;
    } else if (w.verb == "unplug" || w.verb == "plug") {
        effect.line = w.verb == "plug" ? 1 : -1;
    } else if (w.verb == "restart") {
        restart();
        effect.restart = true;
    } else if (w.verb == "record" || w.verb == "replay") {
        // The file is the I/O side's business; a path may hold spaces.
        std::string path = w.a + (w.b.empty() ? "" : " " + w.b) + w.rest;
        if (path.empty())
            return refuse(effect, (w.verb + " FILE|off").c_str());
        effect.record = w.verb == "record";
        effect.replay = !effect.record;
        effect.path = path == "off" ? "" : path;
    } else if (w.verb == "stray" || w.verb == "answer") {
        Bytes bytes;
        if (!parseHexBytes(w.a + " " + w.b + " " + w.rest, bytes))
            effect = failure(w.verb + " HEX...");
        else if (w.verb == "stray")
            effect.emitNow = bytes;
        else
            script_.push_back(bytes);
    } else {
        return false;
    }
    return true;
}

bool SensorModel::controlFault(const ControlWords& w, ControlEffect& effect) {
    FaultTarget target = FaultTarget::kNone;
    unsigned long n = 0;
    if (w.verb == "status") {
        if (!parseTarget(w.a, target) || !parseUnsigned(w.b, 255, n))
            return refuse(effect, "status CMD BYTE");
        faults_.statusTarget = target;
        faults_.status = static_cast<uint8_t>(n);
    } else if (w.verb == "cut") {
        if (!parseTarget(w.a, target) || !parseUnsigned(w.b, 1u << 20, n))
            return refuse(effect, "cut CMD N");
        faults_.cutTarget = target;
        faults_.cutLength = n;
    } else if (w.verb == "mute") {
        if (!parseTarget(w.a, target))
            return refuse(effect, "mute CMD");
        faults_.muteTarget = target;
    } else if (w.verb == "delay") {
        if (!parseTarget(w.a, target) || !parseUnsigned(w.b, 60000, n))
            return refuse(effect, "delay CMD MS");
        faults_.delayTarget = target;
        faults_.delayMs = static_cast<unsigned>(n);
    } else if (w.verb == "silent-after") {
        if (!parseUnsigned(w.a, 1u << 30, n))
            return refuse(effect, "silent-after N");
        faults_.silentAfterBlocks = static_cast<long>(n);
    } else {
        return false;
    }
    return true;
}

bool SensorModel::controlSetting(const ControlWords& w, ControlEffect& effect) {
    unsigned long n = 0;
    double value = 0;
    if (w.verb == "samples") {
        if (!parseUnsigned(w.a, kMaxBlockSamples, n))
            return refuse(effect, "samples 0..65535");
        samples_ = static_cast<uint32_t>(n);
    } else if (w.verb == "tone") {
        Tone& tone = w.a == "i" ? i_ : q_;
        if ((w.a != "i" && w.a != "q") || !parseTone(w.b, tone))
            return refuse(effect, "tone i|q TONE");
    } else if (w.verb == "drift") {
        if (!parseNumber(w.a, value))
            return refuse(effect, "drift DEG");
        driftDeg_ = value;
    } else if (w.verb == "pace") {
        if (w.a != "line" && w.a != "instant")
            return refuse(effect, "pace line|instant");
        paced_ = w.a == "line";
    } else if (w.verb == "adapter") {
        if (w.a == "off") {
            adapterLatencyMs_ = 0;
        } else if (!parseUnsigned(w.a, 255, n) || n == 0) {
            return refuse(effect, "adapter MS|off, MS 1..255");
        } else {
            adapterLatencyMs_ = static_cast<unsigned>(n);
        }
    } else if (w.verb == "busy") {
        if (w.a != "drop" && w.a != "queue")
            return refuse(effect, "busy drop|queue");
        dropsWhileAnswering_ = w.a == "drop";
    } else if (w.verb == "baud") {
        if (!parseUnsigned(w.a, 0xFFFFFFFFul, n) || n == 0)
            return refuse(effect, "baud RATE");
        baudRate_ = static_cast<uint32_t>(n);
    } else if (w.verb == "selector") {
        if (!parseUnsigned(w.a, 0xFFFFFFFFul, n))
            return refuse(effect, "selector VALUE");
        selector_ = static_cast<uint32_t>(n);
    } else {
        return false;
    }
    return true;
}
