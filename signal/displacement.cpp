#include "signal/displacement.h"

#include <limits>

namespace {

// In mm/ns, so that mm = this / GHz.
constexpr double kSpeedOfLight = 299.792458;

}  // namespace

bool carrierAccepted(double ghz) {
    return ghz >= kLowestCarrierGhz && ghz <= kHighestCarrierGhz;
}

bool parseCarrierText(const char* text, double* ghz) {
    const char* c = text;
    while (*c == ' ')
        ++c;
    // Up to 15 digits are exact in a double, and one division by a power of
    // ten rounds once: every build reads the same value.
    double mantissa = 0.0, scale = 1.0;
    int digits = 0;
    bool separator = false;
    for (; *c && *c != ' '; ++c) {
        if (*c == ',' || *c == '.') {
            if (separator)
                return false;
            separator = true;
        } else if (*c >= '0' && *c <= '9') {
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10.0 + (*c - '0');
            if (separator)
                scale *= 10.0;
        } else {
            return false;
        }
    }
    while (*c == ' ')
        ++c;
    if (*c || digits == 0)
        return false;
    *ghz = mantissa / scale;
    return true;
}

double millimetresPerDegree(double carrierGhz) {
    // -lambda / (4 pi) a radian is -lambda / 720 a degree.
    return -(kSpeedOfLight / carrierGhz) / 720.0;
}

float foldDegrees(float step) {
    double s = step;
    while (s >= 180.0)
        s -= 360.0;
    while (s < -180.0)
        s += 360.0;
    return static_cast<float>(s);
}

float PhaseUnwrap::add(float degrees) {
    if (!(degrees == degrees)) {
        gap();
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (havePrevious_) {
        const float step = foldDegrees(degrees - previous_);
        previous_ = degrees;
        if (step > kLargestPhaseStep || step < -kLargestPhaseStep)
            return std::numeric_limits<float>::quiet_NaN();
        degrees_ += step;
    }
    previous_ = degrees;
    havePrevious_ = true;
    // + 0.0 turns the origin's -0 (0 times a negative scale) into 0.
    return static_cast<float>(degrees_ * mmPerDegree_ + 0.0);
}

DisplacementTrack::DisplacementTrack(double carrierGhz)
    : middle_(millimetresPerDegree(carrierGhz)), end_(millimetresPerDegree(carrierGhz)) {}

DisplacementPoint DisplacementTrack::evaluated(uint64_t microseconds,
                                               float middleDegrees,
                                               float endDegrees) {
    return {secondsSinceStart(microseconds), middle_.add(middleDegrees), end_.add(endDegrees)};
}

DisplacementPoint DisplacementTrack::failed(uint64_t microseconds) {
    middle_.gap();
    end_.gap();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {secondsSinceStart(microseconds), nan, nan};
}

float secondsSinceStart(uint64_t microseconds) {
    return static_cast<float>(static_cast<double>(microseconds) / 1e6);
}
