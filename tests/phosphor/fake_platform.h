#pragma once

// A platform whose counter, allocator, output and processor the tests control.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "phosphor/phosphor_platform.h"
#include "phosphor/phosphor_renderer.h"

namespace phosphortest {

struct FakeMachine {
    int64_t counter = 0;
    int64_t counterStep = 2500;  // 2.50 ms at the frequency below
    int allocations = 0;
    int failAllocation = -1;  // number of the allocation that fails, counted from 0
    int liveBlocks = 0;
    std::vector<size_t> reservations;  // the size of each, in order
    int failReservation = -1;          // number of the reservation that fails
    int liveReservations = 0;
    std::vector<std::pair<size_t, size_t>> commits;  // [from, to) of each, failed ones too
    int failCommit = -1;                             // number of the commit that fails
    std::vector<std::string> lines;                  // without CR LF
    std::string raw;                                 // everything written, CR LF included
    uint32_t leaves[8][4] = {};                      // EAX..EDX per leaf
};

inline FakeMachine& machine() {
    static FakeMachine m;
    return m;
}

inline int64_t fakeCounter() {
    return machine().counter += machine().counterStep;
}

inline void* fakeAllocate(size_t bytes) {
    FakeMachine& m = machine();
    if (m.allocations++ == m.failAllocation) {
        return nullptr;
    }
    void* block = defaultPhosphorPlatform().allocate(bytes);
    if (block)
        ++m.liveBlocks;
    return block;
}

inline void fakeRelease(void* block) {
    --machine().liveBlocks;
    defaultPhosphorPlatform().release(block);
}

inline void* fakeReserve(size_t bytes) {
    FakeMachine& m = machine();
    m.reservations.push_back(bytes);
    if (static_cast<int>(m.reservations.size()) - 1 == m.failReservation) {
        return nullptr;
    }
    void* start = defaultPhosphorPlatform().reserve(bytes);
    if (start)
        ++m.liveReservations;
    return start;
}

inline bool fakeCommit(void* reservation, size_t from, size_t to) {
    FakeMachine& m = machine();
    m.commits.emplace_back(from, to);
    if (static_cast<int>(m.commits.size()) - 1 == m.failCommit) {
        return false;
    }
    return defaultPhosphorPlatform().commit(reservation, from, to);
}

inline void fakeUnreserve(void* reservation, size_t bytes) {
    --machine().liveReservations;
    defaultPhosphorPlatform().unreserve(reservation, bytes);
}

inline void fakeWrite(const char* text) {
    std::string s = text;
    machine().raw += s;
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0)
        s.resize(s.size() - 2);
    machine().lines.push_back(s);
}

inline void fakeCpuid(uint32_t leaf, uint32_t, uint32_t regs[4]) {
    for (int i = 0; i < 4; ++i)
        regs[i] = leaf < 8 ? machine().leaves[leaf][i] : 0;
}

// Puts the fake in place with a fresh state and the renderer at its start.
// Planes kept from a frame before go back to the machine that gave them.
inline void installFakeMachine() {
    releaseFrame();
    machine() = FakeMachine();
    phosphorPlatform = {fakeCounter, fakeAllocate,  fakeRelease, fakeReserve,
                        fakeCommit,  fakeUnreserve, fakeWrite,   fakeCpuid};
    counterFrequency = 1000000;
    view = {1.0f, 0.0f, 1.0f, 0.0f};
    curveColour = kInitialColour;
}

inline void removeFakeMachine() {
    releasePoints();
    releaseFrame();
    phosphorPlatform = defaultPhosphorPlatform();
    counterFrequency = defaultCounterFrequency();
}

}  // namespace phosphortest
