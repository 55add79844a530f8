#pragma once
// The game world.
//   dice.cpp        random integers in a range, dice rolls, success levels
//   game_flags.cpp  game flags by id: read, write, bit ranges, the calendar ranges, loading
//                   and freeing the flag table, the flag groups
//   standins.cpp    the least bodies of the routines the boot and frame code call, until
//                   this area's own code takes their place
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace world {
// The game-state block and the words after it.
inline constexpr uint32_t random_state = 0x800D8088;  // the game's one generator
inline constexpr uint32_t clock_record = 0x800E303C;  // word: the game clock, 0 while no game

// Dice: 21 u16 success-level thresholds (game data); threshold i belongs to level i + 1.
inline constexpr uint32_t success_thresholds = 0x800DA348;
inline constexpr uint32_t success_levels = 21;

// Game flags.
inline constexpr uint32_t flag_table = 0x800DAF00;        // word: the FlagTable, 0 while no game
inline constexpr uint32_t latest_high_flag = 0x800DB05C;  // u16: the latest raised high flag less 5556
inline constexpr uint32_t flag_image = 0xB1FDACD0;        // the table's image on the cartridge
inline constexpr uint32_t flag_image_size = 47792;
// Flag groups (game data): 8-byte records {u16 first flag, u16 last flag, u16 stored value,
// u8 key}, one array for statistics and one for skills.
inline constexpr uint32_t stat_flag_groups = 0x800DAF04;
inline constexpr uint32_t skill_flag_groups = 0x800DAF2C;
inline constexpr uint32_t group_key = 6;
// The calendar's flag ranges, first and last id.
inline constexpr uint32_t clock_byte_flags = 2301, weekday_flags = 2313, week_flags = 2316, period_flags = 2310;
inline constexpr uint32_t clock_byte3_flags = 2299, day_flags = 2304;
inline constexpr uint32_t weather_flags = 2319, weather_flags_last = 2320;
inline constexpr uint32_t flags_2321 = 2321, flags_2324 = 2324;

// The source-file tag of the world's heap blocks and cartridge reads (game data).
inline constexpr uint32_t tag = 0x800CE180;
}  // namespace world

// Dice.
GAME_FUNC(RandomInRange);    // (a, b) -> integer between them, both included
GAME_FUNC(RollDice);         // (u8 dice, u8 sides) -> u16 sum
GAME_FUNC(GetSuccessLevel);  // (s16 margin) -> level 1..21

// Game flags.
GAME_FUNC(GetGameFlag);         // (u16 id) -> 0 or 1
GAME_FUNC(SetGameFlag);         // (u16 id, u8 value)
GAME_FUNC(SetGameFlagBits);     // (u16 first, u16 last, u16 value): the bits, lowest first
GAME_FUNC(WriteFlagGroups);     // (u8 clock byte, u8 weekday, u8 week, u8 period)
GAME_FUNC(SetFlags2319To2320);  // (u8 value)
GAME_FUNC(SetFlags2321To2324);  // (u8 value)
GAME_FUNC(LoadFlagTable);       // () -> 1
GAME_FUNC(FreeFlagTable);       // () -> 1
GAME_FUNC(FindFlagGroup);       // (u8 key, records, u8 count) -> index, count when none
GAME_FUNC(FlagsFromPartyEvent); // (u8 statistic) -> 0
GAME_FUNC(FlagsFromPartySkill); // (u8 skill) -> 0
GAME_FUNC(SetLatestHighFlag);   // (u16 number)

// Least bodies.
GAME_FUNC(func_8001B154);  // (display list*) -> app mode 0: stays
GAME_FUNC(func_8001C17C);  // the world's one-time set-up
GAME_FUNC(func_8001F330);  // (display list*) -> app mode 1: stays

}  // namespace game
