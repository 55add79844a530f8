#pragma once
// The game flag network: one table of one-bit nodes, plain flags set by game code and
// computed flags that follow from other flags (all, any, exactly one, none, patterns,
// counts). Reading a computed flag brings the network up to date first.
//   table.cpp   init, get, set, update, gather and evaluate, key search
//   bits.cpp    bit arrays, bit count, saving and loading the plain flags
//   game_flags.cpp  game flags by id over the table of the game in play: read, write, bit
//               ranges, the calendar ranges, the flag groups
#include <cstdint>

#include "memory/records/engine.h"
#include "recomp/context.h"

namespace game {

namespace flags {
// The table's records: mem::game_flag_table and mem::flag_node, and the flag groups of game
// data, mem::flag_group, one array for statistics and one for skills (memory/records/engine.h).

// Nodes from this index on report their number (less it) to the game, and set the marker.
inline constexpr uint32_t reported_first = 5556;
inline constexpr uint32_t reported_marker = 3617;

// Marks the table changed and brings every computed flag up to date.
void mark_and_update(uint8_t* rdram, recomp_context* ctx, uint32_t table);

// The calendar's flag ranges, first and last id.
inline constexpr uint32_t clock_byte_flags = 2301, weekday_flags = 2313, week_flags = 2316, period_flags = 2310;
inline constexpr uint32_t clock_byte3_flags = 2299, day_flags = 2304;
inline constexpr uint32_t weather_flags = 2319, weather_flags_last = 2320;
inline constexpr uint32_t flags_2321 = 2321, flags_2324 = 2324;
}  // namespace flags

GAME_FUNC(FlagTableFindKey);        // (table, u16 key) -> u16 value or 0xFFFF
GAME_FUNC(FlagTableInit);           // (table)
GAME_FUNC(FlagNodeGatherInputs);    // (table, node) -> pattern or count
GAME_FUNC(CountBits16);             // (v) -> set bits in the low 16
GAME_FUNC(FlagTableUpdate);         // (table)
GAME_FUNC(FlagTableMarkAndUpdate);  // (table)
GAME_FUNC(FlagTableSet);            // (table, index, value)
GAME_FUNC(FlagTableGet);            // (table, index) -> value
GAME_FUNC(FlagTableGetRaw);         // (table, index) -> stored value
GAME_FUNC(FlagTableNode);           // (table, index) -> node address
GAME_FUNC(BitArraySet);             // (bits, index, value, set masks, clear masks) -> new byte
GAME_FUNC(BitArrayTest);            // (bits, index, masks) -> 0/1
GAME_FUNC(FlagTableLoadBits);       // (table, bits)
GAME_FUNC(FlagTableSaveBits);       // (table, bits)

// Game flags by id.
GAME_FUNC(GetGameFlag);         // (u16 id) -> 0 or 1
GAME_FUNC(SetGameFlag);         // (u16 id, u8 value)
GAME_FUNC(SetGameFlagBits);     // (u16 first, u16 last, u16 value): the bits, lowest first
GAME_FUNC(WriteFlagGroups);     // (u8 clock byte, u8 weekday, u8 week, u8 period)
GAME_FUNC(SetFlags2319To2320);  // (u8 value)
GAME_FUNC(SetFlags2321To2324);  // (u8 value)
GAME_FUNC(FindFlagGroup);       // (u8 key, records, u8 count) -> index, count when none
GAME_FUNC(FlagsFromPartyEvent); // (u8 statistic) -> 0
GAME_FUNC(FlagsFromPartySkill); // (u8 skill) -> 0
GAME_FUNC(SetLatestHighFlag);   // (u16 number)

}  // namespace game
