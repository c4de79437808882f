#pragma once

#include <cstdint>

// Whether the sensor on sensorPort listens at a given rate: the port is set
// to it and the sensor asked for its rate there. A sensor that kept the rate
// it was told answers with that rate; one that restarted at its power-on rate
// hears noise there, and answers nothing, an error or another rate. Nothing
// is logged for an answer that does not come; whatever came instead is
// dropped and the port purged, so that it cannot be taken for the next one.
bool sensorListensAt(uint32_t rate);
