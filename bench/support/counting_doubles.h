#pragma once
// Doubles a benchmark puts at game routines it does not measure: each counts its calls and
// answers in v0 (0, or the display-list cursor moved on by one command).
#include <cstdint>

#include "recomp/context.h"

namespace benchdoubles {

inline uint64_t g_calls = 0;

inline void give(recomp_context* ctx, uint32_t v) { recomp::set_gpr32(ctx, reg::v0, v); }
inline uint32_t a0_of(recomp_context* ctx) { return static_cast<uint32_t>(ctx->gpr[reg::a0]); }
inline void counted(uint8_t*, recomp_context* ctx) {
    g_calls++;
    give(ctx, 0);
}
inline void counted_draw(uint8_t*, recomp_context* ctx) {
    g_calls++;
    give(ctx, a0_of(ctx) + 8);
}

}  // namespace benchdoubles
