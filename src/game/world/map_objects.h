#pragma once
// Map objects and what uses them: their flags and kinds' game data, the roaming groups'
// flags (the records are memory/records/map_objects.h's), with the routines of these files:
//   map_objects.cpp      dispatch through the three kind handler tables, the model switch of
//                        model objects, the flag-condition helpers, the shared "yes" handler
//   object_presence.cpp  the presence pass of a loaded section, the enabled bit, the done flag,
//                        the party factor
//   roaming_groups.cpp   the roaming groups' table, spawning and releasing groups, routes
//   group_pursuit.cpp    the groups' frame: noticing the party, chasing, fleeing, fights;
//                        using a group's placement
//   containers.cpp       chests, plants and the special container: presence, may-open,
//                        opening, picking, breaking
//   object_triggers.cpp  exits, event triggers and switches, the trigger tests, the gate on
//                        using objects, the field message box
#include <cstdint>

#include "memory/records/characters.h"
#include "memory/records/items.h"
#include "memory/records/map_objects.h"
#include "memory/records/world.h"
#include "recomp/context.h"

namespace game {

namespace world::mo {
// The record, its flags and its kind data are the map's (memory/records/map_objects.h:
// mem::map_object and the mem::map_object_* kinds); the roaming groups' table and slots too
// (mem::roaming_group_table, mem::roaming_group).
// Globals.
inline constexpr uint8_t walking = 3, mode_walking = 1, mode_dialogue = 12;
inline constexpr uint8_t chart_code = 17;  // the map-table code every container chart call passes

// Containers: the most contents (the pairs and the single item), the types.
inline constexpr uint32_t most_entries = 8;
inline constexpr uint16_t no_messages = 255, type_first_plant = 4, type_last_plant = 6, type_special = 7;
// Container game data.
inline constexpr uint32_t gold_sound = 1837;

// The field message box's widget state while it closes.
inline constexpr uint8_t widget_closing = 5;

// Roaming groups: route flags and behaviours.
inline constexpr uint16_t route_walk = 1, route_face = 2, route_paused = 4;
inline constexpr int16_t watch = 0, chase = 1, flee = 2;
// Placement (kind 5) group flags.
inline constexpr uint16_t group_speed = 2, group_no_talk_walk = 4;
// The actor's fields are the map's (memory/records/world.h); its flag and body-flag bits the
// groups use.
inline constexpr uint16_t a_busy = mem::actor::flag_moving | mem::actor::flag_turning | mem::actor::flag_faced;
inline constexpr uint16_t a_no_push = 0x400;  // of mem::actor::body_flags
inline constexpr uint8_t centre_code = 0x11;
// Group globals and game data.
inline constexpr uint32_t two_pi = 0x40C90FDC;  // the float 2 pi as a word
inline constexpr int16_t pause_ticks = 300;
inline constexpr uint8_t met_caught = 2, skill_notice = 7;
inline constexpr uint16_t field_fight = 2;

// Routines of other areas, by console address.
}  // namespace world::mo

// Dispatch, model switch and flag conditions.
GAME_FUNC(CallObjectHandler);        // (object, u16 a1, a2, a3): the use handler (object, a2, a3, a1)
GAME_FUNC(CallObjectHandlerB);       // (object, a1, a2, a3): the may-use handler
GAME_FUNC(CallObjectHandlerC);       // (object, a1, a2, a3): the presence handler
GAME_FUNC(SetObjectModelState);      // (owner, u16 state, section)
GAME_FUNC(TestGameFlag);             // (u16 flag) -> the flag
GAME_FUNC(TestFlagXorBit8);          // (u16 flag, flags) -> flag ^ bit 8
GAME_FUNC(TestFlagXorMask);          // (u16 flag, u16 flags, mask) -> flag ^ (flags & mask != 0)
GAME_FUNC(SetFlagUnlessMask);        // (u16 flag, flags, mask): 1 unless flags & mask
GAME_FUNC(IsObjectPresent);          // (object) -> presence flag ^ bit 7
GAME_FUNC(ObjectPresenceHandler);    // (object) -> IsObjectPresent
GAME_FUNC(ObjectConditionHandler);   // (object) -> the presence condition
GAME_FUNC(ReturnTrue);               // () -> 1

// Presence of a loaded section's objects and the flag helpers.
GAME_FUNC(UpdatePartyFactor);          // ()
GAME_FUNC(TestObjectFlagAndPresence);  // (object, a1) -> condition and the presence handler
GAME_FUNC(WriteObjectDoneFlag);        // (object)
GAME_FUNC(RefreshSectionObjects);      // (section, u8 b)
GAME_FUNC(SetObjectEnabled);           // (object, on) -> flags

// Roaming groups: table, spawning, routes.
GAME_FUNC(InitRoamingGroupTable);      // (table, s16 capacity)
GAME_FUNC(FreeRoamingGroupTable);      // (table)
GAME_FUNC(SpawnSectionGroups);         // (table, section, serial, u8 code)
GAME_FUNC(SpawnRoamingGroup);          // (table, u16 placement, serial, u8 code) -> slot or 0
GAME_FUNC(ReleaseRoamingGroup);        // (table, slot)
GAME_FUNC(ReleaseSectionGroups);       // (table, serial)
GAME_FUNC(ReleaseAllRoamingGroups);    // (table)
GAME_FUNC(DetachRoamingGroup);         // (table, slot) -> actor
GAME_FUNC(FindRoamingGroupByActor);    // (u16 actor id) -> slot
GAME_FUNC(GetRoamingGroupCentredPos);  // (slot, float out[3])
GAME_FUNC(LoadRoutePoint);             // (table, slot, s16 point)
GAME_FUNC(NextRoutePoint);             // (table, slot)
GAME_FUNC(GoToRoutePoint);             // (slot)
GAME_FUNC(SetObjectFlag0);             // (slot)

// Roaming groups: noticing, pursuit, meeting.
GAME_FUNC(UpdateRoamingGroups);        // (table, s16 ticks)
GAME_FUNC(GetNoticeFactor);            // (f12 x) -> f0
GAME_FUNC(UseGroupPlacement);          // (placement, a1, u16 c)
GAME_FUNC(GroupPlacementCondition);    // (placement) -> 1/0

// Containers and plants.
GAME_FUNC(OpenContainer);              // (object)
GAME_FUNC(ContainerPresenceHandler);   // (object, section) -> 1 while it can be opened
GAME_FUNC(PlantPresence);              // (object, section) -> 1/0
GAME_FUNC(ContainerMayOpen);           // (object, actor) -> 1/0
GAME_FUNC(PickPlant);                  // (object, kind data)
GAME_FUNC(PlayContainerOpening);       // (object, section)
GAME_FUNC(BreakContainer);             // (object, section)
GAME_FUNC(ContainerModelPass);         // (object, section) -> 1 for other kinds
GAME_FUNC(ContainerModelVisibility);   // (object, section)

// Exits, event triggers, switches, trigger tests, the field message box.
GAME_FUNC(CanUseObjectsNow);           // () -> 1/0
GAME_FUNC(UseExit);                    // (object, a1, a2)
GAME_FUNC(ShowExitMessages);           // (object) -> 1 shown
GAME_FUNC(ShowDiscoveryMessage);       // (object)
GAME_FUNC(ShowFieldMessage);           // (text) -> box
GAME_FUNC(CloseFieldMessage);          // (a0, box) -> 0
GAME_FUNC(CloseDiscoveryMessage);      // (a0, box) -> 0
GAME_FUNC(ExitMayUse);                 // (object, actor) -> 1/0
GAME_FUNC(IsDiscoveryPending);         // (object) -> 1/0
GAME_FUNC(UseEventTrigger);            // (object, a1, u16 a2)
GAME_FUNC(UseSwitch);                  // (object)
GAME_FUNC(CheckTriggerRadius);         // (object, point, measure) -> condition or 0
GAME_FUNC(PointInTrigger);             // (object, point)
GAME_FUNC(ActorInTrigger);             // (object, actor)
GAME_FUNC(ActorInTriggerHandler);      // (object, actor)
GAME_FUNC(ActorInExitTrigger);         // (object, actor)
GAME_FUNC(TestExitTrigger);            // (object, actor, measure)
GAME_FUNC(ActorInTriggerB);            // (object, actor)
GAME_FUNC(TestTriggerB);               // (object, actor, measure)
GAME_FUNC(ActorWithinRadius);          // (object, actor) -> 1/0

}  // namespace game
