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
//   mem::ai_record::behaviour.cpp  the decision driver, the action-first step and the behaviour routines
//   ai_paths.cpp      the path to the chosen cell: planning, the cut near the focus, the
//                     segment and circle test, the straight walk's trim, following the path
//   ai_moves.cpp      the weapon the decision asked for, the step toward an exit, closing in
//   ai_turn.cpp       one step of an AI turn, fleeing and the exits, the AI record helpers
//   morale.cpp        the morale tests: a reserve's refusal, the threshold, a flight's start
#include <cstdint>

#include "combat/combat.h"

namespace game {

namespace combat {
// What an AI combatant can do: its action slots (database indexes, 0xFF empty), the source
// index and kind each slot stands for (game data), the evaluation's constants.
inline constexpr uint32_t ai_action_slots = mem::ai_record::spells, ai_action_slot_count = 8;
inline constexpr uint32_t area_action_index = 8;              // the action aimed at a point
inline constexpr uint32_t intent_cases = 59;
// The status effect (mem::status_effect) some evaluations look for.
inline constexpr uint32_t marked_effect = 36;
inline constexpr uint32_t stay_bonus = 25, facing_bonus = 20, height_bonus = 50, ranged_target_bonus = 10;
inline constexpr uint32_t ally_step = 5;

// The decision driver: the behaviour table (mem::behaviour_entry) by behaviour code.
inline constexpr uint8_t wish_hand = 0, wish_missile = 1;
// Paths: the planned waypoints {u8 x, u8 y} in the combat record, the walk's state and wait.
inline constexpr uint8_t state_walking = 5;
inline constexpr uint32_t walk_wait_ticks = 240;
inline constexpr uint32_t moved_far_cells = 2;
inline constexpr float focus_keep_away = 10.0f;
// Moves without a path: the exit's distance limit and step, the contact margin.
inline constexpr uint32_t text_swap = 34, text_flees = 30;
// Flight: the start distance of the exit search, the exit distances that end a flight, the
// distance from the flight's origin within which a creature counts as stuck.
inline constexpr uint8_t ai_fleeing = 0x01, ai_test_requested = 0x02, ai_bold = 0x04, ai_timid = 0x10;
inline constexpr uint32_t flight_steps = 4;
// Morale (the entity row's kind and morale, mem::character_row): the threshold's bounds.
inline constexpr int32_t morale_never = 12, morale_low = 2, morale_high = 11;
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

// The decision driver and the behaviour routines (a0 the AI record).
GAME_FUNC(RunAiBehaviour);               // (A, u8* x, u8* y): target, action and destination
GAME_FUNC(TryAiActions);                 // -> 1 when the list holds action candidates
GAME_FUNC(AiApproachNearest);
GAME_FUNC(AiAttackAnyEnemy);
GAME_FUNC(AiNearestAttackCell);
GAME_FUNC(AiArcher);
GAME_FUNC(AiActionOrApproach);
GAME_FUNC(AiActionOrMelee);
GAME_FUNC(AiActionOrArcher);
GAME_FUNC(AiActionOrAttackEnemy);
GAME_FUNC(AiActionOrMeleeB);
GAME_FUNC(AiActionOrArcherB);

// Paths (a0 the AI record unless stated).
GAME_FUNC(PlanPathTo);                   // (A, u8 x, u8 y) -> 1 when a path was found
GAME_FUNC(CutPathNearFocus);
GAME_FUNC(SegmentCircleHit);             // (f32[2]* P, f32 r bits, f32[2]* S, f32[2]* E; f32[2]* out) -> 1 or 0
GAME_FUNC(TrimWalkToReachable);          // (u8 x1, u8 y1, u8* x2, u8* y2; u8 size) -> 1 when it moved
GAME_FUNC(FaceNextWaypoint);
GAME_FUNC(FollowPlannedPath);            // -> 1 when the combatant moved

// Weapon choice and moves without a path.
GAME_FUNC(SwapToSpareWeapon);
GAME_FUNC(PrepareAttackMode);            // -> 1 when a weapon swap happened
GAME_FUNC(WalkToExitPoint);              // -> 1 when a step toward an exit was started
GAME_FUNC(CloseInOnTarget);              // -> 1 when it closed in or acted

// One AI step and flight.
GAME_FUNC(RunAiTurn);
GAME_FUNC(MoveOrActAt);                  // (A, u8 x, u8 y) -> 0 when a path was planned
GAME_FUNC(DecideMoveOrAct);              // (A, u8* x, u8* y) -> 1 when it acts in place
GAME_FUNC(HeadForExit);                  // (A, u8* x, u8* y) -> 1 when the step ended
GAME_FUNC(NearestExitCell);              // (A, -, -, u8* x; u8* y, f32* distance) -> 1 or 0
GAME_FUNC(FindNearestExitPoint);         // (A, f32* distance) -> reference point or 0
GAME_FUNC(WalkCombatantPartway);         // (A, f32 ax, ay, bx; by, t, actor)
GAME_FUNC(ContinueFlight);
GAME_FUNC(HasBit4AndReady);              // -> 1 when fleeing
GAME_FUNC(StartFlight);
GAME_FUNC(ResetAiTargets);

// Morale.
GAME_FUNC(CreatureMoraleFails);          // (u16 entity id) -> 1 when the reserve refuses
GAME_FUNC(ComputeMoraleThreshold);       // (combatant, follower) -> u8 2..11
GAME_FUNC(MoraleCheckApplies);           // (combatant) -> 1 or 0
GAME_FUNC(CombatantMoraleCheck);         // (combatant, test)

}  // namespace game
