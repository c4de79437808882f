#include "signal/block_evaluation.h"

#include "sensor/sensor_protocol.h"
#include "shell/log_pane.h"

// Placeholder until the block evaluation lands.
bool get_measurement(ComplexArray& block) {
    if (!fetchResultData(block, 1)) {
        logLine("get_measurement: Fehler!");
        return false;
    }
    return true;
}

void post_iq(const ComplexArray&) {}
void post_curve(const FloatArray&, int) {}
