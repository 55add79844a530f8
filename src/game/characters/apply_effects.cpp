// Applying a status effect: what each kind does at once (shifts, combat flags, cures, moves,
// dispels, drains, the forced day phase) and the record stored for the kinds that last; the
// stamina effect, item enchantments and rebuilding a character's effects from its equipment.
#include <algorithm>

#include "characters/local.h"
#include "objects/objects.h"
#include "random/random.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Returned in place of a slot number when ApplyStatusEffect stores no record.
inline constexpr uint32_t kNone = 0xFFFF;
// Character-table indexes that some kinds single out.
inline constexpr uint32_t kWardedIndex = 172, kSideIndex = 170, kSideIndexA = 190, kSideIndexB = 182;

// A new 24-byte record in slot `slot`, filled.
void store_record(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t slot, uint32_t kind, uint32_t rank,
                  uint32_t duration, uint32_t power, uint32_t hostile) {
    // Whatever pointer the slot held is overwritten without being released, so callers must pass a
    // slot that FindFreeEffectSlot reported as free.
    const uint32_t e = alloc(rdram, ctx, mem::status_effect::size, mem::characters_tag);
    mem_u32(rdram, mem_u32(rdram, c + mem::character::effects) + 4 * slot) = e;
    call_game(rdram, ctx, InitStatusEffect, {e, kind, rank, duration, power, hostile});
}

// The combatant of each combat slot of the fight (none without a fight record).
template <typename F>
void each_combatant(uint8_t* rdram, F&& f) {
    const uint32_t fight = the_fight(rdram);
    if (fight == 0) return;
    const uint32_t n = mem_u8(rdram, fight + mem::combat_state::slot_count);
    for (uint32_t i = 0; i < n; i++)
        if (const uint32_t k = mem_u32(rdram, fight + mem::combat_state::combatants + 4 * i); k != 0) f(k);
}

// The mapping is not a plain offset: kinds 42 to 44 give 1 to 3, but 45 gives 5. Other kinds give
// 0.
uint32_t school_of_dispel(uint32_t kind) {
    switch (kind) {
    case 42: return 1;
    case 43: return 2;
    case 44: return 3;
    case 45: return 5;
    default: return 0;
    }
}

}  // namespace

// The switch carries out the kind's immediate action; a record is then stored unless the kind is
// instant (`store` false) or cannot take hold (`fresh` false). Returns the slot used, or kNone.
// `k` is the combatant and may be 0, as it is for item enchantments, so cases that write to the
// combatant test it first.
GAME_FUNC(ApplyStatusEffect) {
    const uint32_t c = abi::a0(ctx), kind = abi::a1(ctx) & 0xFFu, rank = abi::a2(ctx) & 0xFFu;
    const uint32_t duration = abi::a3(ctx), power = abi::arg(rdram, ctx, 4) & 0xFFu, k = abi::arg(rdram, ctx, 5);
    const uint32_t index = lookup(rdram, ctx, mem_u16(rdram, c + mem::character::id));
    const int32_t slot = static_cast<int32_t>(abi::call(FindFreeEffectSlot, rdram, ctx, c));
    // An effect takes hold only if the character does not already have this kind and a slot is
    // free; a negative slot means none is. Deciding this before the switch keeps a repeated cast
    // from shifting a statistic twice.
    bool fresh = abi::call(HasEffect, rdram, ctx, c, kind) == 0 && slot >= 0;
    bool store = true;
    uint32_t hostile = 0, stored_rank = rank;
    const uint32_t s = stats_of(rdram, c);
    // A raising shift is friendly, a lowering one hostile.
    const auto shift = [&](uint32_t i, int32_t n, bool hurts) {
        if (fresh) abi::call(ApplyStatShift, rdram, ctx, c, i, s8_word(n));
        hostile = hurts && fresh ? 1 : 0;
    };
    const auto toggle_side_if = [&](bool when) {
        // The flag is toggled, so a second application would undo the first; `fresh` prevents
        // that. If only the condition or the combatant is missing, a record is still stored,
        // marked as not hostile.
        if (!(fresh && k != 0 && when)) return;
        abi::call_at(rdram, ctx, fn::CombatantToggleFlags, {k, mem::combatant::flag_hostile});
        hostile = 1;
    };
    // Two points per rank, so rank 3 gives 6 and -6. The conversion to signed comes before the
    // negation.
    const int32_t up = static_cast<int32_t>(2 * rank), down = -static_cast<int32_t>(2 * rank);
    switch (kind) {
    case 0:
    case 24:
    case 36:
    case 56:
        hostile = fresh ? 1 : 0;
        break;
    case 1:
        store = false;
        // The removal depends on fight_exit_byte being nonzero, but the result is kNone either
        // way.
        if (k != 0 && mem_u8(rdram, mem::fight_exit_byte) != 0) abi::call_at(rdram, ctx, fn::RemoveCombatantFromField, {k});
        break;
    case 2:
        store = false;
        abi::call(CurePoisons, rdram, ctx, c, k, power);
        break;
    case 3:
    case 35:
    case 48:
        // The three kinds raise the same byte, so different ones active together add up.
        if (fresh) add_byte(rdram, mem_u32(rdram, c + mem::character::experience) + 2, 2 * rank);
        break;
    case 4: toggle_side_if(abi::call(IsSpecialCharacter, rdram, ctx, mem_u16(rdram, c + mem::character::id)) != 0); break;
    case 5: shift(strength, down, true); break;
    case 14: shift(intelligence, down, true); break;
    case 22: shift(endurance, down, true); break;
    case 31: shift(stamina, down, true); break;
    case 52: shift(dexterity, down, true); break;
    case 10: shift(strength, up, false); break;
    case 13: shift(intelligence, up, false); break;
    case 19: shift(endurance, up, false); break;
    case 32: shift(stamina, up, false); break;
    case 51: shift(dexterity, up, false); break;
    case 12:
        store = false;
        abi::call(MoveCombatantToTarget, rdram, ctx, c, k);
        break;
    case 16: toggle_side_if(true); break;
    case 17: toggle_side_if(index == kSideIndex); break;
    case 21:
        store = false;
        if (k != 0) abi::call(BuildSenseAuraText, rdram, ctx, k, rank);
        break;
    case 25:
    case 47:
        hostile = 1;
        if (!fresh) break;
        // Narrows `fresh`: without a combatant that has an AI record there is nothing to reduce,
        // and no record is stored.
        fresh = k != 0 && mem_u32(rdram, k + mem::combatant::ai) != 0;
        if (fresh) {
            const uint32_t creature = mem_u32(rdram, k + mem::combatant::ai);
            // Takes no more than the creature has, which keeps the byte from wrapping below 0, and
            // records the amount really taken. Rank 5 against a byte of 3 takes 3, leaves 0 and
            // stores rank 3.
            stored_rank = std::min<uint32_t>(rank, mem_u8(rdram, creature + mem::ai_record::row_byte));
            add_byte(rdram, creature + mem::ai_record::row_byte, 0u - stored_rank);
            mem_u8(rdram, creature + mem::ai_record::flags) |= 0x02;
        }
        break;
    case 26:
        if (fresh) {
            abi::call(DrainRandomStat, rdram, ctx, c, k, power, static_cast<uint32_t>(slot));
            // DrainRandomStat has already stored its own record in this slot. Going on to the
            // common ending would put a second record over it.
            return abi::ret(ctx, static_cast<uint32_t>(slot));
        }
        break;
    case 27: toggle_side_if(index == kSideIndexA || index == kSideIndexB); break;
    case 29:
    case 54:
        if (fresh) abi::call(ForceSkyPhase, rdram, ctx, c, kind);
        break;
    case 33:
        if (fresh) {
            // Limits the loss to the stamina that is left: rank 4 asks for 8, but a character with
            // 5 loses 5.
            const int32_t amount = std::min<int32_t>(up, stat(rdram, ctx, s, stamina));
            add_delta(rdram, ctx, s, stamina, negated(amount));
            hostile = 1;
        }
        break;
    case 34:
    case 53:
    case 57:
        // This one character is never caught by these.
        if (index == kWardedIndex) return abi::ret(ctx, kNone);
        if (fresh && k != 0) {
            abi::call_at(rdram, ctx, fn::CombatantClearFlags, {k, mem::combatant::flag_in_fight});
            hostile = 1;
        }
        break;
    case 37:
        if (fresh && k != 0) add_byte(rdram, k + mem::combatant::absorb, 3 * rank);
        break;
    case 42:
    case 43:
    case 44:
    case 45:
        store = false;
        abi::call(DispelEffectGroup, rdram, ctx, c, k, kind, power);
        break;
    case 49:
        if (fresh) abi::call_at(rdram, ctx, fn::SetHudShownB, {1});
        break;
    case 50:
        if (fresh) abi::call_at(rdram, ctx, fn::SetHudShownA, {1});
        break;
    case 55:
        if (fresh) abi::call(AdjustSkillLevel, rdram, ctx, skills_of(rdram, c), stealth, s8_word(6 * static_cast<int32_t>(rank)));
        break;
    // Kinds without a case have no immediate action but are still stored when fresh.
    default: break;
    }
    if (!store || !fresh) return abi::ret(ctx, kNone);
    store_record(rdram, ctx, c, static_cast<uint32_t>(slot), kind, stored_rank, duration, power, hostile);
    abi::ret(ctx, static_cast<uint32_t>(slot));
}

// Ends every kind-36 effect strictly weaker than the cure. A cure of 5 ends one of strength 4 and
// leaves one of strength 5.
GAME_FUNC(CurePoisons) {
    const uint32_t c = abi::a0(ctx), k = abi::a1(ctx);
    const int32_t strength = static_cast<int32_t>(abi::a2(ctx) & 0xFFu);
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = effect_at(rdram, c, j);
        if (e != 0 && mem_u8(rdram, e + mem::status_effect::id) == 36 && mem_s8(rdram, e + mem::status_effect::strength) < strength)
            abi::call(func_800724B8, rdram, ctx, c, j, k);
    }
}

// Moves the combatant to the fight's look point, or leaves it where it is if its footprint would
// cover a blocked cell there. The fight record is read without a test for 0, so a nonzero
// combatant must come from a running fight.
GAME_FUNC(MoveCombatantToTarget) {
    const uint32_t k = abi::a1(ctx), fight = the_fight(rdram);
    if (k == 0) return;
    const float fx = ld(rdram, fight + mem::combat_state::look_x), fy = ld(rdram, fight + mem::combat_state::look_y);
    // The blocked test works on whole cells, so 12.7 is checked as cell 12, while the position
    // stored below keeps its fraction.
    const uint32_t x = static_cast<uint32_t>(recomp::trunc_l_s(fx)) & 0xFFu;
    const uint32_t y = static_cast<uint32_t>(recomp::trunc_l_s(fy)) & 0xFFu;
    if (abi::call_at(rdram, ctx, fn::GridAreaHasBlocked, {fight + mem::combat_state::grid, x, y, mem_u8(rdram, k + mem::combatant::footprint)}) != 0) return;
    // The combatant's own address is passed as the vector because its position lies at the start
    // of the record.
    call_game(rdram, ctx, Vec2Set, {k, float_word(fx), float_word(fy)});
    abi::call_at(rdram, ctx, fn::IdleSlotActor, {k});
    abi::call_at(rdram, ctx, fn::PlaceActorAtCombatant, {k});
}

// A permanent hostile record whose strength byte names the drained statistic, so that ending
// it gives the amount back.
GAME_FUNC(DrainRandomStat) {
    const uint32_t c = abi::a0(ctx), slot = abi::a3(ctx) & 0xFFu;
    const uint32_t n = abi::call(RollDice, rdram, ctx, 1, 4) & 0xFFFFu;
    // The die counts from 1 and the table from 0, hence the subtraction.
    const uint32_t i = mem_u8(rdram, mem::drain_stats + n - 1);
    const uint32_t amount = abi::call(RollDice, rdram, ctx, 2, 6) & 0xFFu;
    abi::call(AddStatBonus, rdram, ctx, stats_of(rdram, c), i, 0u - amount);
    // The record's fields are reused: the amount goes in as the rank and the statistic's index as
    // the power. Both are needed to give back exactly what was taken.
    store_record(rdram, ctx, c, slot, 26, amount, lasting, i, 1);
}

// Day and night spells cancel each other on every combatant, then hold the sky.
GAME_FUNC(ForceSkyPhase) {
    const uint32_t kind = abi::a1(ctx) & 0xFFu, opposite = kind == 29 ? 54 : 29;
    each_combatant(rdram, [&](uint32_t k) {
        const uint32_t ch = mem_u32(rdram, k + mem::combatant::character);
        for (uint32_t j = 0; j < effect_slots; j++) {
            const uint32_t e = effect_at(rdram, ch, j);
            if (e == 0 || mem_u8(rdram, e + mem::status_effect::id) != opposite) continue;
            abi::call(func_800724B8, rdram, ctx, ch, j, k);
            // ApplyStatusEffect refuses a kind the character already has, so the search ends at
            // the first match.
            break;
        }
    });
    const uint32_t clock = the_clock(rdram);
    abi::call(PushSkyOverride, rdram, ctx, clock);
    // Done outside the combatant loop, so the sky changes even with no fight, when that loop
    // visits nobody. Kind 29 brings night and kind 54 sets phase 1.
    mem_u8(rdram, clock + mem::world_clock::phase) = kind == 29 ? night : 1;
}

// Ends all of the character's effects of one school or none of them. The first pass gathers the
// totals, because the decision has to be made before any effect is removed. Returns 1 if the group
// was dispelled, otherwise 0.
GAME_FUNC(DispelEffectGroup) {
    const uint32_t c = abi::a0(ctx), k = abi::a1(ctx), school = school_of_dispel(abi::a2(ctx) & 0xFFu);
    const uint32_t strength = abi::a3(ctx) & 0xFFu;
    uint32_t n = 0, sum = 0;
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = effect_at(rdram, c, j);
        if (e == 0 || mem_u8(rdram, e + mem::status_effect::school) != school) continue;
        n++;
        sum += static_cast<uint32_t>(static_cast<int32_t>(mem_s8(rdram, e + mem::status_effect::strength)));
    }
    // Compares the dispel with the group's average strength without dividing. For effects of 3 and
    // 6 the sum is 9: strength 4 gives 8 and fails, while strength 5 gives 10 and ends both, even
    // the stronger one.
    if (n == 0 || n * strength < sum) return abi::ret(ctx, 0);
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = effect_at(rdram, c, j);
        if (e != 0 && mem_u8(rdram, e + mem::status_effect::school) == school) abi::call(func_800724B8, rdram, ctx, c, j, k);
    }
    abi::ret(ctx, 1);
}

// No test for an effect already present: each cast adds one while a slot is free.
GAME_FUNC(AddStaminaEffect) {
    const uint32_t c = abi::a0(ctx), kind = abi::a1(ctx) & 0xFFu, rank = abi::a2(ctx) & 0xFFu;
    const uint32_t power = abi::a3(ctx) & 0xFFu, duration = abi::arg(rdram, ctx, 4), mode = abi::arg(rdram, ctx, 5);
    const int32_t slot = static_cast<int32_t>(abi::call(FindFreeEffectSlot, rdram, ctx, c));
    if (slot < 0) return;
    store_record(rdram, ctx, c, static_cast<uint32_t>(slot), kind, rank, duration, power, 0);
    const int32_t rise = static_cast<int32_t>(2 * rank);
    // A nonzero mode shifts the statistic through ApplyStatShift, as kind 32 does. Mode 0 instead
    // restores stamina, with the base value as the limit. The record is stored the same way in
    // both modes.
    if (mode != 0) {
        abi::call(ApplyStatShift, rdram, ctx, c, stamina, s8_word(rise));
        return;
    }
    const uint32_t s = stats_of(rdram, c);
    const int32_t base = base_stat(rdram, ctx, s, stamina), current = stat(rdram, ctx, s, stamina);
    // With a base of 20 and rank 3, the rise is 6: from 10 the full 6 is added, but from 17 only
    // 3, which stops at the base.
    add_delta(rdram, ctx, s, stamina, base < current + rise ? minus(base, current) : static_cast<uint32_t>(rise));
}

// Applies only effects whose duration is `lasting`; an item with a timed effect is passed over. A
// zero item is accepted, so callers can hand over empty equipment places untested.
GAME_FUNC(ApplyItemEnchantment) {
    const uint32_t c = abi::a0(ctx), item = abi::a1(ctx);
    if (item == 0) return;
    const uint32_t e = mem_u32(rdram, item + mem::item_record::effect);
    if (e == 0 || mem_u32(rdram, e + mem::status_effect::duration) != lasting) return;
    // Goes through the ordinary path, so a second item with the same kind of effect adds nothing.
    // The final 0 means no combatant, which leaves out the actions that need one.
    call_game(rdram, ctx, ApplyStatusEffect,
              {c, mem_u8(rdram, e + mem::status_effect::id), mem_u8(rdram, e + mem::status_effect::rank), lasting, mem_u8(rdram, e + mem::status_effect::strength), 0});
}

// A kind-16 potion effect outlives the rebuild; everything else is ended and the permanent
// enchantments of armour, shield and worn items are applied again.
GAME_FUNC(RebuildEquipmentEffects) {
    // Old effects must all be ended before the equipment is read. One left in place would make
    // ApplyStatusEffect treat the item's effect as already present and refuse it, and could keep a
    // slot the new effects need.
    const uint32_t c = abi::a0(ctx);
    if (has_potion_slots(rdram, c))
        for (uint32_t j = 0; j < potion_slots; j++) {
            const uint32_t r = potion_at(rdram, c, j);
            if (r != 0 && mem_u8(rdram, r + mem::potion_effect::kind) != 16) abi::call(RemovePotionEffect, rdram, ctx, c, j);
        }
    for (uint32_t j = 0; j < effect_slots; j++)
        if (effect_at(rdram, c, j) != 0) abi::call(func_800724B8, rdram, ctx, c, j, 0);
    const uint32_t pair = mem_u32(rdram, c + mem::character::armour);
    abi::call(ApplyItemEnchantment, rdram, ctx, c, mem_u32(rdram, pair + 0));
    abi::call(ApplyItemEnchantment, rdram, ctx, c, mem_u32(rdram, pair + 4));
    // The worn list is walked to its full capacity rather than to a count; empty entries are 0 and
    // are ignored by ApplyItemEnchantment.
    const uint32_t worn = mem_u32(rdram, mem_u32(rdram, c + mem::character::worn) + mem::item_list_record::array);
    for (uint32_t j = 0; j < worn_capacity; j++)
        abi::call(ApplyItemEnchantment, rdram, ctx, c, mem_u32(rdram, worn + 4 * j));
}

}  // namespace game
