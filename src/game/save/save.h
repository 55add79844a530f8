#pragma once
// Save data: the CRC-32 that seals saves, and the save buffer itself. Saves are packed with
// the bit stream of util/util.h.
//   crc.cpp         the CRC table on the heap, Crc32Words, sealing and verifying a block
//   crc_kernels.cpp the check-sum's routes: the game's loop, eight bytes a step, folding
//   buffer.cpp      the save buffer: its two layouts, saving, loading and checking it, the
//                   order of its sections, the header, world position and chart sections
//   state_stream.cpp the main state stream: game time, the party's words and tick times,
//                   the characters and the inventory (through their own writers), weather
//                   and the option settings
//   picture.cpp     the save picture and the weather snapshot taken with it
//   copies.cpp      the nine character copies beside the party, the companion slots, and
//                   the deep copy of one character's state into another record
//   characters.cpp  characters in the state stream: party members, companions, the leader's
//                   name and extra spell schools, experience, spells, status and timed effects
//   items.cpp       item fields in the state stream and the readers that put an item straight
//                   into a character's hands, body or pack
//   local.h         the helpers these files share
#include <cstdint>

#include "memory/records/characters.h"
#include "memory/records/clock.h"
#include "memory/records/items.h"
#include "memory/records/save.h"
#include "memory/records/world.h"
#include "recomp/context.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

namespace crc {
inline constexpr uint32_t polynomial = 0x04C11DB7;
// Native form of Crc32Words over a block in console memory (the table must exist).
uint32_t words(uint8_t* rdram, recomp_context* ctx, uint32_t block, uint32_t size);

// The check-sum over `count` console words (host order, as console memory keeps them): the
// words' polynomial modulo the CRC polynomial. Three routes that agree bit for bit; `words`
// takes the fastest one the processor has while the game's table holds the standard entries.
uint32_t words_plain(const uint32_t* table, const uint32_t* w, uint32_t count);  // the game's loop, one look-up a byte
uint32_t words_sliced(const uint32_t* w, uint32_t count);   // eight bytes a step, any processor
uint32_t words_folded(const uint32_t* w, uint32_t count);   // carry-less multiply: processors with pclmul only
// The standard table (256 entries, host order): what BuildCrcTable writes.
const uint32_t* standard_table();
}  // namespace crc

// The save code's constants; the buffer's layout and sections are mem::save_block,
// mem::save_snapshot, mem::save_layout, mem::save_header and mem::save_chart.
namespace save {
// World-position section: a copy of the entry map point (mem::map_point).

// Globals.
inline constexpr uint16_t no_map = 0xFFFF;
inline constexpr uint32_t chart_limit = 19;
inline constexpr uint32_t high_flag_marker = 3617;     // set when a high flag was raised
// The character table's row (mem::character_row) whose id names the leader in the header.
inline constexpr uint32_t leader_row = 153;
// The inventory's virtual slots (8-byte entries {s16 this-delta, s16, u32 function}).
inline constexpr uint32_t inventory_read_slot = 4, inventory_write_slot = 5;

// The state stream.
inline constexpr uint32_t tick_bits = 12, tick_unset = 4095, tick_step = 7200;
inline constexpr uint32_t no_time = 0xFFFFFFFFu;
inline constexpr uint32_t member_bits = 1280, character_bits = 720, leader_name_bits = 160;
inline constexpr uint32_t member_id_at = 100;  // bits before member 0's id number
inline constexpr uint32_t weather_size = 16;  // the weather snapshot: a mem::weather_record, padded
// Scaled floats (game data): the writer's factors, each field's threshold, the reader's
// double for bit 31 and its one factor.
inline constexpr uint32_t thresholds[5] = {mem::stream_intensity_threshold, mem::stream_haze_threshold,
                                           mem::stream_storm_threshold, mem::stream_effect_level_threshold,
                                           mem::stream_ambient_level_threshold};
inline constexpr uint32_t high_bits[5] = {mem::stream_intensity_high, mem::stream_haze_high, mem::stream_storm_high,
                                          mem::stream_effect_level_high, mem::stream_ambient_level_high};

// Characters in the stream: the reader's heap file tag; the character part's fields.
inline constexpr uint32_t id_type_character = 0x200, setup_kind = 3;
inline constexpr uint32_t experience_bits = 48, stats_bits = 80, spell_bits = 92;
inline constexpr uint32_t effect_bits = 28, timed_bits = 20, effect_slots = 15, timed_slots = 7;
inline constexpr uint32_t pack_slots = 12, leader_name_limit = 20;
inline constexpr uint32_t common_school = 4;             // every character's spells of this school are saved
inline constexpr uint32_t spell_pad_base = 52;           // the own school is padded to 13 spells
// The experience record, the pack (mem::item_list_record) and spell list, the spell-effect entries
// (mem::status_effect) and timed-effect entries (mem::potion_effect) are memory/records'.
// Items (mem::item_base): the bits of a saved item; the modifier's bias.
inline constexpr uint32_t item_id_bits = 13, item_count_bits = 5, item_bonus_bits = 10, item_bits = 28;
inline constexpr uint32_t bonus_bias = 50;

// The character copies: nine pointers on the heap, their array's address in this word.
inline constexpr uint32_t copy_slots = 9;
inline constexpr uint32_t first_companion_index = 152;   // database index of companion slot table entry 0
inline constexpr uint8_t companion_slots[10] = {4, 0, 5, 0, 6, 0, 0, 0, 7, 8};

// The save picture.
inline constexpr uint32_t picture_size = 4096, picture_width = 64, picture_height = 32, picture_bits = 16;
// The source rectangle (game data): x = (W / a) * b, y = 60 (H / c), width = 240 (W / a),
// height = 180 (H / c), each converted with its own threshold.
inline constexpr uint32_t pic_thresholds[4] = {mem::picture_x_threshold, mem::picture_y_threshold, mem::fmt_debug,
                                               mem::picture_height_threshold};
inline constexpr float pic_top = 60.0f, pic_width = 240.0f, pic_height = 180.0f;

// Console addresses of the routines of other areas the save code calls.
}  // namespace save

GAME_FUNC(CrcTableEntry);    // (u8 i) -> u32
GAME_FUNC(Crc32Words);       // (block, u32 size) -> u32
GAME_FUNC(BuildCrcTable);    // ()
GAME_FUNC(FreeCrcTable);     // ()
GAME_FUNC(SealBufferCrc);    // (block, u32 size)
GAME_FUNC(VerifyBufferCrc);  // (block, u32 size) -> 1 intact, 0 otherwise

// The save buffer.
GAME_FUNC(SaveGameToBuffer);    // (buffer) -> 1
GAME_FUNC(LoadGame);            // (buffer) -> 1
GAME_FUNC(IsSaveBufferValid);   // (buffer) -> 1 sealed, 0 otherwise; the seal is left lowered by 8
GAME_FUNC(SetSaveLayout);       // (buffer, layout)
GAME_FUNC(SetSnapshotLayout);   // (buffer, layout)
GAME_FUNC(WriteGameState);      // (layout, mode: 1 save, 0 snapshot)
GAME_FUNC(ReadGameState);       // (layout, mode)
GAME_FUNC(WriteSaveHeader);     // (header)
GAME_FUNC(CopyIdIfPresent);     // (u16* destination, record or 0) -> 0 when none
GAME_FUNC(WriteWorldPosition);  // (section, mode)
GAME_FUNC(ReadWorldPosition);   // (section, mode)
GAME_FUNC(WriteChartSection);   // (section)
GAME_FUNC(ReadChartSection);    // (section)

// The main state stream.
GAME_FUNC(WriteStateStream);    // (section)
GAME_FUNC(ReadStateStream);     // (section)
GAME_FUNC(WriteGameTime);       // (stream)
GAME_FUNC(ReadGameTime);        // (stream)
GAME_FUNC(WritePartyCounter);   // (stream)
GAME_FUNC(ReadWord32);          // (stream) -> u32
GAME_FUNC(WriteTickTime);       // (stream, ticks)
GAME_FUNC(ReadTickTime);        // (stream) -> ticks, 0xFFFFFFFF for none

// The character copies and companion slots.
GAME_FUNC(AllocCharacterCopies);   // ()
GAME_FUNC(FreeCharacterCopies);    // ()
GAME_FUNC(SyncCharacterCopies);    // (party)
GAME_FUNC(GetCharacterCopy);       // (u16 slot) -> character or 0
GAME_FUNC(ClearCharacterCopy);     // (u16 slot)
GAME_FUNC(SetCharacterCopy);       // (character, slot)
GAME_FUNC(ForgetCharacterCopies);  // (u16 id)
GAME_FUNC(RestoreCompanion);       // (character)
GAME_FUNC(NewCharacterCopy);       // (u16 id) -> new character
GAME_FUNC(CopyCharacterState);     // (source, destination)
GAME_FUNC(SyncCompanionSlot);      // (character)
GAME_FUNC(GetCompanionSlot);       // (u16 id) -> 4..8, or 0
GAME_FUNC(CopyHandItem);           // (source, destination, hand 0/1)
GAME_FUNC(CopyBodyItem);           // (source, destination)
GAME_FUNC(CopyPackItem);           // (source, destination, pack slot 0..11)
GAME_FUNC(CopySpellList);          // (source, destination)

// Characters in the state stream.
GAME_FUNC(WritePartyMember);       // (stream, character or 0): 1280 bits
GAME_FUNC(ReadPartyMember);        // (stream) -> character or 0
GAME_FUNC(WriteCharacter);         // (stream, character or 0): 720 bits
GAME_FUNC(ReadCharacter);          // (stream) -> character or 0
GAME_FUNC(WriteLeaderExtra);       // (stream, character)
GAME_FUNC(ReadLeaderExtra);        // (stream, character or 0)
GAME_FUNC(WriteExperience);        // (stream, experience record or 0): 48 bits
GAME_FUNC(ReadExperience);         // (stream, experience record or 0)
GAME_FUNC(WriteStats);             // (stream, character): 80 bits
GAME_FUNC(ReadStats);              // (stream, statistics record or 0)
GAME_FUNC(WriteSpellList);         // (stream, spell list or 0, school): 92 bits
GAME_FUNC(ReadSpellList);          // (stream, spell list or 0, school)
GAME_FUNC(WriteSchoolSpells);      // (stream, spell list, school)
GAME_FUNC(ReadSchoolSpells);       // (stream, spell list, school)
GAME_FUNC(WriteSpellEffect);       // (stream, entry or 0): 28 bits
GAME_FUNC(ReadSpellEffect);        // (stream) -> new entry or 0
GAME_FUNC(WriteTimedEffect);       // (stream, entry or 0): 20 bits
GAME_FUNC(ReadTimedEffect);        // (stream, character)

// Items in the state stream.
GAME_FUNC(WriteItem);              // (stream, item or 0): 28 bits
GAME_FUNC(ReadItem);               // (stream, item or 0)
GAME_FUNC(WriteItemBonus);         // (stream, bonus record or 0): 10 bits
GAME_FUNC(ReadItemBonus);          // (stream) -> new bonus record or 0
GAME_FUNC(ReadFirstHandItem);      // (stream, character)
GAME_FUNC(ReadSecondHandItem);     // (stream, character)
GAME_FUNC(ReadBodyItem);           // (stream, character)
GAME_FUNC(ReadPackItem);           // (stream, character)

// The save picture and the weather snapshot.
GAME_FUNC(TakeSavePicture);     // ()
GAME_FUNC(FreeSavePicture);     // ()
GAME_FUNC(WriteSavePicture);    // (picture section)
GAME_FUNC(ApplySavedWeather);   // ()

}  // namespace game
