#include "measurement/measurement_session.h"

#include <utility>

namespace {

// Built from the first block the program evaluated, kept for its life, and
// whether the plot shows others (a replay's). UI thread only, between
// sessions.
PhaseGates keptGates;
bool othersShown = false;

// The recording and replay chosen now hold for the session built next.
bool prepareChoices() {
    prepareSessionRecording();
    prepareReplay();
    return replayPrepared();
}

}  // namespace

MeasurementSession::MeasurementSession(unsigned portIndex, uint32_t baudRate)
    : sensor_(portIndex, baudRate),
      run_(prepareChoices() ? static_cast<BlockSource&>(replay_) : sensor_, baudRate) {
    run_.addListener(recording_);
    run_.addListener(timeCourse_);
    run_.phases().setGates(std::move(keptGates), othersShown);
}

MeasurementSession::~MeasurementSession() {
    othersShown = run_.phases().standingIn();
    keptGates = run_.phases().takeGates();
}
