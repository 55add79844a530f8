// The game's dice: every random decision of the rules goes through these three.
#include "memory/prelude.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using recomp::mem_u16;

GAME_FUNC(RandomInRange) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    // Equal bounds draw nothing: the generator stays where it was.
    if (a == b) {
        abi::ret(ctx, a);
        return;
    }
    abi::ret(ctx, abi::call(RandomBetweenUnsigned, rdram, ctx, mem::random_state, a, b));
}

GAME_FUNC(RollDice) {
    const uint8_t dice = static_cast<uint8_t>(abi::a0(ctx)), sides = static_cast<uint8_t>(abi::a1(ctx));
    uint16_t sum = 0;
    for (uint8_t i = 0; i < dice; i++)
        sum = static_cast<uint16_t>(sum + abi::call(RandomInRange, rdram, ctx, 1, sides));
    abi::ret(ctx, sum);
}

// The highest level whose threshold the margin reaches, searched from the top, so the order
// of the table does not matter; 1 when none is reached.
GAME_FUNC(GetSuccessLevel) {
    const int32_t margin = static_cast<int16_t>(abi::a0(ctx));
    for (uint32_t level = random::success_levels; level >= 1; level--)
        if (margin >= static_cast<int32_t>(mem_u16(rdram, mem::success_thresholds + 2 * (level - 1)))) {
            abi::ret(ctx, level);
            return;
        }
    abi::ret(ctx, 1);
}

}  // namespace game
