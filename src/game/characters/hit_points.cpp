// Hit points are not stored: they are Endurance + Stamina + level, the maximum over the base
// values and the current over the current values. Damage takes from level first, then
// Stamina, then Endurance; healing gives back to Endurance first, then Stamina, then level.
#include "characters/local.h"
#include "characters/hooks.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

constexpr uint32_t kPool[3] = {endurance, stamina, level};

bool is_dead(uint8_t* rdram, recomp_context* ctx, uint32_t c) { return abi::call(IsDead, rdram, ctx, c) != 0; }

// The slot of the first status effect that prevents death, or -1.
int32_t revive_slot(uint8_t* rdram, uint32_t c) {
    const uint32_t slots = mem_u32(rdram, c + mem::character::effects);
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = mem_u32(rdram, slots + 4 * j);
        if (e != 0 && mem_u8(rdram, e + mem::status_effect::id) == revive_effect) return static_cast<int32_t>(j);
    }
    return -1;
}

}  // namespace

// The edition reads the two sums for every combatant every frame: they read the statistics in
// place as GetStat and GetBaseStat do.
GAME_FUNC(GetMaxHP) {
    const uint32_t s = stats_of(rdram, abi::a0(ctx));
    abi::ret(ctx, s == 0 ? 0 : max_hp(rdram, s));
}

GAME_FUNC(GetHP) { abi::ret(ctx, hit_points(rdram, abi::a0(ctx))); }

// With no maximum the quotient is not a number, which is never below the cap: the cap.
GAME_FUNC(GetHPFraction) {
    const uint32_t c = abi::a0(ctx);
    const float hp = static_cast<float>(abi::call(GetHP, rdram, ctx, c));
    const float r = hp / static_cast<float>(abi::call(GetMaxHP, rdram, ctx, c));
    const float cap = recomp::load_f32(rdram, mem::hp_fraction_cap);
    abi::ret_float(ctx, cap > r ? r : cap);
}

GAME_FUNC(IsDead) { abi::ret(ctx, is_dead_now(rdram, abi::a0(ctx)) ? 1 : 0); }

GAME_FUNC(TakeDamage) {
    const uint32_t c = abi::a0(ctx), k = abi::a2(ctx);
    const int32_t d = static_cast<int16_t>(abi::a1(ctx));
    hooks::characters::morva_ach_party_hit(rdram, ctx);
    if (k != 0 && abi::call_at(rdram, ctx, fn::CombatantFlagBit2, {k}) != 0)
        abi::call_at(rdram, ctx, fn::EndStance, {k});
    const uint32_t s = stats_of(rdram, c);
    const int32_t v = stat(rdram, ctx, s, level);
    if (v >= d) {
        add_delta(rdram, ctx, s, level, negated(d));
        return;
    }
    add_delta(rdram, ctx, s, level, negated(v));
    abi::call(TakeDamageRest, rdram, ctx, c, minus(d, v) & 0xFFFFu);
    if (!is_dead(rdram, ctx, c)) return;
    if (const int32_t j = revive_slot(rdram, c); j >= 0) {
        const uint32_t e = mem_u32(rdram, mem_u32(rdram, c + mem::character::effects) + 4 * static_cast<uint32_t>(j));
        const uint32_t heal = (2u * static_cast<uint32_t>(mem_s8(rdram, e + mem::status_effect::strength))) & 0xFFFFu;
        abi::call(HealHitPoints, rdram, ctx, c, heal);
        abi::call_at(rdram, ctx, fn::func_800724B8, {c, static_cast<uint32_t>(j), k});
        return;
    }
    if (k != 0) abi::call_at(rdram, ctx, fn::EquipCombatantSlots, {k});
    abi::call_at(rdram, ctx, fn::RemoveAllPotionEffects, {c});
    // An undone effect may have given hit points back: the character stays dead.
    if (!is_dead(rdram, ctx, c)) abi::call_at(rdram, ctx, fn::func_80071E28, {c});
}

GAME_FUNC(TakeDamageRest) {
    const uint32_t s = stats_of(rdram, abi::a0(ctx));
    const int32_t d = static_cast<int16_t>(abi::a1(ctx));
    const int32_t m = stat(rdram, ctx, s, stamina);
    if (m >= d) {
        add_delta(rdram, ctx, s, stamina, negated(d));
        return;
    }
    const int32_t r = static_cast<int16_t>(minus(d, m));
    add_delta(rdram, ctx, s, stamina, negated(m));
    if (r <= 0) return;
    const int32_t e = stat(rdram, ctx, s, endurance);
    add_delta(rdram, ctx, s, endurance, negated(r < e ? r : e));
}

// Points left after level are lost. Regeneration heals every character every turn: the
// statistics are read in place as GetStat and GetBaseStat read them.
GAME_FUNC(HealHitPoints) {
    const uint32_t s = stats_of(rdram, abi::a0(ctx));
    uint32_t n = abi::a1(ctx) & 0xFFFFu;
    for (uint32_t i : kPool) {
        if (n == 0) break;
        const int32_t current = current_value(rdram, s, i), base = base_value(rdram, s, i);
        if (current >= base) continue;
        const uint32_t gap = minus(base, current) & 0xFFu;
        if (n < gap) {
            add_delta(rdram, ctx, s, i, n);
            n = 0;
        } else {
            add_delta(rdram, ctx, s, i, gap);
            n = (n - gap) & 0xFFFFu;
        }
    }
}

// Stamina is raised to its base, or to a fraction of it, and never lowered.
GAME_FUNC(RestoreStamina) {
    const uint32_t s = stats_of(rdram, abi::a0(ctx));
    const bool fraction = abi::a1(ctx) != 0;
    const int32_t b = base_stat(rdram, ctx, s, stamina), v = stat(rdram, ctx, s, stamina);
    int32_t goal = b;
    if (fraction)
        goal = recomp::trunc_w_s(static_cast<float>(b) * recomp::load_f32(rdram, mem::stamina_fraction));
    const int32_t d = static_cast<int8_t>(minus(goal, v));
    if (d > 0) add_delta(rdram, ctx, s, stamina, static_cast<uint32_t>(d));
}

GAME_FUNC(HasReviveEffect) { abi::ret(ctx, revive_slot(rdram, abi::a0(ctx)) >= 0 ? 1 : 0); }

}  // namespace game
