// Experience and levels: awards to spend and to the total, the level the total reaches on
// the table of 41 thresholds, kept as statistic 6, and the total the next level needs.
#include "characters/local.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

uint32_t experience_of(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, c + mem::character::experience); }
uint32_t threshold(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::level_thresholds + 4 * i); }
// An amount scaled by an award factor, truncated toward zero.
uint32_t scaled(uint8_t* rdram, uint32_t amount, uint32_t factor) {
    return static_cast<uint32_t>(recomp::trunc_w_s(static_cast<float>(static_cast<int32_t>(amount)) * ld(rdram, factor)));
}

}  // namespace

GAME_FUNC(AddExperience) {
    const uint32_t c = abi::a0(ctx), x = experience_of(rdram, c);
    const uint32_t n = scaled(rdram, abi::a1(ctx), mem::award_factor);
    mem_u32(rdram, x + mem::experience_record::spendable) += n;
    mem_u32(rdram, x + mem::experience_record::total) += n;
    const uint32_t s = stats_of(rdram, c);
    const uint32_t lv = abi::call(GetLevel, rdram, ctx, c);
    abi::call(RaiseStat, rdram, ctx, s, level, minus(static_cast<int32_t>(lv), base_stat(rdram, ctx, s, level)));
}

GAME_FUNC(AddTotalExperience) {
    const uint32_t c = abi::a0(ctx);
    mem_u32(rdram, experience_of(rdram, c) + mem::experience_record::total) += scaled(rdram, abi::a1(ctx), mem::total_factor);
}

GAME_FUNC(GetLevel) {
    const uint32_t total = mem_u32(rdram, experience_of(rdram, abi::a0(ctx)) + mem::experience_record::total);
    if (total < threshold(rdram, 0)) return abi::ret(ctx, no_level);
    for (uint32_t i = 1; i <= top_level; i++)
        if (total < threshold(rdram, i)) return abi::ret(ctx, i - 1);
    abi::ret(ctx, top_level);
}

// Below the first threshold the level wraps to 0 and the first threshold is the next.
GAME_FUNC(GetNextLevelThreshold) {
    const uint32_t n = (abi::call(GetLevel, rdram, ctx, abi::a0(ctx)) + 1) & 0xFFFFu;
    abi::ret(ctx, n == top_level + 1 ? 0xFFFFFFFFu : threshold(rdram, n));
}

}  // namespace game
