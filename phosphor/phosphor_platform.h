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
    // One finished line, CR LF included.
    void (*writeText)(const char* text);
    // regs receives EAX, EBX, ECX, EDX of the identification leaf.
    void (*cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
};

extern PhosphorPlatform phosphorPlatform;

// The entries the program starts with: the performance counter, the aligned
// heap, the debugger output (standard output natively) and the CPUID
// instruction.
PhosphorPlatform defaultPhosphorPlatform();

// Ticks per second of readCounter.
int64_t defaultCounterFrequency();

// The CPUID instruction itself.
void queryCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
