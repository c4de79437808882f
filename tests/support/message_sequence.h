#pragma once

// Messages a test saw, checked against a table of the messages expected, in
// the manner of Wine's ok_sequence: entries match in order, an optional
// entry may be missing, and the first difference is reported with the
// messages' names. Knows the plot's messages by name; no window system here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plot/plot_messages.h"

namespace testutil {

struct SeenMessage {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};

enum SequenceFlags : unsigned {
    SEQ_WPARAM = 1,    // the bits of wParamMask of wParam are compared
    SEQ_LPARAM = 2,    // lParam is compared
    SEQ_OPTIONAL = 4,  // the entry may be missing
};

struct ExpectedMessage {
    unsigned message;
    unsigned flags = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uintptr_t wParamMask = ~uintptr_t{0};
};

inline std::string messageName(unsigned message) {
    struct Name {
        unsigned message;
        const char* name;
    };
    static const Name names[] = {
        {PXM_ADDTRACE, "PXM_ADDTRACE"},     {PXM_GETTRACE, "PXM_GETTRACE"},
        {PXM_HASTRACE, "PXM_HASTRACE"},     {PXM_DELETETRACE, "PXM_DELETETRACE"},
        {PXM_INVALIDATE, "PXM_INVALIDATE"}, {PXM_SETDATA, "PXM_SETDATA"},
    };
    for (const Name& n : names) {
        if (n.message == message)
            return n.name;
    }
    char text[32];
    std::snprintf(text, sizeof text, "message 0x%04X", message);
    return text;
}

inline std::string describe(const SeenMessage& m) {
    char text[96];
    if (m.message == PXM_SETDATA) {
        std::snprintf(text, sizeof text, "(trace %u, %u values)",
                      static_cast<unsigned>((m.wParam >> 16) & 0xFFFF),
                      static_cast<unsigned>(m.wParam & 0xFFFF));
    } else if (m.message == PXM_INVALIDATE) {
        std::snprintf(text, sizeof text, "(mask 0x%llX)",
                      static_cast<unsigned long long>(m.lParam));
    } else {
        std::snprintf(text, sizeof text, "(wParam 0x%llX, lParam 0x%llX)",
                      static_cast<unsigned long long>(m.wParam),
                      static_cast<unsigned long long>(m.lParam));
    }
    return messageName(m.message) + text;
}

inline std::string describe(const ExpectedMessage& e) {
    std::string mark = e.flags & SEQ_OPTIONAL ? "?" : "";
    if (!(e.flags & (SEQ_WPARAM | SEQ_LPARAM)))
        return messageName(e.message) + mark;
    if (e.message == PXM_SETDATA && (e.wParamMask & 0xFFFF) == 0) {
        return messageName(e.message) + "(trace " + std::to_string((e.wParam >> 16) & 0xFFFF) +
               ")" + mark;
    }
    return describe(SeenMessage{e.message, e.wParam, e.lParam}) + mark;
}

inline bool matches(const ExpectedMessage& e, const SeenMessage& m) {
    if (e.message != m.message)
        return false;
    if ((e.flags & SEQ_WPARAM) && ((e.wParam ^ m.wParam) & e.wParamMask) != 0)
        return false;
    return !(e.flags & SEQ_LPARAM) || e.lParam == m.lParam;
}

// Success when the seen messages follow the table, else the first
// difference: which entry, what was expected and what came.
inline ::testing::AssertionResult followsSequence(const std::vector<SeenMessage>& seen,
                                                  const std::vector<ExpectedMessage>& expected) {
    size_t i = 0, j = 0;
    while (i < expected.size() && j < seen.size()) {
        if (matches(expected[i], seen[j])) {
            ++i;
            ++j;
        } else if (expected[i].flags & SEQ_OPTIONAL) {
            ++i;
        } else {
            return ::testing::AssertionFailure()
                   << "entry " << i << ": expected " << describe(expected[i]) << ", message " << j
                   << " is " << describe(seen[j]);
        }
    }
    for (; i < expected.size(); ++i) {
        if (!(expected[i].flags & SEQ_OPTIONAL)) {
            return ::testing::AssertionFailure() << "entry " << i << ": expected "
                                                 << describe(expected[i]) << ", no message more";
        }
    }
    if (j < seen.size()) {
        return ::testing::AssertionFailure()
               << "message " << j << " beyond the table: " << describe(seen[j]);
    }
    return ::testing::AssertionSuccess();
}

// The plot's messages as a table writes them.
inline ExpectedMessage setData(int trace) {
    return {PXM_SETDATA, SEQ_WPARAM, static_cast<uintptr_t>(trace) << 16, 0, 0xFFFF0000u};
}
inline ExpectedMessage setData(int trace, unsigned count) {
    return {PXM_SETDATA, SEQ_WPARAM, (static_cast<uintptr_t>(trace) << 16) | count, 0, 0xFFFFFFFFu};
}
inline ExpectedMessage invalidate(intptr_t mask) {
    return {PXM_INVALIDATE, SEQ_LPARAM, 0, mask};
}
inline ExpectedMessage anyInvalidate() {
    return {PXM_INVALIDATE};
}
inline ExpectedMessage optional(ExpectedMessage e) {
    e.flags |= SEQ_OPTIONAL;
    return e;
}

}  // namespace testutil
