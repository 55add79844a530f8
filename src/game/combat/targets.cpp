// Attack modes and who they can reach: a mode's range and whether it can be used now, switching
// and resetting it, the side, life and mode rules of a target, and the reach, grid line and
// sight tests that make a target valid. Also the attack animation pairs of weapon classes.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

uint16_t target_flags(uint8_t* rdram, uint32_t c) { return mem_u16(rdram, c + mem::combatant::flags); }
uint32_t mode_of(uint8_t* rdram, uint32_t c) { return mem_u8(rdram, c + mem::combatant::attack_mode); }
bool is_dead(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call(IsDead, rdram, ctx, character_of(rdram, c)) != 0;
}
// Every target test asks this, some twice: the flag word is read in place while the routine
// runs as built (v0 left as the call leaves it).
[[gnu::always_inline]] inline bool helping(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    if (!unpatched({CombatantHelpMode})) return abi::call(CombatantHelpMode, rdram, ctx, c) != 0;
    const uint32_t help = (mem_u16(rdram, c + mem::combatant::flags) & help_modes) != 0 ? 1 : 0;
    abi::ret(ctx, help);
    return help != 0;
}

// The combatant's point of sight: its actor's world position lifted by the height of its
// character's figure less the actor's half-extent.
void sight_point(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t actor, uint32_t point) {
    for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, point + i) = mem_u32(rdram, actor + mem::actor::position + i);
    call_game(rdram, ctx, GetIdHeight, {mem_u32(rdram, mem::entity_table), mem_u16(rdram, character_of(rdram, c) + mem::character::id)});
    const float lift = abi::f0(ctx) - recomp::load_f32(rdram, actor + mem::actor::effective_size);
    recomp::store_f32(rdram, point + 4, recomp::load_f32(rdram, point + 4) + lift);
}

// ModeAllowsTarget's answer.
bool mode_allows(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b) {
    if (mode_of(rdram, a) != mode_item) return true;
    const uint32_t kind = mem_u8(rdram, a + mem::combatant::item_kind);
    if (kind >= mode_item_potion) return b == a && abi::call(CombatantCanUsePotion, rdram, ctx, a, kind) != 0;
    return !same_side(rdram, a, b);
}
// ModeAllowsTarget as a callee of every target test: answered in place while it runs as built
// (v0 left as the call leaves it), else called.
bool mode_allows_target(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b) {
    if (!unpatched({ModeAllowsTarget})) return abi::call(ModeAllowsTarget, rdram, ctx, a, b) != 0;
    const bool allowed = mode_allows(rdram, ctx, a, b);
    abi::ret(ctx, allowed ? 1 : 0);
    return allowed;
}

}  // namespace

// Item use reaches the whole arena; a hand weapon reaches by the reach test, not by range.
GAME_FUNC(CombatantAttackRange) {
    const uint32_t c = abi::a0(ctx);
    uint32_t range = 0;
    if (character_of(rdram, c) != 0) {
        const uint32_t mode = mode_of(rdram, c);
        if (mode == mode_item) {
            range = item_use_range;
        } else if (mode != mode_hand) {
            const uint32_t weapon = weapon_of(rdram, c);
            if (weapon != 0)
                range = mem_u8(rdram, weapon + mem::weapon_record::range);
            else
                abi::call(RefreshCombatantHeldModels, rdram, ctx, c);
        }
    }
    abi::ret(ctx, range);
}

// Modes past the thrown weapon are no modes at all: never usable.
GAME_FUNC(AttackModeUsable) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t weapon = weapon_of(rdram, c);
    bool ok = false, ranged = false;
    if (weapon != 0) {
        ok = abi::call(CheckItemRow, rdram, ctx, weapon) != 0;
        ranged = mem_u8(rdram, weapon + mem::weapon_record::range) != 0;
    }
    bool usable = false;
    switch (mode_of(rdram, c)) {
    case mode_hand: usable = ok; break;
    case mode_missile: usable = ranged; break;
    case mode_item: usable = true; break;
    case mode_thrown: usable = ok && ranged; break;
    default: break;
    }
    abi::ret(ctx, usable ? 1 : 0);
}

// A switch costs the turn; a mode that can't be used is refused without a trace.
GAME_FUNC(SetAttackMode) {
    const uint32_t c = abi::a0(ctx), mode = abi::a1(ctx) & 0xFFu;
    const uint8_t old = mem_u8(rdram, c + mem::combatant::attack_mode);
    if (mode == old) return;
    mem_u8(rdram, c + mem::combatant::attack_mode) = static_cast<uint8_t>(mode);
    if (abi::call(AttackModeUsable, rdram, ctx, c) == 0) {
        mem_u8(rdram, c + mem::combatant::attack_mode) = old;
        return;
    }
    if ((target_flags(rdram, c) & mem::combatant::flag_stance) != 0) abi::call(EndStance, rdram, ctx, c);
    abi::call(CombatantClearFlags, rdram, ctx, c, help_modes);
    abi::call(ComputeCombatantReach, rdram, ctx, record_of(rdram) + mem::combat_state::weapon_reach, c);
    abi::call(RefreshCombatantHeldModels, rdram, ctx, c);
    abi::call(EndCombatantTurn, rdram, ctx, c);
}

GAME_FUNC(ResetCombatantAction) {
    const uint32_t c = abi::a0(ctx);
    if ((target_flags(rdram, c) & mem::combatant::flag_stance) != 0) abi::call(EndStance, rdram, ctx, c);
    abi::call(CombatantClearFlags, rdram, ctx, c, help_modes);
    abi::call(SetDefaultAttackMode, rdram, ctx, c, 1);
    mem_u8(rdram, c + mem::combatant::changes) = 1;
    if (mem_u8(rdram, mem::screen_kind) == reset_phase_when) mem_u8(rdram, mem::fight_follow_up) = reset_phase;
}

GAME_FUNC(CanAttackTarget) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    const uint32_t x = abi::a2(ctx) & 0xFFu, y = abi::a3(ctx) & 0xFFu;
    const uint32_t check_facing = abi::arg(rdram, ctx, 4);
    const auto answer = [&](bool v) { abi::ret(ctx, v ? 1 : 0); };
    if (check_facing != 0 &&
        abi::call(IsPointAhead, rdram, ctx, a, abi::float_bits(static_cast<float>(x)), abi::float_bits(static_cast<float>(y))) == 0)
        return answer(false);
    const uint32_t mode = mode_of(rdram, a);
    if (mode == mode_item) return answer(true);
    if (helping(rdram, ctx, a)) return answer(abi::call(CombatantsInReach, rdram, ctx, a, b) != 0);
    if (mode != mode_hand && mode != mode_missile && mode != mode_thrown) return answer(false);
    const uint32_t weapon = weapon_of(rdram, a);
    if (weapon == 0) {
        // The weapon is gone (dropped, broken, taken): the combatant has no attack left.
        mem_u8(rdram, a + mem::combatant::attack_mode) = mode_none;
        return answer(false);
    }
    if (mode == mode_hand) return answer(abi::call(CombatantsInReach, rdram, ctx, a, b) != 0);
    abi::call(CombatDistance, rdram, ctx, a, b);
    const uint32_t d = to_unsigned(abi::f0(ctx), 2147483648.0f);
    const uint32_t range = mem_u8(rdram, weapon + mem::weapon_record::range);
    if (mode == mode_missile)
        return answer(abi::call(NoEnemyInReach, rdram, ctx, a) != 0 && d > missile_least_distance && range >= d);
    answer(range >= d);
}

GAME_FUNC(IsValidTarget) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), check_facing = abi::a2(ctx);
    const auto answer = [&](bool v) { abi::ret(ctx, v ? 1 : 0); };
    if (mem_u16(rdram, character_of(rdram, b) + mem::character::id) == (entity_type | mem_u8(rdram, mem::boosted_number)))
        return answer(false);
    if (helping(rdram, ctx, a)) {
        if (is_dead(rdram, ctx, b) || (target_flags(rdram, b) & mem::combatant::flag_off_field) != 0 || !same_side(rdram, a, b))
            return answer(false);
        const uint32_t ch = character_of(rdram, b);
        if (abi::call(GetHP, rdram, ctx, ch) == abi::call(GetMaxHP, rdram, ctx, ch)) return answer(false);
        if (b == a) return answer((target_flags(rdram, a) & mem::combatant::help_mode_a) == 0);
    } else if (mem_u8(rdram, mem::fight_state) == state_self_only) {
        return answer(b == a);
    } else if (abi::call(IsTargetCandidate, rdram, ctx, a, b) == 0) {
        return answer(false);
    }

    StackFrame locals(ctx, 0x48);
    const uint32_t cell = locals.base() + 0x18, from = locals.base() + 0x20, to = locals.base() + 0x30;
    pair_cell_into(rdram, ctx, b, cell, cell + 1);
    const uint32_t bx = mem_u8(rdram, cell), by = mem_u8(rdram, cell + 1);
    if (call5(rdram, ctx, CanAttackTarget, a, b, bx, by, check_facing) == 0) return answer(false);
    const uint32_t grid = record_of(rdram) + mem::combat_state::grid;
    const uint32_t ax = pair_cell_x(rdram, ctx, a) & 0xFFu, ay = pair_cell_y(rdram, ctx, a) & 0xFFu;
    if (call5(rdram, ctx, GridLineClear, grid, ax, ay, bx, by) != 0) return answer(true);
    const uint32_t actor_a = actor_of(rdram, a), actor_b = actor_of(rdram, b);
    if (actor_a == 0 || actor_b == 0) return answer(false);
    sight_point(rdram, ctx, a, actor_a, from);
    sight_point(rdram, ctx, b, actor_b, to);
    answer(call5(rdram, ctx, LineOfFireClear, grid, from, to, mem_u8(rdram, a + mem::combatant::actor_slot),
                 mem_u8(rdram, b + mem::combatant::actor_slot)) != 0);
}

GAME_FUNC(IsTargetCandidate) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    const auto answer = [&](bool v) { abi::ret(ctx, v ? 1 : 0); };
    if ((target_flags(rdram, b) & mem::combatant::flag_off_field) != 0 || is_dead(rdram, ctx, b)) return answer(false);
    const uint32_t mode = mode_of(rdram, a);
    const bool help = helping(rdram, ctx, a);
    if (mode != mode_item && !help && same_side(rdram, a, b)) return answer(false);
    if (!mode_allows_target(rdram, ctx, a, b)) return answer(false);
    if (help) return answer(same_side(rdram, a, b));
    answer(mode != mode_none);
}

GAME_FUNC(ModeAllowsTarget) { abi::ret(ctx, mode_allows(rdram, ctx, abi::a0(ctx), abi::a1(ctx)) ? 1 : 0); }

GAME_FUNC(CombatantCanUsePotion) {
    const uint32_t c = abi::a0(ctx), kind = abi::a1(ctx) & 0xFFu;
    abi::call_at(rdram, ctx, fn::can_use_potion, {character_of(rdram, c), kind, 0});
}

// The table is scanned from a copy on the stack; a class it doesn't list has the common code.
GAME_FUNC(LookupPairTable) {
    const uint32_t key = abi::a1(ctx) & 0xFFu;
    StackFrame locals(ctx, 0x18);
    const uint32_t copy = locals.base();
    copy_local(rdram, copy, mem::attack_animations, 2 * attack_animation_pairs);
    uint32_t code = no_attack_animation;
    for (uint32_t i = 0; i < attack_animation_pairs; i++) {
        const uint32_t k = mem_u8(rdram, copy + 2 * i);
        if (k == 0xFFu) break;
        if (k == key) {
            code = mem_u8(rdram, copy + 2 * i + 1);
            break;
        }
    }
    abi::ret(ctx, code);
}

}  // namespace game
