#pragma once
// Map objects and what uses them: the record's fields, the kind handler tables and the
// roaming groups' table, with the routines of these files:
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
#include "memory/records/world.h"
#include "recomp/context.h"

namespace game {

namespace world::mo {
// MapObject (108 bytes).
inline constexpr uint32_t size = 108;
inline constexpr uint32_t o_position = 0x00, o_radius = 0x0C, o_ready = 0x10;  // f32[3], f32, u32
inline constexpr uint32_t o_flags = 0x14, o_kind = 0x16, o_link = 0x18;         // u16
inline constexpr uint32_t o_condition = 0x1C, o_done = 0x1E, o_presence = 0x20;  // u16 flag ids
inline constexpr uint32_t o_data = 0x28;
// Flags.
inline constexpr uint16_t enabled = 0x8000, contact = 0x2000, interest = 0x0400, done_inverted = 0x0200,
                          condition_inverted = 0x0100, presence_inverted = 0x0080, hidden_when_free = 0x0040,
                          hidden_when_held = 0x0020;
// Kinds.
inline constexpr uint16_t kind_model = 0, kind_container = 1, kind_group = 5, kind_ref_point = 6, kind_exit = 7,
                          kind_camera = 8, kind_trigger = 9, kind_switch = 10;
// A model object: 12-byte entries from +0x28, entry i's model id at its +4; the loaded instance.
inline constexpr uint32_t m_model_id = 0x2C, m_instance = 0x30, m_free_kind = 0x6A, model_entry = 12;
inline constexpr uint16_t free_kind_bit = 2;

// Globals.
inline constexpr uint8_t walking = 3, mode_walking = 1, mode_dialogue = 12;
inline constexpr uint8_t chart_code = 17;  // the map-table code every container chart call passes

// Container kind data.
inline constexpr uint32_t c_reach = 0x2C, c_opened = 0x30, c_destroyed = 0x32, c_messages = 0x34, c_show = 0x36;
inline constexpr uint32_t c_loot = 0x38, c_type = 0x3A, c_check = 0x3C, c_gold = 0x3E, c_item = 0x40, c_pairs = 0x44;
inline constexpr uint32_t pair_count = 7, most_entries = 8;
inline constexpr uint16_t no_messages = 255, type_first_plant = 4, type_last_plant = 6, type_special = 7;
// Container game data.
inline constexpr uint32_t item_list_size = 1544, item_record_size = 48;
inline constexpr uint32_t gold_format = 0x788, discovery_text = 0x5EC;  // text-table words
inline constexpr uint32_t gold_sound = 1837;

// Exit, trigger and switch kind data.
inline constexpr uint32_t e_messages = 0x30, e_show = 0x32, e_check = 0x34, e_check_void = 0x38, e_messages_void = 0x3C,
                          e_discovered = 0x40, e_level = 0x42;
inline constexpr uint32_t t_target = 0x28, t_a = 0x2A, t_b = 0x2C, t_c = 0x2E, t_second = 0x30;
inline constexpr uint32_t s_action = 0x28, s_value = 0x2C, s_and = 0x2E, s_or = 0x30;
// The field message box: its close callbacks, the object they act on.
inline constexpr uint32_t box_close_a = 0x18, box_close_b = 0x1C, box_word_30 = 0x30, box_word_34 = 0x34,
                          box_object = 0x40;
inline constexpr uint8_t widget_closing = 5;

// The roaming groups' table at 0x800D80D8 and its 84-byte slots.
inline constexpr uint32_t stack_entries = 39, slot_size = 84;
inline constexpr uint32_t g_array = 0x00, g_stack = 0x04, g_used = 0x52, g_capacity = 0x54, g_allocated = 0x56;
inline constexpr uint32_t r_actor = 0x00, r_target = 0x04, r_arrival = 0x0C, r_wander = 0x10, r_chance = 0x14,
                          r_wait = 0x18, r_route = 0x1A, r_next = 0x1C, r_alternative = 0x1E, r_in_use = 0x20,
                          r_index = 0x22, r_notice = 0x24, r_notice_25 = 0x28, r_notice_2 = 0x2C, r_notice_3 = 0x30,
                          r_give_up = 0x34, r_held = 0x38, r_near = 0x3A, r_behaviour = 0x3C, r_pursuing = 0x3E,
                          r_home = 0x40, r_leash = 0x48, r_serial = 0x4C, r_placement = 0x50;
inline constexpr uint32_t route_size = 28;
inline constexpr uint16_t route_walk = 1, route_face = 2, route_paused = 4;
inline constexpr int16_t watch = 0, chase = 1, flee = 2;
// Placement (kind 5) data.
inline constexpr uint32_t p_entity = 0x48, p_slot = 0x4C, p_party_arg = 0x53, p_first_point = 0x56, p_group_flags = 0x58,
                          p_conversation = 0x5C;
inline constexpr uint16_t group_speed = 2, group_no_talk_walk = 4;
// The actor's fields are the map's (memory/records/world.h); its flag and body-flag bits the
// groups use.
inline constexpr uint16_t a_busy = 0x70, a_no_push = 0x400;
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
