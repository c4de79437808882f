#include "phosphor/phosphor_platform.h"

#include <cpuid.h>

void queryCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
}
