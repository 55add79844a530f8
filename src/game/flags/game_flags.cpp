// Game flags by id over the flag table of the game in play: ids 0 and 1 are the constants 0
// and 1, stored flags are written by game code, derived flags follow from them when read.
#include "memory/prelude.h"
#include "flags/flags.h"
#include "memory/memory.h"
#include "memory/records/clock.h"

namespace game {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

uint32_t flag_table_of_game(uint8_t* rdram) { return mem_u32(rdram, mem::flag_table); }
uint32_t stored_flag_count(uint8_t* rdram, uint32_t t) { return mem_u16(rdram, t + mem::game_flag_table::plain); }

void set_flag_bits(uint8_t* rdram, recomp_context* ctx, uint32_t first, uint32_t last, uint32_t value) {
    call_game(rdram, ctx, SetGameFlagBits, {first, last, value});
}

// The flag groups' search runs over no records: no statistic or skill has a group, so the
// party's values are never mirrored into flags.
uint32_t flag_group_of(uint8_t* rdram, recomp_context* ctx, uint32_t key, uint32_t groups) {
    return abi::call(FindFlagGroup, rdram, ctx, key, groups, 0);
}

}  // namespace

GAME_FUNC(GetGameFlag) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    if (id < 2) {
        abi::ret(ctx, id);
        return;
    }
    abi::ret(ctx, abi::call(FlagTableGet, rdram, ctx, flag_table_of_game(rdram), id) != 0 ? 1 : 0);
}

GAME_FUNC(SetGameFlag) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu, value = abi::a1(ctx) & 0xFFu;
    const uint32_t t = flag_table_of_game(rdram);
    if (id >= 2 && id < stored_flag_count(rdram, t)) abi::call(FlagTableSet, rdram, ctx, t, id, value);
}

// The bytes are written directly: nothing is evaluated and no high-flag report is made.
GAME_FUNC(SetGameFlagBits) {
    const uint32_t first = abi::a0(ctx) & 0xFFFFu, last = abi::a1(ctx) & 0xFFFFu;
    uint32_t value = abi::a2(ctx) & 0xFFFFu;
    const uint32_t t = flag_table_of_game(rdram);
    if (t == 0) return;
    const uint32_t stored = stored_flag_count(rdram, t);
    if (first >= stored || last >= stored) return;
    const uint32_t entries = mem_u32(rdram, t + mem::game_flag_table::nodes);
    for (uint32_t id = first; id <= last; id++, value >>= 1)
        mem_u8(rdram, entries + mem::flag_node::size * id + mem::flag_node::value) = static_cast<uint8_t>(value & 1);
    mem_u16(rdram, t + mem::game_flag_table::changed) = 1;
}

GAME_FUNC(WriteFlagGroups) {
    const uint32_t clock_byte = abi::a0(ctx) & 0xFF, weekday = abi::a1(ctx) & 0xFF;
    const uint32_t week = abi::a2(ctx) & 0xFF, period = abi::a3(ctx) & 0xFF;
    set_flag_bits(rdram, ctx, flags::clock_byte_flags, flags::clock_byte_flags + 2, clock_byte);
    set_flag_bits(rdram, ctx, flags::weekday_flags, flags::weekday_flags + 2, weekday);
    set_flag_bits(rdram, ctx, flags::week_flags, flags::week_flags + 2, week);
    set_flag_bits(rdram, ctx, flags::period_flags, flags::period_flags + 2, period);
    set_flag_bits(rdram, ctx, flags::clock_byte3_flags, flags::clock_byte3_flags + 1,
             mem_u8(rdram, mem_u32(rdram, mem::clock_record) + mem::world_clock::cycle));
    set_flag_bits(rdram, ctx, flags::day_flags, flags::day_flags + 5, (weekday + 7 * week) & 0xFFFFu);
}

GAME_FUNC(SetFlags2319To2320) {
    set_flag_bits(rdram, ctx, flags::weather_flags, flags::weather_flags_last, abi::a0(ctx) & 0xFF);
}

GAME_FUNC(SetFlags2321To2324) { set_flag_bits(rdram, ctx, flags::flags_2321, flags::flags_2324, abi::a0(ctx) & 0xFF); }

GAME_FUNC(FindFlagGroup) {
    const uint8_t key = static_cast<uint8_t>(abi::a0(ctx)), count = static_cast<uint8_t>(abi::a2(ctx));
    const uint32_t records = abi::a1(ctx);
    uint8_t i = 0;
    while (i < count && mem_u8(rdram, records + mem::flag_group::size * i + mem::flag_group::key) != key) i++;
    abi::ret(ctx, i);
}

GAME_FUNC(FlagsFromPartyEvent) {
    flag_group_of(rdram, ctx, abi::a0(ctx) & 0xFF, mem::stat_flag_groups);
    abi::ret(ctx, 0);
}

GAME_FUNC(FlagsFromPartySkill) {
    flag_group_of(rdram, ctx, abi::a0(ctx) & 0xFF, mem::skill_flag_groups);
    abi::ret(ctx, 0);
}

GAME_FUNC(SetLatestHighFlag) { mem_u16(rdram, mem::journal_highlight) = static_cast<uint16_t>(abi::a0(ctx)); }

}  // namespace game
