#include "sensor/sensor_protocol.h"

// Placeholder until the sensor protocol lands.
bool fetchResultData(ComplexArray&, uint32_t) { return false; }
