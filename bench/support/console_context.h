#pragma once
// A register set for calling game functions from a benchmark: a fresh context whose stack
// pointer lies in the test kit's console stack.
#include "kit.h"
#include "recomp/context.h"

namespace bench {

inline recomp_context console_context() {
    recomp_context ctx;
    recomp::init_context(&ctx);
    ctx.gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::stack_top - 0x400)));
    return ctx;
}

}  // namespace bench
