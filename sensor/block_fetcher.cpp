#include "sensor/block_fetcher.h"

#include <cstdlib>
#include <cstring>

#include "common/log_line.h"
#include "common/win_handles.h"
#include "common/stop_request.h"
#include "sensor/protocol_framing.h"
#include "sensor/sensor_protocol.h"
#include "sensor/serial_port.h"

namespace {

void logFallback(unsigned adapterLatencyMs) {
    if (adapterLatencyMs > 1) {
        // One request out waits for the adapter's timer at every answer.
        logLine(
            "Sensor nimmt w\xe4hrend einer Antwort keine Anfrage an: nur eine Anfrage unterwegs. "
            "USB-Adapter: Latenzzeit %u ms, schneller mit 1 ms (Ger\xe4te-Manager, Anschluss, "
            "Anschlusseinstellungen, Erweitert)",
            adapterLatencyMs);
        return;
    }
    logLine("Sensor nimmt w\xe4hrend einer Antwort keine Anfrage an: nur eine Anfrage unterwegs");
}

// The answer to one request still out, read and dropped; false when what
// came was no whole answer of success.
bool dropAnswerData(const uint8_t* header) {
    if (header[0] != API_SUCCESS)
        return false;
    const uint32_t length = 2u * bigEndian16(header + 1);
    HeapBytes bytes(length);
    return !length || (bytes.get() && sensorPort.readSilently(bytes.get(), length) == length);
}

bool dropAnswer() {
    uint8_t header[kResultHeaderLength];
    return sensorPort.readSilently(header, sizeof(header)) == sizeof(header) &&
           dropAnswerData(header);
}

// A status the sensor defines for a refusal; any other byte where a header
// should begin is a sample byte, and the answers are out of step. The count
// behind it may differ from the block's: a sensor told another length, or
// a recording of mixed lengths played back, changes it between two answers.
bool refusalStatus(uint8_t status) {
    return status == API_SUCCESS_WEAK_SIGNAL || status >= API_ERROR_NO_TARGET;
}

}  // namespace

void BlockFetcher::begin(unsigned keepOut) {
    choice_ = keepOut;
    out_ = 0;
    holding_ = false;
    timedOut_ = false;
    chosenByLine_ = keepOut == kChosenByLine;
    keepOut_ = chosenByLine_ ? 2 : (keepOut < kMostOut ? keepOut : kMostOut);
    probe_ = keepOut_ > 1 ? Probe::kNotYet : Probe::kDone;
    lastAnswered_ = false;
    lastStatus_ = 0;
}

unsigned BlockFetcher::chooseOut(uint32_t count, uint32_t baud) {
    if (baud == 0)
        return 2;
    // Microseconds of one answer on the line, ten bit times a byte.
    const uint64_t answerUs = ((3 + 2ull * count) * 10 * 1000000 + baud - 1) / baud;
    const uint64_t behind = (kCoverMs * 1000ull + answerUs - 1) / answerUs;
    const uint64_t out = 1 + behind;
    return out < 2 ? 2 : (out > kMostOut ? kMostOut : static_cast<unsigned>(out));
}

bool BlockFetcher::sendRequest() {
    const uint8_t request = CMD_GET_RESULT_DATA;
    // A request not written whole has logged itself.
    if (sensorPort.writeExact(&request, 1) != 1)
        return false;
    ++out_;
    return true;
}

// The header of the answer that follows a block, read before the block is
// taken: with requests out, the next answer comes right behind, so a block
// that lost bytes or gained some would take the next answer's bytes, and
// only the header behind it shows that. It is kept for the next fetch.
bool BlockFetcher::readFollowingHeader() {
    const bool trial = probe_ == Probe::kOut && out_ == 1;
    const uint32_t got = sensorPort.readUnlessSilent(held_, kResultHeaderLength);
    if (got == 0) {
        // Nothing behind the block: it came whole. When the request sent
        // ahead to try the sensor gets no answer, the sensor did not take
        // it; any other answer that does not come is the next fetch's
        // time-out, told there as if it had waited for it.
        if (trial) {
            probe_ = Probe::kDone;
            logFallback(adapterLatencyMs_);
            keepOut_ = 1;
            chosenByLine_ = false;
        } else {
            timedOut_ = true;
        }
        // What was out may still come, late: it must not become the next
        // fetch's answer.
        sensorPort.purgePort();
        out_ = 0;
        return true;
    }
    if (got != kResultHeaderLength)
        return false;
    --out_;
    if (trial) {
        probe_ = Probe::kDone;
        topUp();
    }
    if (held_[0] != API_SUCCESS && !refusalStatus(held_[0])) {
        // The status line names the byte found; the recording keeps it as
        // this fetch's refusal, so the evaluator says the same.
        lastStatus_ = held_[0];
        checkAnswerStatus(held_[0]);
        return false;
    }
    holding_ = true;
    return true;
}

void BlockFetcher::forgetOut() {
    out_ = 0;
    holding_ = false;
    timedOut_ = false;
    if (probe_ == Probe::kOut)
        probe_ = Probe::kNotYet;
}

bool BlockFetcher::fail() {
    // What is still on its way would be taken for the answers that follow.
    sensorPort.dropUntilQuiet();
    sensorPort.purgePort();
    forgetOut();
    return false;
}

void BlockFetcher::topUp() {
    // Once the stop flag is up no further pass comes, so nothing is sent.
    while (out_ < keepOut_ && stopRequested.load() == 0 && sendRequest()) {
    }
}

bool BlockFetcher::fetch(ComplexArray& block) {
    lastAnswered_ = false;
    lastStatus_ = 0;
    uint8_t header[kResultHeaderLength];
    if (timedOut_) {
        timedOut_ = false;
        SerialPort::logShortRead(0, kResultHeaderLength);
        return fail();
    }
    if (holding_) {
        holding_ = false;
        std::memcpy(header, held_, sizeof(header));
    } else {
        if (out_ == 0 && !sendRequest())
            return false;
        if (sensorPort.readExact(header, kResultHeaderLength) != kResultHeaderLength)
            return fail();
        --out_;
    }
    lastAnswered_ = true;
    lastStatus_ = header[0];
    // A refused answer has drained and purged the line.
    if (!checkAnswerStatus(header[0])) {
        forgetOut();
        return false;
    }
    // The sensor is sending this answer now: the request that tries whether
    // it takes one meanwhile goes now.
    if (probe_ == Probe::kNotYet && stopRequested.load() == 0 && sendRequest())
        probe_ = Probe::kOut;
    const uint32_t count = bigEndian16(header + 1);
    const uint32_t length = 2 * count;
    HeapBytes bytes(length);
    if (!bytes.get())
        return fail();
    if (length && sensorPort.readSized(bytes.get(), length) != length)
        return fail();
    if (chosenByLine_)
        keepOut_ = chooseOut(count, sensorPort.baudRate());
    // An answer can follow this one at once only when its request was out
    // already; one written from here on finds the sensor silent, and a
    // block short of bytes then times out by itself.
    const bool followed = out_ > 0;
    // Until the tried request's answer has begun nothing more goes, or a
    // sensor deaf while it answers would take the next for it.
    if (probe_ != Probe::kOut)
        topUp();
    if (followed && !readFollowingHeader()) {
        lastAnswered_ = lastStatus_ != API_SUCCESS;
        return fail();
    }
    return decodeSamples(bytes.get(), count, block);
}

void BlockFetcher::drain() {
    bool whole = true;
    if (holding_) {
        holding_ = false;
        whole = dropAnswerData(held_);
    }
    for (; out_ > 0 && whole; --out_)
        whole = dropAnswer();
    // Something came other than whole answers: whatever is left goes.
    if (!whole)
        sensorPort.purgePort();
    forgetOut();
}
