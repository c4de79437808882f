#pragma once

// What the renderer needs from the machine, as replaceable entries: tests put
// in a counter that advances as they say, an allocator that fails, a sink that
// collects the output lines and a processor that answers as they choose.

#include <cstddef>
#include <cstdint>

struct PhosphorPlatform {
    int64_t (*readCounter)();
    // Blocks are 64-byte aligned; a failed allocation returns null.
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
    // Address space for `bytes`, none of it usable yet and none of it charged;
    // null when refused. The start is 64-byte aligned.
    void* (*reserve)(size_t bytes);
    // Makes bytes [from, to) of a reservation usable, in the whole pages that
    // hold them; pages already usable keep their contents. False when refused.
    bool (*commit)(void* reservation, size_t from, size_t to);
    // Gives back a reservation of `bytes` with every page in it.
    void (*unreserve)(void* reservation, size_t bytes);
    // One finished line, CR LF included.
    void (*writeText)(const char* text);
    // regs receives EAX, EBX, ECX, EDX of the identification leaf.
    void (*cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
};

extern PhosphorPlatform phosphorPlatform;

// The entries the program starts with: the performance counter, the aligned
// heap, the virtual memory of the process, the debugger output (standard
// output natively) and the CPUID instruction.
PhosphorPlatform defaultPhosphorPlatform();

// Ticks per second of readCounter.
int64_t defaultCounterFrequency();

// The CPUID instruction itself.
void queryCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
