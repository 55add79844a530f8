#include "memory/prelude.h"
#include "memory/libs.h"
#include "libs/arith64/arith64.h"
#include "recomp/fatal.h"

namespace game {
namespace {

uint64_t numerator(recomp_context* ctx) { return (static_cast<uint64_t>(abi::a0(ctx)) << 32) | abi::a1(ctx); }
uint64_t divisor(recomp_context* ctx) { return (static_cast<uint64_t>(abi::a2(ctx)) << 32) | abi::a3(ctx); }

}  // namespace

GAME_FUNC(__udivdi3) {
    const uint64_t d = divisor(ctx);
    if (d == 0) recomp::do_break(mem::udivdi3_trap);
    abi::ret64(ctx, numerator(ctx) / d);
}

// Divides the magnitudes unsigned and gives the quotient the sign rule's sign, so the most
// negative numerator divided by -1 gives itself (no overflow).
GAME_FUNC(__divdi3) {
    const uint64_t n = numerator(ctx), d = divisor(ctx);
    if (d == 0) recomp::do_break(mem::divdi3_trap);
    const bool n_negative = (n >> 63) != 0, d_negative = (d >> 63) != 0;
    const uint64_t q = (n_negative ? 0 - n : n) / (d_negative ? 0 - d : d);
    abi::ret64(ctx, n_negative != d_negative ? 0 - q : q);
}

GAME_FUNC(__umoddi3) {
    const uint64_t d = divisor(ctx);
    if (d == 0) recomp::do_break(mem::umoddi3_trap);
    abi::ret64(ctx, numerator(ctx) % d);
}

}  // namespace game
