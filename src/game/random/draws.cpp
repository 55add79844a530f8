/*
 * Integer draws from a generator whose state word the caller passes by address. Each draw steps
 * that state once and keeps the high half of a 64-bit product, which maps the 32-bit word onto the
 * range. Equal bounds or a zero limit return at once and leave the state unstepped.
 */
#include "memory/prelude.h"
#include "random/random.h"

namespace game {

using abi::a0;
using abi::a1;
using abi::a2;

GAME_FUNC(SeedRandom) {
    recomp::mem_u32(rdram, a0(ctx)) = a1(ctx);
    abi::ret(ctx, 1);
}

GAME_FUNC(func_80093198) { abi::ret(ctx, random::step(rdram, a0(ctx))); }

GAME_FUNC(RandomBelow) { abi::ret(ctx, random::below(rdram, a0(ctx), a1(ctx))); }

GAME_FUNC(RandomBetweenUnsigned) {
    const uint32_t a = a1(ctx), b = a2(ctx);
    if (a == b) {
        abi::ret(ctx, a);
        return;
    }
    const uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    abi::ret(ctx, lo + random::below(rdram, a0(ctx), hi - lo + 1));
}

GAME_FUNC(RandomBelowSigned) {
    const int32_t n = static_cast<int32_t>(a1(ctx));
    if (n == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // Negating as unsigned keeps the lowest int32 defined: its magnitude is 0x80000000.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t r = static_cast<uint32_t>((static_cast<uint64_t>(random::step(rdram, a0(ctx))) * magnitude) >> 32);
    abi::ret(ctx, n > 0 ? r : 0u - r);
}

GAME_FUNC(RandomBetween) {
    const int32_t a = static_cast<int32_t>(a1(ctx)), b = static_cast<int32_t>(a2(ctx));
    if (a == b) {
        abi::ret(ctx, static_cast<uint32_t>(a));
        return;
    }
    // Ordered as signed, then added modulo 2^32: for -2 and 3 the draw is below 6, and lo plus 5
    // wraps to 3.
    const uint32_t lo = static_cast<uint32_t>(a < b ? a : b), hi = static_cast<uint32_t>(a < b ? b : a);
    abi::ret(ctx, lo + random::below(rdram, a0(ctx), hi - lo + 1));
}

}  // namespace game
