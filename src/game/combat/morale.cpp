// Morale: two six-sided dice against a threshold of 2 to 11, a roll above it failing. A
// reserve creature of the encounter may refuse to join the fight; an AI combatant may start
// to flee at the start of its turn. The threshold starts from the creature's morale value and
// moves with the fight: the sides' losses, the enemy leader's presence and own threshold,
// exhaustion, lasting effects and the sky state. The counting works in signed bytes.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/ai_local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

int8_t plus(int8_t m, int32_t d) { return static_cast<int8_t>(static_cast<uint8_t>(m + d)); }
int8_t clamp_threshold(int8_t m) {
    return static_cast<int8_t>(m < morale_low ? morale_low : m > morale_high ? morale_high : m);
}

bool at_most_half_enemies_left(uint8_t* rdram, uint32_t record) {
    return (mem_u8(rdram, record + mem::combat_state::enemy_slots) >> 1) >= mem_u8(rdram, record + mem::combat_state::enemies_left);
}

// The enemy leader's combatant, 0 when its index names no one.
uint32_t leader_of(uint8_t* rdram, uint32_t record) {
    const uint32_t i = mem_u8(rdram, record + mem::combat_state::leader);
    return i < mem::combat_state::max_slots ? mem_u32(rdram, record + mem::combat_state::combatants + 4 * i) : 0u;
}

// What the leader means to a follower: -4 once its slot was emptied or it left the fight, and
// its own threshold's boldness (+1 from 8 to 10, +2 from 11).
int8_t leader_terms(uint8_t* rdram, recomp_context* ctx, int8_t m) {
    const uint32_t record = record_of(rdram), leader = leader_of(rdram, record);
    if (mem_u32(rdram, record + mem::combat_state::leader_gone) != 0 || leader == 0 ||
        abi::call(CombatantFlagBit1, rdram, ctx, leader) == 0)
        m = plus(m, -4);
    const uint32_t t = mem_u8(rdram, record + mem::combat_state::leader_byte);
    if (t >= 8 && t <= 10) m = plus(m, 1);
    if (t >= 11) m = plus(m, 2);
    return m;
}

bool exhausted(uint8_t* rdram, recomp_context* ctx, uint32_t c) { return fighter_stat(rdram, ctx, c, stamina) == 0; }

// Whether one of the character's lasting effects is still running.
bool effect_running_on(uint8_t* rdram, uint32_t c) {
    const uint32_t effects = mem_u32(rdram, character_of(rdram, c) + mem::character::effects);
    if (effects == 0) return false;
    for (uint32_t k = 0; k < slot_entry_count; k++) {
        const uint32_t e = mem_u32(rdram, effects + 4 * k);
        if (e != 0 && mem_u32(rdram, e + mem::status_effect::word) != 0) return true;
    }
    return false;
}

uint32_t roll_2d6(uint8_t* rdram, recomp_context* ctx) { return abi::call_at(rdram, ctx, fn::RollDice, {2, 6}) & 0xFFu; }

}  // namespace

GAME_FUNC(CreatureMoraleFails) {
    const uint32_t record = record_of(rdram);
    if (mem_u32(rdram, record + mem::combat_state::can_flee) == 0) return abi::ret(ctx, 0);
    const uint32_t row = record_at(rdram, entity, lookup(rdram, ctx, abi::a0(ctx)));
    int8_t m = recomp::mem_s8(rdram, row + mem::character_row::morale);
    if (m >= morale_never || at_most_half_enemies_left(rdram, record)) return abi::ret(ctx, 0);
    if (abi::call(FitsSkyState, rdram, ctx, mem_u8(rdram, row + mem::character_row::hands) == 2 ? 2u : 1u) != 0) m = plus(m, -1);
    m = clamp_threshold(leader_terms(rdram, ctx, m));
    abi::ret(ctx, static_cast<int32_t>(roll_2d6(rdram, ctx)) > m ? 1 : 0);
}

GAME_FUNC(ComputeMoraleThreshold) {
    const uint32_t c = abi::a0(ctx), follower = abi::a1(ctx), ai = mem_u32(rdram, c + mem::combatant::ai);
    const uint32_t record = record_of(rdram);
    mem_u8(rdram, ai + mem::ai_record::flags) &= static_cast<uint8_t>(~ai_test_requested);
    int8_t m = recomp::mem_s8(rdram, ai + mem::ai_record::row_byte);
    const uint32_t flags = mem_u8(rdram, ai + mem::ai_record::flags);
    if (abi::call(CombatantFitsSkyState, rdram, ctx, c) != 0) m = plus(m, -1);
    if ((flags & ai_timid) != 0) m = plus(m, -2);
    if (exhausted(rdram, ctx, c)) m = plus(m, -1);
    if ((mem_u8(rdram, record + mem::combat_state::enemy_slots) >> 1) > mem_u8(rdram, record + mem::combat_state::enemies_left)) m = plus(m, -1);
    if (effect_running_on(rdram, c)) m = plus(m, -1);
    if (mem_u8(rdram, record + mem::combat_state::party_left) < (mem_u8(rdram, record + mem::combat_state::party_slots) >> 1)) m = plus(m, 2);
    if (abi::call(SpellTargetsFriends, rdram, ctx, c) == 0) {
        const int32_t t = s8(mem_u8(rdram, ai + mem::ai_record::target));
        const uint32_t target = t >= 0 && t < static_cast<int32_t>(mem::combat_state::max_slots) ? slot_combatant(rdram, static_cast<uint32_t>(t)) : 0u;
        if (target != 0 && exhausted(rdram, ctx, target)) m = plus(m, 3);
    }
    if ((flags & ai_bold) != 0) m = plus(m, 2);
    if (follower != 0) m = leader_terms(rdram, ctx, m);
    m = clamp_threshold(m);
    if (follower == 0) mem_u8(rdram, record + mem::combat_state::leader_byte) = static_cast<uint8_t>(m);
    abi::ret(ctx, static_cast<uint8_t>(m));
}

GAME_FUNC(MoraleCheckApplies) {
    const uint32_t c = abi::a0(ctx), ai = mem_u32(rdram, c + mem::combatant::ai);
    const uint32_t flags = mem_u8(rdram, ai + mem::ai_record::flags);
    bool applies;
    if ((flags & ai_test_requested) != 0 || static_cast<int32_t>(fighter_stat(rdram, ctx, c, stamina)) <= 0)
        applies = true;
    else
        applies = (flags & ai_fleeing) == 0 && at_most_half_enemies_left(rdram, record_of(rdram));
    abi::ret(ctx, applies ? 1 : 0);
}

// The leader's threshold is refreshed only while it still stands in its slot.
GAME_FUNC(CombatantMoraleCheck) {
    const uint32_t c = abi::a0(ctx), ai = mem_u32(rdram, c + mem::combatant::ai), record = record_of(rdram);
    if (abi::a1(ctx) == 0 || mem_u8(rdram, ai + mem::ai_record::row_byte) >= morale_never) return;
    if (abi::call(MoraleCheckApplies, rdram, ctx, c) == 0) return;
    const uint32_t leader = leader_of(rdram, record);
    if (mem_u32(rdram, record + mem::combat_state::leader_gone) == 0 && leader != 0 && mem_u32(rdram, leader + mem::combatant::ai) != 0)
        abi::call(ComputeMoraleThreshold, rdram, ctx, leader, 0);
    const int32_t m = static_cast<int32_t>(abi::call(ComputeMoraleThreshold, rdram, ctx, c, 1));
    if (static_cast<int32_t>(roll_2d6(rdram, ctx)) > m)
        abi::call(StartFlight, rdram, ctx, ai);
    else
        mem_u8(rdram, ai + mem::ai_record::flags) &= static_cast<uint8_t>(~ai_fleeing);
}

}  // namespace game
