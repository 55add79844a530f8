// What a combatant will do: the stance (one holder a fight, a level that shifts every chance,
// three points of hit points to take up, a visual in actor slot 2), the two help modes, the
// item chosen for attack mode 3, the default attack mode from the weapon, the in-fight flag,
// the remembered target, and the actor's aim and the grid cell taken from the actor.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

void combat::format_named_text(uint8_t* rdram, recomp_context* ctx, uint32_t index, uint32_t name) {
    call_game(rdram, ctx, sprintf, {mem::text_buffer, combat_text(rdram, record_of(rdram), index), name});
}

void combat::show_message_buffer(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t record = record_of(rdram);
    abi::call(ShowCombatMessage, rdram, ctx, record, mem::text_buffer, 0);
    abi::call(SetPendingCombatMessage, rdram, ctx, record, mem::text_buffer, 0);
}

namespace {

uint32_t name_of(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, character_of(rdram, c) + mem::character::name); }
bool holds_stance(uint8_t* rdram, uint32_t c) { return (mem_u16(rdram, c + mem::combatant::flags) & mem::combatant::flag_stance) != 0; }
uint32_t skills_of(uint8_t* rdram, uint32_t c) { return mem_u32(rdram, character_of(rdram, c) + mem::character::skills); }

// Shows the formatted refusal; the combat screens see the command refused.
void refuse_stance(uint8_t* rdram, recomp_context* ctx) {
    show_message_buffer(rdram, ctx);
    mem_u8(rdram, mem::fight_state) = state_refused;
}

void rebuild_weapon_reach(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    abi::call_at(rdram, ctx, fn::ComputeCombatantReach, {record_of(rdram) + mem::combat_state::weapon_reach, c});
}

}  // namespace

GAME_FUNC(TryEnterStance) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t record = record_of(rdram);
    if (mem_u8(rdram, record + mem::combat_state::stance_level) != 0) {
        format_named_text(rdram, ctx, text_stance_failed, name_of(rdram, c));
        for (uint32_t i = 0; i < stance_refusing_slots; i++) {
            const uint32_t o = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
            if (o != 0 && holds_stance(rdram, o)) {
                format_named_text(rdram, ctx, text_stance_holder, name_of(rdram, o));
                break;
            }
        }
        refuse_stance(rdram, ctx);
        return;
    }
    const uint32_t stats = stats_of(rdram, c), skills = skills_of(rdram, c);
    if (abi::call(GetStat, rdram, ctx, stats, stamina) == 0) {
        format_named_text(rdram, ctx, text_no_stamina, name_of(rdram, c));
        refuse_stance(rdram, ctx);
        return;
    }
    const int16_t chance = static_cast<int16_t>(10u * abi::call(GetSkillLevel, rdram, ctx, skills, stance_skill) +
                                                2u * abi::call(GetStat, rdram, ctx, stats, 0));
    const int16_t roll = static_cast<int16_t>(abi::call(RollDice, rdram, ctx, 1, 100));
    const uint32_t level = abi::call(GetSkillLevel, rdram, ctx, skills, stance_skill) & 0xFFu;
    const uint32_t points = level < 6 ? (8 - level) * (8 - level) : 8;
    const uint32_t actor = actor_of(rdram, c);

    if (chance < roll) {
        format_named_text(rdram, ctx, text_stance_failed, name_of(rdram, c));
        show_message_buffer(rdram, ctx);
        abi::call(MaybeImproveStanceSkill, rdram, ctx, c, points >> 1);
    } else {
        const uint32_t success = abi::call(GetSuccessLevel, rdram, ctx, static_cast<uint32_t>(chance - roll) & 0xFFFFu);
        abi::call(CombatantSetFlags, rdram, ctx, c, mem::combatant::flag_stance);
        abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::help_mode_a);
        abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::help_mode_b);
        mem_u8(rdram, record + mem::combat_state::stance_level) = static_cast<uint8_t>(success);
        abi::call(TakeDamageRest, rdram, ctx, character_of(rdram, c), stance_cost);
        format_named_text(rdram, ctx, text_stance_taken, name_of(rdram, c));
        show_message_buffer(rdram, ctx);
        abi::call(MaybeImproveStanceSkill, rdram, ctx, c, points);
        if (actor != 0) abi::call_at(rdram, ctx, fn::ActorSetSlot, {actor, stance_slot, stance_model});
    }
    // A combatant without a figure has no gesture to play.
    if (actor == 0) return;
    mem_u16(rdram, actor + mem::actor::anim) = request_use;
    abi::call_at(rdram, ctx, fn::StartTurnWait26, {actor});
}

GAME_FUNC(MaybeImproveStanceSkill) {
    const uint32_t c = abi::a0(ctx), points = abi::a1(ctx) & 0xFFu;
    const uint32_t chance = points / 10;
    if (chance >= (abi::call(RollDice, rdram, ctx, 1, 100) & 0xFFFFu))
        abi::call(ChangeSkill, rdram, ctx, skills_of(rdram, c), stance_skill, 1);
}

GAME_FUNC(EndStance) {
    const uint32_t c = abi::a0(ctx);
    abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::flag_stance);
    mem_u8(rdram, record_of(rdram) + mem::combat_state::stance_level) = 0;
    const uint32_t actor = actor_of(rdram, c);
    if (actor != 0) abi::call_at(rdram, ctx, fn::ActorReleaseSlot, {actor, stance_slot});
}

GAME_FUNC(UpdateInFightFlag) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t active = abi::call_at(rdram, ctx, fn::HasActiveSlotEffect, {c});
    const uint32_t stats = stats_of(rdram, c);
    bool able = true;
    for (uint32_t s : {0u, 1u, 2u, 4u})
        if (abi::call(GetStat, rdram, ctx, stats, s) == 0) {
            able = false;
            break;
        }
    if (able && active == 0)
        abi::call(CombatantSetFlags, rdram, ctx, c, mem::combatant::flag_in_fight);
    else
        abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::flag_in_fight);
}

GAME_FUNC(SetHelpMode) {
    const uint32_t c = abi::a0(ctx), mask = abi::a1(ctx) & 0xFFFFu;
    const uint32_t flags = mem_u16(rdram, c + mem::combatant::flags);
    if ((flags & help_modes) != 0) {
        if ((flags & mask) == 0) {
            abi::call(CombatantClearFlags, rdram, ctx, c, help_modes);
            abi::call(CombatantSetFlags, rdram, ctx, c, mask);
        }
        return;
    }
    abi::call(CombatantSetFlags, rdram, ctx, c, mask);
    if (holds_stance(rdram, c)) abi::call(EndStance, rdram, ctx, c);
    rebuild_weapon_reach(rdram, ctx, c);
}

GAME_FUNC(SetHelpModeA) { abi::call(SetHelpMode, rdram, ctx, abi::a0(ctx), mem::combatant::help_mode_a); }
GAME_FUNC(SetHelpModeB) { abi::call(SetHelpMode, rdram, ctx, abi::a0(ctx), mem::combatant::help_mode_b); }

GAME_FUNC(SelectCombatItem) {
    const uint32_t c = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu, value = abi::a2(ctx) & 0xFFu;
    mem_u8(rdram, c + mem::combatant::item_value) = static_cast<uint8_t>(value);
    mem_u8(rdram, c + mem::combatant::item_kind) = static_cast<uint8_t>(lookup(rdram, ctx, id));
    const uint8_t old = mem_u8(rdram, c + mem::combatant::attack_mode);
    if (old == mode_item) return;
    mem_u8(rdram, c + mem::combatant::attack_mode) = mode_item;
    if (holds_stance(rdram, c)) abi::call(EndStance, rdram, ctx, c);
    abi::call(CombatantClearFlags, rdram, ctx, c, help_modes);
    abi::call(RefreshCombatantHeldModels, rdram, ctx, c);
    mem_u8(rdram, c + mem::combatant::return_mode) = old;
}

GAME_FUNC(SetDefaultAttackMode) {
    const uint32_t c = abi::a0(ctx), rebuild = abi::a1(ctx);
    mem_u8(rdram, c + mem::combatant::attack_mode) = mode_none;
    const uint32_t weapon = weapon_of(rdram, c);
    if (weapon != 0) {
        uint32_t mode = mode_hand;
        if (mem_u8(rdram, weapon + mem::weapon_record::range) != 0)
            mode = abi::call_at(rdram, ctx, fn::CheckItemRow, {weapon}) != 0 ? mode_thrown : mode_missile;
        mem_u8(rdram, c + mem::combatant::attack_mode) = static_cast<uint8_t>(mode);
    }
    if (rebuild != 0) rebuild_weapon_reach(rdram, ctx, c);
    abi::call(RefreshCombatantHeldModels, rdram, ctx, c);
}

// A slot past the combatant list names nobody: the target is forgotten.
GAME_FUNC(ForgetDeadTarget) {
    const uint32_t c = abi::a0(ctx);
    const int32_t t = recomp::mem_s32(rdram, c + mem::combatant::target);
    if (t < 0) return;
    mem_u32(rdram, c + mem::combatant::target) = 0xFFFFFFFFu;
    if (static_cast<uint32_t>(t) >= mem::combat_state::max_slots) return;
    const uint32_t target = mem_u32(rdram, record_of(rdram) + mem::combat_state::combatants + 4 * static_cast<uint32_t>(t));
    if (target != 0 && abi::call(IsDead, rdram, ctx, character_of(rdram, target)) == 0)
        mem_u32(rdram, c + mem::combatant::target) = static_cast<uint32_t>(t);
}

GAME_FUNC(AimActorAtCombatant) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return;
    StackFrame locals(ctx, 0x20);
    const uint32_t point = locals.base() + 0x10;
    abi::call(Vec3Set, rdram, ctx, point, mem_u32(rdram, c + mem::combatant::x), mem_u32(rdram, actor + mem::actor::position + 4),
              mem_u32(rdram, c + mem::combatant::y));
    abi::call_at(rdram, ctx, fn::ActorSetTarget,
                 {actor, point, abi::float_bits(static_cast<float>(mem_u8(rdram, c + mem::combatant::moves)))});
}

// The footprint is taken off its old cells and put on the new ones; cells off the grid are
// never written (the grid's marks test the square first).
//
// The reach tests of a turn start call this for both fighters of every pair, and between
// the tests nothing moves. When the actor stands where the pair already says (the same
// words) and the square is marked already, taking the footprint off and putting it back
// would write every byte as it was: the grid and the pair are read, not written again. A
// square whose cells lost their mark (the game or a mod cleared them) is marked again.
GAME_FUNC(MoveCombatantCellToActor) { move_cell_to_actor(rdram, ctx, abi::a0(ctx), still_cell_callees_unpatched()); }

void combat::move_cell_to_actor(uint8_t* rdram, recomp_context* ctx, uint32_t c, bool direct) {
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return;
    const uint32_t grid = record_of(rdram) + mem::combat_state::grid, size = mem_u8(rdram, c + mem::combatant::footprint);
    if (direct) {
        // The same test with the cell and the off-grid answer worked out in place: every reach
        // test of every pair comes here.
        if (still_cell_settled(rdram, ctx, c, actor)) return;
    } else if (mem_u32(rdram, c + mem::combatant::x) == mem_u32(rdram, actor + mem::actor::position) &&
               mem_u32(rdram, c + mem::combatant::y) == mem_u32(rdram, actor + mem::actor::position + 8)) {
        const uint32_t x = pair_cell_x(rdram, ctx, c), y = pair_cell_y(rdram, ctx, c);
        if (grid_area_marked(rdram, ctx, grid, static_cast<uint32_t>(s8(x)), static_cast<uint32_t>(s8(y)), size)) return;
    }
    const auto footprint = [&](GameFunction f) {
        const uint32_t x = pair_cell_x(rdram, ctx, c), y = pair_cell_y(rdram, ctx, c);
        abi::call(f, rdram, ctx, grid, static_cast<uint32_t>(s8(x)), static_cast<uint32_t>(s8(y)), size);
    };
    footprint(GridUnmarkArea);
    mem_u32(rdram, c + mem::combatant::x) = mem_u32(rdram, actor + mem::actor::position);
    mem_u32(rdram, c + mem::combatant::y) = mem_u32(rdram, actor + mem::actor::position + 8);
    footprint(GridMarkArea);
}

}  // namespace game
