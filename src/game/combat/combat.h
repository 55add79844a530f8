#pragma once
// Fights: the combat record, its combatants, grid, turns, attacks, spells, items and the
// fight's end. The game databases it reads are databases/databases.h.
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
//   ai_record.cpp     the AI record of a game-steered combatant, the special creature kinds,
//                     the release of the record's natural weapon
//   encounter.cpp     the encounter list's helpers and flags, the exits, SetupCombat
//   start_points.cpp  start points by name, the start cell and the search for a free one,
//                     footprint sizes, and the creators of the party, guest and enemy sides
//   turn_order.cpp    the round's turn list and the upkeep of a new round
//   turn_start.cpp    a turn's start: the movement allowance, who holds whom in reach, the
//                     distances it measures, the cells left to move and the speed class
//   facing.cpp        directions and facing vectors, turning, the facing questions of the
//                     rules (line, sector, ahead, from behind), combatant and actor in step
//   stance.cpp        the stance, the help modes, the item choice and default attack mode,
//                     the in-fight flag, the remembered target, aim and cell from the actor
//   held_models.cpp   what the actor holds in its two hands, the first-hand model the world
//                     makes and places, the slot entries applied to a combatant
//   targets.cpp       attack modes: range, use, switching; who is a legal, reachable target
//   spell_targets.cpp whom the spell or item in use reaches: side and per-spell rules, the
//                     caster's stamina, the area, grid line and sight from the eye point
//   turn_end.cpp      a turn's end, leaving the field, falling, the two-handed sky tests
//   reach.cpp         the reach maps: candidates, selection, focus, the cursor and its cycling
//   target_order.cpp  the cursor order around the combatant and the nearest targets
//   messages.cpp      the combat messages of damage, healing, casting and refusals
//   damage_kinds.cpp  damage-kind and slaying factors, the equipment bonus against a sort
//   chances.cpp       the chance modifiers: stance, sky fit, weather, height, flat bonuses
//   weapon_attack.cpp the hand-weapon attack: hit chance, critical roll, damage, protection,
//                     the weapon's carried spell, learning by use
//   missile.cpp       the missile attack and its hit chance
//   spell_cast.cpp    a spell cast: usability, the readied action's start, component, cost,
//                     cast chance and roll, rank growth, the cancelled action
//   spell_effects.cpp resistance, the effects by spell index, the index lists, the creature
//                     limit, the slaying factor
//   potions.cpp       potions drunk in a fight and the effect visuals they start
//   throws.cpp        item use: the throw, its hit chance and damage, the blast, spending the
//                     item and leaving item mode
//   actions.cpp       carrying out a chosen action: attack by mode, help, the readied spell,
//                     the special opponent's rule, the lethal hit
//   turn_loop.cpp     the turn loop: the next entry or a new round, the side counts and the
//                     fight's end, a fighter's turn start, victory and defeat, encounter flags
//   reinforcements.cpp  a combatant's actor, reserves refilling the enemy side, fallen
//                     combatants removed, the reach maps refreshed, the fight's teardown
//   rewards.cpp       the loot container, experience and gold of a won fight
//   absorb.cpp        the leader absorbing a combatant's statistics, skills and spells
//   local.h           the table descriptions and helpers the files share
#include <cstdint>

#include "databases/databases.h"
#include "memory/records/characters.h"
#include "memory/records/clock.h"
#include "memory/records/combat.h"
#include "memory/records/items.h"
#include "memory/records/map_objects.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"
#include "recomp/context.h"

namespace game {

namespace combat {
// The fight code reads the databases at every step; code that names their tables and record
// sizes through combat:: finds them there too.
using namespace databases;

// The combat record (memory/records/combat.h: mem::combat_state, its turn order and the
// combatants) is one fight on the game heap, its address in the word mem::combat_record.
inline constexpr uint32_t combat_texts_rom = 0xB1FED950, combat_texts_size = 1280;

// The combatant's flag word's bits are mem::combatant's.
// The character who enters a fight with base statistic 2 of at least 30: id 0x200 | this byte.
inline constexpr uint32_t boosted_stat = 2, boosted_least = 30;

// The entity rows (memory/records/characters.h: mem::character_row) are the databases'; the item
// records a fight reads are memory/records/items.h's.
inline constexpr uint32_t stamina = 5;

// The combat grid (mem::combat_grid): a terrain byte's blocked bit.
inline constexpr uint8_t cell_blocked = 0x80;

// The world's terrain record is mem::terrain.
// Arena constants: rounding doubles {h1, h2} of width and height, the cast's offset into a
// cell (also its radius) and the height conversion's threshold.
inline constexpr uint32_t no_ground = 0x80;

inline constexpr uint32_t speed_classes = 4;

// The encounter (mem::fight_setup_record): its opening enemies, and the index that answers none.
inline constexpr uint32_t opening_entries = 4, no_entry = 12;
inline constexpr uint32_t flag_clearing_kind_bytes = 13;  // u8, 0xFF ends
inline constexpr uint32_t encounter_key_entries = 4;  // {u16 key, u8, u8 flag}
inline constexpr uint32_t flag_setting_kind = 172;
inline constexpr uint32_t entity_type = 0x200;
// Party items that set the spacing radius, in the order they are asked for.
inline constexpr uint32_t spacing_items[4] = {0x1001, 0x1000, 0x1002, 0x1003};
inline constexpr uint32_t spacing_values[4] = {7, 5, 4, 4};
inline constexpr uint32_t spell_type = 0x300;

// Combat texts by index: the exit and start point names and the two side words.
inline constexpr uint32_t text_exit = 54, text_start = 55, text_side_1 = 61, text_side_0 = 62;
inline constexpr uint32_t exit_points = 8, start_letters = 4, start_groups = 5;
// A reference point is a map object: its x and z are mem::map_object::position's first and third.

// The combat AI record (mem::ai_record): its flag and the empty index.
inline constexpr uint8_t ai_drives_turns = 0x08, no_index = 0xFF;

// A turn's start and the combatant's figure.
inline constexpr uint16_t help_modes = mem::combatant::help_mode_a | mem::combatant::help_mode_b;
inline constexpr uint32_t mode_none = 0, mode_hand = 1, mode_missile = 2, mode_item = 3, mode_thrown = 4;
// The world's fight state bytes, the focus slot and the message buffer every combat text uses.
inline constexpr uint8_t state_turning = 6, state_refused = 1;
inline constexpr uint32_t text_hold_focus = 32, text_stance_holder = 48, text_no_stamina = 49,
                          text_stance_failed = 50, text_stance_taken = 51;
// Movement: 14 rising thresholds of statistic 2 (game data), the cap, the slot-entry kinds
// that lower and raise it, the entity who never moves (id 0x200 | this byte).
inline constexpr uint32_t movement_steps = 14, movement_cap = 13;
inline constexpr uint32_t slowing_kind = 56, hastening_kind = 30;
inline constexpr uint32_t speed_stat = 2;
// The status-effect slots, and the statistics and skill the stance reads.
inline constexpr uint32_t slot_entry_count = 15;
inline constexpr uint32_t stance_skill = 9, stance_cost = 3, stance_model = 6843, stance_slot = 2;
inline constexpr uint32_t stance_refusing_slots = 4;
// Animation requests of the world's actor record (mem::actor::anim).
inline constexpr uint16_t request_use = 5;
// Facing: the direction vectors {s8 dx, s8 dy} and the constants of the facing questions.
inline constexpr uint32_t directions = 8;
// Held models: model ids, the byte lists (0xFF ends; each list fits the bytes given), the
// offsets' floats.
inline constexpr uint32_t item_use_model = 13509, carried_weapon_model = 13455;
inline constexpr uint32_t weapon_list_bytes = 12;
inline constexpr uint32_t bare_handed_bytes = 9;
inline constexpr uint32_t no_held_model = 0xFFFFFFFF;  // -1: nothing to hold

// Who can be targeted: attack modes and their targets, the spell or item in use, the reach
// maps (0xA8 bytes each, two in the combat record).
inline constexpr uint32_t mode_item_potion = 4;        // an item kind from here on is drunk by its user
inline constexpr uint32_t item_use_range = 400;
inline constexpr uint32_t missile_least_distance = 2;  // a missile needs more cells than this
inline constexpr uint32_t reset_phase_when = 3, reset_phase = 19;
inline constexpr uint8_t state_self_only = 25, state_turn_over = 1;
inline constexpr uint32_t attack_animation_pairs = 7;  // {u8 class, u8 code}
inline constexpr uint32_t no_attack_animation = 18;
inline constexpr uint32_t source_item_entry = 5, item_type = 0x01;
inline constexpr int32_t used_up_types[2] = {17, 13};  // item types spent with their last charge
// Sources (spell or item records in use, mem::spell_record): what they target.
inline constexpr uint32_t targets_self = 0, targets_everybody = 2, targets_several = 3;
inline constexpr uint32_t side_own = 1, side_other = 2;
inline constexpr uint32_t spell_self_only = 12, spell_anywhere = 21;
inline constexpr uint32_t spell_special_a = 4, spell_special_b = 15, spell_not_category = 16, spell_one_kind = 17,
                          spell_two_kinds = 27;
inline constexpr uint32_t excluded_category = 5;  // of mem::character_row::category
inline constexpr float eye_ray_top = 50.0f, eye_ray_bottom = -10.0f, eye_ray_radius = 0.5f, eye_no_ground = 10.0f;
// Turn end and falls.
inline constexpr uint8_t ai_first_fall = 0x02;
inline constexpr uint32_t fall_flag = 622;
inline constexpr uint32_t sky_special = 4;
// Reach maps (mem::reach_map): their kinds.
inline constexpr uint32_t reach_weapon = 0, reach_spell = 1;

// Attacks: damage kinds and their factors, hit chances, the hand-weapon and missile attacks,
// and the combat messages that report them.
// The factor entries' start products and the opponents' sort pairs {u8 entry kind, u8 sort
// byte} (255 ends). The opponent record is the spell cast (mem::spell_record): its school is the
// sort byte, its flags the sort's bits.
inline constexpr uint32_t sort_pair_count = 5;
inline constexpr uint32_t effect_entry_count = 7;
// Chance modifiers: the stance factor's three floats and the sky fit's two.
// The hand-weapon attack's floats: target and attacker without stamina, per height unit, sky
// state 4, the critical band, the learning scale (and its unsigned threshold), the weakness
// threshold; the rising thresholds of statistic 4 for the damage dice.
inline constexpr uint32_t dice_threshold_count = 8;
// The missile's floats.
inline constexpr uint32_t chance_floor = 5, behind_step = 20, from_behind_bonus_skill = 8, defence_skill = 10,
                          critical_skill = 10;
inline constexpr uint8_t ai_weakness_bits = 0x12;
// Combat texts of the attacks and the other actions.
inline constexpr uint32_t text_healed_some = 5, text_healed_little = 6, text_no_damage = 8, text_attack = 9,
                          text_critical = 11, text_damage = 12, text_little_damage = 13, text_shot_wasted = 14,
                          text_cast_failed = 25, text_resisted = 26, text_casts = 27, text_reaches = 28,
                          text_cannot_use = 56;
// A cast's answer from this value up carries no damage: an effect without damage, then the
// not-cast and resisted answers (below).
inline constexpr uint16_t cast_no_damage_first = 0xFFFD;

// Spells, potions, thrown items and the action that uses them.
// Spell records (mem::spell_record): the flags' bits of the kind resistance; the readied
// action's level byte of the character (0xFF a failed cast, 0xFE nothing pending).
inline constexpr uint8_t sp_resist_by_kind = 0x03;
inline constexpr uint8_t level_failed = 0xFF, level_none = 0xFE;
inline constexpr uint32_t source_spell = 1, readied_query = 5067;
inline constexpr uint16_t cast_not_cast = 0xFFFE, cast_resisted = 0xFFFF;
inline constexpr uint32_t rank_cap = 9, effect_ticks_per_rank = 1800, potion_ticks = 648000;
// The cast chance's float tables by the sky bytes (T4 by +0x03 for one hand, T5 by +0x02 for
// two), the rank-improvement scale and its unsigned threshold.
// Resistance: the kind factors, the slaying threshold, the index lists and the special ids.
inline constexpr uint32_t list_bytes = 5;
inline constexpr uint32_t spell_hit_point_dice = 15, spell_side_dependent = 11, spell_no_resist = 12,
                          spell_one_unresisting = 34, spell_caster_too = 33;
inline constexpr uint32_t dice_by_rank = 5, creature_limit = 3, reserve_none = 12;
// Items of the party stock, the inventory's virtual slots (+0x30 after a failed cast, +0x38
// remove), the impact point and cell, the throw's constants.
inline constexpr uint32_t item_stock_type = 0x1000;
inline constexpr uint32_t inv_failed_cast = 6, inv_remove = 7;
inline constexpr uint32_t throw_skill = 9, throw_critical_skill = 10, cast_critical_skill = 11, throw_base = 40;
inline constexpr uint32_t blast_effect_kind = 3;
inline constexpr float throw_ray_top = 50.0f, throw_ray_bottom = -10.0f, throw_ray_radius = 0.5f;
inline constexpr uint16_t request_throw = 15, request_hit = 7;
// A visual's handle (mem::potion_effect::visual, mem::status_effect::visual): none.
inline constexpr uint32_t no_visual = 0xFFFF;
// Combat texts of these actions.
inline constexpr uint32_t text_helped = 4, text_not_helped = 7, text_already_taken = 15, text_potion_taken = 16,
                          text_healed_nothing = 17, text_potion_5 = 18, text_throw_missed = 19, text_falls = 20,
                          text_not_in_combat = 22, text_no_component = 23, text_no_cost = 24,
                          text_status_failed = 57, text_hit_point_dice = 58, text_turned_aside = 63;
// The turn loop and the end of a fight: the fight state's values, the turn texts by their
// offset in the text table, the camera's place record, the marks of a won fight.
inline constexpr uint8_t state_party_turn = 1, state_ai_turn = 8, state_won = 12, state_lost = 13;
inline constexpr uint32_t tx_turn = 0x00, tx_victory = 0x08, tx_defeat_panel = 0x74, tx_reinforcement_turn = 0x7C,
                          tx_stance_turn = 0xD0, tx_defeat = 0xD4, tx_reserve_refused = 0xEC;
inline constexpr uint16_t turn_actor_flags = 0x0C00;
inline constexpr uint32_t companion_item_slot = 10;       // virtual slot of the party's object
// Actors, reinforcements and teardown.
inline constexpr uint16_t actor_enemy_side = 0x0200;  // flag of mem::actor::flags
inline constexpr uint32_t marked_index_a = 172, marked_index_b = 153;
// Rewards: the loot container's virtual slots (the container is a mem::item_container bag; the
// loot record and the creature row are mem::loot_record and mem::character_row), the category
// filter (the item values by table are mem::armour_row, mem::weapon_row and
// mem::general_item_row's).
inline constexpr uint32_t container_add_item = 6, container_destroy = 1;
inline constexpr uint32_t loot_type_base = 0x07FF;
inline constexpr uint32_t category_count = 11;
inline constexpr uint32_t extra_pick_last = 32;
inline constexpr uint32_t loot_id_type = 8;
// Absorbing a combatant: the flag it sets and the raises of the leader.
inline constexpr uint32_t absorb_flag = 566, absorb_level_points = 5, absorb_least_raise = 2, spell_rank_cap = 10;
inline constexpr uint32_t skill_group_a = 12, skill_group_b = 11;
}  // namespace combat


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

// The AI record of a game-steered combatant.
GAME_FUNC(InitCombatAI);           // (AI record, u16 creature id, combatant)
GAME_FUNC(IsSpecialCreatureKind);  // (u8 entity index) -> 1 or 0
GAME_FUNC(FreeCombatAIItem);       // (AI record): its natural weapon

// The encounter and the fight's set-up (a0 the encounter record unless stated).
GAME_FUNC(SetupCombat);                 // (record, encounter)
GAME_FUNC(CountEncounterEnemies);       // -> 0..4
GAME_FUNC(FindGuestInEncounter);        // -> 1 + the guest's opening entry, 0 for none
GAME_FUNC(NextEncounterEntry);          // (encounter, u16 i) -> next non-zero entry after i, 12 for none
GAME_FUNC(CompactEncounterList);
GAME_FUNC(PartyItemValue);              // () -> 7, 5, 4 or 0
GAME_FUNC(ApplyEncounterCreatureFlag);  // (u16 creature id)
GAME_FUNC(ApplyEncounterKeyFlag);       // (u16 key)
GAME_FUNC(IsExcludedFromEncounter);     // (u16 id) -> 1 or 0
GAME_FUNC(FindExitPoints);              // (record)

// Start points and the combatants of a new fight (the record: the game's word).
GAME_FUNC(FindStartPoint);        // (group, u8 letter, u8 side) -> reference point
GAME_FUNC(ChooseStartCell);       // (record, u8* x, u8* y, u8* facing; size, u8 t, party, reserve, u8 letter)
GAME_FUNC(IsPlaceFreeOfActors);   // (record, u16 id, f32 x bits, f32 y bits) -> 1 free, 0 taken
GAME_FUNC(FindFreeStartPoint);    // (record, group, u16 id, u8 size; f32* x, f32* y, side) -> 1 or 0
GAME_FUNC(ChooseFreeStartCell);   // as ChooseStartCell, then sp+0x24 u16 id
GAME_FUNC(PlacePartyCombatants);  // (u8 t) -> next free slot
GAME_FUNC(PlaceGuestCombatant);   // (u16 guest id or 0, u16 slot, u8 t) -> next free slot
GAME_FUNC(PlaceEnemyCombatants);  // (u16 first enemy slot, u8 t)

// Turn order (a0 the turn record, mem::combat_state::turns).
GAME_FUNC(BuildTurnOrder);
GAME_FUNC(FreeTurnList);
GAME_FUNC(StartNewRound);  // -> 1 when the world took the round over, 0 after a new round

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

// A turn's start (a0 the combatant).
GAME_FUNC(CombatantTurnStep);       // sets the allowance (mem::combatant::moves) and flag 0x0080
GAME_FUNC(NoEnemyInReach);          // -> 1 when no living enemy in the fight holds it in reach
GAME_FUNC(CombatantsInReach);       // (A, B) -> 1 when B is within reach of A (both need actors)
GAME_FUNC(SyncedCombatDistance);    // (A, B) -> f0, both cells moved to their actors first
GAME_FUNC(CombatDistance);          // (A, B) -> f0
GAME_FUNC(CombatantMovesLeft);      // -> cells left against the turn-start cell
GAME_FUNC(CombatantSpeedClass);     // -> 0..3

// Facing and the actor in step (a0 the combatant; directions u8, cells u8).
GAME_FUNC(SetCombatantFacing);      // (c, direction): above 7 leaves the vector as it was
GAME_FUNC(TurnCombatant);           // (c, direction)
GAME_FUNC(SetDirectionToward);      // (c, x, y)
GAME_FUNC(TurnCombatantTowardCell); // (c, x, y) -> 1 when the vector changed noticeably
GAME_FUNC(IsPointAhead);            // (c, f32 x bits, f32 y bits) -> 1 or 0
GAME_FUNC(IsAttackFromBehind);      // (attacker, target) -> 1 or 0
GAME_FUNC(IsCellOnFacingLine);      // (c, x, y) -> 1 or 0
GAME_FUNC(FacesPointInSector);      // (A, B, x, y) -> 1 or 0
GAME_FUNC(FaceCombatantToward);     // (A, B)
GAME_FUNC(PushFacingToActor);
GAME_FUNC(CopyFacingToActor);
GAME_FUNC(WalkActorToCombatant);
GAME_FUNC(PlaceActorAtCombatant);
GAME_FUNC(SyncCombatantFromActor);

// Stance, help modes and attack modes (a0 the combatant).
GAME_FUNC(TryEnterStance);
GAME_FUNC(MaybeImproveStanceSkill); // (c, u8 points)
GAME_FUNC(EndStance);
GAME_FUNC(UpdateInFightFlag);
GAME_FUNC(SetHelpMode);             // (c, u16 mask 0x100 or 0x200)
GAME_FUNC(SetHelpModeA);
GAME_FUNC(SetHelpModeB);
GAME_FUNC(SelectCombatItem);        // (c, u16 item id, u8 value)
GAME_FUNC(SetDefaultAttackMode);    // (c, rebuild)
GAME_FUNC(ForgetDeadTarget);
GAME_FUNC(AimActorAtCombatant);
GAME_FUNC(MoveCombatantCellToActor);

// Held-item models (a0 the combatant unless stated; model ids -1 for none).
GAME_FUNC(RefreshCombatantHeldModels);
GAME_FUNC(GetCombatantOffHandModel);  // -> model id
GAME_FUNC(GetCombatantWeaponModel);   // -> model id
GAME_FUNC(IsOffHandWeapon);           // -> 1 or 0
GAME_FUNC(AttachHeldModel);           // (c, slot, u8 attach code, model id)
GAME_FUNC(SetHeldPoseFlag);
GAME_FUNC(HasNoOffHandModel);         // (u16 entity id) -> 1 or 0
GAME_FUNC(IsBareHandedEntity);        // (u16 entity id) -> 1 or 0
GAME_FUNC(CreateMainHandModel);       // -> model instance or 0
GAME_FUNC(GetHeldModelOffsets);       // (c, f32* x, f32* y, f32* z)
GAME_FUNC(EquipCombatantSlots);

// Attack modes and target validity (a0 the combatant, or the attacker A and the target B).
GAME_FUNC(CombatantAttackRange);    // -> u16 range
GAME_FUNC(AttackModeUsable);        // -> 1 or 0
GAME_FUNC(SetAttackMode);           // (c, u8 mode)
GAME_FUNC(ResetCombatantAction);
GAME_FUNC(CanAttackTarget);         // (A, B, u8 x, u8 y; check facing) -> 1 or 0
GAME_FUNC(IsValidTarget);           // (A, B, check facing) -> 1 or 0
GAME_FUNC(IsTargetCandidate);       // (A, B) -> 1 or 0
GAME_FUNC(ModeAllowsTarget);        // (A, B) -> 1 or 0
GAME_FUNC(CombatantCanUsePotion);   // (c, u8 potion kind)
GAME_FUNC(LookupPairTable);         // (-, u8 weapon class) -> animation code, 18 for none

// Spell and item targeting (A the caster, B the target, s the source record).
GAME_FUNC(SpellReachesTarget);      // (A, B) -> 1 or 0
GAME_FUNC(SpellCanTarget);          // (A, B, s) -> 1 or 0
GAME_FUNC(SpellAllowsEntity);       // (-, B, s) -> 1 or 0
GAME_FUNC(CasterCanCastNow);        // (A, B, s) -> 1 or 0
GAME_FUNC(IsInsideArea);            // (-, c, f32 radius, f32 x; f32 y) -> 1 or 0
GAME_FUNC(SpellTargetCount);        // (c) -> u8
GAME_FUNC(SpellTargetsFriends);     // (c) -> 1 or 0

// A turn's end, leaving the field and falling (a0 the combatant unless stated).
GAME_FUNC(EndCombatantTurn);
GAME_FUNC(RemoveCombatantFromField);
GAME_FUNC(CombatantFalls);
GAME_FUNC(FitsSkyState);            // (u8 hands 1 or 2) -> 1 or 0
GAME_FUNC(CombatantFitsSkyState);   // -> 1 or 0
GAME_FUNC(CombatantOutOfSkyState);  // -> 1 or 0

// Reach maps (a0 the map, mem::combat_state::weapon_reach or spell_reach; slots index the
// combatant list).
GAME_FUNC(InitReachMap);            // (map, u8 kind)
GAME_FUNC(ClearReachMap);
GAME_FUNC(ClearReachSelection);
GAME_FUNC(ClearSlotWords);          // (u32 array): one word per combatant
GAME_FUNC(SelectTarget);            // (map, u8 slot) -> 1 or 0
GAME_FUNC(UnselectTarget);          // (map, u8 slot) -> 1 or 0
GAME_FUNC(AutoSelectTargets);
GAME_FUNC(ComputeCombatantReach);   // (map, combatant)
GAME_FUNC(FindAttackCandidates);    // (map, combatant)
GAME_FUNC(FindSpellCandidates);     // (map, combatant)
GAME_FUNC(RefreshAttackTargets);    // (map, combatant)
GAME_FUNC(RefreshAttackTargetsAndLook);
GAME_FUNC(RefreshSpellTargets);     // (map, combatant)
GAME_FUNC(CycleTargetAndFocus);     // (map, s8 step)
GAME_FUNC(CycleTargetAndLook);
GAME_FUNC(CycleSpellTarget);
GAME_FUNC(OrderTargets);            // (map, combatant)
GAME_FUNC(CycleTarget);             // (map, s8 step)
GAME_FUNC(SelectNearestTargets);    // (map, combatant)
GAME_FUNC(FocusTarget);             // (map, s32 slot) -> 1 or 0
GAME_FUNC(SwitchTarget);            // (map, s32 slot) -> 1 or 0
GAME_FUNC(RestoreTargetSelection);  // (map, combatant, s32 previous focus)
GAME_FUNC(FocusSlotActor);          // (u8 slot)
GAME_FUNC(LookAtSlot);              // (-, u8 slot)

// The arena (the arena number is not read: the world's terrain record decides).
GAME_FUNC(ArenaWidth);         // (arena) -> u8
GAME_FUNC(ArenaHeight);        // (arena) -> u8
GAME_FUNC(BuildArenaHeights);  // (arena, grid, u8 width, u8 height)

// The combat grid (a0 the grid, mem::combat_state::grid, unless stated).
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

// Combat messages: each formats a combat text with names into the message buffer and hands it
// to the message line, the pending line or both. The texts are the cartridge's formats; a
// native caller planting texts of its own keeps each result within 255 characters and gives
// no `%` beyond the formats' own.
GAME_FUNC(ShowDamageMessage);            // (-, B, s16 amount): pending line
GAME_FUNC(ShowHealMessage);              // (-, B, s16 amount): pending line
GAME_FUNC(ShowWeaponNoDamageMessages);   // (A, B)
GAME_FUNC(ShowMissileNoDamageMessages);  // (A, B)
GAME_FUNC(ShowCastMessages);             // (A, B, spell)
GAME_FUNC(ShowCastFailedMessage);        // (combatant)
GAME_FUNC(ShowResistedMessages);         // (A, B, spell)
GAME_FUNC(ShowCannotUseMessage);         // (-, -, u8 restriction code, quiet)

// Damage kinds and equipment bonuses.
GAME_FUNC(IsGeneralKind);     // (-, u8 kind) -> 1 for 1, 2, 4..13
GAME_FUNC(KindMatches);       // (-, u8 damage kind, u8 entry kind) -> 1 or 0
GAME_FUNC(RecordHasKind);     // (-, opponent record, u8 sort) -> 1 or 0
GAME_FUNC(DamageKindFactor);  // (combatant, u8 kind, f32* product) -> 1 when an entry applied
GAME_FUNC(SlayingFactor);     // (combatant, opponent record, f32* product) -> 1 when an entry applied
GAME_FUNC(SlotBonusAgainst);  // (combatant, opponent record) -> u8

// Chance modifiers: each returns the s16 chance it was given, changed.
GAME_FUNC(ApplyStanceFactor);    // (combatant, s16)
GAME_FUNC(ApplySkyFitFactor);    // (combatant, s16)
GAME_FUNC(ApplyWeatherPenalty);  // (-, s16, s16 kind-2 penalty, s16 kind-1 penalty; s16 storm, u16 distance)
GAME_FUNC(AddHeightBonus);       // (combatant, s16, u8 x, u8 y; s16 higher, s16 lower)
GAME_FUNC(AddChanceBonuses);     // (combatant, s16, count, multiplier; s16 step)

// The hand-weapon attack and its parts.
GAME_FUNC(ResolveWeaponAttack);     // (A, B) -> u16 damage, 0 on a miss
GAME_FUNC(ComputeHitChance);        // (A, B, u8 x, u8 y; from behind) -> s16, at least 5
GAME_FUNC(CriticalRoll);            // (A, s16 roll, s16 chance, u8 skill) -> s16 effective roll
GAME_FUNC(MaybeImproveSkill);       // (A, u8 learning value, u8 second-group skill)
GAME_FUNC(ComputeWeaponDamage);     // (A, s16 chance, s16 roll, B; dice multiplier, from behind) -> u16
GAME_FUNC(DamageDiceClass);         // (combatant) -> 0..8
GAME_FUNC(CombatantProtection);     // (combatant, from behind) -> u8
GAME_FUNC(CombatantArmourBase);     // (combatant) -> u8
GAME_FUNC(CombatantShieldDefence);  // (combatant) -> u8
GAME_FUNC(HasActiveSlotEffect);     // (combatant) -> 1 or 0
GAME_FUNC(ApplyDamageKind);         // (-, target, s16 damage, u8 kind) -> s16
GAME_FUNC(CastWeaponSpell);         // (A, B) -> the carried spell's amount, 0 for none

// The missile attack.
GAME_FUNC(ComputeMissileHitChance);  // (A, B, u8 x, u8 y; from behind) -> s16, at least 5
GAME_FUNC(ResolveMissileAttack);     // (A, B) -> s16 damage, 0 on a miss

// Spell casting (A the caster, B the target, spell an entry of a spell list).
GAME_FUNC(CastSpell);              // (A, B, spell, as-is) -> u16 damage, 0xFFFD effect, 0xFFFE not cast, 0xFFFF resisted
GAME_FUNC(CheckSpellUsable);       // (A, B, spell, quiet) -> 1 or 0
GAME_FUNC(BeginReadiedAction);     // (A, B, spell, skip) -> 1 or 0
GAME_FUNC(RollSpellCast);          // (A, -, spell, as-is) -> 1 or 0
GAME_FUNC(TakeSpellComponent);     // (A, spell) -> 1 or 0
GAME_FUNC(ComputeCastChance);      // (A, u8 rank) -> s16
GAME_FUNC(ResolveCastRoll);        // (A, spell, s16 roll, s16 chance) -> 1 or 0
GAME_FUNC(CancelReadiedAction);    // (combatant, text)

// Spell resistance and effects.
GAME_FUNC(RollSpellResistance);    // (A, spell, B, u8* power) -> 1 takes effect, 0 resisted
GAME_FUNC(TargetMayResist);        // (A, spell, B) -> 1 or 0
GAME_FUNC(ApplySpellEffect);       // (A, spell, B, u8 rank; u8 power) -> s16 dice, -1 no damage, 0 refused
GAME_FUNC(ApplyHitPointDiceSpell); // (A, B, spell, -) -> B's hit points
GAME_FUNC(ApplyListASpell);        // (A, B, spell, u8 index; u8 power) -> -1
GAME_FUNC(ApplySideDependentSpell);// (A, B, spell, u8 index; u8 power, u8 rank) -> -1 or the dice
GAME_FUNC(CheckCreatureLimit);     // (A, B, spell) -> 1 or 0
GAME_FUNC(CheckListBSpellLimit);   // (A, B, spell, u8 index) -> 1 or 0
GAME_FUNC(CheckActiveIndexLimit);  // (A, B, spell, u8 index) -> 1 or 0
GAME_FUNC(IsSpellInListA);         // (u8 index) -> 1 or 0
GAME_FUNC(IsSpellInListB);         // (-, u8 index) -> 1 or 0
GAME_FUNC(IsActiveEffectIndex);    // (-, u8 index) -> 1 or 0
GAME_FUNC(ApplySlayingFactor);     // (A, B, s16 damage, spell) -> s16

// Potions and thrown items (attack mode 3).
GAME_FUNC(ApplyPotion);            // (user, named combatant) -> 0 for a thrown kind, else 1
GAME_FUNC(DrinkHealingPotion);     // (user, named combatant, u16 low %, u16 high %)
GAME_FUNC(AttachEffectVisual);     // (u8 actor slot, u8 effect kind, character)
GAME_FUNC(UseCombatItem);          // (A, B) -> 0
GAME_FUNC(ComputeThrowHitChance);  // (A, B, -, -; u8 distance) -> s16, at least 5
GAME_FUNC(ThrowAtTargetActor);     // (A, B, u8 learning value)
GAME_FUNC(RollThrownItemDamage);   // (A) -> s16
GAME_FUNC(ApplyThrownItemBlast);   // (thrower, aimed target, s16 damage)
GAME_FUNC(SpendThrownItem);        // (combatant)
GAME_FUNC(EndItemMode);            // (combatant)

// Carrying out a chosen action.
GAME_FUNC(ResolveCombatAction);    // (A, B, kind: non-zero attack or help, 0 readied spell) -> 1 or 0
GAME_FUNC(PerformAttackByMode);    // (A, B, A's actor) -> s16 damage
GAME_FUNC(PerformHelpAction);      // (A, B, A's actor) -> 0
GAME_FUNC(CastReadiedSpell);       // (A, B, A's actor, B's actor) -> s16 damage
GAME_FUNC(SetActorEffectCodes);    // (actor, u16, u16) -> the second
GAME_FUNC(ApplySpecialTargetRule); // (A, B, s16 result) -> the result
GAME_FUNC(ReportLethalHit);        // (A, B, s16 damage)

// The turn loop and the end of a fight (a0 the turn record, mem::combat_state::turns, unless
// stated).
GAME_FUNC(AdvanceTurn);             // next turn, a new round, or the fight's end
GAME_FUNC(BeginCombatantTurn);      // (turns, combatant, u8 slot)
GAME_FUNC(ResetCombatantsForTurn);
GAME_FUNC(IdleSlotActor);           // (combatant)
GAME_FUNC(CountCombatSides);        // (-)
GAME_FUNC(CheckCombatEnd);          // (-) -> 1 when the fight ended
GAME_FUNC(CombatDefeat);
GAME_FUNC(CombatVictory);
GAME_FUNC(SetEncounterFlags);       // (-): over the encounter record's opening entries

// Actors, reinforcements and teardown (a0 the combat record).
GAME_FUNC(SpawnCombatantActor);     // (record, u8 slot)
GAME_FUNC(BringInReinforcements);
GAME_FUNC(NextWillingReserve);      // -> 1 when a willing reserve remains
GAME_FUNC(RemoveFallenCombatant);   // (record, u8 slot) -> 1 empty or removed, 0 a living one
GAME_FUNC(RefreshReachMaps);
GAME_FUNC(TeardownCombat);

// Rewards (a0 the combat record).
GAME_FUNC(GrantCombatRewards);
GAME_FUNC(RollLootTable);           // (record, u8 loot index, creature row or 0)
GAME_FUNC(RollCreatureItems);       // (record, creature row or 0, loot record)
GAME_FUNC(RollListedLootItem);      // (record, loot record, k 0..5)
GAME_FUNC(AddLootId);               // (record, u16 id)

// A story effect on a combatant of the fight.
GAME_FUNC(AbsorbCombatant);         // (s8 slot)

}  // namespace game
