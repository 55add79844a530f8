#pragma once
// What an AI combatant could do and how it chooses: the candidate list of a decision, the
// builders that fill it from the cells the combatant can walk to, their scorers, the value of
// its spells and items by cell, and readying the chosen action with its target. Kept apart
// from combat.h, which the whole game includes.
//   candidates.cpp    the candidate list: entries, comparators, sort, cut
//   ai_cells.cpp      the candidate builders (enemies, attack cells, safe cells, the cell away
//                     from the enemies) over the cells the AI can walk to, and their scoring
//   ai_actions.cpp    the actions by cell: target counts, the enemy centre, intent codes, the
//                     area action's aim; readying the action and taking its target
#include <cstdint>

#include "combat/combat.h"

namespace game {

namespace combat {
// The candidate list of an AI decision (a global record) and its 8-byte entries.
inline constexpr uint32_t candidates = 0x800E0BE0;
inline constexpr uint32_t cl_capacity = 0x0, cl_count = 0x2, cl_entries = 0x4;  // u16, u16, word
inline constexpr uint32_t candidate_size = 8;
inline constexpr uint32_t ce_score = 0x0, ce_x = 0x1, ce_y = 0x2, ce_action = 0x3, ce_combatant = 0x4;
inline constexpr uint32_t candidate_tag = 0x800D2650;
inline constexpr uint32_t compare_descending = 0x8005BDE0, compare_ascending = 0x8005BE34;
// What an AI combatant can do: its action slots (database indexes, 0xFF empty), the source
// index and kind each slot stands for (game data), the evaluation's constants.
inline constexpr uint32_t ai_action_slots = ai_spells, ai_action_slot_count = 8;
inline constexpr uint32_t slot_source_index = 0x800E0B70, slot_source_kind = 0x800E0B78;
inline constexpr uint32_t enemy_count_step = 0x800D244C;     // f32 added to the enemy counter
inline constexpr uint32_t wound_base = 0x800D2450, wound_scale = 0x800D2454;  // f32 K1, K2
inline constexpr uint32_t area_action_index = 8;              // the action aimed at a point
inline constexpr uint32_t intent_cases = 59;
inline constexpr uint32_t intent_function = 0x80057498;  // named by the jump-table check
inline constexpr uint32_t marked_effect = 36, effect_id = 0x00, effect_entry_kind = 0x02, effect_side = 0x04,
                          effect_expired = 0x08;
inline constexpr uint32_t stay_bonus = 25, facing_bonus = 20, height_bonus = 50, ranged_target_bonus = 10;
inline constexpr uint32_t ally_step = 5;
// Code of the AI turn not built yet, and the world's end of an AI step.
inline constexpr uint32_t prepare_attack_mode = 0x8005A620;  // (AI record) -> non-zero: stop
inline constexpr uint32_t set_screen_state_24 = 0x80023418;  // ()
}  // namespace combat

// The candidate list of an AI decision.
GAME_FUNC(InitCandidateList);            // (u16 capacity): a fresh, zeroed array
GAME_FUNC(AddCandidate);                 // (u8 x, u8 y, u8 action, u8 score; combatant): dropped when full
GAME_FUNC(SortCandidateList);            // (order: 0 best first, else ascending)
GAME_FUNC(KeepTopCandidates);            // the leading run of entry 0's score
GAME_FUNC(FreeCandidateList);
GAME_FUNC(CompareCandidatesDescending);  // (entry, entry) -> -1, 0 or 1 by score
GAME_FUNC(CompareCandidatesAscending);

// What an AI combatant could do (a0 the AI record unless stated).
GAME_FUNC(IsLiveEnemyOf);                // (A, combatant) -> 1 or 0
GAME_FUNC(AnyCandidateCanReach);         // -> 1 when a listed combatant could reach the AI's cell
GAME_FUNC(ListLiveEnemies);
GAME_FUNC(ListAttackCells);
GAME_FUNC(ListSafeCellsPerTarget);
GAME_FUNC(PickCellAwayFromEnemies);      // rewrites entry 0
GAME_FUNC(ScoreByDistance);              // (A, u32 allies add)
GAME_FUNC(AdjustForNearbyAllies);        // (A, u8 x, u8 y, u8 score; u32 flag, u8 radius) -> u8
GAME_FUNC(ScoreAttackPositions);
GAME_FUNC(CountActionTargets);           // -> s32 selected targets - 1
GAME_FUNC(AimAtEnemyCentre);             // -> s32 enemies minus allies the area takes
GAME_FUNC(func_80057498);                // (A, u8 database index) -> u8 intent code
GAME_FUNC(ListActionCandidates);
GAME_FUNC(ListActionCandidatesInPlace);
GAME_FUNC(AimAreaAction);

// Readying an AI combatant's action and choosing its target (a0 the AI record unless stated).
GAME_FUNC(PrepareAiAction);
GAME_FUNC(AimAndTakeTarget);             // -> 1 when the step ended without a target
GAME_FUNC(ChooseTargetFromReach);        // -> 1 when a target was taken
GAME_FUNC(TakeAttackTarget);             // -> 1 or 0
GAME_FUNC(TakeSpellTarget);              // -> 1 or 0
GAME_FUNC(TargetStillValid);             // -> 1 or 0
GAME_FUNC(FaceAiTarget);
GAME_FUNC(SpellReachHasSpecialCreature); // () -> 1 or 0, over the spell reach map
GAME_FUNC(SpellReachHasCompanion);       // () -> 1 or 0
GAME_FUNC(SpellReachHasEffect36);        // () -> 1 or 0

}  // namespace game
