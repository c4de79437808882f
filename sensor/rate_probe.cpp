#include "sensor/rate_probe.h"

#include "sensor/protocol_framing.h"
#include "sensor/serial_port.h"

bool sensorListensAt(uint32_t rate) {
    if (!sensorPort.setBaudRate(rate))
        return false;
    uint8_t request[kGetParameterRequestLength];
    buildGetParameter(PARAM_BAUD_RATE, request);
    if (sensorPort.writeExact(request, sizeof(request)) != sizeof(request))
        return false;
    uint8_t answer[kGetParameterAnswerLength];
    if (sensorPort.readSilently(answer, sizeof(answer)) == sizeof(answer) &&
        answer[0] == API_SUCCESS && bigEndian32(answer + 1) == rate)
        return true;
    sensorPort.dropUntilQuiet();
    sensorPort.purgePort();
    return false;
}
