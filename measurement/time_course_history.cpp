#include "measurement/time_course_history.h"

#include "common/log_line.h"
#include "measurement/time_course_feed.h"

bool carrierFromText(const wchar_t* text, double* ghz) {
    // Anything beyond ASCII is no digit, comma or point anyway.
    char narrow[32];
    size_t n = 0;
    for (; text[n]; ++n) {
        if (n + 1 >= sizeof narrow || text[n] > 0x7F)
            return false;
        narrow[n] = static_cast<char>(text[n]);
    }
    narrow[n] = '\0';
    double value = 0.0;
    if (!parseCarrierText(narrow, &value) || !carrierAccepted(value))
        return false;
    *ghz = value;
    return true;
}

void TimeCourseHistory::begin() {
    points_.clear();
    window_.follow();
    track_ = DisplacementTrack(carrierGhz_);
    lastMicroseconds_ = 0;
    memoryLost_ = false;
}

void TimeCourseHistory::keep(const DisplacementPoint& point) {
    if (points_.append(point)) {
        memoryLost_ = false;
    } else if (!memoryLost_) {
        memoryLost_ = true;
        logLine("Zeitverlauf: kein Speicher, Punkte gehen verloren!");
    }
}

TimeCourseHistory::Taken TimeCourseHistory::takeIn() {
    Taken taken = {false, false};
    TimeCourseSample s;
    while (takeTimeCourseSample(s)) {
        taken.came = true;
        if (s.kind == TIME_COURSE_START) {
            begin();
            taken.began = true;
            continue;
        }
        // What was dropped cannot be told: a gap, and the next step starts
        // afresh.
        if (s.lostBefore)
            keep(track_.failed(lastMicroseconds_));
        lastMicroseconds_ = s.microseconds;
        keep(s.kind == TIME_COURSE_EVALUATED
                 ? track_.evaluated(s.microseconds, s.middleDegrees, s.endDegrees)
                 : track_.failed(s.microseconds));
    }
    return taken;
}
