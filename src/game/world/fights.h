#pragma once
// Fights on the map: the request the map fills, the fight mode's frame, its set-up and
// tear-down, and the strikes played out on the map:
//   map_fights.cpp    the fight request: where, which battleground, which enemies (rolled,
//                     capped, thinned against the party's strength), region fights
//   fight_mode.cpp    the fight mode's frame: the memory watch, the frame counter, the hold of
//                     a combat message, the state handler table, the scene step, the one-frame
//                     animation requests cleared, the target area
//   fight_setup.cpp   a fight set up (random encounters rolled when the map prepared none) and
//                     taken down again, the scripted encounter's own steps
//   fight_strikes.cpp waiting for the attacker, a hit resolved or a projectile launched, the
//                     damage taken and the numbers over the target
//   fight_projectiles.cpp  a projectile launched from the attacker's model slot, flown on an
//                     arc, drawn spinning, and its hit resolved
//   fight_turns.cpp   walks, turns before a strike or a move, area actions target by target,
//                     a fallen actor taken out, the computer's step, the command menu, the
//                     turn pause
//   fight_endings.cpp the fade in to the first turn, the endings and their fades, the victory,
//                     the scripted ending's next morning, screens opened from a fight
//   fight_marked.cpp  the two marked creatures: the aura, their contact, their ending, and
//                     the nearness tests
#include <cstdint>

#include "memory/records/characters.h"
#include "memory/records/clock.h"
#include "memory/records/combat.h"
#include "memory/records/models.h"
#include "memory/records/world.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "combat/combat.h"
#include "memory/memory.h"

namespace game {

namespace world::fight {
// The fight fields of the game-state block.
inline constexpr uint32_t actor_count = 14;
inline constexpr uint8_t no_mark = 0xFF;
// The fight request and an encounter description are the map's (memory/records/combat.h:
// mem::fight_setup_record, mem::encounter_data); a creature placement holds its encounter
// description as its kind data (mem::map_object::data).

// The combat record's, the combatant's, the character's and the actor's fields are the map's
// (memory/records/combat.h, memory/records/characters.h, memory/records/world.h), the actor's
// flag bits too.
// An actor's model record is a mem::animated_model.

// States and their numbers.
inline constexpr uint8_t st_turn_over = 1, st_strike = 2, st_projectile = 3, st_after_hit = 4, st_moving = 5,
                         st_walked = 6, st_decide = 8, st_aim = 10, st_aim_item = 11, st_fade_out = 13,
                         st_back = 16, st_marked_ward = 17, st_aim_friend = 18, st_pause = 24, st_pause_26 = 26,
                         st_suspended = 27, st_scripted_end = 28, st_marked_end = 29, st_count_fade = 30,
                         st_fade_in = 31;
inline constexpr uint8_t follow_victory = 15, follow_reward = 16;
inline constexpr uint32_t states = 32;
inline constexpr uint32_t kept_requests = 0x018FFFF0;  // bit i: request i is cleared (4..19, 23, 24)
inline constexpr uint16_t highest_kept = 25;
// Animations asked of a target.
inline constexpr int16_t anim_hit = 7, anim_dodge = 8, anim_fallen = 9, anim_friendly = 10;
inline constexpr uint32_t strike_wait = 30, hold_ticks = 60, area_step_ticks = 60, pause_ticks = 120;
inline constexpr uint32_t text_hold = 59;  // the combat text shown while a message is held
inline constexpr uint32_t area_red = 0xFF0000FF, area_green = 0x00FF00FF;
inline constexpr uint32_t single_reach_index = 12;

// The flight of the projectile.
inline constexpr uint8_t kind_spell = 3;

// Walks and turns (game data): the walk's distance scale and root-motion threshold, the word
// handed to a strike started after a turn.
inline constexpr uint8_t least_headway = 3;
inline constexpr uint16_t set_friendly = 1021, set_plain = 1026, set_computer = 1030;

// Endings (game data: the first state by who controls the acting combatant).
inline constexpr uint32_t wait_frames = 120, count_frames = 60;
// The clock's six date bytes and the scripted ending's morning.
inline constexpr uint32_t date_days = 2, date_hours = 3, date_minutes = 4, date_seconds = 5;
inline constexpr uint8_t morning_hour = 6;
inline constexpr uint32_t chart_code = 17, chart_kind = 5, chart_lifetime = 3;

// The marked creatures.
inline constexpr uint32_t marked_a_index = 172, marked_b_index = 153;
inline constexpr uint8_t aura_immune_kind = 5;
inline constexpr uint32_t aura_turns = 3;       // turns without the ward before the next one ends it
inline constexpr uint32_t text_marked_end = 60;
inline constexpr float near_distance = 10.0f;

// The scripted encounter.
inline constexpr uint16_t scripted_flag = 47;
inline constexpr uint32_t random_field = 0x080C;
inline constexpr uint8_t battleground_map = 16;

// The request's cartridge data and game data.
inline constexpr uint32_t region_table = 0xB1FEDE50, region_row = 80, tier_entry = 8;
inline constexpr uint32_t thin_last = 3;  // the last of the four factors
inline constexpr uint32_t creature_type = 0x200;

// A hit resolved on target T (its actor TA) of attacker A: damage taken, or a friendly or a
// dodge animation, then the fall when T's character is dead (fight_strikes.cpp).
void resolve_hit(uint8_t* rdram, recomp_context* ctx, uint32_t attacker, uint32_t target, uint32_t target_actor);

// A frame of the fight drawn on the display-list word at `cursor` (fight_mode.cpp).
void draw_fight_frame(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t ticks);

inline uint32_t combat_state(uint8_t* rdram) { return recomp::mem_u32(rdram, mem::combat_record); }
// The acting combatant (0 without a combat state), a combatant slot's actor, the acting
// combatant's actor (0 when it has none).
inline uint32_t acting_combatant(uint8_t* rdram) {
    const uint32_t cs = recomp::mem_u32(rdram, mem::combat_record);
    return cs == 0 ? 0 : recomp::mem_u32(rdram, cs + mem::combat_state::current);
}
inline uint32_t actor_of_slot(uint8_t* rdram, uint32_t slot) { return recomp::mem_u32(rdram, mem::combat_actor_table + 4 * slot); }
inline uint32_t acting_actor(uint8_t* rdram) {
    const uint32_t a = acting_combatant(rdram);
    return a == 0 ? 0 : actor_of_slot(rdram, recomp::mem_u8(rdram, a + mem::combatant::actor_slot));
}
}  // namespace world::fight

// The fight request.
GAME_FUNC(StartMapFight);        // (object, u16 number, u16 placement)
GAME_FUNC(StartRegionFight);     // ()
GAME_FUNC(BuildEnemyGroup);      // (encounter)
GAME_FUNC(RollEnemyGroup);       // (list, encounter) -> count or 0
GAME_FUNC(AddMinimumEnemies);    // (list, encounter) -> count
GAME_FUNC(ThinEnemyGroup);       // (count, encounter) -> count
GAME_FUNC(PickBattleground);     // (setup)

// The fight mode's frame.
GAME_FUNC(RunFightMode);         // (cursor*) -> the next in-game mode
GAME_FUNC(StepFightScene);       // (cursor, s16 ticks) -> cursor
GAME_FUNC(StepFightSceneOnly);   // (cursor*, ticks) -> 2
GAME_FUNC(HoldCombatMessage);    // () -> 1 while a message is held
GAME_FUNC(ResetActorTriggers);   // ()
GAME_FUNC(DrawFightTargetArea);  // (cursor, u16 ticks, character) -> cursor
GAME_FUNC(StoreWordAtDB0CC);     // (word): non-zero hides the combat frames

// Set-up and tear-down.
GAME_FUNC(SetUpFight);           // ()
GAME_FUNC(TearDownFight);        // ()
GAME_FUNC(RollRandomEnemies);    // ()
GAME_FUNC(ClearMarkedCombatants);  // ()
GAME_FUNC(AnnounceFirstTurn);    // ()

// Strikes.
GAME_FUNC(WaitActionAnimation);  // (-, ticks) -> 1 when the strike may be resolved
GAME_FUNC(PlayStrikeState);      // (cursor*, ticks) -> 2
GAME_FUNC(ApplyPendingDamage);   // (combatant, actor)
GAME_FUNC(ActorShowFallen);      // (actor or 0) -> 9
GAME_FUNC(ShowDamageNumbers);    // (actor, u16 first, u16 second)

// Projectiles.
GAME_FUNC(LaunchProjectile);     // ()
GAME_FUNC(FlyProjectileState);   // (cursor*, ticks) -> 2
GAME_FUNC(ResolveProjectileHit); // ()
GAME_FUNC(DrawFightProjectile);  // (cursor) -> cursor

// Walks, turns, area actions and turn states; handlers take (cursor*, ticks) and give 2.
GAME_FUNC(WalkState);
GAME_FUNC(FaceTargetState);
GAME_FUNC(TurnThenMoveState);
GAME_FUNC(AreaEffectState);
GAME_FUNC(StepAreaTargets);      // ()
GAME_FUNC(RemoveFallenActor);    // (actor, u8 slot, combatant)
GAME_FUNC(ComputerTurnState);
GAME_FUNC(EndActionState);
GAME_FUNC(CommandMenuState);
GAME_FUNC(CommandMenuStep);
GAME_FUNC(CountdownState);
GAME_FUNC(CountdownStep);
GAME_FUNC(StartTurnWait);        // (): state 24, a pause of 120 ticks
GAME_FUNC(StartTurnWait26);      // (): the same pause in state 26

// Endings, screens and fades; handlers take (cursor*, ticks) and give the next mode.
GAME_FUNC(BeginFightEnding);     // ()
GAME_FUNC(FadeOutToState13);     // ()
GAME_FUNC(EnterFightState28);    // ()
GAME_FUNC(SuspendFightState);    // ()
GAME_FUNC(FadeInStartState);
GAME_FUNC(WaitThenFadeState);
GAME_FUNC(CountThenFadeState);
GAME_FUNC(FadeOutEndState);
GAME_FUNC(VictoryState);
GAME_FUNC(FadedEndingState);
GAME_FUNC(OpenScreenFromTurn);
GAME_FUNC(OpenScreenFromFight);
GAME_FUNC(EndFightReturn0);
GAME_FUNC(EndFightReturn1);
GAME_FUNC(EndFightReturn1B);
GAME_FUNC(EndFightReturn12);
GAME_FUNC(EndFightReturn14);

// The two marked creatures.
GAME_FUNC(SetMarkedCombatantA);    // (u8 index)
GAME_FUNC(SetMarkedCombatantB);    // (u8 index)
GAME_FUNC(ClearMarkedCombatantA);  // ()
GAME_FUNC(ClearMarkedCombatantB);  // ()
GAME_FUNC(PartyHasWardItem);       // () -> non-zero when a member holds the ward item
GAME_FUNC(ApplyMarkedAura);        // () -> 1 when the marked ending was started
GAME_FUNC(CheckMarkedContact);     // ()
GAME_FUNC(TriggerMarkedOutcome);   // ()
GAME_FUNC(EnterFightState17);      // ()
GAME_FUNC(IsNearMarkedCombatant);  // (combatant) -> 1 when near marked combatant A
GAME_FUNC(CombatantsWithin);       // (P, Q, f32 r bits) -> 1 when within r
GAME_FUNC(AnyCombatantNear);       // (combatant) -> 1 when another is within 10

}  // namespace game
