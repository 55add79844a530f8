// Item use (attack mode 3): a potion is drunk, anything of sub-kind 0..3 is thrown. A throw
// rolls its own hit chance; a hit lands on the ground below the target's cell, where the
// world later sets off the blast, whose damage falls with the squared grid distance from the
// impact cell; a miss lands at the target's actor. Party members spend the item from the
// party stock and leave item mode when none of its kind is left.
#include <algorithm>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "objects/objects.h"
#include "random/random.h"
#include "recomp/fatal.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

inline constexpr uint32_t kind_lasting_blast = 2;  // the blast that wears the stamina down

void set_request(uint8_t* rdram, uint32_t actor, uint16_t code) {
    if (actor != 0) mem_u16(rdram, actor + mem::actor::anim) = code;
}
// The thrower learns, turns to throw and spends the item.
void finish_throw(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t points) {
    abi::call(MaybeImproveSkill, rdram, ctx, a, points, throw_skill);
    set_request(rdram, actor_of(rdram, a), request_throw);
    abi::call(SpendThrownItem, rdram, ctx, a);
}
uint32_t stock_id(uint8_t* rdram, uint32_t c) { return item_stock_type | mem_u8(rdram, c + mem::combatant::item_kind); }
// The blast's division, with the game's trap on a zero divisor.
uint32_t blast_share(int32_t amount, uint32_t divisor) {
    if (divisor == 0) recomp::do_break(mem::blast_trap);
    return static_cast<uint32_t>(amount / static_cast<int32_t>(divisor));
}

}  // namespace

GAME_FUNC(UseCombatItem) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    if (abi::call(ApplyPotion, rdram, ctx, a, b) != 0) {
        abi::call(SpendThrownItem, rdram, ctx, a);
        abi::ret(ctx, 0);
        return;
    }
    StackFrame locals(ctx, 0x40);
    const uint32_t cell = locals.base() + 0x18, p1 = locals.base() + 0x20, p2 = locals.base() + 0x30;
    abi::call(Vec2RoundCell, rdram, ctx, b, cell, cell + 1);
    abi::call(CombatDistance, rdram, ctx, a, b);
    const uint32_t d = to_unsigned(abi::f0(ctx), game_float(rdram, mem::throw_threshold)) & 0xFFu;
    const int16_t chance = static_cast<int16_t>(
        call_game(rdram, ctx, ComputeThrowHitChance, {a, b, mem_u8(rdram, cell), mem_u8(rdram, cell + 1), d}));
    const int16_t roll = static_cast<int16_t>(abi::call(RollDice, rdram, ctx, 1, 100));
    const int16_t r = static_cast<int16_t>(
        abi::call(CriticalRoll, rdram, ctx, a, s16_word(roll), s16_word(chance), throw_critical_skill));
    const uint32_t points =
        learning_value(abi::call(GetSkillLevelB, rdram, ctx, fighter_skills(rdram, a), throw_skill) & 0xFFu);
    if (r >= chance) {
        abi::call(ThrowAtTargetActor, rdram, ctx, a, b, points);
        abi::ret(ctx, 0);
        return;
    }
    abi::call_at(rdram, ctx, fn::func_8000A234,
                 {a, cell, cell + 1, r != roll ? 1u : 0u, s16_word(static_cast<int16_t>(chance - r)), d});
    const float bx = static_cast<float>(mem_u8(rdram, cell)), by = static_cast<float>(mem_u8(rdram, cell + 1));
    call_game(rdram, ctx, Vec3Set, {p1, abi::float_bits(bx), abi::float_bits(throw_ray_top), abi::float_bits(by)});
    call_game(rdram, ctx, Vec3Set, {p2, abi::float_bits(bx), abi::float_bits(throw_ray_bottom), abi::float_bits(by)});
    const uint32_t owner = mem_u32(rdram, mem::terrain_record) + mem::terrain::collision;
    if (call_game(rdram, ctx, RayCastCollision, {owner, p1, p2, abi::float_bits(throw_ray_radius), mem::impact_point, 0, 0}) == 0)
        call_game(rdram, ctx, Vec3Set, {mem::impact_point, abi::float_bits(bx), abi::float_bits(0.0f), abi::float_bits(by)});
    const uint32_t dmg = abi::call(RollThrownItemDamage, rdram, ctx, a);
    format_combat_text(rdram, ctx, text_attack, fighter_name(rdram, a), fighter_name(rdram, b));
    show_message_buffer(rdram, ctx);
    const uint32_t record = record_of(rdram);
    mem_u8(rdram, record + mem::combat_state::impact_x) = mem_u8(rdram, cell);
    mem_u8(rdram, record + mem::combat_state::impact_y) = mem_u8(rdram, cell + 1);
    mem_u8(rdram, a + mem::combatant::last_damage) = static_cast<uint8_t>(dmg);
    finish_throw(rdram, ctx, a, points);
    abi::ret(ctx, 0);
}

// The third and fourth arguments are not read: the chance depends on the distance alone.
GAME_FUNC(ComputeThrowHitChance) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), d = abi::arg(rdram, ctx, 4) & 0xFFu;
    const uint32_t skills = fighter_skills(rdram, a);
    uint32_t c = 2u * abi::call(GetSkillLevel, rdram, ctx, skills, defence_skill);
    c += 6u * abi::call(GetSkillLevelB, rdram, ctx, skills, throw_skill);
    uint32_t own = fighter_stat(rdram, ctx, a, 0);
    own += fighter_stat(rdram, ctx, a, 2);
    own += fighter_base_stat(rdram, ctx, a, 6);
    c += own + throw_base;
    c -= (abi::call(CombatantShieldDefence, rdram, ctx, b) >> 1) & 0xFFu;
    c -= fighter_stat(rdram, ctx, b, 2);
    c -= fighter_base_stat(rdram, ctx, b, 6);
    if (d > 6) c -= d - 5;
    const uint32_t behind = abi::call(IsAttackFromBehind, rdram, ctx, a, b);
    c = call_game(rdram, ctx, AddChanceBonuses, {a, s16_word(static_cast<int16_t>(c)), behind, 0, behind_step});
    if (fighter_stat(rdram, ctx, b, stamina) == 0) c += 10;
    if (mem_u8(rdram, b + mem::combatant::changes) != 0) c -= 20;
    if ((mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_restless) != 0) c -= 25;
    c = call_game(rdram, ctx, ApplyWeatherPenalty, {a, s16_word(static_cast<int16_t>(c)), 20, 10, 30, d});
    c = abi::call(ApplySkyFitFactor, rdram, ctx, a, s16_word(static_cast<int16_t>(c)));
    const int16_t chance = static_cast<int16_t>(abi::call(ApplyStanceFactor, rdram, ctx, a, s16_word(static_cast<int16_t>(c))));
    abi::ret(ctx, s16_word(chance < static_cast<int16_t>(chance_floor) ? static_cast<int16_t>(chance_floor) : chance));
}

// A miss: the item falls at the target's figure, at the height of its body.
GAME_FUNC(ThrowAtTargetActor) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), points = abi::a2(ctx) & 0xFFu;
    const uint32_t actor = actor_of(rdram, b);
    if (actor != 0) {
        abi::call(Vec3Copy, rdram, ctx, actor + mem::actor::position, mem::impact_point);
        abi::call(GetIdHeight, rdram, ctx, mem_u32(rdram, mem::entity_table), mem_u16(rdram, character_of(rdram, b) + mem::character::id));
        const float body = game_float(rdram, mem::throw_height_scale) * abi::f0(ctx) - recomp::load_f32(rdram, actor + mem::actor::height);
        recomp::store_f32(rdram, mem::impact_height, body + recomp::load_f32(rdram, mem::impact_height));
    }
    finish_throw(rdram, ctx, a, points >> 1);
    format_combat_text(rdram, ctx, text_attack, fighter_name(rdram, a), fighter_name(rdram, b));
    show_message_line(rdram, ctx);
    format_combat_text(rdram, ctx, text_throw_missed, fighter_name(rdram, a));
    set_pending_line(rdram, ctx);
}

// All three rolls are drawn every time, whatever the sub-kind; a sub-kind past the four
// thrown ones does no damage.
GAME_FUNC(RollThrownItemDamage) {
    const uint32_t kind = mem_u8(rdram, abi::a0(ctx) + mem::combatant::item_kind);
    const uint32_t four = abi::call(RollDice, rdram, ctx, 4, 6);
    const uint32_t eight = abi::call(RollDice, rdram, ctx, 8, 6);
    const uint32_t two = abi::call(RollDice, rdram, ctx, 2, 6);
    const uint32_t table[4] = {four, eight, 15, two};
    abi::ret(ctx, kind < 4 ? s16_word(static_cast<int16_t>(table[kind])) : 0u);
}

// Bystanders keep at least 1 hit point (or 1 point of stamina); only the aimed target can fall.
GAME_FUNC(ApplyThrownItemBlast) {
    const uint32_t t = abi::a0(ctx), b = abi::a1(ctx);
    const int32_t dmg = static_cast<int16_t>(abi::a2(ctx));
    const uint32_t record = record_of(rdram);
    const uint32_t ix = mem_u8(rdram, record + mem::combat_state::impact_x), iy = mem_u8(rdram, record + mem::combat_state::impact_y);
    const uint32_t kind = mem_u8(rdram, t + mem::combatant::item_kind);
    const uint32_t e = kind == blast_effect_kind ? abi::call(RollDice, rdram, ctx, 2, 6) & 0xFFFFu : 0u;
    const uint32_t end = std::min<uint32_t>(mem_u8(rdram, record + mem::combat_state::slot_count), mem::combat_state::max_slots);
    StackFrame locals(ctx, 0x20);
    const uint32_t cell = locals.base() + 0x18;
    // Every combatant's cell and distance: worked out in place while those routines run as
    // built (the cell still written where the call writes it, v0 left as the distance's).
    const bool cells_direct = unpatched({Vec2RoundCell, Vec2RoundX, Vec2RoundY, GridSquaredDistance});
    // The figure's visual attached in place of the call while AttachEffectVisual is unpatched.
    const bool visual_direct = unpatched(AttachEffectVisual);
    // The functions the figures' visuals and numbers reach through the function table, each
    // looked up where it is first called and kept for the blast's later figures.
    GameFunction start_visual = nullptr, show_numbers = nullptr;
    auto attach_visual = [&](uint32_t slot, uint32_t ch) __attribute__((always_inline)) {
        if (!visual_direct) {
            abi::call(AttachEffectVisual, rdram, ctx, slot, kind, ch);
            return;
        }
        abi::set_args(ctx, slot, kind, ch);
        attach_effect_visual(rdram, ctx, start_visual);
    };
    for (uint32_t i = 0; i < end; i++) {
        const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
        if (c == 0) continue;
        const uint32_t ch = character_of(rdram, c);
        if (abi::call(IsDead, rdram, ctx, ch) != 0) continue;
        uint32_t q;
        if (cells_direct) {
            const uint8_t x = round_half_away(rdram, ld(rdram, c + mem::combatant::x), mem::round_x);
            const uint8_t y = round_half_away(rdram, ld(rdram, c + mem::combatant::y), mem::round_y);
            mem_u8(rdram, cell) = x;
            mem_u8(rdram, cell + 1) = y;
            const int32_t dx = static_cast<int32_t>(ix) - x, dy = static_cast<int32_t>(iy) - y;
            const uint32_t squared = static_cast<uint32_t>(dx * dx + dy * dy) & 0xFFFFu;
            abi::ret(ctx, squared);
            q = squared & 0xFFu;
        } else {
            abi::call(Vec2RoundCell, rdram, ctx, c, cell, cell + 1);
            q = abi::call(GridSquaredDistance, rdram, ctx, ix, iy, mem_u8(rdram, cell), mem_u8(rdram, cell + 1)) & 0xFFu;
        }
        const uint32_t share = q < 2 ? 1 : q;
        const uint32_t slot = mem_u8(rdram, c + mem::combatant::actor_slot);
        if (kind == blast_effect_kind && e >= share) {
            abi::call(AddPotionEffect, rdram, ctx, ch, blast_effect_kind, e / share, potion_ticks);
            attach_visual(slot, ch);
            continue;
        }
        if (dmg < static_cast<int32_t>(share)) continue;
        const bool aimed = c == b;
        int32_t x = static_cast<int16_t>(blast_share(dmg, share));
        if (aimed) abi::call(ShowDamageMessage, rdram, ctx, t, b, s16_word(static_cast<int16_t>(x)));
        const bool lasting = kind == kind_lasting_blast;
        if (!aimed) {
            const uint32_t left = lasting ? fighter_stat(rdram, ctx, c, stamina) : abi::call(GetHP, rdram, ctx, ch);
            x = std::min(x, static_cast<int32_t>(static_cast<int16_t>(left)) - 1);
        }
        if (x > 0) {
            if (lasting)
                abi::call(TakeDamageRest, rdram, ctx, ch, static_cast<uint32_t>(x));
            else
                abi::call(TakeDamage, rdram, ctx, ch, static_cast<uint32_t>(x), c);
            attach_visual(slot, ch);
        }
        mem_u8(rdram, c + mem::combatant::last_damage) = static_cast<uint8_t>(x);
        if (aimed) abi::call(ReportLethalHit, rdram, ctx, t, b, s16_word(static_cast<int16_t>(x)));
        const uint32_t actor = actor_of(rdram, c);
        if (actor != 0) {
            mem_u16(rdram, actor + mem::actor::anim) = request_hit;
            if (!aimed) {
                if (show_numbers == nullptr) show_numbers = recomp::get_function(fn::ShowDamageNumbers);
                // call_at's frame, registers and stack word for five words.
                StackFrame frame(ctx, 16 + 4 * 5);
                abi::set_args(ctx, actor, mem_u8(rdram, c + mem::combatant::last_damage), 0, 0);
                mem_u32(rdram, frame.base() + 16) = ch;
                show_numbers(rdram, ctx);
                mem_u8(rdram, c + mem::combatant::last_damage) = 0;
            }
        }
    }
}

// Game-steered combatants throw from their own kit and spend nothing.
GAME_FUNC(SpendThrownItem) {
    const uint32_t c = abi::a0(ctx);
    if (mem_u32(rdram, c + mem::combatant::ai) != 0) return;
    inventory_call(rdram, ctx, inv_remove, stock_id(rdram, c), 1);
    abi::call(EndItemMode, rdram, ctx, c);
}

GAME_FUNC(EndItemMode) {
    const uint32_t c = abi::a0(ctx);
    const uint16_t flags = mem_u16(rdram, c + mem::combatant::flags);
    if ((flags & help_modes) != 0) {
        mem_u16(rdram, c + mem::combatant::flags) = static_cast<uint16_t>(flags & ~help_modes);
        return;
    }
    if (mem_u8(rdram, c + mem::combatant::attack_mode) != mode_item) return;
    if (mem_u8(rdram, c + mem::combatant::item_kind) > 3) {
        mem_u8(rdram, c + mem::combatant::attack_mode) = mem_u8(rdram, c + mem::combatant::return_mode);
    } else {
        if (abi::call(HasId, rdram, ctx, party_inventory(rdram), stock_id(rdram, c)) != 0) return;
        mem_u8(rdram, c + mem::combatant::attack_mode) = mode_none;
    }
    abi::call(RefreshCombatantHeldModels, rdram, ctx, c);
}

}  // namespace game
