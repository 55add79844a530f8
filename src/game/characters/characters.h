#pragma once
// The game's characters: every person and creature with statistics, as a 72-byte record in
// game memory with its sub-records, and the item records characters and containers hold.
//   record.cpp      NewCharacter with its three set-up routines, DeleteCharacter, the five
//                   singled-out characters
//   stats.cpp       the statistics record: creation from the character row, its 80-bit save
//                   form, raising, bonuses and deltas, the clamped reads and the prices
//   hit_points.cpp  hit points over Endurance, Stamina and level: maximum, current, damage
//                   with its death handling, healing, Stamina recovery
//   skills.cpp      the skill record: creation, its 72-bit save form, experience and
//                   training prices, rank and level changes, the clamped reads
//   items.cpp       item headers and records by kind from the database rows, their small
//                   records (modifier, spell charge, effect, factor) and release, prices,
//                   charges, the experience record
//   item_rows.cpp   the armour or shield item built from its row, its release, container
//                   loot by chance
//   item_lists.cpp  the lists of item records a character wears
//   spells.cpp      spell records from the spell table, spell lists, spell charges of items,
//                   status-effect records with their countdown and visual
//   equipment.cpp   who may use which item, putting items on a character with their
//                   statistic and skill modifiers and worn effects, and taking them off
//   equipment_lookups.cpp  equipped items by id, the comparison values of the equipment
//                   screen, weapon records from their rows and two row tests
//   containers.cpp  item stacks in containers: the 64-entry bag and what both container
//                   classes share (find, entries, add at an index, remove)
//   mem::party::inventory.cpp  the party's 252-entry inventory with its regions, flags and save form
//   party.cpp       the party roster: members, joining, leaving, the dead, the flag tables
//   clock.cpp       the world clock: date parts, advancing, day and cycle phase, flag mirrors
//   weather.cpp     the clock's weather rolls, wind drift, snapshots and time-of-day glide
//   potions.cpp     potion effects on a character: the usability test, the seven slots, cures
//   effect_slots.cpp  status-effect slots, stat shifts with their limits, ending, undoing
//   effect_turns.cpp  the per-turn countdown with damage, drain and healing, the numbers shown
//   apply_effects.cpp  applying a status effect by kind, cures, dispels, stat drain, the
//                   forced day phase, stamina effects, rebuilding effects from equipment
//   sense_aura.cpp  the text a Sense Aura spell shows about a combatant
//   experience.cpp  experience awards, the level from the thresholds, the next threshold
//   casting.cpp     the selected casting source, its rank and Stamina cost paid from item
//                   reserves and Stamina, cast conditions, the skill entries' Stamina tests
//   healing.cpp     drinking a potion, healing a share of hit points, rest, hit points to 0
//   unequip.cpp     equipment back into the party inventory, dropping and finding items by
//                   id, wearing up to a count, learning a spell from a scroll
//   equip.cpp       equipping from the party inventory by the kind's handler, putting an
//                   item back, the combat use of an inventory item
//   skill_checks.cpp  the dice rule of the party's skill checks, who acts, the checks by
//                   skill and their wrappers, the price factor, appraisal and lock picking
//   crafting.cpp    laying on of hands, herbs, brewing potions, crafting items, the message box
//   camp.cpp        resting and camping with the ambush roll, Stamina stores refilled, the
//                   party's cyclic timers, the size of a fight group
//   dialogue_checks.cpp  the dialogue's checks by skill and the party's statistic queries
//   local.h         the rows, calls by console address and small helpers the files share
#include <cstdint>

#include "memory/records/characters.h"
#include "memory/records/clock.h"
#include "memory/records/items.h"
#include "memory/records/combat.h"
#include "recomp/context.h"

namespace game {

namespace characters {

// The character record (memory/records/characters.h: mem::character): its first level byte.
inline constexpr uint8_t fresh_mark = 0xFF;
// Sub-records (memory/records/characters.h: mem::experience_record, mem::stats_record,
// mem::skill_record, mem::spell_list, mem::status_effect, mem::armour_pair; mem::item_list_record):
// the lists' and slot arrays' capacities.
inline constexpr uint32_t worn_capacity = 12, spell_slots = 5;
inline constexpr uint32_t effect_slots = 15, potion_slots = 7;
// The status effect that prevents death once.
inline constexpr uint8_t revive_effect = 23;

// The character table's rows (mem::character_row, game data): an id slot left empty.
inline constexpr uint16_t no_id = 0xFFFF;

// The set-up routines by set-up kind 0..3 (game data: four function addresses).
inline constexpr uint32_t setup_kinds = 4;
// Indexes of the five singled-out characters in the character table.
inline constexpr uint32_t special_indexes[5] = {191, 194, 196, 197, 199};

// The statistics record (mem::stats_record): the seven statistics.
inline constexpr uint32_t stat_count = 7;
inline constexpr uint32_t endurance = 3, strength = 4, stamina = 5, level = 6;
// The save form: the order of the statistics and the bits of each.
inline constexpr uint8_t saved_stat_order[7] = {5, 3, 6, 1, 0, 4, 2};
inline constexpr uint8_t saved_stat_bits[7] = {8, 6, 6, 5, 5, 5, 5};

// The skill record (mem::skill_record): the skills of the first two groups, the limits.
inline constexpr uint32_t skill_count = 12, weapon_skill_count = 11;
inline constexpr int8_t rank_limit = 10, level_limit = 15;
// The weapon skills a save keeps (Hafted, Missile, Pole, Sword, Thrown).
inline constexpr uint8_t saved_weapon_skills[5] = {3, 4, 5, 8, 9};
inline constexpr uint32_t skill_bits = 4;
// Game data: experience prices per skill (words).
inline constexpr uint32_t shield_price = 500;

// Item headers and records (memory/records/items.h): a worn effect's lasting duration.
inline constexpr uint32_t lasting = 0xFFFFFFFF;
// Item kinds (the id's high byte).
inline constexpr uint32_t kind_armour = 5, kind_shield = 6, kind_weapon = 7, kind_potion = 16;
// Item lists (mem::item_list_record): no entry found.
inline constexpr uint32_t not_listed = 0xFFFF;

// The experience record (mem::experience_record): its flag bits.
inline constexpr uint8_t two_hands = 0x04, flag_590_mark = 0x01;
inline constexpr uint32_t marked_index = 153, marked_flag = 590;

// The party inventory's virtual slot that adds an item.
inline constexpr uint32_t inventory_add_slot = 6;  // (inventory, u16 id, count)

// Spell lists (mem::spell_record).
inline constexpr uint32_t spell_list_limit = 128;       // pairs AppendSpell can keep
// Status effects (mem::status_effect): no visual.
inline constexpr uint32_t no_visual = 0xFFFF;
inline constexpr uint32_t ticks_per_turn = 600;
inline constexpr uint8_t mode_combat = 2;

// Equipment (mem::armour_record, mem::weapon_record): the statistics and skill worn pieces change.
inline constexpr uint32_t dexterity = 2, intelligence = 0, stealth = 7;

// Item containers (mem::item_container, mem::item_stack): the most one stack holds, the
// virtual slots.
inline constexpr int32_t stack_limit = 99;
namespace slot {
inline constexpr uint32_t destruct = 1, init = 2, clear = 3, load = 4, save = 5, add = 6, remove = 7, count = 8,
                          capacity = 9, find = 10, entry = 11, add_at = 12, quantity = 13;
}
// Ids stored under another (0x100B as 0x1004); the byte of the weapon a bag refuses.
inline constexpr uint16_t variant_id = 0x100B, variant_as = 0x1004;
inline constexpr uint32_t listed_count = 21;
// The inventory's regions: first entry, list of ids and its length (game data).
inline constexpr uint32_t general_entries = 128;
inline constexpr uint32_t counted_first = 128, counted_count = 80;
inline constexpr uint32_t flagged_first = 208, flagged_count = 31;
inline constexpr uint32_t unique_first = 239, unique_count = 13;
inline constexpr uint32_t quantity_bits = 8, item_bits = 28;

// The party (mem::party): no member slot.
inline constexpr uint32_t no_slot = 255;
// Flag tables (game data): {u16 index, u16 in party, u16 not in party}, {u16 index, u16 dead}.
inline constexpr uint16_t table_end = 0xFFFF;
inline constexpr uint32_t free_picture = 4;  // free-queue kind of a picture

// The curable status kinds: up to six bytes ended by 0xFF (game data).
inline constexpr uint8_t list_end = 0xFF;
// The potion name table: cartridge address and size, and the word holding it.
inline constexpr uint32_t potion_names_rom = 0xB1FEEED0, potion_names_size = 256;

// The world clock (mem::world_clock).
inline constexpr uint16_t ticks_per_step = 72;
inline constexpr uint8_t night = 4, day_phases = 5;
// Ticks of one second, minute, hour, day, week, 56-day period; the six periods that wrap.
inline constexpr uint32_t t_second = 60, t_minute = 3600, t_hour = 216000, t_day = 5184000, t_week = 36288000;
inline constexpr uint32_t t_period = 290304000, t_year = 1741824000, t_eight_hours = 1728000;
// Weather tables and tuning (game data).
inline constexpr uint32_t drift_length = 0x3CBDA130;  // float bits of the starting drift strength
inline constexpr uint8_t snow_region = 5;

// Experience: the award factors (f32 game data).
inline constexpr uint32_t top_level = 40;
inline constexpr uint16_t no_level = 0xFFFF;

// Casting sources: the kind byte (mem::character::spell_source) and the index beside it; kinds by number.
inline constexpr uint32_t source_none = 0, source_own = 1, source_armour = 2, source_shield = 3, source_weapon = 4,
                          source_worn = 5;
inline constexpr uint32_t skill_healer = 2, skill_troubadour = 9, skill_wizard = 11;
inline constexpr uint32_t kind_wand = 13, kind_scroll = 17;
// Healing and rest: the turn entry byte (255: none), the divisor of a healing draw (f32 game data).
inline constexpr uint8_t no_turn_entry = 255;
inline constexpr uint32_t potion_hours = 648000;  // ticks a drunk potion's effect lasts
// Moving items between a member and the party inventory.
inline constexpr uint8_t mode_pause = 14;
inline constexpr uint32_t refusal_pair_limit = 4;
inline constexpr uint8_t any_school = 4;
// The width of the notices that outcome texts (mem::main_texts, memory/records/text.h) give.
inline constexpr uint32_t notice_width = 150;

// The fight as status effects read it (mem::combat_state, mem::combatant and its flags'
// bits, mem::ai_record).
// Sense Aura texts and formats (game data), the element names, the factor threshold.
inline constexpr uint32_t aura_text_size = 832, aura_line_size = 64;

// Console addresses of the routines of other areas and of this area's later parts.
}  // namespace characters

// The character record.
GAME_FUNC(NewCharacter);               // (record, u16 id, u8 set-up kind 0..3)
GAME_FUNC(CharacterSetupFull);         // set-up routines: (character, row)
GAME_FUNC(CharacterSetupPotionSlots);
GAME_FUNC(CharacterSetupWeapons);
GAME_FUNC(DeleteCharacter);            // (character)
GAME_FUNC(IsSpecialCharacter);         // (u16 id) -> 1 or 0

// Statistics: (stats, u8 statistic) unless stated.
GAME_FUNC(InitStats);                  // (stats, u16 id)
GAME_FUNC(SaveStats);                  // (stats, bit stream)
GAME_FUNC(LoadStats);                  // (stats, bit stream)
GAME_FUNC(CopyStats);                  // (destination, source)
GAME_FUNC(RaiseStat);                  // (stats, i, s32 amount)
GAME_FUNC(AddStatDelta);               // (stats, i, s32 delta)
GAME_FUNC(AddStatBonus);               // (stats, i, s32 amount)
GAME_FUNC(RemoveStatBonus);
GAME_FUNC(AddCurrentStatBonus);
GAME_FUNC(RemoveCurrentStatBonus);
GAME_FUNC(GetBaseStat);                // -> the base value within 0..cap
GAME_FUNC(GetStat);                    // -> the current value within 0..cap
GAME_FUNC(GetRawStat);                 // -> the trained value within 0..cap
GAME_FUNC(ClampToCapTable);            // (any, i, s32 value, cap table) -> the value within 0..cap
GAME_FUNC(GetStatRaiseCost);           // -> experience for the next point
GAME_FUNC(IsStatAtCap);                // -> 1 or 0
GAME_FUNC(GetStatModifier);            // -> current - trained
GAME_FUNC(IsStatReduced);              // -> 1 or 0

// Hit points: (character) unless stated.
GAME_FUNC(GetMaxHP);
GAME_FUNC(GetHP);
GAME_FUNC(GetHPFraction);              // -> f0
GAME_FUNC(IsDead);
GAME_FUNC(TakeDamage);                 // (character, s16 damage, combatant or 0)
GAME_FUNC(TakeDamageRest);             // (character, s16 damage)
GAME_FUNC(HealHitPoints);              // (character, u16 amount)
GAME_FUNC(RestoreStamina);             // (character, flag)
GAME_FUNC(HasReviveEffect);            // -> 1 or 0

// Skills: (skills, u8 skill) unless stated.
GAME_FUNC(InitSkills);                 // (skills, u16 id)
GAME_FUNC(ClearNegativeLevels);        // (bytes, count)
GAME_FUNC(SaveSkills);                 // (skills, bit stream)
GAME_FUNC(LoadSkills);                 // (skills, bit stream)
GAME_FUNC(ReadSkillNibble);            // (any, bit stream, s8 rank) -> the nibble, 0xFF for rank < 0
GAME_FUNC(CopySkills);                 // (destination, source)
GAME_FUNC(GetSkillXpCost);
GAME_FUNC(GetSkillBXpCost);
GAME_FUNC(GetSkillCXpCost);            // (skills)
GAME_FUNC(TrainCostForRank);           // (s32 rank)
GAME_FUNC(GetSkillTrainCost);
GAME_FUNC(GetSkillBTrainCost);
GAME_FUNC(GetSkillCTrainCost);         // (skills)
GAME_FUNC(ChangeSkill);                // (skills, i, s8 change)
GAME_FUNC(ChangeSkillB);
GAME_FUNC(ChangeSkillC);               // (skills, s8 change)
GAME_FUNC(ChangeRankAndLevel);         // (ranks, levels, u8 i, s8 change)
GAME_FUNC(AddLevelIfKnown);            // (ranks, levels, u8 i, s8 change)
GAME_FUNC(AdjustSkillLevel);           // (skills, i, s8 change)
GAME_FUNC(AdjustSkillBLevel);
GAME_FUNC(AdjustSkillCLevel);          // (skills, s8 change)
GAME_FUNC(ClampLevel);                 // (s8 value, s8 maximum)
GAME_FUNC(GetSkillRank);
GAME_FUNC(GetSkillRankB);
GAME_FUNC(GetSkillRankC);              // (skills)
GAME_FUNC(GetSkillLevel);
GAME_FUNC(GetSkillLevelB);
GAME_FUNC(GetSkillLevelC);             // (skills)
GAME_FUNC(IsSkillMaxed);
GAME_FUNC(IsSkillBMaxed);
GAME_FUNC(IsSkillCMaxed);              // (skills)

// Items.
GAME_FUNC(InitExperienceRecord);       // (record, u16 character id)
GAME_FUNC(GetHandsNeeded);             // (experience record) -> 1 or 2
GAME_FUNC(ItemKindSetup);              // (header, u16 id)
GAME_FUNC(FreeItemBuffers);            // (item)
GAME_FUNC(ArmourBaseSetup);            // (header, u16 id)
GAME_FUNC(WeaponBaseSetup);
GAME_FUNC(PotionBaseSetup);
GAME_FUNC(GeneralBaseSetup);
GAME_FUNC(GetItemPrice);               // (item) -> u16
GAME_FUNC(SetItemCharges);             // (item, s8 charges)
GAME_FUNC(InitItem);                   // (record, u16 id)
GAME_FUNC(DestroyItem);                // (record)
GAME_FUNC(ArmourItemSetup);            // (record)
GAME_FUNC(WeaponItemSetup);
GAME_FUNC(GeneralItemSetup);
GAME_FUNC(PotionItemSetup);
GAME_FUNC(CloneItemModifier);          // (modifier or 0) -> a copy or 0
GAME_FUNC(SetItemModifier);            // (2-byte record, code, amount)

// Spell records and lists, status-effect records.
GAME_FUNC(InitSpell);                  // (record, u16 id, u8 rank)
GAME_FUNC(GetSpellTrainCost);          // (record) -> (rank + 1)^2 x price base
GAME_FUNC(GetSpellRankValue);          // (record)
GAME_FUNC(IsSpellMaxed);               // (record) -> 1 at rank 10 and above
GAME_FUNC(GetKindValue);               // (record) -> item id of its ingredient
GAME_FUNC(GetDatabaseFlag);            // (record) -> 1 or 0
GAME_FUNC(func_8007AB0C);              // (record) -> 1
GAME_FUNC(AllocSpellList);             // (list, u8 slots)
GAME_FUNC(AppendSpell);                // (list, u16 id, u8 rank)
GAME_FUNC(FindIdInList);               // (list, u16 id, u8* index) -> 1 or 0
GAME_FUNC(FreeSpellEntries);           // (list)
GAME_FUNC(NewItemSpellCharge);         // (holder, u8 row, u8 charges, u8 rank)
GAME_FUNC(FreeItemSpellCharge);        // (holder)
GAME_FUNC(InitStatusEffect);           // (effect, u8 id, u8 rank, duration; u8 strength, word)
GAME_FUNC(TickStatusEffect);           // (effect, u16 elapsed, multiplier) -> 1 when expired
GAME_FUNC(ReleaseStatusVisual);        // (effect)

// Equipment on a character.
GAME_FUNC(LacksShieldSkill);           // (character) -> 1 or 0
GAME_FUNC(CheckWeaponUse);             // (character, u16 id) -> 0, 1 or 3
GAME_FUNC(CheckWornItemUse);           // (character, u16 id) -> 0, 1, 2 or 3
GAME_FUNC(CharacterAddArmour);         // (character, u16 id, modifier or 0)
GAME_FUNC(CharacterAddShield);         // (character, u16 id, modifier or 0) -> 0 or 1
GAME_FUNC(CharacterAddArmourPiece);    // (character, u16 id, modifier or 0, slot)
GAME_FUNC(CharacterAddWeapon);         // (character, u16 id, modifier or 0) -> 0 or a refusal
GAME_FUNC(CharacterAddWornItem);       // (character, u16 id, modifier or 0) -> 0 or a refusal
GAME_FUNC(ApplyItemBonuses);           // (character, item, modifier or 0, give worn effect)
GAME_FUNC(RemoveItemBonuses);          // (character, item, remove worn effect)
GAME_FUNC(CharacterRemoveArmour);      // (character)
GAME_FUNC(CharacterRemoveShield);
GAME_FUNC(CharacterRemoveArmourPiece); // (character, slot)
GAME_FUNC(CharacterRemoveWeapon);      // (character)
GAME_FUNC(CharacterRemoveWornItem);    // (character, u8 worn slot)
GAME_FUNC(CharacterRemoveAllItems);    // (character)

// Equipment lookups.
GAME_FUNC(FindEquippedItem);           // (character, u16 id) -> item or 0
GAME_FUNC(GetShieldValueWith);         // (character, u16 candidate or 0) -> u8
GAME_FUNC(GetArmourTotalWith);         // (character, u16 candidate or 0) -> s32
GAME_FUNC(NewItemFromDatabase);        // (44-byte weapon record, u16 id)
GAME_FUNC(CheckItemRow);               // (weapon record) -> 1 or 0
GAME_FUNC(IsIdInRowRange);             // (u16 id, u8 header offset) -> 1 or 0

// Item containers: (container, ...) as their virtual slots take them.
GAME_FUNC(HasId);                      // (container, u16 id) -> 1 or 0
GAME_FUNC(HoldsNoListedItem);          // (container) -> 1 or 0
GAME_FUNC(NewGameObject);              // (1544 bytes) -> an empty bag
GAME_FUNC(ItemBagDestruct);            // (bag, flags)
GAME_FUNC(ItemBagInit);
GAME_FUNC(ItemBagClear);
GAME_FUNC(ItemBagLoad);                // (bag, stream): nothing
GAME_FUNC(ItemBagSave);                // (bag, stream): nothing
GAME_FUNC(ItemBagAdd);                 // (bag, u16 id, s32 quantity) -> 1 or 0
GAME_FUNC(StoreRemoveById);            // (container, u16 id, s32 quantity) -> 1 or 0
GAME_FUNC(ItemBagCount);
GAME_FUNC(ItemBagCapacity);
GAME_FUNC(ItemBagFind);                // (bag, u16 id) -> index or -1
GAME_FUNC(StoreEntryAt);               // (container, s32 index) -> entry or 0
GAME_FUNC(ItemBagAddQuantity);         // (bag, s32 index, s32 amount) -> new quantity
GAME_FUNC(StoreQuantityAt);            // (container, s32 index) -> quantity
GAME_FUNC(ItemBagBaseDestruct);        // (bag, flags)
GAME_FUNC(NewPartyInventory);          // (6056 bytes) -> an empty inventory
GAME_FUNC(PartyInventoryDestruct);     // (inventory, flags)
GAME_FUNC(PartyInventoryInit);
GAME_FUNC(PartyInventoryClear);
GAME_FUNC(PartyInventoryLoad);         // (inventory, stream)
GAME_FUNC(PartyInventorySave);         // (inventory, stream)
GAME_FUNC(PartyInventoryAdd);          // (inventory, u16 id, s32 quantity) -> 1 or 0
GAME_FUNC(PartyInventoryCount);
GAME_FUNC(PartyInventoryCapacity);
GAME_FUNC(PartyInventoryFind);         // (inventory, u16 id) -> index or -1
GAME_FUNC(PartyInventoryAddQuantity);  // (inventory, s32 index, s32 amount) -> new quantity
GAME_FUNC(PartyInventoryBaseDestruct); // (inventory, flags)
GAME_FUNC(PutInCountedRegion);         // (inventory, u16 id, s32 quantity) -> 1 or 0
GAME_FUNC(PutInFlaggedRegion);
GAME_FUNC(PutInUniqueRegion);
GAME_FUNC(CountedRegionEmptied);       // (inventory, u16 id, index) -> 1 when listed
GAME_FUNC(FlaggedRegionEmptied);
GAME_FUNC(UniqueRegionEmptied);
GAME_FUNC(LoadCountedRegion);          // (inventory, stream)
GAME_FUNC(LoadFlaggedRegion);          // (inventory)
GAME_FUNC(LoadUniqueRegion);           // (inventory, stream)
GAME_FUNC(SaveCountedRegion);          // (inventory, stream)
GAME_FUNC(SaveUniqueRegion);           // (inventory, stream)
GAME_FUNC(PutEntryAt);                 // (inventory, index, u16 id, s32 quantity)
GAME_FUNC(IndexInIdList);              // (any, u16 list, n, u16 id) -> position or -1
GAME_FUNC(FoldVariantItem);            // (inventory)

// The party roster.
GAME_FUNC(NewParty);                   // (party)
GAME_FUNC(FreeParty);                  // (party)
GAME_FUNC(SetMemberFlags);             // (any, u16 id, u8 table: 0 dead, else joined, value)
GAME_FUNC(UpdateDeadFlags);            // (party)
GAME_FUNC(AddPartyMember);             // (party, u16 id) -> 1 or 0 (full)
GAME_FUNC(MemberHasDefaultGear);       // (party, u8 slot) -> 1 or 0
GAME_FUNC(QueryById);                  // (party, u16 id) -> member or 0
GAME_FUNC(FindMemberById);             // (party, u16 id, u8* slot) -> member or 0
GAME_FUNC(ShiftOutEmptySlots);         // (four slots)
GAME_FUNC(FindInFourSlots);            // (four slots, u16 id) -> slot or 255
GAME_FUNC(RemoveMemberById);           // (party, u16 id) -> 1 or 0
GAME_FUNC(RemoveMemberAt);             // (party, u8 slot) -> 1 or 0
GAME_FUNC(RemoveAllMembers);           // (party)
GAME_FUNC(HasMember);                  // (four slots, u16 id) -> 1 or 0
GAME_FUNC(RemoveDeadMembers);          // (party)
GAME_FUNC(CompactMembers);             // (four slots)
GAME_FUNC(StripMember);                // (party, u8 slot, also hands and body)
GAME_FUNC(DeleteMemberAt);             // (party, u8 slot, strip hands and body)
GAME_FUNC(IsMemberRecord);             // (four slots, character) -> 1 or 0
GAME_FUNC(PartyAverageLevel);          // (party) -> u8
GAME_FUNC(EmptyPartyInventory);        // (party)

// Item lists.
GAME_FUNC(ItemListInit);               // (list, u8 capacity)
GAME_FUNC(ItemListFree);               // (list)
GAME_FUNC(ItemListAdd);                // (list, u16 id) -> 1 added, 0 not
GAME_FUNC(ItemListHasRoom);            // (list) -> 1 or 0
GAME_FUNC(ItemListFirstFree);          // (list) -> slot or -1
GAME_FUNC(ItemListNthOfKind);          // (list, u8 kind, n from 1) -> id or 0
GAME_FUNC(ItemListRemoveAt);           // (list, u8 slot)
GAME_FUNC(ItemListIndexOf);            // (list, u16 id) -> slot or 0xFFFF

// The world clock: (clock, ...).
GAME_FUNC(InitWorldClock);
GAME_FUNC(SetClockRegion);             // (clock, u8 region)
GAME_FUNC(GetClockRegion);             // -> u8
GAME_FUNC(AdvanceSkyPhase);
GAME_FUNC(PushSkyOverride);            // -> the new count
GAME_FUNC(PopSkyOverride);             // -> the new count, -1 when it was 0
GAME_FUNC(SetClockFromDate);           // (clock, 6-byte date)
GAME_FUNC(GetClockDate);               // (clock, 6-byte date out)
GAME_FUNC(GetClockPeriod);
GAME_FUNC(GetClockWeek);
GAME_FUNC(GetClockDay);
GAME_FUNC(GetClockHour);
GAME_FUNC(GetClockMinute);
GAME_FUNC(GetClockSecond);
GAME_FUNC(RefreshWorldClock);
GAME_FUNC(UpdateCyclePhase);           // (clock, date)
GAME_FUNC(UpdateDayPhase);             // (clock, date) -> 1 when the phase changed
GAME_FUNC(RollWeather);                // (clock, date)
GAME_FUNC(DriftWindVector);            // (clock, vector, f32 bits p1, f32 bits p2)
GAME_FUNC(WrapClockYear);
GAME_FUNC(AdvanceClockTurn);
GAME_FUNC(AdvanceClockSteps);          // (clock, s32 steps)
GAME_FUNC(AdvanceClockEightHours);
GAME_FUNC(AddClockCounter);            // (clock, u32)
GAME_FUNC(GetClockTicks);
GAME_FUNC(SetClockTicks);              // (clock, u32)
GAME_FUNC(StoreClockRecord);           // (clock, weather record)
GAME_FUNC(FetchClockRecord);           // (clock, weather record out)
GAME_FUNC(GetTimeOfDay);               // -> f0
GAME_FUNC(StepTimeOffset);
GAME_FUNC(SetTimeOffsetTarget);        // (clock, f32 bits time, f32 bits steps, u16 mode)
GAME_FUNC(ResetTimeOffset);            // (clock, f32 bits steps)

// Potions on a character.
GAME_FUNC(can_use_potion);             // (character, u8 kind, text buffer or 0) -> 1 or 0
GAME_FUNC(HasPotionEffect);            // (character, u8 kind) -> 1 or 0
GAME_FUNC(AddPotionEffect);            // (character, u8 kind, u8, u32 ticks)
GAME_FUNC(UndoPotionEffect);           // (character, u8 slot)
GAME_FUNC(RemovePotionEffect);         // (character, u8 slot)
GAME_FUNC(TickPotionEffects);          // (character, use clock step, multiplier) -> 0
GAME_FUNC(InitPotionEffect);           // (record, u8 kind, u8, u32 ticks)
GAME_FUNC(ReleasePotionVisual);        // (record)
GAME_FUNC(TickPotionEffect);           // (record, u16 elapsed, multiplier) -> 1 when expired
GAME_FUNC(RecoverStamina);             // (character)
GAME_FUNC(CureAll);                    // (character) -> 1 when a curable effect was ended
GAME_FUNC(LoadPotionNames);
GAME_FUNC(FreePotionNames);

// Status-effect slots and their per-turn update: (character, ...).
GAME_FUNC(HasEffect);                  // (character, u8 kind) -> 1 or 0
GAME_FUNC(FindFreeEffectSlot);         // -> 0..14 or -1
GAME_FUNC(FreeAllEffects);
GAME_FUNC(ClampRaiseDelta);            // (character, u8 stat, s8 shift) -> s8
GAME_FUNC(ClampLowerDelta);
GAME_FUNC(ApplyStatShift);             // (character, u8 stat, s8 shift)
GAME_FUNC(RevertStatShift);
GAME_FUNC(UndoEffect);                 // (character, u8 slot, combatant or 0)
GAME_FUNC(func_800724B8);              // (character, u8 slot, combatant or 0): ends one effect
GAME_FUNC(IsCurableEffect);            // (-, record or 0) -> 1 or 0
GAME_FUNC(TickEffects);                // (character, combatant or 0, steps) -> damage and drain
GAME_FUNC(UpdateStatusEffects);        // (character, combatant or 0, steps)
GAME_FUNC(ShowHitPointChange);         // (character, u16 damage, u16 healing, combatant or 0)
GAME_FUNC(RemoveAllPotionEffects);

// Applying status effects.
GAME_FUNC(ApplyStatusEffect);          // (character, u8 kind, u8 rank, u32 ticks; u8 strength, combatant) -> slot
GAME_FUNC(CurePoisons);                // (character, combatant or 0, u8 strength)
GAME_FUNC(MoveCombatantToTarget);      // (character, combatant or 0)
GAME_FUNC(DrainRandomStat);            // (character, combatant, strength, u8 slot)
GAME_FUNC(ForceSkyPhase);              // (character, u8 kind)
GAME_FUNC(DispelEffectGroup);          // (character, combatant or 0, u8 kind, u8 strength) -> 1 or 0
GAME_FUNC(BuildSenseAuraText);         // (combatant, u8 rank)
GAME_FUNC(AppendResistanceLine);       // (entry, text, line, u8 width) -> u8 width
GAME_FUNC(AddStaminaEffect);           // (character, u8 kind, u8 rank, u8 strength; u32 ticks, mode)
GAME_FUNC(ApplyItemEnchantment);       // (character, item or 0)
GAME_FUNC(RebuildEquipmentEffects);    // (character)

// Experience and levels.
GAME_FUNC(AddExperience);              // (character, s32 amount)
GAME_FUNC(AddTotalExperience);         // (character, s32 amount)
GAME_FUNC(GetLevel);                   // (character) -> u16 level, 0xFFFF below the first threshold
GAME_FUNC(GetNextLevelThreshold);      // (character) -> u32, 0xFFFFFFFF at the top

// Casting sources, costs and skill-use checks: (character, ...).
GAME_FUNC(GetSourceRecord);            // -> SpellRecord of the selected source or 0
GAME_FUNC(GetSourceRecordChecked);     // -> the same for kinds below 6, else 0
GAME_FUNC(GetSourceCharges);           // -> 1 own spell, an item's charges, 0 otherwise
GAME_FUNC(UseSourceCharge);
GAME_FUNC(GetEffectiveRank);           // (character, spell or 0) -> u8 rank
GAME_FUNC(GetSpellStaminaCost);        // (character, spell, u8 rank) -> cost, at least 1
GAME_FUNC(PaySpellCost);               // (character, s16 cost) -> 1 paid, 0 not
GAME_FUNC(DrawSpellCost);              // (character, s16 cost, apply) -> s16 unpaid
GAME_FUNC(DrawFromItemReserve);        // (-, item or 0, s16 cost, apply) -> s16 unpaid
GAME_FUNC(CanCastFromStamina);         // (character, spell or 0) -> 1 or 0
GAME_FUNC(CheckCastTarget);            // (target, spell) -> 0, 7, 8, 9 or 10
GAME_FUNC(CheckCastTimeOfDay);         // (-, spell) -> 0, 3 or 4
GAME_FUNC(CanUseHealing);
GAME_FUNC(CanUseHerbs);
GAME_FUNC(CanUseTroubadour);

// Healing, rest and potions.
GAME_FUNC(UsePotion);                  // (character, u8 entry, u8 kind, text buffer) -> 1 used, 0 refused
GAME_FUNC(HealPercentRange);           // (character, u16 low, u16 high) -> s16 healed
GAME_FUNC(RestCharacter);              // (character, f32 bits fraction, steps)
GAME_FUNC(func_80071E28);              // (character): hit points to 0

// Taking equipment off into the party inventory, item queries, learning from scrolls.
GAME_FUNC(SetStackModifierAndCharges); // (stack, modifier or 0, s8 charges)
GAME_FUNC(UnequipArmour);              // (party, u8 slot) -> 0, 1 or 3
GAME_FUNC(UnequipShield);              // (party, u8 slot) -> 0, 1 or 3
GAME_FUNC(UnequipWeapon);              // (party, u8 slot) -> 0 or 1
GAME_FUNC(UnequipWornItem);            // (party, u8 slot, u8 worn index) -> 0 or 1
GAME_FUNC(DropEquippedById);           // (party, u8 slot, u16 id) -> 1 removed, 0
GAME_FUNC(TakeItemFromParty);          // (party, u16 id) -> 1 taken, 0
GAME_FUNC(ItemHasId);                  // (item or 0, u16 id) -> 1 or 0
GAME_FUNC(MemberWearsId);              // (party, u8 slot, u16 id) -> 1 or 0
GAME_FUNC(PartyHasId);                 // (party, u16 id) -> 1 or 0
GAME_FUNC(WearUpToCount);              // (party, -, stack, member; u8 maximum) -> 0 or a refusal
GAME_FUNC(LearnSpellFromItem);         // (party, -, stack, member) -> 0 learned, 1 not

// Equipping from the party inventory: handlers take (party, u8 slot, stack, member; u16* out).
GAME_FUNC(EquipFromInventory);         // (party, u8 slot, u8 index, u16* out) -> result code
GAME_FUNC(EquipArmour);
GAME_FUNC(EquipShield);
GAME_FUNC(EquipWeapon);
GAME_FUNC(EquipWornItem);
GAME_FUNC(EquipUpToTwo);
GAME_FUNC(EquipSpellItem);
GAME_FUNC(ReturnToInventory);          // (party, u16 id, modifier or 0, s8 charges)
GAME_FUNC(MapRefusalCode);             // (-, u8 code) -> u8 result
GAME_FUNC(AddWornItem);                // (-, member, u16 id, modifier or 0; s8 charges)
GAME_FUNC(QueueCombatItemUse);         // (party, user, u8 slot, u16 id) -> 0 queued, 1 not
namespace characters {
// Skill checks, crafting, rest and the dialogue's checks.
inline constexpr uint32_t chance_rolls = 100;  // the d100 of every check
namespace skill {
inline constexpr uint32_t alchemist = 0, diplomat = 1, healer = 2, loremaster = 3, mechanic = 4, merchant = 5,
                          ranger = 6, stealth = 7, thief = 8, troubadour = 9, warrior = 10, wizard = 11;
}
inline constexpr uint32_t willpower = 1;
// Game data: the price factors, the Ranger factor, cap and fraction, the appraisal curve,
// its cap and scale, the two rounding doubles, the word holding the seven appraisal texts.
inline constexpr uint32_t appraise_last_text = 6;
// Supplies (u16 ids of the game data) and the potion made from a recipe.
inline constexpr uint16_t potion_id_base = 0x1000;
// A recipe is a row of the skill-level table (mem::skill_level_entry).
// The byte that is 255 while no combatant is in focus; healing is refused in a fight otherwise.
inline constexpr uint8_t no_focus = 255;
// The inventory list screen (a list panel, its list at mem::list_panel::list): a chain of words
// from the open menu, and its refresh's virtual slot.
inline constexpr uint32_t inventory_chain[4] = {0x40, 0x04, 0x88, 0x94};
inline constexpr uint32_t screen_refresh_slot = 5;
inline constexpr uint32_t potion_row_line = 2763, craft_row_line = 4406;
inline constexpr uint8_t party_stock = 255;  // the lists' word for the party inventory
// The open message box (word) and the main window list (word); the box's callbacks are the
// widget's (mem::widget).
inline constexpr uint32_t box_width = 150, box_flag = 1;
inline constexpr uint8_t box_text_colour[4] = {225, 225, 225, 255}, box_colour[4] = {50, 50, 50, 150};
// Laying on of hands: its Stamina price; hit points healed per level and the least.
inline constexpr uint32_t lay_hands_cost = 3;
// Rest: its length, the factors by index (f32), the byte cleared after it, the camp's flag.
inline constexpr uint32_t camp_flag = 5004;
inline constexpr uint32_t ranger_limit = 10;
// The party's three cyclic timers run by the leader's animation (mem::actor::anim of the actor
// in the word mem::field_state).
// A Stamina store: the modifier code; the database rows read for its full amount.
inline constexpr uint8_t stamina_store = 5;
inline constexpr uint32_t armour_row_size = 52, other_row_size = 48;
// Fight groups: the factors by check result, the two random factors, the largest group.
inline constexpr uint32_t group_limit = 12;
}  // namespace characters

// Skill checks: (party) or (party, u8 slot) -> u8 success level, 0 failure.
GAME_FUNC(PartyBestInSkill);           // (party, u8 skill) -> slot, 255 when no member
GAME_FUNC(PartyBestAbleInSkill);       // (party, u8 skill, base cost) -> slot, 255 when none
GAME_FUNC(PartyDiplomatCheck);
GAME_FUNC(PartyLoremasterCheck);
GAME_FUNC(LoremasterCheck);
GAME_FUNC(MechanicCheck);
GAME_FUNC(MechanicCheckHard);
GAME_FUNC(MerchantPriceFactor);        // (party, -, u8 base) -> f0
GAME_FUNC(RangerCheckPaid);            // -> 2 when nobody can
GAME_FUNC(RangerCheck);
GAME_FUNC(RangerCheckAble);
GAME_FUNC(MemberRangerCheck);
GAME_FUNC(PartyMechanicCheck);
GAME_FUNC(MechanicCheckMedium);        // also at a second address
GAME_FUNC(PartyThiefCheck);
GAME_FUNC(TroubadourCheck);
GAME_FUNC(MemberWarriorCheck);
GAME_FUNC(MechanicStrengthCheck);
GAME_FUNC(MechanicCheckAtLeast);       // (party, u8 required) -> 1 or 0
GAME_FUNC(RangerCheckFraction);        // -> f0
GAME_FUNC(ThiefCheckAtLeast);          // (party, required) -> 1 or 0
GAME_FUNC(AppraiseItemText);           // (party, item, divisor) -> text
GAME_FUNC(ThiefLockCheck);             // (party, u8 difficulty, text buffer) -> 1 opened, 0
GAME_FUNC(RangerRollFactor);           // -> f0

// Healing, herbs, alchemy and crafting.
GAME_FUNC(ShowGameMessage);            // (text)
GAME_FUNC(CloseGameMessage);           // (-, widget) -> 0
GAME_FUNC(LayHands);                   // (party, u8 healer, u8 patient) -> text
GAME_FUNC(LayHandsAndShow);
GAME_FUNC(RefreshHerbRow);
GAME_FUNC(HealWithHerb);               // (party, u8 healer, u8 patient) -> text
GAME_FUNC(HealWithHerbAndShow);
GAME_FUNC(RestoreStatWithHerb);        // (party, u8 healer, u8 patient, u8 statistic) -> text
GAME_FUNC(BrewPotion);                 // (party, u8 alchemist, u8 potion) -> 1 made, 0
GAME_FUNC(MechanicCraftItem);          // (party, u8 slot, u16 new id, u16 old id; u8 least) -> 1, 0

// Rest and camp.
GAME_FUNC(RestParty);                  // (party, rest factor index 0 or 1)
GAME_FUNC(TryCamp);                    // (party) -> 1 a fight began, 0 rested
GAME_FUNC(AmbushRoll);                 // (party) -> 1 interrupted, 0
GAME_FUNC(StartAmbushFight);           // (party) -> the fight set-up's result
GAME_FUNC(RechargeItem);               // (item or 0, f32 bits)
GAME_FUNC(func_80078A10);              // (u16 id) -> u8 full amount of its Stamina store
GAME_FUNC(AdvanceCycleTimers);         // (party, clock steps)
GAME_FUNC(EncounterGroupSize);         // (party, u8 base) -> 1..12

// The dialogue's checks and statistic queries.
GAME_FUNC(func_80078E88);              // (party, u8 skill) -> u8 degree
GAME_FUNC(DialogAlchemistCheck);       // (party) -> u8 degree
GAME_FUNC(DialogHealerCheck);
GAME_FUNC(DialogMechanicCheck);
GAME_FUNC(DialogMerchantCheck);
GAME_FUNC(DialogRangerCheck);
GAME_FUNC(DialogThiefCheck);
GAME_FUNC(DialogWarriorCheck);
GAME_FUNC(DialogWizardCheck);
GAME_FUNC(PartyHighestStat);           // (party, u8 statistic) -> u8
GAME_FUNC(PartyLowestStat);
GAME_FUNC(MemberStatById);             // (party, u16 id, u8 statistic) -> u8, 0 for no such member

// Items built from their database rows, containers filled from their loot records.
GAME_FUNC(InitArmourItem);        // (40-byte item, u16 armour or shield id)
GAME_FUNC(ReleaseItem);           // (item)
GAME_FUNC(FillContainerLoot);     // (loot header, container) -> entries written
GAME_FUNC(AddLootEntry);          // (container, chance, least, most; slot, u16 id, ranged) -> next slot

}  // namespace game
