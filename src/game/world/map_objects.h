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

// The kind handler tables (game data, 13 words each).
inline constexpr uint32_t use_table = 0x800DA3F0, may_use_table = 0x800DA424, presence_table = 0x800DA458;

// Globals.
inline constexpr uint32_t party_factor = 0x800DA4D0;   // f32
inline constexpr uint32_t exits_only = 0x800DA4D8;     // word: only exits are present
inline constexpr uint32_t hiding = 0x800D7EA4;         // u16: picks the hiding bit
inline constexpr uint32_t map_byte = 0x800D8415, section_x_byte = 0x800D83FB, section_z_byte = 0x800D83FD;
inline constexpr uint32_t current_section = 0x800D8288;  // word
inline constexpr uint32_t leader = 0x800D8130;           // word: the party leader's actor
inline constexpr uint32_t field_action = 0x800D8164;     // u8: 3 free walking
inline constexpr uint32_t message_box = 0x800D8160;      // word: the open field message box
inline constexpr uint32_t mode = 0x800D80C8;             // u8: the in-game mode
inline constexpr uint32_t frame_counter = 0x800D8090;
inline constexpr uint32_t exit_stamp = 0x800DA48C;       // word: the frame an exit was taken
inline constexpr uint32_t party = 0x800D9684;            // word
inline constexpr uint32_t party_gold = 0x14;
inline constexpr uint32_t text_table = 0x800DA0D8;       // word
inline constexpr uint32_t message_buffer = 0x800DA104;
inline constexpr uint32_t sound_manager = 0x800D9380, effect_volume = 0x800DA0E0;  // -, f32
inline constexpr uint32_t random = 0x800D8088;
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t game_data = 0x800E2830;        // word: the entity table
inline constexpr uint32_t window_list = 0x800D9690;      // word
inline constexpr uint32_t map_id = 0x800D8414, section_x = 0x800D83FA, section_z = 0x800D83FC;  // 16-bit
inline constexpr uint32_t world_kind = 0x800D90A6;      // s16
inline constexpr uint8_t walking = 3, mode_walking = 1, mode_dialogue = 12;
inline constexpr uint8_t chart_code = 17;  // the map-table code every container chart call passes

// Container kind data.
inline constexpr uint32_t c_reach = 0x2C, c_opened = 0x30, c_destroyed = 0x32, c_messages = 0x34, c_show = 0x36;
inline constexpr uint32_t c_loot = 0x38, c_type = 0x3A, c_check = 0x3C, c_gold = 0x3E, c_item = 0x40, c_pairs = 0x44;
inline constexpr uint32_t pair_count = 7, most_entries = 8;
inline constexpr uint16_t no_messages = 255, type_first_plant = 4, type_last_plant = 6, type_special = 7;
// Container game data.
inline constexpr uint32_t opening_sounds = 0x800CD9D0, breaking_sounds = 0x800CD9F0, break_colour = 0x800CDA00,
                          break_least = 0x800CDA10, break_most = 0x800CDA14, break_step = 0x800CDA18,
                          crops = 0x800CDA1C, crop_threshold = 0x800CDA2C;
inline constexpr uint32_t loot_source = 0x800E0CA0;   // word passed to the loot draw
inline constexpr uint32_t item_records = 0x800E2980;  // word: its +0x18 the 48-byte item records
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
inline constexpr uint32_t close_field_message = 0x8001152C, close_discovery_message = 0x80011558;
inline constexpr uint8_t widget_closing = 5;

// The roaming groups' table at 0x800D80D8 and its 84-byte slots.
inline constexpr uint32_t groups = 0x800D80D8, stack_entries = 39, slot_size = 84;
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
// Actor fields the groups use.
inline constexpr uint32_t a_index = 0x00, a_anim = 0x14, a_flags = 0x1E, a_facing = 0x20, a_scale = 0x30,
                          a_effective = 0x34, a_size = 0x64, a_position = 0x68, a_body_flags = 0x80, a_code = 0x70D,
                          a_party_value = 0x754, a_entity = 0x756, a_database = 0x758;
inline constexpr uint16_t a_busy = 0x70, a_no_push = 0x400;
inline constexpr uint8_t centre_code = 0x11;
// Group globals and game data.
inline constexpr uint32_t region_value = 0x800D8428;  // f32
inline constexpr uint32_t fights_allowed = 0x800DA3E0;  // u16
inline constexpr uint32_t who_met = 0x800D947E, how_noticed = 0x800D9480;  // u8
inline constexpr uint32_t fade_state = 0x800DA0D4;    // u16
inline constexpr uint32_t notice_a = 0x800CD950, notice_b = 0x800CD954, notice_arg = 0x800CD980;  // f32
inline constexpr uint32_t eye_factor = 0x800CD988;    // f64
inline constexpr uint32_t k990 = 0x800CD990, k998 = 0x800CD998, k9a0 = 0x800CD9A0, k9a8 = 0x800CD9A8,
                          k9b0 = 0x800CD9B0;  // f64
inline constexpr uint32_t leash_margin = 0x800CD9B8, watch_distance = 0x800CD9BC, catch_distance = 0x800CD9C0,
                          eye_height = 0x800CD9C4, eye_above = 0x800CD9C8, eye_below = 0x800CD9CC;  // f32
inline constexpr uint32_t group_tag = 0x800CD97C, lost_actor_format = 0x800CD958;
inline constexpr uint32_t two_pi = 0x40C90FDC;  // the float 2 pi as a word
inline constexpr int16_t pause_ticks = 300;
inline constexpr uint8_t met_caught = 2, skill_notice = 7;
inline constexpr uint16_t field_fight = 2;

// Routines of other areas, by console address.
namespace at {
inline constexpr uint32_t find_linked_object = 0x800837A0;  // (section, object, u16 kind) -> object
inline constexpr uint32_t start_map_fight = 0x800094B4;     // (object, u16 number, u16 placement)
inline constexpr uint32_t request_field_action = 0x8001FF04;  // (u16 action)
inline constexpr uint32_t is_field_busy = 0x80020638, is_action_pending = 0x8001FEF0;  // () -> 1/0
inline constexpr uint32_t store_walk_state = 0x8004FF80;    // (id, u16, s16, s16; s16, u16)
inline constexpr uint32_t text_list_screen = 0x80056060;    // (object)
inline constexpr uint32_t face_partners = 0x800508D0;       // (group slot)
inline constexpr uint32_t chart_has_entry = 0x80056A58;     // (index, map, x, z; code, kind) -> 0 none
inline constexpr uint32_t chart_container = 0x80056B38;     // (index, map, x, z; code, kind) -> non-zero emptied
inline constexpr uint32_t chart_object_at = 0x80056950;     // (index, map, x, z; code, kind, 10)
inline constexpr uint32_t play_sound = 0x8004E150;          // (manager, sound, 0, volume; a, b)
inline constexpr uint32_t sense_value = 0x8006C56C;         // (data, u16 id) -> f0
inline constexpr uint32_t visual_size = 0x8006C920;         // (data, id) -> f0
inline constexpr uint32_t id_model = 0x8006C3BC;            // (data, id) -> model
inline constexpr uint32_t visual_scale = 0x8006C9B0;        // (id) -> f0
inline constexpr uint32_t database_index = 0x8006CBF8;      // (id, 0, 0) -> u16
inline constexpr uint32_t fill_loot = 0x8006B814;           // (source, kind data)
inline constexpr uint32_t best_member = 0x80078830;         // (party, skill) -> 0..3, 255 none
inline constexpr uint32_t skill_level = 0x8007A85C;         // (member, skill) -> level
inline constexpr uint32_t discovery_check = 0x800773D4;     // (party) -> success level or 0
inline constexpr uint32_t party_value = 0x8007970C;         // (party, u8) -> u16
inline constexpr uint32_t party_skill6 = 0x800783BC;        // (party) -> f0
inline constexpr uint32_t new_game_object = 0x80072E60;     // (block) -> list
inline constexpr uint32_t item_screen = 0x80048FF8;         // (list, gold, u16 mode)
inline constexpr uint32_t stats_panel = 0x8002A310;         // (object, ...)
inline constexpr uint32_t new_text_widget = 0x80044E34;     // (text, length, rgba, rgba; word) -> box
}  // namespace at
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
