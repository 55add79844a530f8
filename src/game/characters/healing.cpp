// Hit points outside the status effects: a potion drunk from the party inventory outside a
// fight, healing a random share of the maximum, resting (a share of the maximum, the effects
// run for the time spent, the items' Stamina reserves refilled) and hit points to 0.
#include "memory/prelude.h"
#include "characters/local.h"
#include "random/random.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// A float times a whole number, truncated toward zero as an unsigned value: the low 16 bits.
uint32_t share_of(uint32_t whole, float f) {
    return static_cast<uint32_t>(recomp::trunc_l_s(static_cast<float>(static_cast<int32_t>(whole)) * f)) & 0xFFFFu;
}

// The items whose reserves a rest refills, in order: weapon, armour, shield, worn entries.
void recharge_all(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t fraction) {
    const uint32_t pair = mem_u32(rdram, c + mem::character::armour);
    abi::call_at(rdram, ctx, fn::RechargeItem, {mem_u32(rdram, c + mem::character::weapon), fraction});
    abi::call_at(rdram, ctx, fn::RechargeItem, {pair == 0 ? 0 : mem_u32(rdram, pair), fraction});
    abi::call_at(rdram, ctx, fn::RechargeItem, {pair == 0 ? 0 : mem_u32(rdram, pair + 4), fraction});
    const uint32_t worn = mem_u32(rdram, c + mem::character::worn);
    if (worn == 0) return;
    const uint32_t array = mem_u32(rdram, worn + mem::item_list_record::array);
    for (uint32_t j = 0; j < mem_u8(rdram, worn + mem::item_list_record::count); j++)
        abi::call_at(rdram, ctx, fn::RechargeItem, {mem_u32(rdram, array + 4 * j), fraction});
}

}  // namespace

GAME_FUNC(UsePotion) {
    const uint32_t c = abi::a0(ctx), entry = abi::a1(ctx) & 0xFFu, kind = abi::a2(ctx) & 0xFFu, text = abi::a3(ctx);
    if (abi::call(can_use_potion, rdram, ctx, c, kind, text) == 0) return abi::ret(ctx, 0);
    switch (kind) {
    case 4: abi::call(HealPercentRange, rdram, ctx, c, 15, 25); break;
    case 5: abi::call(RecoverStamina, rdram, ctx, c); break;
    case 6: abi::call(HealPercentRange, rdram, ctx, c, 40, 60); break;
    case 7: call_game(rdram, ctx, ApplyStatusEffect, {c, 2, 0, 0, 255, 0}); break;
    case 8: abi::call(CureAll, rdram, ctx, c); break;
    case 9: case 10: case 12: case 13: case 14: case 15: case 16:
        abi::call(AddPotionEffect, rdram, ctx, c, kind, 0, potion_hours);
        break;
    default: break;  // 11 and unknown kinds only use the potion up
    }
    const uint32_t inventory = mem_u32(rdram, mem_u32(rdram, mem::party_record) + mem::party::inventory);
    vcall(rdram, ctx, inventory, slot::add_at, {entry, 0xFFFFFFFFu});
    abi::ret(ctx, 1);
}

// Nothing is healed while a fight has a turn entry running.
GAME_FUNC(HealPercentRange) {
    const uint32_t c = abi::a0(ctx), low = abi::a1(ctx) & 0xFFFFu, high = abi::a2(ctx) & 0xFFFFu;
    if (mem_u8(rdram, mem::game_mode) == mode_combat && mem_u8(rdram, mem::fight_marked_a) != no_turn_entry)
        return abi::ret(ctx, 0);
    const uint32_t p = abi::call(RandomInRange, rdram, ctx, low, high) & 0xFFFFu;
    const float f = static_cast<float>(static_cast<int32_t>(p)) / ld(rdram, mem::heal_divisor);
    const uint32_t amount = share_of(abi::call(GetMaxHP, rdram, ctx, c), f);
    abi::call(HealHitPoints, rdram, ctx, c, amount);
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(amount))));
}

// Heals what is missing, at most the fraction of the maximum.
GAME_FUNC(RestCharacter) {
    const uint32_t c = abi::a0(ctx), fraction = abi::a1(ctx), steps = abi::a2(ctx);
    const uint32_t m = abi::call(GetMaxHP, rdram, ctx, c);
    const uint32_t share = share_of(m, abi::arg_float_word(fraction));
    const uint32_t missing = (m - abi::call(GetHP, rdram, ctx, c)) & 0xFFFFu;
    abi::call(HealHitPoints, rdram, ctx, c, missing < share ? missing : share);
    abi::call(UpdateStatusEffects, rdram, ctx, c, 0, steps);
    recharge_all(rdram, ctx, c, fraction);
}

GAME_FUNC(func_80071E28) {
    const uint32_t s = stats_of(rdram, abi::a0(ctx));
    for (uint32_t i : {endurance, stamina, level}) {
        const int32_t v = stat(rdram, ctx, s, i);
        if (v != 0) add_delta(rdram, ctx, s, i, negated(v));
    }
}

}  // namespace game
