// Readying the weapon a decision asked for and the two moves without a grid path. An AI
// record may own a spare weapon: when the wish (hand or missile weapon) calls for it, spare
// and held item change places and the swap is announced. A fleeing combatant close enough to
// an exit steps part of the way toward it; one whose target is almost in reach walks until
// the two figures just touch, or acts at once when they already stand on one point.
#include "memory/prelude.h"
#include "combat/ai_local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

uint32_t item_row_ok(uint8_t* rdram, recomp_context* ctx, uint32_t item) {
    return abi::call_at(rdram, ctx, fn::CheckItemRow, {item});
}
bool ranged(uint8_t* rdram, uint32_t item) { return mem_u8(rdram, item + mem::weapon_record::range) != 0; }
uint32_t walk_partway(uint8_t* rdram, recomp_context* ctx, uint32_t ai, float ax, float ay, float bx, float by, float t,
                      uint32_t actor) {
    return call_game(rdram, ctx, WalkCombatantPartway,
                     {ai, abi::float_bits(ax), abi::float_bits(ay), abi::float_bits(bx), abi::float_bits(by),
                      abi::float_bits(t), actor});
}

}  // namespace

GAME_FUNC(SwapToSpareWeapon) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), ch = character_of(rdram, c);
    const uint32_t spare = mem_u32(rdram, ai + mem::ai_record::weapon);
    if (spare == 0) return;
    mem_u32(rdram, ai + mem::ai_record::weapon) = mem_u32(rdram, ch + mem::character::weapon);
    mem_u32(rdram, ch + mem::character::weapon) = spare;
    abi::call(RefreshCombatantHeldModels, rdram, ctx, c);
    format_combat_text(rdram, ctx, text_swap, mem_u32(rdram, ch + mem::character::name));
    show_message_line(rdram, ctx);
    abi::call_at(rdram, ctx, fn::StartTurnWait, {});
    if (item_row_ok(rdram, ctx, spare) == 1 && ranged(rdram, spare)) mem_u8(rdram, c + mem::combatant::attack_mode) = mode_thrown;
}

GAME_FUNC(PrepareAttackMode) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai), ch = character_of(rdram, c);
    const uint32_t held = mem_u32(rdram, ch + mem::character::weapon), spare = mem_u32(rdram, ai + mem::ai_record::weapon);
    const uint32_t wish = mem_u8(rdram, ai + mem::ai_record::weapon_preference);
    mem_u8(rdram, ai + mem::ai_record::preference) = static_cast<uint8_t>(wish);
    mem_u8(rdram, ch + mem::character::spell_source) = 0;
    bool swap = false;
    if (wish == wish_hand) {
        mem_u8(rdram, c + mem::combatant::attack_mode) = mode_hand;
        swap = held != 0 && item_row_ok(rdram, ctx, held) == 0 && spare != 0 && item_row_ok(rdram, ctx, spare) == 1;
    } else if (wish == wish_missile) {
        mem_u8(rdram, c + mem::combatant::attack_mode) = mode_missile;
        swap = held != 0 && !ranged(rdram, held) && spare != 0 && ranged(rdram, spare);
    }
    if (swap) abi::call(SwapToSpareWeapon, rdram, ctx, ai);
    abi::call(ComputeCombatantReach, rdram, ctx, record_of(rdram) + mem::combat_state::weapon_reach, c);
    abi::call(ComputeCombatantReach, rdram, ctx, record_of(rdram) + mem::combat_state::spell_reach, c);
    abi::ret(ctx, swap ? 1 : 0);
}

GAME_FUNC(WalkToExitPoint) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return abi::ret(ctx, 0);
    StackFrame locals(ctx, 0x18);
    const uint32_t distance = locals.base() + 0x10;
    const uint32_t p = abi::call(FindNearestExitPoint, rdram, ctx, ai, distance);
    if (p == 0 || recomp::load_f32(rdram, distance) > game_float(rdram, mem::exit_walk_limit)) return abi::ret(ctx, 0);
    walk_partway(rdram, ctx, ai, recomp::load_f32(rdram, c + mem::combatant::x), recomp::load_f32(rdram, c + mem::combatant::y),
                 recomp::load_f32(rdram, p + mem::map_object::position), recomp::load_f32(rdram, p + mem::map_object::position + 8),
                 game_float(rdram, mem::exit_walk_step), actor);
    abi::ret(ctx, 1);
}

// A remembered target past the combatant list is nobody.
GAME_FUNC(CloseInOnTarget) {
    const uint32_t ai = abi::a0(ctx), c = ai_combatant(rdram, ai);
    const int32_t t = s8(mem_u8(rdram, ai + mem::ai_record::target));
    if (t < 0 || t >= static_cast<int32_t>(mem::combat_state::max_slots)) return abi::ret(ctx, 0);
    const uint32_t target = slot_combatant(rdram, static_cast<uint32_t>(t));
    if (target == 0) return abi::ret(ctx, 0);
    const uint32_t mine = actor_of(rdram, c), theirs = actor_of(rdram, target);
    if (mine == 0 || theirs == 0) return abi::ret(ctx, 0);
    abi::call(CombatDistance, rdram, ctx, target, c);
    const float dist = abi::f0(ctx);
    const float touch = recomp::load_f32(rdram, mine + mem::actor::effective_size) + recomp::load_f32(rdram, theirs + mem::actor::effective_size);
    if (dist > touch + game_float(rdram, mem::contact_margin)) return abi::ret(ctx, 0);
    if (dist == 0.0f) {
        abi::call(PrepareAiAction, rdram, ctx, ai);
        return abi::ret(ctx, 1);
    }
    const auto at = [&](uint32_t actor, uint32_t offset) { return recomp::load_f32(rdram, actor + offset); };
    walk_partway(rdram, ctx, ai, at(mine, mem::actor::position), at(mine, mem::actor::position + 8), at(theirs, mem::actor::position),
                 at(theirs, mem::actor::position + 8), (dist - touch) / dist, mine);
    abi::ret(ctx, 1);
}

}  // namespace game
