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
//   item_lists.cpp  the lists of item records a character wears
//   local.h         the rows, calls by console address and small helpers the files share
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace characters {
// Source tags of the module's heap blocks (game data texts); every call passes line 0.
inline constexpr uint32_t tag = 0x800D30F0;            // the character record and its sub-records
inline constexpr uint32_t item_base_tag = 0x800D34C0;  // an item header's modifier and spell charge
inline constexpr uint32_t item_tag = 0x800D36B0;       // an item record's own blocks, list records
inline constexpr uint32_t modifier_copy_tag = 0x800D36C0;
inline constexpr uint32_t spell_tag = 0x800D3A18;

// CharacterRecord (72 bytes).
inline constexpr uint32_t record_size = 72;
inline constexpr uint32_t c_id = 0x00, c_name = 0x04, c_experience = 0x14, c_stats = 0x18, c_skills = 0x1C;
inline constexpr uint32_t c_armour = 0x20;  // word: {armour, shield}
inline constexpr uint32_t c_weapon = 0x24, c_worn = 0x28, c_spells = 0x2C, c_effects = 0x34, c_potions = 0x38;
inline constexpr uint32_t c_fresh = 0x3C;         // u8: 0xFF after creation
inline constexpr uint32_t c_spell_source = 0x3D;  // u8
inline constexpr uint32_t c_portrait = 0x44;
inline constexpr uint8_t fresh_mark = 0xFF;
// Sub-record sizes.
inline constexpr uint32_t experience_size = 16, stats_size = 28, skills_size = 48, armour_pair_size = 8;
inline constexpr uint32_t list_size = 8, worn_capacity = 12, spell_slots = 5, spell_record_size = 36;
inline constexpr uint32_t effect_slots = 15, potion_slots = 7;
// StatusEffect: the effect id; the strength byte.
inline constexpr uint32_t se_id = 0x00, se_strength = 0x03;
inline constexpr uint8_t revive_effect = 23;  // prevents death once

// CharacterRow (128 bytes): the character table's record (game data).
inline constexpr uint32_t row_size = 128, rows_at = 0x10;
inline constexpr uint32_t r_name = 0x02, r_flags = 0x18, r_hands = 0x1A, r_level = 0x1C;
inline constexpr uint32_t r_skill_ranks = 0x22, r_weapon_ranks = 0x2E, r_stats = 0x39;
inline constexpr uint32_t r_weapons = 0x40;  // three u16 ids
inline constexpr uint32_t r_spells = 0x46, r_spell_ranks = 0x50;
inline constexpr uint32_t r_armour = 0x5E, r_shield = 0x60, r_shield_rank = 0x62;
inline constexpr uint16_t no_id = 0xFFFF;

// The set-up routines by set-up kind 0..3 (game data: four function addresses).
inline constexpr uint32_t setup_routines = 0x800D30F4;
inline constexpr uint32_t setup_kinds = 4;
// Indexes of the five singled-out characters in the character table.
inline constexpr uint32_t special_indexes[5] = {191, 194, 196, 197, 199};

// StatsRecord (28 bytes): four arrays of the seven statistics.
inline constexpr uint32_t s_trained = 0x00, s_persistent = 0x07, s_base = 0x0E, s_current = 0x15;
inline constexpr uint32_t stat_count = 7;
inline constexpr uint32_t endurance = 3, strength = 4, stamina = 5, level = 6;
// Game data: caps of the trained and base values, of the current values; raise prices
// (7 words each); the total experience of each level; the two fractions.
inline constexpr uint32_t trained_caps = 0x800E2FE4, current_caps = 0x800E3000;
inline constexpr uint32_t raise_prices = 0x800D3A20;
inline constexpr uint32_t level_thresholds = 0x800E2C04;
inline constexpr uint32_t hp_fraction_cap = 0x800D3104;  // f32
inline constexpr uint32_t stamina_fraction = 0x800D3108;  // f32
// The save form: the order of the statistics and the bits of each.
inline constexpr uint8_t saved_stat_order[7] = {5, 3, 6, 1, 0, 4, 2};
inline constexpr uint8_t saved_stat_bits[7] = {8, 6, 6, 5, 5, 5, 5};

// SkillRecord (48 bytes): ranks, then levels 0x18 bytes on.
inline constexpr uint32_t k_ranks = 0x00, k_weapon_ranks = 0x0C, k_shield_rank = 0x17;
inline constexpr uint32_t k_levels = 0x18, k_weapon_levels = 0x24, k_shield_level = 0x2F;
inline constexpr uint32_t skill_count = 12, weapon_skill_count = 11;
inline constexpr int8_t rank_limit = 10, level_limit = 15;
// The weapon skills a save keeps (Hafted, Missile, Pole, Sword, Thrown).
inline constexpr uint8_t saved_weapon_skills[5] = {3, 4, 5, 8, 9};
inline constexpr uint32_t skill_bits = 4;
// Game data: experience prices per skill (words).
inline constexpr uint32_t skill_prices = 0x800D38D0, weapon_skill_prices = 0x800D3900;
inline constexpr uint32_t shield_price = 500;

// Item headers (20 bytes) and item records (36 bytes).
inline constexpr uint32_t item_base_size = 20, item_record_size = 36;
inline constexpr uint32_t i_id = 0x00, i_name = 0x04, i_requirement = 0x08, i_price = 0x0A;
inline constexpr uint32_t i_modifier = 0x0C, i_charge = 0x10;
inline constexpr uint32_t i_bytes = 0x14, i_modifier2 = 0x18, i_effect = 0x1C, i_factor = 0x20;
inline constexpr uint32_t modifier_size = 2, charge_size = 8, effect_size = 24, factor_size = 8;
inline constexpr uint32_t charge_count = 4;  // u8 of the spell-charge block
inline constexpr uint32_t lasting = 0xFFFFFFFF;
// Item kinds (the id's high byte).
inline constexpr uint32_t kind_armour = 5, kind_shield = 6, kind_weapon = 7, kind_potion = 16;
// Potions: u16 prices by index, and the word holding the name table (game data).
inline constexpr uint32_t potion_prices = 0x800E2CB0, potion_names = 0x800E2FB0;
// ItemList (8 bytes): the array of record pointers, the count, the capacity.
inline constexpr uint32_t l_array = 0x00, l_count = 0x04, l_capacity = 0x05;
inline constexpr uint32_t not_listed = 0xFFFF;

// ExperienceRecord (16 bytes): four row bytes, the totals, the flags.
inline constexpr uint32_t x_total = 0x04, x_spendable = 0x08, x_flags = 0x0C;
inline constexpr uint8_t two_hands = 0x04, flag_590_mark = 0x01;
inline constexpr uint32_t marked_index = 153, marked_flag = 590;

// Words of the game in play.
inline constexpr uint32_t party_record = 0x800D9684;  // word: the Party; its inventory at +0x10
inline constexpr uint32_t party_inventory = 0x10;
inline constexpr uint32_t inventory_add_slot = 6;  // (inventory, u16 id, count)
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t free_picture = 4;  // free-queue kind of a picture

// Console addresses of the routines of other areas and of this area's later parts.
namespace calls {
// Equipment on a character: (character, u16 id, modifier or 0) -> 0 or a refusal code.
inline constexpr uint32_t add_armour = 0x8006F0E8, add_shield = 0x8006F108, add_weapon = 0x8006F168;
// Spell lists and spell records.
inline constexpr uint32_t init_spell = 0x8007A910;        // (record, u16 id, u8 rank)
inline constexpr uint32_t alloc_spell_list = 0x8007AD0C;  // (list, u8 slots)
inline constexpr uint32_t free_spell_entries = 0x8007AF48;  // (list)
inline constexpr uint32_t new_item_spell_charge = 0x8007AC40;  // (block, u8 position, u8 charges, u8 rank)
inline constexpr uint32_t free_item_spell_charge = 0x8007ACC0;  // (block)
// Status and potion effects.
inline constexpr uint32_t init_status_effect = 0x8007AB44;  // (record, id, rank, duration; source, word)
inline constexpr uint32_t release_status_visual = 0x8007AB9C;  // (record)
inline constexpr uint32_t free_all_effects = 0x800716BC;     // (character)
inline constexpr uint32_t remove_all_potion_effects = 0x80071754;  // (character)
inline constexpr uint32_t end_effect = 0x800724B8;           // (character, u8 slot, combatant or 0)
inline constexpr uint32_t drain_hit_points = 0x80071E28;     // (character)
// Combatants.
inline constexpr uint32_t end_stance = 0x80066100;           // (combatant)
inline constexpr uint32_t remove_combatant_effects = 0x8006701C;  // (combatant)
}  // namespace calls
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

// Item lists.
GAME_FUNC(ItemListInit);               // (list, u8 capacity)
GAME_FUNC(ItemListFree);               // (list)
GAME_FUNC(ItemListAdd);                // (list, u16 id) -> 1 added, 0 not
GAME_FUNC(ItemListHasRoom);            // (list) -> 1 or 0
GAME_FUNC(ItemListFirstFree);          // (list) -> slot or -1
GAME_FUNC(ItemListNthOfKind);          // (list, u8 kind, n from 1) -> id or 0
GAME_FUNC(ItemListRemoveAt);           // (list, u8 slot)
GAME_FUNC(ItemListIndexOf);            // (list, u16 id) -> slot or 0xFFFF

}  // namespace game
