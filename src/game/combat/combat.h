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
//   record.cpp        the combat record's set-up and its three message lines
//   combatant.cpp     a combatant's creation and AI release, its flag word, and the helpers
//                     that read, set and round its two position pairs
//   arena.cpp         the arena's size and the ground heights cast into the grid, with the
//                     copy of those heights a fight keeps
//   grid.cpp          the combat grid: set-up, distances, footprint tests and marks, height
//                     rises, directions and steps, the rebuilds, DivideRoundClamp
//   grid_lines.cpp    the straight grid line test and the three-dimensional line of fire
//   grid_path.cpp     the path finder: greedy walk, detour cuts, turning points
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

// Items and containers.
inline constexpr uint32_t item_size = 40;
inline constexpr uint32_t container_loot_id = 0x10, container_amount = 0x16, container_entries = 0x1C;
inline constexpr uint32_t extra_pick_first = 30;  // other-item ids 30..32 of the list

// Dice of the world code.
inline constexpr uint32_t random_in_range = 0x800085B0;  // (a, b) -> between them, inclusive
inline constexpr uint32_t roll_dice = 0x800085E0;        // (u8 dice, u8 sides) -> sum

// The combat record: one fight, 0x544C bytes on the game heap, its address in this word.
inline constexpr uint32_t combat_record = 0x800E0BF0;
inline constexpr uint32_t record_size = 0x544C;
inline constexpr uint32_t cr_slot_count = 0x01;      // u8: combatant slots in use
inline constexpr uint32_t cr_byte13 = 0x13;
inline constexpr uint32_t cr_encounter = 0x28;       // word: the encounter record
inline constexpr uint32_t cr_grid = 0x3C;            // the combat grid
inline constexpr uint32_t cr_loot = 0x4FB4, cr_word4FB8 = 0x4FB8, cr_walk_wait = 0x4FBC;
inline constexpr uint32_t cr_texts = 0x4FC0;         // word: the combat text table
inline constexpr uint32_t cr_message = 0x4FC4, cr_pending = 0x50C4, cr_next = 0x51C4;  // char[256] each
inline constexpr uint32_t cr_message_bits = 0x52C4;  // word: bit 0x4, the next line waits
inline constexpr uint32_t cr_word52C8 = 0x52C8, cr_word52CC = 0x52CC;
inline constexpr uint32_t cr_combatants = 0x52D0;    // 18 words by slot, 0 for an empty slot
inline constexpr uint32_t cr_flight_origin = 0x5318; // f32[2]
inline constexpr uint32_t cr_reserve_refused = 0x543C, cr_can_flee = 0x5440, cr_counter = 0x5448;
inline constexpr uint32_t message_size = 256;
inline constexpr uint32_t next_message_waits = 0x4;
inline constexpr uint32_t encounter_arena = 0x27;    // u8 of the encounter record
inline constexpr uint32_t combat_texts_rom = 0xB1FED950, combat_texts_size = 1280;
inline constexpr uint32_t combat_screen_flag = 0x800E325A;  // u16, 1 for a new fight

// The combatant record: 140 bytes, one per fighter.
inline constexpr uint32_t combatant_size = 140;
inline constexpr uint32_t cb_x = 0x00, cb_y = 0x04, cb_turn_x = 0x08, cb_turn_y = 0x0C;  // f32, cells
inline constexpr uint32_t cb_word10 = 0x10, cb_direction = 0x14, cb_actor_slot = 0x20, cb_size = 0x23;
inline constexpr uint32_t cb_flags = 0x2C;           // u16
inline constexpr uint32_t cb_kind_a = 0x30, cb_factor_a = 0x34, cb_kind_b = 0x38, cb_factor_b = 0x3C;
inline constexpr uint32_t cb_character = 0x40, cb_ai = 0x44, cb_list_flag = 0x84, cb_state = 0x89;
inline constexpr uint16_t flag_in_fight = 0x0002, flag_hostile = 0x0010, flag_creature = 0x0020,
                          flag_off_field = 0x0040;
inline constexpr uint32_t ai_record_size = 28;
inline constexpr uint32_t combat_heap_tag = 0x800D2760;
// Rounding doubles {R1, R2} of the four position rounders.
inline constexpr uint32_t round_x = 0x800D2768, round_y = 0x800D2778, round_x2 = 0x800D2788, round_y2 = 0x800D2798;
// Entity rows: the innate damage kinds and their factors.
inline constexpr uint32_t er_kind_a = 0x63, er_kind_b = 0x64, er_factor_a = 0x68, er_factor_b = 0x6C;
// The character who enters a fight with base statistic 2 of at least 30: id 0x200 | this byte.
inline constexpr uint32_t boosted_number = 0x800E28EC;
inline constexpr uint32_t boosted_stat = 2, boosted_least = 30;

// Character records (the character code's).
inline constexpr uint32_t ch_id = 0x00, ch_stats = 0x18, ch_spells = 0x2C, ch_source_kind = 0x3D,
                          ch_source_index = 0x3E;

// The combat grid (at combat record + 0x3C, 0x4E28 bytes): a terrain layer and a visited
// layer of one byte per cell, cell (x, y) at x * 100 + y, then the sizes.
inline constexpr uint32_t grid_size = 0x4E28, grid_stride = 100;
inline constexpr uint32_t grid_visited = 0x2710;
inline constexpr uint32_t grid_area = 0x4E20;  // u16
inline constexpr uint32_t grid_width = 0x4E22, grid_height = 0x4E23, grid_half_width = 0x4E24,
                          grid_half_height = 0x4E25, grid_diagonal = 0x4E26;
inline constexpr uint32_t grid_spare = 0x4E27;  // the byte no game code uses; the terrain copy's mark
inline constexpr uint8_t cell_blocked = 0x80;
// Float thresholds of the float-to-unsigned conversions, and the line of fire's constants.
inline constexpr uint32_t distance_threshold = 0x800D2B50, diagonal_threshold = 0x800D2BB0;
inline constexpr uint32_t line_x_threshold = 0x800D2BB4, line_y_threshold = 0x800D2BB8;
inline constexpr uint32_t fire_shortest = 0x800D2BBC, fire_restore = 0x800D2BC0;
// Step tables: 8 signed bytes of x change, 8 of y change, by direction code.
inline constexpr uint32_t step_x = 0x800D2BD0, step_y = 0x800D2BD8;
// The world's actor table by combat slot, and the actor fields read here.
inline constexpr uint32_t actor_table = 0x800D9488;
inline constexpr uint32_t actor_radius = 0x64, actor_position = 0x68;

// The world's terrain record (its address in this word): width and height factors, and the
// world's collision owner at +8.
inline constexpr uint32_t terrain_record = 0x800D81F4;
inline constexpr uint32_t tr_collision = 0x08, tr_width_factor = 0x14, tr_height_factor = 0x18,
                          tr_columns = 0x24, tr_rows = 0x26;
inline constexpr uint32_t tr_collision_size = 0x50;  // the collision owner's own record
// Arena constants: rounding doubles {h1, h2} of width and height, the cast's offset into a
// cell (also its radius) and the height conversion's threshold.
inline constexpr uint32_t arena_round_width = 0x800D2730, arena_round_height = 0x800D2740;
inline constexpr uint32_t arena_cast_offset = 0x800D2750, arena_height_threshold = 0x800D2754;
inline constexpr uint32_t no_ground = 0x80;

// What the fight's code calls of code not built yet, and of the world, the text tables and
// the combat screens, at their console addresses.
inline constexpr uint32_t set_combatant_facing = 0x8005F8BC;  // (combatant, u8 direction)
inline constexpr uint32_t init_combat_ai = 0x8005BA7C;        // (AI record, u16 id, combatant)
inline constexpr uint32_t free_combat_ai_item = 0x8005BD90;   // (AI record)
inline constexpr uint32_t update_party_from_globals = 0x80023AA4;  // () -> 1 when the party holds the id
inline constexpr uint32_t load_text_table = 0x80083450;       // (cartridge address, size) -> texts
inline constexpr uint32_t show_combat_text = 0x80087A00;      // (text): the combat message line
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

// The combat record and its message lines. Texts are copied without a limit: every caller,
// native features included, keeps a text within 255 characters and its NUL.
GAME_FUNC(InitCombatRecord);          // (record)
GAME_FUNC(ShowCombatMessage);         // (record, text, bits): the battle-log hook sees it first
GAME_FUNC(SetPendingCombatMessage);   // (record, text, bits)
GAME_FUNC(SetNextCombatMessage);      // (record, text, bits)
GAME_FUNC(RedrawCombatMessage);       // (record)
GAME_FUNC(ShowPendingCombatMessage);  // (record)
GAME_FUNC(ShowNextCombatMessage);     // (record)
GAME_FUNC(CombatCounterAboveThree);   // (record) -> 1 or 0

// Combatants.
GAME_FUNC(InitCombatant);  // (combatant, character, -, u8 x; u8 y, u8 direction, u8 size, creature, u8 actor slot)
GAME_FUNC(FreeCombatAI);   // (combatant)
GAME_FUNC(StoreTurnStartPosition);  // (combatant)
GAME_FUNC(Vec2RoundX);     // (pair) -> u8 cell, half away from zero
GAME_FUNC(Vec2RoundY);
GAME_FUNC(Vec2RoundX2);
GAME_FUNC(Vec2RoundY2);
GAME_FUNC(Vec2RoundCell);  // (pair, u8* x, u8* y)
GAME_FUNC(Vec2RoundCell2);
GAME_FUNC(Vec2GetPair);    // (pair, u32* x, u32* y)
GAME_FUNC(Vec2GetPair2);
GAME_FUNC(Vec2GetX);       // (pair) -> f0
GAME_FUNC(Vec2GetY);
GAME_FUNC(Vec2GetX2);
GAME_FUNC(Vec2GetY2);
GAME_FUNC(Vec2Set2);       // (pair, x bits, y bits): the second pair
GAME_FUNC(CombatantFlagBit0);  // (combatant) -> that bit of the flag word
GAME_FUNC(CombatantFlagBit1);
GAME_FUNC(CombatantFlagBit2);
GAME_FUNC(CombatantFlagBit3);
GAME_FUNC(CombatantFlagBit4);
GAME_FUNC(CombatantFlagBit5);
GAME_FUNC(CombatantFlagBit6);
GAME_FUNC(CombatantFlagBit7);
GAME_FUNC(CombatantHelpMode);    // (combatant) -> 1 when 0x300 has a bit
GAME_FUNC(CombatantSetFlags);    // (combatant, u16 mask)
GAME_FUNC(CombatantClearFlags);  // (combatant, u16 mask) -> the new word
GAME_FUNC(CombatantToggleFlags); // (combatant, u16 mask)

// The arena (the arena number is not read: the world's terrain record decides).
GAME_FUNC(ArenaWidth);         // (arena) -> u8
GAME_FUNC(ArenaHeight);        // (arena) -> u8
GAME_FUNC(BuildArenaHeights);  // (arena, grid, u8 width, u8 height)

// The combat grid (a0 the grid, combat record + 0x3C, unless stated).
GAME_FUNC(GridSquaredDistance);  // (u8 x1, u8 y1, u8 x2, u8 y2) -> u16
GAME_FUNC(GridDistance);         // (u8 x1, u8 y1, u8 x2, u8 y2) -> u16
GAME_FUNC(DivideRoundClamp);     // (u8 n, u8 d, round up, u8 low; u8 high) -> u8
GAME_FUNC(InitCombatGrid);       // (grid, u8 arena)
GAME_FUNC(GridLastColumn);       // -> u8
GAME_FUNC(GridLastRow);          // -> u8
GAME_FUNC(GridDiagonal);         // -> u8
GAME_FUNC(GridHeightRise);       // (grid, x1, y1, x2; y2) -> s32, 127 off the grid
GAME_FUNC(GridRiseBelow2);       // as GridHeightRise -> 0/1
GAME_FUNC(GridRiseBelow3);
GAME_FUNC(GridAreaOffGrid);      // (grid, s8 x, s8 y, u8 size) -> 0/1
GAME_FUNC(GridAreaHasBlocked);   // (grid, u8 x, u8 y, u8 size) -> 0/1
GAME_FUNC(GridAreaIsFree);       // (grid, s8 x, s8 y, u8 size) -> 0/1
GAME_FUNC(GridMarkArea);         // (grid, s8 x, s8 y, u8 size)
GAME_FUNC(GridUnmarkArea);
GAME_FUNC(GridLineClear);        // (grid, u8 x1, u8 y1, u8 x2; u8 y2) -> 0/1
GAME_FUNC(GridRebuildTerrain);   // (grid)
GAME_FUNC(GridRebuildOccupancy); // (grid)
GAME_FUNC(LineOfFireClear);      // (-, f32[3] from, f32[3] to, u8 shooter slot; u8 target slot) -> 0/1
GAME_FUNC(GridStepInDirection);  // (-, u8 direction, u8* x, u8* y)
GAME_FUNC(GridDirection);        // (-, u8 x1, u8 y1, u8 x2; u8 y2) -> 0..7
GAME_FUNC(GridStepToward);       // (-, u8* x, u8* y, u8 target x; u8 target y) -> new y

// Grid paths: pairs {u8 x, u8 y} after the start, as many as the grid's diagonal.
GAME_FUNC(FindGridPath);      // (grid, s8 x, s8 y, u8 target x; target y, size, path) -> waypoints
GAME_FUNC(GatherPathSteps);   // (grid, s8 x, s8 y, s8 tx; s8 ty, entries, u8 size) -> 1 when none
GAME_FUNC(PickBestPathStep);  // (-, entries) -> index of the lowest score
GAME_FUNC(ShortcutPath);      // (grid, s8 x, s8 y, s16 count; path) -> count
GAME_FUNC(SimplifyPath);      // (grid, s8 x, s8 y, s16 count; path) -> count

}  // namespace game
