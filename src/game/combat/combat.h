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
//   items.cpp         the armour or shield item built from its row, its release, container
//                     loot by chance
//   item_models.cpp   the fixed tables of armour and weapon models and spell picture keys
//   local.h           the table descriptions and helpers the files share
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace combat {
// Table globals: each word holds the console address of the table's heap header.
inline constexpr uint32_t entity_table = 0x800E2830;
inline constexpr uint32_t spell_table = 0x800E2B30;
inline constexpr uint32_t armour_table = 0x800E0C40;
inline constexpr uint32_t weapon_table = 0x800E2B80;
inline constexpr uint32_t loot_table = 0x800E0CA0;
inline constexpr uint32_t figure_table = 0x800E0CF0;
inline constexpr uint32_t misc_item_table = 0x800E2980;
inline constexpr uint32_t shop_table = 0x800E2B20;

// Id-number lists (game data): u8 numbers, except the other items' u16 whole ids.
inline constexpr uint32_t entity_numbers = 0x800E2840;
inline constexpr uint32_t spell_numbers = 0x800E2B40;
inline constexpr uint32_t armour_numbers = 0x800E0C50;
inline constexpr uint32_t weapon_numbers = 0x800E2B90;
inline constexpr uint32_t loot_numbers = 0x800E0CB0;
inline constexpr uint32_t figure_numbers = 0x800E0D00;
inline constexpr uint32_t misc_item_ids = 0x800E2990;

// Record sizes in memory.
inline constexpr uint32_t entity_size = 128, spell_size = 38, armour_size = 52, weapon_size = 52;
inline constexpr uint32_t misc_item_size = 48, loot_size = 58, shop_size = 108, figure_size = 26;

// Id-keyed lists and handlers (game data).
inline constexpr uint32_t other_index_keys = 0x800E2964;    // u16 other-item indexes, 0xFFFF ends
inline constexpr uint32_t other_index_values = 0x800D2F9C;  // 7 u16, paired with the first keys
inline constexpr uint32_t other_index_value_count = 7;
inline constexpr uint32_t type_handlers = 0x800D2FAC;       // 21 words, by id type 0..20
inline constexpr uint32_t type_handler_count = 21;
inline constexpr uint32_t type_one_numbers = 0x800D2E40;    // up to 18 u16, a 0 entry ends
inline constexpr uint32_t type_one_number_count = 18;

// Visual records (game data): entity records of 28 bytes, figure records of 20, each with
// its key (table index + 1) first; key 0 ends a table.
inline constexpr uint32_t entity_visuals = 0x800E0D30;
inline constexpr uint32_t figure_visuals = 0x800E2578;
inline constexpr uint32_t entity_visual_size = 28, figure_visual_size = 20;
inline constexpr uint32_t ev_model = 0x04, ev_picture = 0x08, ev_field0c = 0x0C, ev_height = 0x10,
                          ev_radius = 0x14, ev_scale = 0x18;
inline constexpr uint32_t fv_model = 0x04, fv_picture = 0x08, fv_height = 0x0C, fv_scale = 0x10;
// Float constants of the read-only data the appearance lookups answer with.
namespace appearance_defaults {
inline constexpr uint32_t radius_plus = 0x800D2CE0, byte32 = 0x800D2CE4, byte33 = 0x800D2CE8;
inline constexpr uint32_t height = 0x800D2CEC, height_minus = 0x800D2CF0, height_plus = 0x800D2CF4;
inline constexpr uint32_t field0c = 0x800D2CF8, any = 0x800D2CFC;
inline constexpr uint32_t figure_radius = 0x800D2E2C, radius = 0x800D2E30, scale = 0x800D2E34;
}  // namespace appearance_defaults
inline constexpr uint32_t no_picture = 293, no_model = 11594;

// Item models and picture keys (game data).
inline constexpr uint32_t weapon_model_keys = 0x800E2920;    // u8 weapon indexes, 0xFF ends
inline constexpr uint32_t weapon_model_values = 0x800D2F14;  // 67 u16 model assets
inline constexpr uint32_t weapon_model_count = 67;
inline constexpr uint32_t spell_picture_pairs = 0x800D3058;  // 55 {u8 spell index, u8 key}
inline constexpr uint32_t spell_picture_count = 55;
inline constexpr uint32_t no_armour_model = 14585;

// Items, containers and what they call of the character code.
inline constexpr uint32_t init_item = 0x80073EB0;     // (item, u16 id)
inline constexpr uint32_t destroy_item = 0x80073F58;  // (item)
inline constexpr uint32_t item_size = 40;
inline constexpr uint32_t container_loot_id = 0x10, container_amount = 0x16, container_entries = 0x1C;
inline constexpr uint32_t extra_pick_first = 30;  // other-item ids 30..32 of the list

// Dice of the world code.
inline constexpr uint32_t random_in_range = 0x800085B0;  // (a, b) -> between them, inclusive
inline constexpr uint32_t roll_dice = 0x800085E0;        // (u8 dice, u8 sides) -> sum
}  // namespace combat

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

// Items and loot.
GAME_FUNC(InitArmourItem);        // (40-byte item, u16 armour or shield id)
GAME_FUNC(ReleaseItem);           // (item)
GAME_FUNC(FillContainerLoot);     // (loot header, container) -> entries written
GAME_FUNC(AddLootEntry);          // (container, chance, least, most; slot, u16 id, ranged) -> next slot
GAME_FUNC(GetArmourTableModel);   // (armour header, u16 id) -> model asset
GAME_FUNC(GetArmourTableModelOrNone);  // (u16 id) -> model asset or -1
GAME_FUNC(GetWeaponModelByIndex); // (u8 weapon index) -> u16 model asset or -1
GAME_FUNC(GetWeaponModel);        // (u16 weapon id) -> u16 model asset or -1
GAME_FUNC(GetSpellPictureKey);    // (spell header, u16 spell id) -> u8 picture key, 0 for none

}  // namespace game
