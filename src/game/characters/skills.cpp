// A character's skills: per skill a trained rank (at most 10; negative when the character can
// never have it) and a level, the rank plus what items and potions add, stored unclamped and
// read within 0..15. The level of a skill sits 0x18 bytes after its rank in each group.
#include "characters/local.h"
#include "flags/flags.h"
#include "libs/memory/memory.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// The index is cut to its low byte, so 0x102 reads as 2. No group's size is checked here: keeping
// the index in range is the caller's job.
uint32_t skill_index(recomp_context* ctx) { return abi::a1(ctx) & 0xFFu; }
// The sign matters because a negative rank marks a skill the character can never have: byte 0xFF
// has to read as -1, not 255.
int32_t signed_byte(uint8_t* rdram, uint32_t at) { return mem_s8(rdram, at); }

// The save's 18 rank fields in order: the first group, five weapon skills, the Shield.
template <typename Step>
void each_saved_rank(Step step) {
    // SaveSkills and LoadSkills both walk this order, and the stream carries no labels, so
    // reordering or adding a step would make existing saves read into the wrong skills. Step
    // receives an offset within the record, not an address.
    for (uint32_t j = 0; j < skill_count; j++) step(mem::skill_record::ranks + j);
    for (uint8_t j : saved_weapon_skills) step(mem::skill_record::weapon_ranks + j);
    step(mem::skill_record::shield_rank);
}

// Run after ranks have been copied over levels: a negative rank must stay as the mark of an
// unavailable skill, but its level has to be 0.
void clear_negative_levels(uint8_t* rdram, recomp_context* ctx, uint32_t k) {
    abi::call(ClearNegativeLevels, rdram, ctx, k + mem::skill_record::levels, skill_count);
    abi::call(ClearNegativeLevels, rdram, ctx, k + mem::skill_record::weapon_levels, weapon_skill_count);
    if (mem_s8(rdram, k + mem::skill_record::shield_level) < 0) mem_u8(rdram, k + mem::skill_record::shield_level) = 0;
}

// The price grows with the square of the rank being bought: going from rank 3 to 4 costs price *
// 16. A rank of -1 gives 0, and a full rank is not refused here.
uint32_t xp_cost(uint32_t price, int32_t rank) {
    const uint32_t next = static_cast<uint32_t>(rank + 1);
    return price * next * next;
}

uint32_t train_cost(uint8_t* rdram, recomp_context* ctx, uint32_t rank_address) {
    return abi::call(TrainCostForRank, rdram, ctx, static_cast<uint32_t>(signed_byte(rdram, rank_address)));
}

void change(uint8_t* rdram, recomp_context* ctx, uint32_t k, uint32_t ranks, uint32_t i, uint32_t c) {
    // The levels offset doubles as the distance from any rank to its level, which works only while
    // the first group's ranks start at offset 0 of the record.
    abi::call(ChangeRankAndLevel, rdram, ctx, k + ranks, k + ranks + mem::skill_record::levels, i, c);
}
void add_level(uint8_t* rdram, recomp_context* ctx, uint32_t k, uint32_t ranks, uint32_t i, uint32_t c) {
    abi::call(AddLevelIfKnown, rdram, ctx, k + ranks, k + ranks + mem::skill_record::levels, i, c);
}

// Only the top is capped: a stored 12 reads as 10, while -1 comes back as 0xFFFFFFFF, so a caller
// can still tell an unavailable skill.
uint32_t rank_read(uint8_t* rdram, uint32_t at) {
    const int32_t r = signed_byte(rdram, at);
    return static_cast<uint32_t>(r < rank_limit ? r : rank_limit);
}
uint32_t level_read(uint8_t* rdram, recomp_context* ctx, uint32_t at) {
    return abi::call(ClampLevel, rdram, ctx, static_cast<uint32_t>(signed_byte(rdram, at)), level_limit);
}
uint32_t maxed(uint8_t* rdram, uint32_t at) { return signed_byte(rdram, at) >= rank_limit ? 1 : 0; }

// A rank by its table's rank field and the table of prices.
uint32_t priced(uint8_t* rdram, uint32_t price_table, uint32_t i, uint32_t rank_address) {
    return xp_cost(mem_u32(rdram, price_table + 4 * i), signed_byte(rdram, rank_address));
}

}  // namespace

// Levels start equal to the ranks, with the unavailable skills at level 0.
GAME_FUNC(InitSkills) {
    const uint32_t k = abi::a0(ctx);
    const uint32_t row = character_row(rdram, ctx, abi::a1(ctx));
    abi::call(memcpy, rdram, ctx, k + mem::skill_record::ranks, row + mem::character_row::skill_ranks, skill_count);
    // Both copies come from the same rank column, so negative ranks land in the levels too until
    // the last step clears them.
    abi::call(memcpy, rdram, ctx, k + mem::skill_record::levels, row + mem::character_row::skill_ranks, skill_count);
    abi::call(memcpy, rdram, ctx, k + mem::skill_record::weapon_ranks, row + mem::character_row::weapon_ranks, weapon_skill_count);
    abi::call(memcpy, rdram, ctx, k + mem::skill_record::weapon_levels, row + mem::character_row::weapon_ranks, weapon_skill_count);
    mem_u8(rdram, k + mem::skill_record::shield_rank) = mem_u8(rdram, row + mem::character_row::shield_rank);
    mem_u8(rdram, k + mem::skill_record::shield_level) = mem_u8(rdram, row + mem::character_row::shield_rank);
    clear_negative_levels(rdram, ctx, k);
}

GAME_FUNC(ClearNegativeLevels) {
    const uint32_t p = abi::a0(ctx);
    const int32_t n = static_cast<int32_t>(abi::a1(ctx));
    // The count is signed, so zero or a negative count touches nothing.
    for (int32_t j = 0; j < n; j++)
        if (mem_u8(rdram, p + static_cast<uint32_t>(j)) & 0x80u) mem_u8(rdram, p + static_cast<uint32_t>(j)) = 0;
}

GAME_FUNC(SaveSkills) {
    const uint32_t k = abi::a0(ctx), stream = abi::a1(ctx);
    each_saved_rank([&](uint32_t at) {
        // Four bits hold 0..10 but lose the sign: -1 is written as 15. Levels are not written,
        // since loading derives them from the ranks.
        abi::call(BitStreamWrite, rdram, ctx, stream, mem_u8(rdram, k + at) & 0xFu, skill_bits);
    });
}

// A skill the character can never have stays so whatever the save holds; the six weapon
// skills a save leaves out keep what InitSkills gave them.
GAME_FUNC(LoadSkills) {
    // The record must already hold this character's ranks, as InitSkills leaves them, because
    // their signs decide which saved values are ignored.
    const uint32_t k = abi::a0(ctx), stream = abi::a1(ctx);
    each_saved_rank([&](uint32_t at) {
        // Read before the store below overwrites it; the old sign is the only sign of an
        // unavailable skill, as the stream has none.
        const uint32_t current = static_cast<uint32_t>(signed_byte(rdram, k + at));
        const uint8_t v = static_cast<uint8_t>(abi::call(ReadSkillNibble, rdram, ctx, k, stream, current));
        mem_u8(rdram, k + at) = v;
        // The level restarts at the bare rank, without any bonus from items or potions.
        mem_u8(rdram, k + at + mem::skill_record::levels) = v;
    });
    clear_negative_levels(rdram, ctx, k);
}

GAME_FUNC(ReadSkillNibble) {
    const bool unavailable = static_cast<int8_t>(abi::a2(ctx)) < 0;
    // The bits are consumed even for an unavailable skill; skipping them would shift every rank
    // that follows in the stream.
    const uint32_t v = abi::call(BitStreamRead, rdram, ctx, abi::a1(ctx), skill_bits);
    abi::ret(ctx, unavailable ? 0xFFu : v & 0xFFu);
}

GAME_FUNC(CopySkills) {
    const uint32_t d = abi::a0(ctx), s = abi::a1(ctx);
    const auto copy = [&](uint32_t at, uint32_t n) {
        for (uint32_t j = 0; j < n; j++) mem_u8(rdram, d + at + j) = mem_u8(rdram, s + at + j);
    };
    copy(mem::skill_record::shield_rank, 1);
    copy(mem::skill_record::shield_level, 1);
    copy(mem::skill_record::ranks, skill_count);
    copy(mem::skill_record::levels, skill_count);
    copy(mem::skill_record::weapon_ranks, weapon_skill_count);
    copy(mem::skill_record::weapon_levels, weapon_skill_count);
}

GAME_FUNC(GetSkillXpCost) {
    const uint32_t i = skill_index(ctx);
    abi::ret(ctx, priced(rdram, mem::skill_prices, i, abi::a0(ctx) + mem::skill_record::ranks + i));
}

GAME_FUNC(GetSkillBXpCost) {
    const uint32_t i = skill_index(ctx);
    abi::ret(ctx, priced(rdram, mem::weapon_skill_prices, i, abi::a0(ctx) + mem::skill_record::weapon_ranks + i));
}

GAME_FUNC(GetSkillCXpCost) { abi::ret(ctx, xp_cost(shield_price, signed_byte(rdram, abi::a0(ctx) + mem::skill_record::shield_rank))); }

GAME_FUNC(TrainCostForRank) {
    const int32_t rank = static_cast<int32_t>(abi::a0(ctx));
    // Rank 0 costs 200, rank 1 costs 80, rank 2 costs 120 and rank 10 costs 440. For -1 the
    // unsigned sum wraps to 0.
    abi::ret(ctx, rank == 0 ? 200u : 40u * static_cast<uint32_t>(rank) + 40u);
}

GAME_FUNC(GetSkillTrainCost) { abi::ret(ctx, train_cost(rdram, ctx, abi::a0(ctx) + mem::skill_record::ranks + skill_index(ctx))); }
GAME_FUNC(GetSkillBTrainCost) {
    abi::ret(ctx, train_cost(rdram, ctx, abi::a0(ctx) + mem::skill_record::weapon_ranks + skill_index(ctx)));
}
GAME_FUNC(GetSkillCTrainCost) { abi::ret(ctx, train_cost(rdram, ctx, abi::a0(ctx) + mem::skill_record::shield_rank)); }

GAME_FUNC(AddLevelIfKnown) {
    const uint32_t ranks = abi::a0(ctx), levels = abi::a1(ctx), i = abi::a2(ctx) & 0xFFu;
    if (mem_s8(rdram, ranks + i) < 0) return;
    // The sum is kept modulo 256, so adding 0xFFFFFFFE lowers the level by 2. It is not clamped,
    // so a bonus can be taken back exactly: 13 plus 4 stores 17, reads as 15, and returns to 13
    // afterwards.
    mem_u8(rdram, levels + i) = static_cast<uint8_t>(mem_u8(rdram, levels + i) + abi::a3(ctx));
}

// The level follows the rank while the rank stays within 0..10: a rank at 10 rises no more, a
// change that would pass 10 is cut to reach it, and a rank above 10 (from a save) counts as 10.
GAME_FUNC(ChangeRankAndLevel) {
    const uint32_t ranks = abi::a0(ctx), levels = abi::a1(ctx), i = abi::a2(ctx) & 0xFFu;
    int32_t c = static_cast<int8_t>(abi::a3(ctx));
    const int32_t old = mem_s8(rdram, ranks + i);
    const uint8_t m0 = static_cast<uint8_t>(old < 11 ? old : rank_limit);
    // 0xFF is rank -1, the value ReadSkillNibble gives an unavailable skill; neither rank nor
    // level changes.
    if (m0 == 0xFF) return;
    // Rank 8 with a change of 5 gets 2 and stops at 10. A stored 12 with a change of -1 gets -2
    // and also lands on 10.
    if (old + c >= 11) c = rank_limit - old;
    // Stored before the level is touched, because AddLevelIfKnown checks the sign of the rank in
    // memory.
    mem_u8(rdram, ranks + i) = static_cast<uint8_t>(old + c);
    const int32_t now = mem_s8(rdram, ranks + i);
    const uint8_t m1 = static_cast<uint8_t>(now < 11 ? now : rank_limit);
    // The level moves by the difference of the capped ranks, so bonuses survive: rank 3 with level
    // 5, raised by 2, becomes rank 5 with level 7. From 12 down to 10 the difference is 0.
    abi::call(AddLevelIfKnown, rdram, ctx, ranks, levels, i, static_cast<uint32_t>(static_cast<int8_t>(m1 - m0)));
}

GAME_FUNC(ChangeSkill) { change(rdram, ctx, abi::a0(ctx), mem::skill_record::ranks, skill_index(ctx), abi::a2(ctx)); }
GAME_FUNC(ChangeSkillB) { change(rdram, ctx, abi::a0(ctx), mem::skill_record::weapon_ranks, skill_index(ctx), abi::a2(ctx)); }
// The Shield is a group of one, so the index is fixed at 0 and the amount arrives one argument
// earlier than for the other groups.
GAME_FUNC(ChangeSkillC) { change(rdram, ctx, abi::a0(ctx), mem::skill_record::shield_rank, 0, abi::a1(ctx)); }

// Only the first group's levels are mirrored in the game flags.
GAME_FUNC(AdjustSkillLevel) {
    const uint32_t k = abi::a0(ctx), i = skill_index(ctx);
    const uint8_t old = mem_u8(rdram, k + mem::skill_record::levels + i);
    add_level(rdram, ctx, k, mem::skill_record::ranks, i, abi::a2(ctx));
    // The flags are refreshed only after the new level is stored, and not when it stayed the same,
    // as with a change of 0 or an unavailable skill.
    if (mem_u8(rdram, k + mem::skill_record::levels + i) != old) abi::call(FlagsFromPartySkill, rdram, ctx, i);
}

GAME_FUNC(AdjustSkillBLevel) { add_level(rdram, ctx, abi::a0(ctx), mem::skill_record::weapon_ranks, skill_index(ctx), abi::a2(ctx)); }
GAME_FUNC(AdjustSkillCLevel) { add_level(rdram, ctx, abi::a0(ctx), mem::skill_record::shield_rank, 0, abi::a1(ctx)); }

GAME_FUNC(ClampLevel) {
    // Both arguments are taken as signed bytes, so a stored level of 0x80 or more counts as
    // negative and reads as 0.
    const int32_t v = static_cast<int8_t>(abi::a0(ctx)), most = static_cast<int8_t>(abi::a1(ctx));
    abi::ret(ctx, static_cast<uint32_t>(v > most ? most : v < 0 ? 0 : v));
}

GAME_FUNC(GetSkillRank) { abi::ret(ctx, rank_read(rdram, abi::a0(ctx) + mem::skill_record::ranks + skill_index(ctx))); }
GAME_FUNC(GetSkillRankB) { abi::ret(ctx, rank_read(rdram, abi::a0(ctx) + mem::skill_record::weapon_ranks + skill_index(ctx))); }
GAME_FUNC(GetSkillRankC) { abi::ret(ctx, rank_read(rdram, abi::a0(ctx) + mem::skill_record::shield_rank)); }

// Unlike the rank, the level of an unavailable skill reads as 0, never negative.
GAME_FUNC(GetSkillLevel) { abi::ret(ctx, level_read(rdram, ctx, abi::a0(ctx) + mem::skill_record::levels + skill_index(ctx))); }
GAME_FUNC(GetSkillLevelB) { abi::ret(ctx, level_read(rdram, ctx, abi::a0(ctx) + mem::skill_record::weapon_levels + skill_index(ctx))); }
GAME_FUNC(GetSkillLevelC) { abi::ret(ctx, level_read(rdram, ctx, abi::a0(ctx) + mem::skill_record::shield_level)); }

// Judged by the trained rank, so a level lifted to 10 by items does not count as maxed.
GAME_FUNC(IsSkillMaxed) { abi::ret(ctx, maxed(rdram, abi::a0(ctx) + mem::skill_record::ranks + skill_index(ctx))); }
GAME_FUNC(IsSkillBMaxed) { abi::ret(ctx, maxed(rdram, abi::a0(ctx) + mem::skill_record::weapon_ranks + skill_index(ctx))); }
GAME_FUNC(IsSkillCMaxed) { abi::ret(ctx, maxed(rdram, abi::a0(ctx) + mem::skill_record::shield_rank)); }

}  // namespace game
