#include "tools/sensor_sim/line_tap.h"

#include "sensor/protocol_framing.h"

void LineTap::fromProgram(const uint8_t* bytes,
                          size_t length,
                          std::vector<TappedRequest>& baudRequests) {
    for (size_t k = 0; k < length; ++k) {
        request_.push_back(bytes[k]);
        if (request_.size() < requestLength(request_[0]))
            continue;
        ++requests_;
        Expected expected;
        switch (request_[0]) {
            case CMD_GET_PARAMETER:
                expected.length = kGetParameterAnswerLength;
                break;
            case CMD_SET_PARAMETER:
                // The sensor switches its rate without a word.
                if (request_[1] == PARAM_BAUD_RATE)
                    baudRequests.push_back({k + 1, bigEndian32(&request_[2])});
                else
                    expected.length = kSetParameterAnswerLength;
                break;
            case CMD_GET_RESULT_DATA:
                expected.fetch = true;
                expected.length = kResultHeaderLength;
                break;
            default:
                expected.length = 1;  // a status byte, as for any refused command
                break;
        }
        if (expected.length > 0)
            expected_.push_back(expected);
        request_.clear();
    }
}

void LineTap::fromDevice(const uint8_t* bytes, size_t length, std::vector<Bytes>& answers) {
    for (size_t k = 0; k < length; ++k)
        takeAnswerByte(bytes[k], answers);
}

void LineTap::takeAnswerByte(uint8_t byte, std::vector<Bytes>& answers) {
    // Bytes nobody asked for are the sensor's own business.
    if (expected_.empty())
        return;
    Expected& expected = expected_.front();
    answer_.push_back(byte);
    // A fetch answer is as long as its header says, and only a success
    // carries samples: the program reads no further on another status.
    if (expected.fetch && answer_.size() == kResultHeaderLength && answer_[0] == API_SUCCESS)
        expected.length += 2u * bigEndian16(&answer_[1]);
    if (answer_.size() < expected.length)
        return;
    if (expected.fetch)
        answers.push_back(answer_);
    answer_.clear();
    expected_.pop_front();
}

void LineTap::lineQuiet() {
    expected_.clear();
    answer_.clear();
}

void LineTap::reset() {
    request_.clear();
    lineQuiet();
}
