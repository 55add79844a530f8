#pragma once
// Record layouts of a map section and what stands on it: the nine section slots of the grid
// (at mem::section_grid_slots), the section record a slot's loaded item holds, the 108-byte map
// objects of a section record with the kind data of each kind, the field message box these
// objects open, the roaming groups' table (at mem::map_object_groups) with its slots, and the
// camera director (at mem::camera_director) whose shots hold camera objects of their own.
// Field offsets, sizes and the object kinds.
#include <cstdint>

namespace game::mem {

// A slot of the section grid (32 bytes): nine at mem::section_grid_slots, x slot outer, z slot
// inner.
namespace map_section_slot {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t count = 9;
inline constexpr uint32_t ground_id = 0x00;    // s32: the ground model's item id
inline constexpr uint32_t ground = 0x04;       // word: the ground's model instance
inline constexpr uint32_t record_id = 0x08;    // s32: the section record's item id
inline constexpr uint32_t item = 0x0C;         // word: the loaded item, its section_record 8 bytes in
inline constexpr uint32_t second_id = 0x10;    // s32: the second model's item id
inline constexpr uint32_t second = 0x14;       // word: the second model's instance
inline constexpr uint32_t serial = 0x18;       // u32: the load serial
inline constexpr uint32_t fade = 0x1C;         // u8: 255 fully shown
inline constexpr uint32_t code = 0x1D;         // u8: the grid code
inline constexpr uint32_t state = 0x1E;        // u8: state bits
}  // namespace map_section_slot

// An entry of the section table (6 bytes, game data at mem::hud_section_grid): the items of
// section (x, z), at + row_size * x + size * z; 0 none.
namespace section_table_entry {
inline constexpr uint32_t size = 6, row_size = 180;
inline constexpr uint32_t ground_id = 0x00;  // s16: the ground model's item id
inline constexpr uint32_t record_id = 0x02;  // s16: the section record's item id (its props)
inline constexpr uint32_t second_id = 0x04;  // s16: the second model's item id
}  // namespace section_table_entry

// The section record: the body of a loaded section item, 8 bytes into the item a slot's
// map_section_slot::item points to (and the current one in the word at mem::current_map).
namespace section_record {
// The record is a collision grid (mem::collision_grid's fields, its cells mem::collision_cell
// records): parts is the grid's triangle array.
inline constexpr uint32_t hidden = 0x1A;        // u8: hidden-neighbour mask
inline constexpr uint32_t shown = 0x1B;         // u8: shown-neighbour mask
inline constexpr uint32_t part_count = 0x24;    // u16: section parts
inline constexpr uint32_t object_count = 0x28;  // u16: map objects
inline constexpr uint32_t parts = 0x3C;         // word: the 32-byte section parts
inline constexpr uint32_t objects = 0x44;       // word: the map_object records
}  // namespace section_record

// The map object (108 bytes): object i of a section at [section_record::objects] + size * i.
namespace map_object {
inline constexpr uint32_t size = 108;
inline constexpr uint32_t position = 0x00;   // f32[3]: x, y, z in the section's frame
inline constexpr uint32_t radius = 0x0C;     // f32: trigger or reach distance, a sound's audible range
inline constexpr uint32_t ready = 0x10;      // u32: the frame counter value from which it is used
inline constexpr uint32_t flags = 0x14;      // u16
inline constexpr uint32_t kind = 0x16;       // u16: the index into the kind handler tables
inline constexpr uint32_t link = 0x18;       // u16: the next linked object's index, 0xFFFF none
inline constexpr uint32_t condition = 0x1C;  // u16: the trigger condition's game flag
inline constexpr uint32_t done = 0x1E;       // u16: the game flag written once it is used up
inline constexpr uint32_t presence = 0x20;   // u16: the presence condition's game flag (1 in a voice's emitter)
inline constexpr uint32_t data = 0x28;       // the kind data (68 bytes), a sound object's sound_play_block
// Bits of flags.
inline constexpr uint16_t enabled = 0x8000, contact = 0x2000, interest = 0x0400;
inline constexpr uint16_t done_inverted = 0x0200;       // inverts the done flag's value (a prop's animation flag)
inline constexpr uint16_t condition_inverted = 0x0100, presence_inverted = 0x0080;
inline constexpr uint16_t hidden_when_free = 0x0040, hidden_when_held = 0x0020;
// Kinds.
inline constexpr uint16_t kind_model = 0, kind_container = 1, kind_group = 5, kind_ref_point = 6, kind_exit = 7,
                          kind_camera = 8, kind_trigger = 9, kind_switch = 10;
}  // namespace map_object

// A model entry of a model object (12 bytes): one level of detail of a prop.
namespace map_object_level {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t far = 0x0;         // f32: the level is drawn while nearer than this
inline constexpr uint32_t model_id = 0x4;    // word: the model asset id
inline constexpr uint32_t instance = 0x8;    // word: the model instance, 0 not created
}  // namespace map_object_level

// A model object's kind data (kind 0, a prop): map_object_level entries from +0x28; the first
// entry's fields name the current model.
namespace map_object_model {
inline constexpr uint32_t levels = 0x28;     // map_object_level[3]
inline constexpr uint32_t entry_size = map_object_level::size;
inline constexpr uint32_t far = levels + map_object_level::far;  // f32: entry 0's drawing distance
inline constexpr uint32_t model_id = levels + map_object_level::model_id;  // word: the current model id
inline constexpr uint32_t instance = levels + map_object_level::instance;  // word: entry k's at + entry_size k
inline constexpr uint32_t angles = 0x4C;     // f32[3]: rotation angles
inline constexpr uint32_t scale = 0x58;      // f32[3]
inline constexpr uint32_t light = 0x64;      // word: handed to the fog set-up with the light_word flag
inline constexpr uint32_t count = 0x68;      // u16: the model entries (levels of detail, at most 3)
inline constexpr uint32_t prop_flags = 0x6A; // u16
inline constexpr uint32_t prop_flags_low = 0x6B;  // u8: its low byte, as the prop pass reads it
// Bits of prop_flags.
inline constexpr uint16_t no_see_through = 0x01;
inline constexpr uint16_t animated = 0x02;   // one instance in entry 0, released as a record, not an instance
inline constexpr uint16_t near_exempt = 0x04, light_word = 0x10, always_deferred = 0x40;
}  // namespace map_object_model

// A container's kind data (kind 1).
namespace map_object_container {
inline constexpr uint32_t reach = 0x2C;      // f32: added to the actor's size for the may-open test
inline constexpr uint32_t opened = 0x30;     // u16: the opened flag
inline constexpr uint32_t destroyed = 0x32;  // u16: the destroyed flag
inline constexpr uint32_t messages = 0x34;   // u16: the message list, 255 none (a mem::trap_record)
inline constexpr uint32_t show = 0x36;       // s16: non-zero shows the message list instead of opening
inline constexpr uint32_t loot = 0x38;       // u16: the loot table, 0 none
inline constexpr uint32_t type = 0x3A;       // u16: 0-3 chest, 4-6 plant, 7 special
inline constexpr uint32_t check = 0x3C;      // u16: the party check to pass first (low byte)
inline constexpr uint32_t gold = 0x3E;       // u16: gold, a plant's crop quantity
inline constexpr uint32_t item = 0x40;       // s16: one item given with count 1, 0 none
inline constexpr uint32_t pairs = 0x44;      // {u16 item id, u16 count}[pair_count]: the contents
inline constexpr uint32_t pair_count = 7;
}  // namespace map_object_container

// A camera object's kind data (kind 8), offsets from map_object::data.
namespace map_object_camera {
inline constexpr uint32_t ref = 0x00;        // u16: the reference point id, 0 the target point
inline constexpr uint32_t flags = 0x02;      // u16: the move kind and what it sets
inline constexpr uint32_t stamp = 0x04;      // u32: the last frame it drove the rig, plus 2
inline constexpr uint32_t angle = 0x08;      // f32: the height angle
inline constexpr uint32_t distance = 0x0C;   // f32
inline constexpr uint32_t duration = 0x10;   // f32: the move's ticks
inline constexpr uint32_t start = 0x14;      // f32[3]: the start point; a straight line's velocity per tick
inline constexpr uint32_t end = 0x20;        // f32[3]: the end point
inline constexpr uint32_t progress = 0x2C;   // f32: an eased move's progress; a straight line's time left
}  // namespace map_object_camera

// A creature group placement's kind data (kind 5).
namespace map_object_placement {
inline constexpr uint32_t entity = 0x48;        // u16: the creature's entity id
inline constexpr uint32_t slot = 0x4C;          // u16: its group's roaming_group slot index
inline constexpr uint32_t party_arg = 0x53;     // u8: the argument of the party-relative value
inline constexpr uint32_t first_point = 0x56;   // s16: the first route point's index
inline constexpr uint32_t group_flags = 0x58;   // u16
inline constexpr uint32_t conversation = 0x5C;  // word: non-zero, the group talks instead of fighting
}  // namespace map_object_placement

// A route point: any map object of the section, its bytes from map_object::data read as the
// route record copied whole into roaming_group::target onward.
namespace route_point {
inline constexpr uint32_t size = 28;
}  // namespace route_point

// A reference point's kind data (kind 6).
namespace map_object_ref_point {
inline constexpr uint32_t number = 0x28;  // u16: the point's number
inline constexpr uint32_t name = 0x2C;    // char[]: its name, NUL-terminated
inline constexpr uint32_t facing = 0x3C;  // f32[3]
}  // namespace map_object_ref_point

// An exit's kind data (kind 7).
namespace map_object_exit {
inline constexpr uint32_t map = 0x28, x = 0x2A, z = 0x2C;  // u16: the destination map and section
inline constexpr uint32_t arrive = 0x2E;                   // u16: the arrival point
inline constexpr uint32_t messages = 0x30;                 // u16: the message list, 255 none (a mem::trap_record)
inline constexpr uint32_t show = 0x32;                     // s16: non-zero shows the message list
inline constexpr uint32_t check = 0x34;                    // u16: the party check offered (low byte)
inline constexpr uint32_t look = 0x36;                     // u16: the view point
inline constexpr uint32_t check_void = 0x38;               // u16: the flag that voids the check
inline constexpr uint32_t unlocked_flag = 0x3A;            // u16: the game flag set when its lock is opened
inline constexpr uint32_t messages_void = 0x3C;            // u16: the flag that voids the message list
inline constexpr uint32_t trap_flag = 0x3E;                // u16: the game flag set once its trap is dealt with
inline constexpr uint32_t discovered = 0x40;               // u16: the discovery flag, 0 none
inline constexpr uint32_t level = 0x42;                    // u16: the discovery check's success level
}  // namespace map_object_exit

// An event trigger's kind data (kind 9): what it hands to the walk state or a map event.
namespace map_object_trigger {
inline constexpr uint32_t target = 0x28;                             // u16: the target (event text) id
inline constexpr uint32_t map = 0x2A, section_x = 0x2C, section_z = 0x2E;  // s16: the place
inline constexpr uint32_t entry = 0x30;                              // u16: the start entry
}  // namespace map_object_trigger

// A switch's kind data (kind 10).
namespace map_object_switch {
inline constexpr uint32_t action = 0x28;    // u16: 1 set a flag, 2 play an animation, 4 change parts
inline constexpr uint32_t value = 0x2C;     // u16: the flag, animation or part id
inline constexpr uint32_t and_mask = 0x2E;  // u16: action 4's AND mask for the parts' flags
inline constexpr uint32_t or_mask = 0x30;   // u16: its OR mask
}  // namespace map_object_switch

// The field message box these objects open: a widget (its word at mem::map_object_message_box).
namespace field_message_box {
inline constexpr uint32_t close_a = 0x18, close_b = 0x1C;  // words: the close callbacks
inline constexpr uint32_t word_30 = 0x30, word_34 = 0x34;  // words: cleared when it opens
inline constexpr uint32_t object = 0x40;                   // word: the object a callback acts on
}  // namespace field_message_box

// The roaming groups' table (at mem::map_object_groups).
namespace roaming_group_table {
inline constexpr uint32_t array = 0x00;      // word: capacity roaming_group slots
inline constexpr uint32_t stack = 0x04;      // u16[stack_entries]: the free slots from the used count up
inline constexpr uint32_t stack_entries = 39;
inline constexpr uint32_t used = 0x52;       // u16: slots in use
inline constexpr uint32_t capacity = 0x54;   // s16
inline constexpr uint32_t allocated = 0x56;  // u16: 1 while the array exists
}  // namespace roaming_group_table

// A roaming group (84 bytes): slot i at [roaming_group_table::array] + size * i.
namespace roaming_group {
inline constexpr uint32_t size = 84;
inline constexpr uint32_t actor = 0x00;        // word: the group's actor, 0 when detached
inline constexpr uint32_t target = 0x04;       // f32 x, z: the target, or a facing point's unit vector
inline constexpr uint32_t arrival = 0x0C;      // f32: the arrival radius
inline constexpr uint32_t wander = 0x10;       // f32: the wander radius
inline constexpr uint32_t chance = 0x14;       // f32: the chance of the alternative next point
inline constexpr uint32_t wait = 0x18;         // s16: the wait timer in ticks
inline constexpr uint32_t route = 0x1A;        // u16: route flags
inline constexpr uint32_t next = 0x1C;         // s16: the next route point
inline constexpr uint32_t alternative = 0x1E;  // s16: the alternative next route point
inline constexpr uint32_t in_use = 0x20;       // s16
inline constexpr uint32_t index = 0x22;        // u16: the slot's own index
inline constexpr uint32_t notice = 0x24;       // f32: the notice distance while the leader moves normally
inline constexpr uint32_t notice_25 = 0x28, notice_2 = 0x2C, notice_3 = 0x30;  // f32: in leader states 25, 2, 3
inline constexpr uint32_t give_up = 0x34;      // f32: the give-up distance
inline constexpr uint32_t held = 0x38;         // u16: bit 0 held by a conversation
inline constexpr uint32_t near = 0x3A;         // s16: 1 once the notice distances are computed
inline constexpr uint32_t behaviour = 0x3C;    // s16: 0 watch, 1 chase, 2 flee
inline constexpr uint32_t pursuing = 0x3E;     // s16
inline constexpr uint32_t home = 0x40;         // f32 x, z: the placement's position
inline constexpr uint32_t leash = 0x48;        // f32: the placement's radius
inline constexpr uint32_t serial = 0x4C;       // u32: the load serial of its section
inline constexpr uint32_t placement = 0x50;    // u16: the placement object's index
}  // namespace roaming_group

// The camera director (at mem::camera_director): the dialogue scripts' camera shots.
namespace director_record {
inline constexpr uint32_t slots = 0x00;      // word: slot_count camera_shot records
inline constexpr uint32_t slot_count = 8;
inline constexpr uint32_t stack = 0x04;      // u16[8]: the free slot indexes
inline constexpr uint32_t running = 0x14;    // u16: shots running
inline constexpr uint32_t made = 0x16;       // u16: 1 while the slots exist
inline constexpr uint32_t count = 0x18;      // u16: dialogue shots this frame
inline constexpr uint32_t previous = 0x1A;   // u16: the count of the frame before
}  // namespace director_record

// A camera shot (124 bytes): a camera object of its own following a position.
namespace camera_shot {
inline constexpr uint32_t size = 124;
inline constexpr uint32_t running = 0x00;    // u16
inline constexpr uint32_t index = 0x02;      // u16: its own slot index
inline constexpr uint32_t time = 0x04;       // s16: ticks left
inline constexpr uint32_t flags = 0x06;      // u16: 1 clears the current actor when it stops, 2 when the last stops
inline constexpr uint32_t followed = 0x08;   // word: the followed position (f32[3])
inline constexpr uint32_t height = 0x0C;     // f32: added to that position
inline constexpr uint32_t object = 0x10;     // a map_object of kind 8
}  // namespace camera_shot

}  // namespace game::mem
