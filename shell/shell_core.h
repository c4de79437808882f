#pragma once

// The shell's arithmetic that needs no window system: port names, list
// positions, baud texts, log line framing and trimming, the layout walk.
// Built and tested natively as well.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/log_text.h"

namespace shellcore {

// The port index of a Ports device's "PortName": false when the name does
// not begin with the letter C (printer ports and the like are not listed).
// The number starts at the fourth character, so "COM12" gives 11 and a name
// without digits there gives -1.
bool portIndexFromName(const wchar_t* name, int& index);

// Where a port with this index goes in a list whose item data ascend:
// the slot of an equal entry (so a twin is inserted in front of it), else the
// first larger one. dataAt(i) reads the item data of entry i.
template <typename DataAt>
int insertPosition(int count, long long index, DataAt dataAt) {
    int lo = 0;
    int hi = count;
    while (lo != hi) {
        int mid = (lo + hi) / 2;
        long long data = dataAt(mid);
        if (data == index)
            return mid;
        if (data < index) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// "%u M" for whole millions, else "%u". Returns the length written.
int formatBaudText(uint32_t rate, char* out, size_t capacity);

// The value of a typed rate: its leading decimal digits, 0 when it starts
// with anything else or does not fit 32 bits.
template <typename Char>
uint32_t parseRate(const Char* text) {
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        if (value > 0xFFFFFFFFu)
            return 0;
    }
    return static_cast<uint32_t>(value);
}

// The log line's framing lives below every subsystem; the shell's tests
// name it here.
using ::formatLogText;
using ::kLogLineBytes;
using ::kMaxLogText;

// The pane keeps at most kMaxPaneChars characters. When a line would pass
// that, the oldest whole lines are dropped until at most kKeptPaneChars
// remain, so a drop happens once every few hundred lines and each append
// stays cheap.
constexpr int kMaxPaneChars = 200000;
constexpr int kKeptPaneChars = 150000;

// True when appending `added` characters to a pane of `length` needs a drop.
inline bool logDropNeeded(long length, long added) {
    return length + added > kMaxPaneChars;
}

// A selection (start <= end) after the first `dropped` characters went. A
// selection that lay wholly in the dropped text is gone: `gone` tells the
// caller to put the caret at the end again.
struct Selection {
    long start;
    long end;
    bool gone;
};
Selection selectionAfterDrop(long start, long end, long dropped);

// Rectangle in dialog client coordinates.
struct Box {
    int left;
    int top;
    int right;
    int bottom;
};

// The walk from the group box of IDC_PLOT_IQ to the log pane: every window
// widens by dx; the first two (the group box and the plot) take dy in height,
// the later ones move down by dy. The left edge never moves.
Box layoutBox(const Box& box, int walkIndex, int dx, int dy);

// Where a restored window goes so that the user can reach it. The window is
// first given at least the minimum size (it can never be smaller). It stays
// where it is when its top edge lies inside a work area and at least half of
// its width lies on that same area; otherwise it is moved wholly onto the
// nearest work area, keeping its size where it fits and shrunk to the area
// where it does not. A rectangle from another screen set-up, a cut record or
// a foreign value thus never puts the window out of sight. Without any work
// area the rectangle is only given its minimum size.
Box reachableBox(const Box& window, int minWidth, int minHeight, const Box* areas, int count);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" as the 16 GUID bytes in memory
// order (Data1 to Data3 little-endian). False for anything else.
bool parseGuid(const wchar_t* text, uint8_t (&bytes)[16]);

}  // namespace shellcore
