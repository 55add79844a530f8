// ldiv and lldiv: quotient and remainder, with the old library's sign correction.
#include "memory/prelude.h"
#include "memory/libs.h"
#include "libs/printf/printf.h"
#include "recomp/fatal.h"
#include "recomp/memory.h"

namespace game {

// The result structure is returned through memory: its address arrives in a0, ahead of the
// operands, and goes back in v0.
GAME_FUNC(ldiv) {
    const uint32_t result = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const int32_t num = static_cast<int32_t>(ctx->gpr[reg::a1]);
    const int32_t den = static_cast<int32_t>(ctx->gpr[reg::a2]);
    // Both cases are undefined in a C++ division, so they trap before it.
    if (den == 0) recomp::do_break(mem::ldiv_zero_trap);
    if (num == INT32_MIN && den == -1) recomp::do_break(mem::ldiv_overflow_trap);
    int32_t q = num / den;
    int32_t r = static_cast<int32_t>(static_cast<uint32_t>(num) - static_cast<uint32_t>(den) * static_cast<uint32_t>(q));
    // Moving q up by 1 and taking den off r keeps num = den * q + r. For 7 / -2, q = -3 and r = 1
    // become q = -2 and r = 3.
    if (q < 0 && r > 0) {
        q += 1;
        r = static_cast<int32_t>(static_cast<uint32_t>(r) - static_cast<uint32_t>(den));
    }
    recomp::mem_s32(rdram, result + mem::ldiv_result::quot) = q;
    recomp::mem_s32(rdram, result + mem::ldiv_result::rem) = r;
    recomp::set_gpr32(ctx, reg::v0, result);
}

GAME_FUNC(lldiv) {
    const uint32_t result = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    // A 64-bit argument starts on an even register, so a1 is skipped and den falls to stack words
    // 4 and 5.
    const uint64_t num = (static_cast<uint64_t>(static_cast<uint32_t>(ctx->gpr[reg::a2])) << 32) |
                         static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const uint64_t den = (static_cast<uint64_t>(arg_word(rdram, ctx, 4)) << 32) | arg_word(rdram, ctx, 5);
    if (den == 0) recomp::do_break(mem::divdi3_trap);  // the signed 64-bit division's trap
    // Signed division on magnitudes, as the console's routine does: INT64_MIN / -1 stays INT64_MIN.
    const bool nneg = static_cast<int64_t>(num) < 0, dneg = static_cast<int64_t>(den) < 0;
    // Negating as unsigned is defined for INT64_MIN too, whose magnitude 2^63 fits.
    const uint64_t un = nneg ? 0 - num : num, ud = dneg ? 0 - den : den;
    uint64_t q = un / ud;
    if (nneg != dneg) q = 0 - q;
    uint64_t r = num - den * q;
    if (static_cast<int64_t>(q) < 0 && static_cast<int64_t>(r) > 0) {
        q += 1;
        r -= den;
    }
    recomp::store_u64(rdram, result + mem::lldiv_result::quot, q);
    recomp::store_u64(rdram, result + mem::lldiv_result::rem, r);
    recomp::set_gpr32(ctx, reg::v0, result);
}

}  // namespace game
