#pragma once
// The game databases and the game ids that name their records. A 16-bit game id carries its
// type in the high byte and its number in the low byte; each table keeps a count in its heap
// header and an id-number list in the game data whose position k is record k of the table.
//   ids.cpp           LookupDatabaseIndex and the other id lookups (other items, spells,
//                     names), the per-type handler call and the id-keyed list helpers
//   db_loading.cpp    the table loaders of a world entry (grouped, armour and plain files),
//                     their free functions, the index-only loaders and the two reloaders
//   db_records.cpp    the record readers: one file record of a cartridge data file into its
//                     record in the heap, and the id conversions they share
//   appearance.cpp    visual records of entities and figures: picture, model, scale, height,
//                     radius; opacity and list flag by entity index
//   item_models.cpp   the fixed tables of armour and weapon models and spell picture keys
#include <cstdint>

#include "memory/prelude.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/databases.h"
#include "memory/records/events.h"
#include "memory/records/items.h"

namespace game {

// Ids and lookups.
GAME_FUNC(LookupDatabaseIndex);   // (u16 id) -> u8 record index, 0 for a miss
GAME_FUNC(FindIdNumber);          // (u8 list, u8 count, u8 number) -> first index or -1
GAME_FUNC(LookupOtherIdIndex);    // (u16 id) -> index in the other-item table, 0 for a miss
GAME_FUNC(FindOtherIdByNumber);   // (u8 number) -> first other-item id with that low byte, or 0
GAME_FUNC(FindSpellIndex);        // (u16 spell id) -> s8 index of the loaded record, -1 for none
GAME_FUNC(GetIdName);             // (entity header, u16 id) -> name of an entity or figure
GAME_FUNC(CallIdTypeHandler);     // (u16 id) -> the type handler's v0, or -1
GAME_FUNC(IsListedTypeOneId);     // (u16 id) -> 1 or 0
GAME_FUNC(GetOtherIdListValue);   // (u16 id) -> u16 value or -1

// Loading (each loader and index-only loader: (header)).
GAME_FUNC(ReadRomCountByte);      // (file base, u8 out, u32 file offset in/out)
GAME_FUNC(LoadEntityTable);
GAME_FUNC(LoadSpellTable);
GAME_FUNC(LoadWeaponTable);
GAME_FUNC(LoadMiscItemTable);
GAME_FUNC(LoadArmourTable);
GAME_FUNC(LoadLootTable);
GAME_FUNC(LoadShopTable);
GAME_FUNC(LoadFigureTable);
GAME_FUNC(FreeEntityTable);       // (header): frees the records, keeps the header
GAME_FUNC(FreeSpellTable);
GAME_FUNC(FreeWeaponTable);
GAME_FUNC(FreeMiscItemTable);
GAME_FUNC(FreeArmourTable);
GAME_FUNC(FreeLootTable);
GAME_FUNC(FreeShopTable);
GAME_FUNC(FreeFigureTable);
GAME_FUNC(IndexEntityTable);
GAME_FUNC(IndexSpellTable);
GAME_FUNC(IndexWeaponTable);
GAME_FUNC(IndexMiscItemTable);
GAME_FUNC(IndexArmourTable);
GAME_FUNC(IndexLootTable);
GAME_FUNC(IndexShopTable);
GAME_FUNC(IndexFigureTable);
GAME_FUNC(ReloadArmourRecord);    // (armour header, u16 id)
GAME_FUNC(ReloadLootRecord);      // (loot header, u16 number)

// Record readers: (header, u8 record index, u32 file offset in/out).
GAME_FUNC(ReadEntityRecord);
GAME_FUNC(ReadSpellRecord);
GAME_FUNC(ReadArmourRecord);
GAME_FUNC(ReadWeaponRecord);
GAME_FUNC(ReadMiscItemRecord);
GAME_FUNC(ReadLootRecord);
GAME_FUNC(ReadShopRecord);
GAME_FUNC(ReadFigureRecord);
GAME_FUNC(ReadRomIdOrNone);       // (two bytes) -> little-endian s16, -1 for 0
GAME_FUNC(ReturnMinusOne);        // () -> -1

// Appearance (a1 the id; a0 not read unless stated).
GAME_FUNC(GetIdImage);            // -> picture id, 293 for none
GAME_FUNC(GetIdModel);            // -> model asset, 11594 for none
GAME_FUNC(GetIdVisualScale);      // -> f0
GAME_FUNC(GetIdHeight);           // -> f0 height * scale
GAME_FUNC(GetIdHeightMinus);
GAME_FUNC(GetIdHeightPlus);
GAME_FUNC(GetEntityVisualField14);  // -> f0 radius
GAME_FUNC(GetIdVisualField14Plus);
GAME_FUNC(GetIdVisualField0C);
GAME_FUNC(GetIdDefaultFloat);
GAME_FUNC(GetIdFloatFromByte32);  // (entity header, u16 id) -> f0
GAME_FUNC(GetIdFloatFromByte33);  // (entity header, u16 id) -> f0
GAME_FUNC(GetIdOpacity);          // -> 127 or 255
GAME_FUNC(GetEntityListFlag);     // -> 0 or 1

// Item models and picture keys.
GAME_FUNC(GetArmourTableModel);   // (armour header, u16 id) -> model asset
GAME_FUNC(GetArmourTableModelOrNone);  // (u16 id) -> model asset or -1
GAME_FUNC(GetWeaponModelByIndex); // (u8 weapon index) -> u16 model asset or -1
GAME_FUNC(GetWeaponModel);        // (u16 weapon id) -> u16 model asset or -1
GAME_FUNC(GetSpellPictureKey);    // (spell header, u16 spell id) -> u8 picture key, 0 for none

namespace databases {

// Record sizes in memory.
inline constexpr uint32_t entity_size = mem::character_row::size, spell_size = mem::spell_row::size;
inline constexpr uint32_t armour_size = mem::armour_row::size, weapon_size = mem::weapon_row::size;
inline constexpr uint32_t misc_item_size = mem::general_item_row::size, loot_size = mem::loot_record::size, shop_size = mem::shop_row::size, figure_size = 26;

// The weapon and armour tables' headers, the rows' id, the visual records and the container a
// loot row fills are the map's (memory/records/databases.h).

// Id-keyed lists and handlers (game data).
inline constexpr uint32_t other_index_value_count = 7;
inline constexpr uint32_t type_handler_count = 21;
inline constexpr uint32_t type_one_number_count = 18;

// Float constants of the read-only data the appearance lookups answer with.
inline constexpr uint32_t no_picture = 293, no_model = 11594;

// Item models and picture keys (game data).
inline constexpr uint32_t weapon_model_count = 67;
inline constexpr uint32_t spell_picture_count = 55;
inline constexpr uint32_t no_armour_model = 14585;

// The containers loot rows fill: the first of the three other items of the extra pick.
inline constexpr uint32_t extra_pick_first = 30;  // other-item ids 30..32 of the list

// One description per table: where its header, list and records are, and where its
// cartridge file is.
struct Table {
    uint32_t global;      // word: the heap header
    uint32_t count_at;    // header offset of the record count the lookups use
    uint32_t numbers;     // id-number list (0: none)
    uint32_t records_at;  // header offset of the record array word
    uint32_t size;        // record size in memory
    uint32_t file;        // cartridge bus address of the data file
    uint32_t file_size;   // record size in the file
    uint32_t groups;      // groups of a grouped file (0: a plain file)
    uint32_t first_at;    // header offset of the groups' first-index bytes
    uint32_t heap_tag;    // source tag of the record array's allocation and free
    uint32_t read_tag;    // source tag and line of the reader's cartridge reads
    uint32_t read_line;
    GameFunction reader;
};

inline constexpr Table entity{mem::entity_table, 0, mem::entity_numbers, mem::character_header::rows, entity_size, 0xB1FC2BB0, 136, 7, 8,
                              mem::entity_heap_tag, mem::entity_read_tag, 704, ReadEntityRecord};
inline constexpr Table spell{mem::spell_table, 0, mem::spell_numbers, mem::spell_header::rows, spell_size, 0xB1FCC1F0, 36, 6, 7,
                             mem::spell_heap_tag, mem::spell_read_tag, 78, ReadSpellRecord};
// Two groups whose counts sit before the total (+0, +1; the total at +2).
inline constexpr Table armour{mem::armour_table, mem::armour_header::count, mem::armour_numbers, mem::armour_header::rows, armour_size,
                              0xB1FCB520, 48, 2, 0, mem::armour_heap_tag, mem::armour_read_tag, 102, ReadArmourRecord};
inline constexpr Table weapon{mem::weapon_table, mem::weapon_header::count, mem::weapon_numbers, mem::weapon_header::rows, weapon_size,
                              0xB1FCA140, 48, 11, 12, mem::weapon_heap_tag, mem::weapon_read_tag, 78, ReadWeaponRecord};
inline constexpr Table misc_item{mem::misc_item_table, 0, mem::misc_item_ids, mem::general_item_header::rows, misc_item_size, 0xB1FCCA60, 44, 11, 12,
                                 mem::misc_item_heap_tag, mem::misc_item_read_tag, 79, ReadMiscItemRecord};
inline constexpr Table loot{mem::loot_table, 0, mem::loot_numbers, mem::loot_header::rows, loot_size, 0xB1FD23E0, 56, 0, 0,
                            mem::loot_heap_tag, mem::loot_read_tag, 71, ReadLootRecord};
inline constexpr Table shop{mem::shop_table, 0, 0, mem::shop_header::rows, shop_size, 0xB1FD31B0, 108, 0, 0,
                            mem::shop_heap_tag, mem::shop_read_tag, 71, ReadShopRecord};
inline constexpr Table figure{mem::figure_table, 0, mem::figure_numbers, mem::figure_header::rows, figure_size, 0xB1FD5160, 24, 0, 0,
                              mem::figure_heap_tag, mem::figure_read_tag, 63, ReadFigureRecord};

inline uint32_t header_of(uint8_t* rdram, const Table& t) { return mem_u32(rdram, t.global); }
inline uint32_t records_of(uint8_t* rdram, const Table& t, uint32_t header) {
    return mem_u32(rdram, header + t.records_at);
}
// Record `index` of the table its global names.
inline uint32_t record_at(uint8_t* rdram, const Table& t, uint32_t index) {
    return records_of(rdram, t, header_of(rdram, t)) + index * t.size;
}

inline uint16_t id_type(uint32_t id) { return static_cast<uint16_t>((id >> 8) & 0xFFu); }

// The record index of a game id (LookupDatabaseIndex).
inline uint32_t lookup(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return abi::call(LookupDatabaseIndex, rdram, ctx, id & 0xFFFFu) & 0xFFu;
}

// Copies `bytes` of game data into a frame's local array: the game keeps these lists as
// local constant arrays, one copy per call.
inline void copy_local(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i++) mem_u8(rdram, dst + i) = mem_u8(rdram, src + i);
}

}  // namespace databases

}  // namespace game
