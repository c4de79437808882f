#include "common/stop_request.h"

std::atomic<uint8_t> stopRequested{0};
