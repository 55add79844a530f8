// The fifteen status-effect slots of a character: queries, the stat shifts effects make with
// the limit that keeps a shift from killing, ending one effect with the undo of what it
// changed, and freeing them all.
#include "characters/local.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Whether the limit guards this statistic now (Endurance always, level while Endurance is 0),
// and its current value read as a signed byte.
bool guarded(uint8_t* rdram, uint32_t c, uint32_t i) {
    if (i == endurance) return true;
    return i == level && mem_s8(rdram, stats_of(rdram, c) + mem::stats_record::current + endurance) == 0;
}
// Signed, so a stored 0xFF counts as -1 in the limits below and not as 255.
int32_t current_byte(uint8_t* rdram, uint32_t c, uint32_t i) {
    return mem_s8(rdram, stats_of(rdram, c) + mem::stats_record::current + i);
}

// Shared by applying and reverting: the limit function trims the shift and the change function
// gets only the trimmed value. A dead character is left as it is.
void shift_with(uint8_t* rdram, recomp_context* ctx, GameFunction limit, GameFunction change) {
    const uint32_t c = abi::a0(ctx), i = abi::a1(ctx) & 0xFFu, shift = s8_word(static_cast<int32_t>(abi::a2(ctx)));
    if (abi::call(IsDead, rdram, ctx, c) != 0) return;
    const uint32_t d = abi::call(limit, rdram, ctx, c, i, shift);
    abi::call(change, rdram, ctx, stats_of(rdram, c), i, s8_word(static_cast<int32_t>(d)));
}

// The combatant's side flag back to its starting side.
void restore_side(uint8_t* rdram, recomp_context* ctx, uint32_t k) {
    // The creature flag tells the starting side: with it the hostile flag is set, without it
    // cleared.
    const bool start = (mem_u16(rdram, k + mem::combatant::flags) & mem::combatant::flag_creature) != 0;
    abi::call_at(rdram, ctx, start ? fn::CombatantSetFlags : fn::CombatantClearFlags, {k, mem::combatant::flag_hostile});
}

}  // namespace

GAME_FUNC(HasEffect) {
    const uint32_t c = abi::a0(ctx), kind = abi::a1(ctx) & 0xFFu;
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = effect_at(rdram, c, j);
        if (e != 0 && mem_u8(rdram, e + mem::status_effect::id) == kind) return abi::ret(ctx, 1);
    }
    abi::ret(ctx, 0);
}

// Gives the lowest empty index, or 0xFFFFFFFF when all the slots are taken.
GAME_FUNC(FindFreeEffectSlot) {
    const uint32_t c = abi::a0(ctx);
    for (uint32_t j = 0; j < effect_slots; j++)
        if (effect_at(rdram, c, j) == 0) return abi::ret(ctx, j);
    abi::ret(ctx, 0xFFFFFFFFu);
}

// Frees the records without UndoEffect, so stat shifts and other changes the effects made stay.
// The slot table itself is kept, with its entries at 0.
GAME_FUNC(FreeAllEffects) {
    const uint32_t c = abi::a0(ctx), slots = mem_u32(rdram, c + mem::character::effects);
    if (slots == 0) return;
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = mem_u32(rdram, slots + 4 * j);
        if (e == 0) continue;
        // The visual is released while the effect's record still exists, since the call takes that
        // record.
        abi::call(ReleaseStatusVisual, rdram, ctx, e);
        release(rdram, ctx, e, mem::characters_tag);
        mem_u32(rdram, slots + 4 * j) = 0;
    }
}

// A shift never takes a guarded statistic below 1.
GAME_FUNC(ClampRaiseDelta) {
    const uint32_t c = abi::a0(ctx), i = abi::a1(ctx) & 0xFFu;
    const int32_t shift = static_cast<int8_t>(abi::a2(ctx));
    if (!guarded(rdram, c, i)) return abi::ret(ctx, s8_word(shift));
    const int32_t v = current_byte(rdram, c, i);
    // With a value of 10, a shift of -9 passes and leaves 1, while -12 is cut to 1 - 10 = -9.
    abi::ret(ctx, s8_word(-shift < v ? shift : 1 - v));
}

// The counterpart for a shift that will be subtracted, so here it is a positive shift that can
// bring the value too low.
GAME_FUNC(ClampLowerDelta) {
    const uint32_t c = abi::a0(ctx), i = abi::a1(ctx) & 0xFFu;
    const int32_t shift = static_cast<int8_t>(abi::a2(ctx));
    if (!guarded(rdram, c, i)) return abi::ret(ctx, s8_word(shift));
    const int32_t v = current_byte(rdram, c, i);
    // With a value of 10, a shift of 12 is cut to 9, which again leaves 1.
    abi::ret(ctx, s8_word(shift < v ? shift : v - 1));
}

GAME_FUNC(ApplyStatShift) { shift_with(rdram, ctx, ClampRaiseDelta, AddStatBonus); }
GAME_FUNC(RevertStatShift) { shift_with(rdram, ctx, ClampLowerDelta, RemoveStatBonus); }

// What applying the effect changed, taken back by kind; the combatant's changes only in a
// fight.
GAME_FUNC(UndoEffect) {
    const uint32_t c = abi::a0(ctx), j = abi::a1(ctx) & 0xFFu, k = abi::a2(ctx);
    const uint32_t e = effect_at(rdram, c, j);
    if (e == 0) return;
    const uint32_t kind = mem_u8(rdram, e + mem::status_effect::id), rank = mem_u8(rdram, e + mem::status_effect::rank);
    // Reverting subtracts, so the signs follow what the effect did. At rank 3, up is 6 and takes a
    // bonus off again; down is -6 and gives back what a penalty took.
    const uint32_t up = s8_word(static_cast<int32_t>(2 * rank)), down = s8_word(-static_cast<int32_t>(2 * rank));
    const auto revert = [&](uint32_t i, uint32_t shift) { abi::call(RevertStatShift, rdram, ctx, c, i, shift); };
    switch (kind) {
    case 3:
    case 35:
    case 48:
        // The unsigned negative makes the addition a subtraction: rank 3 takes 6 off the byte.
        add_byte(rdram, mem_u32(rdram, c + mem::character::experience) + 2, 0u - 2 * rank);
        break;
    case 4:
    case 16:
    case 17:
    case 27:
        if (k != 0) restore_side(rdram, ctx, k);
        break;
    case 5: revert(strength, down); break;
    case 10: revert(strength, up); break;
    // Sets a fixed value; the weather from before the effect is not looked up.
    case 11: mem_u8(rdram, the_clock(rdram) + mem::world_clock::weather) = 1; break;
    case 13: revert(intelligence, up); break;
    case 14: revert(intelligence, down); break;
    case 19: revert(endurance, up); break;
    case 22: revert(endurance, down); break;
    case 25:
    case 47:
        // Both the combatant and its AI record must exist before the rank is added back to the row
        // byte.
        if (k != 0 && mem_u32(rdram, k + mem::combatant::ai) != 0)
            add_byte(rdram, mem_u32(rdram, k + mem::combatant::ai) + mem::ai_record::row_byte, rank);
        break;
    // The record's strength byte serves as the index of the statistic here, and the shift is the
    // rank itself, not twice the rank.
    case 26: revert(mem_u8(rdram, e + mem::status_effect::strength), s8_word(-static_cast<int32_t>(rank))); break;
    case 29:
    case 54: {
        // Without a fight record there is no saved phase: the next refresh derives it.
        const uint32_t clock = the_clock(rdram), fight = the_fight(rdram);
        abi::call(PopSkyOverride, rdram, ctx, clock);
        // Written after the pop, so the phase kept in the fight record is the one that stays.
        if (fight != 0) mem_u8(rdram, clock + mem::world_clock::phase) = mem_u8(rdram, fight + mem::combat_state::sky);
        break;
    }
    case 31: revert(stamina, down); break;
    case 32: revert(stamina, up); break;
    case 34:
    case 53:
    case 57:
        if (k != 0) abi::call_at(rdram, ctx, fn::CombatantSetFlags, {k, mem::combatant::flag_in_fight});
        break;
    case 51: revert(dexterity, up); break;
    case 52: revert(dexterity, down); break;
    case 55:
        // Six levels per rank, so rank 2 takes off 12. This goes straight to the skill and not
        // through the limits for statistics.
        abi::call(AdjustSkillLevel, rdram, ctx, skills_of(rdram, c), stealth,
                  s8_word(-static_cast<int32_t>(6 * rank)));
        break;
    default: break;
    }
}

// Ends one effect. The undo must come first because it finds the record through the slot and reads
// its kind and rank; only then are the visual and the record released.
GAME_FUNC(func_800724B8) {
    const uint32_t c = abi::a0(ctx), j = abi::a1(ctx) & 0xFFu, k = abi::a2(ctx);
    const uint32_t e = effect_at(rdram, c, j);
    if (e == 0) return;
    abi::call(UndoEffect, rdram, ctx, c, j, k);
    abi::call(ReleaseStatusVisual, rdram, ctx, e);
    release(rdram, ctx, e, mem::characters_tag);
    // The cleared entry makes the slot free again and keeps a second call from undoing the same
    // effect twice.
    mem_u32(rdram, mem_u32(rdram, c + mem::character::effects) + 4 * j) = 0;
}

GAME_FUNC(IsCurableEffect) {
    const uint32_t e = abi::a1(ctx);
    if (e == 0) return abi::ret(ctx, 0);
    const uint32_t kind = mem_u8(rdram, e + mem::status_effect::id);
    // The list holds at most 7 kinds; a shorter one is closed by list_end.
    for (uint32_t i = 0; i < 7; i++) {
        const uint8_t listed = mem_u8(rdram, mem::curable_kinds + i);
        if (listed == list_end) break;
        if (listed == kind) return abi::ret(ctx, 1);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(RemoveAllPotionEffects) {
    const uint32_t c = abi::a0(ctx);
    if (!has_potion_slots(rdram, c)) return;
    // Every potion slot is passed on without a look at whether it is in use.
    for (uint32_t j = 0; j < potion_slots; j++) abi::call(RemovePotionEffect, rdram, ctx, c, j);
}

}  // namespace game
