// A story effect: the party's leader absorbs a combatant of the fight, gaining fixed statistic
// raises, five level points, and the donor's skills and spells, each at least two ranks higher
// than before or up to the donor's rank.
#include <algorithm>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "flags/flags.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// How far the leader's rank moves toward the donor's: the difference as a signed byte, at
// least 2.
uint32_t absorb_raise(uint32_t donor_rank, uint32_t leader_rank) {
    const int32_t d = static_cast<int8_t>(static_cast<uint8_t>(donor_rank - leader_rank));
    return static_cast<uint32_t>(d <= 0 ? static_cast<int32_t>(absorb_least_raise) : d);
}

}  // namespace

GAME_FUNC(AbsorbCombatant) {
    const int32_t slot = static_cast<int8_t>(abi::a0(ctx) & 0xFFu);
    const uint32_t record = record_of(rdram);
    // A slot outside the list or an empty one has nobody to absorb.
    if (slot < 0 || slot >= static_cast<int32_t>(mem::combat_state::max_slots)) return;
    const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4u * static_cast<uint32_t>(slot));
    if (c == 0) return;
    const uint32_t donor = character_of(rdram, c);
    const uint32_t leader = mem_u32(rdram, mem_u32(rdram, mem::party_record));

    const uint32_t stats = mem_u32(rdram, leader + mem::character::stats);
    constexpr uint32_t raises[5][2] = {{4, 6}, {0, 3}, {1, 3}, {3, 3}, {5, 10}};
    for (const auto& r : raises) abi::call(RaiseStat, rdram, ctx, stats, r[0], r[1]);
    const uint32_t experience = mem_u32(rdram, leader + mem::character::experience);
    mem_u8(rdram, experience + mem::experience_record::protection) = static_cast<uint8_t>(mem_u8(rdram, experience + mem::experience_record::protection) + absorb_level_points);

    const uint32_t from = mem_u32(rdram, donor + mem::character::skills), to = mem_u32(rdram, leader + mem::character::skills);
    for (uint32_t i = 0; i < skill_group_a; i++) {
        if (abi::call(GetSkillLevel, rdram, ctx, from, i) == 0) continue;
        const uint32_t d = absorb_raise(abi::call(GetSkillRank, rdram, ctx, from, i), abi::call(GetSkillRank, rdram, ctx, to, i));
        abi::call(ChangeSkill, rdram, ctx, to, i, d);
    }
    for (uint32_t i = 0; i < skill_group_b; i++) {
        if (abi::call(GetSkillLevelB, rdram, ctx, from, i) == 0) continue;
        const uint32_t d =
            absorb_raise(abi::call(GetSkillRankB, rdram, ctx, from, i), abi::call(GetSkillRankB, rdram, ctx, to, i));
        abi::call(ChangeSkillB, rdram, ctx, to, i, d);
    }
    // The third group's test is the opposite of the other two.
    if (abi::call(GetSkillLevelC, rdram, ctx, from) == 0) {
        const uint32_t d = absorb_raise(abi::call(GetSkillRankC, rdram, ctx, from), abi::call(GetSkillRankC, rdram, ctx, to));
        abi::call(ChangeSkillC, rdram, ctx, to, d);
    }

    // The character record holds a pointer to its 8-byte spell list; a character without a
    // list gives or takes no spells.
    const uint32_t donor_list = mem_u32(rdram, donor + mem::character::spells), leader_list = mem_u32(rdram, leader + mem::character::spells);
    StackFrame locals(ctx, 8);
    const uint32_t index = locals.base();
    const uint32_t donated = donor_list != 0 && leader_list != 0 ? mem_u8(rdram, donor_list + mem::spell_list::count) : 0;
    for (uint32_t k = 0; k < donated; k++) {
        const uint32_t entry = mem_u32(rdram, mem_u32(rdram, donor_list) + 4 * k);
        if (entry == 0) continue;
        const uint32_t id = mem_u16(rdram, entry + mem::item_base::id), rank = mem_u8(rdram, entry + mem::spell_record::rank);
        if (abi::call(FindIdInList, rdram, ctx, leader_list, id, index) != 0) {
            const uint32_t mine = mem_u32(rdram, mem_u32(rdram, leader_list) + 4 * mem_u8(rdram, index));
            const uint32_t now = mem_u8(rdram, mine + mem::spell_record::rank);
            mem_u8(rdram, mine + mem::spell_record::rank) = static_cast<uint8_t>(std::min(now + absorb_raise(rank, now), spell_rank_cap));
        } else {
            abi::call(AppendSpell, rdram, ctx, leader_list, id, rank);
        }
    }
    abi::call(SetGameFlag, rdram, ctx, absorb_flag, 1);
}

}  // namespace game
