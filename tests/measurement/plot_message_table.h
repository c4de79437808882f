#pragma once

// The plot messages the recording window got, as the sequence check of
// tests/support/message_sequence.h reads them.

#include <vector>

#include "tests/measurement/measurement_dialog_fixture.h"
#include "tests/support/message_sequence.h"

inline std::vector<testutil::SeenMessage> seenMessages(const std::vector<PlotMessage>& got) {
    std::vector<testutil::SeenMessage> seen;
    for (const PlotMessage& m : got) {
        const bool data = m.message == PXM_SETDATA;
        uintptr_t wParam = data ? (static_cast<uintptr_t>(m.trace) << 16) | m.count : 0;
        seen.push_back({m.message, wParam, data ? 0 : m.mask});
    }
    return seen;
}
