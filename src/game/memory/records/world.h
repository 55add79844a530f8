#pragma once
// Record layouts of the world's actors: the actor table (one, at mem::world_actor_table) and
// the 1920-byte actor records its word actor_table::array points to, with the waypoint, sound
// and attachment entries inside a record; the map point, a remembered place; the walking mode's
// field record and view record, the ambient sound, the sky and the weather (one each, in the
// game-state block) and the image item a sky picture is loaded as. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The actor table (0x78 bytes, at mem::world_actor_table): the pool of actor records.
namespace actor_table {
inline constexpr uint32_t size = 0x78;
inline constexpr uint32_t capacity = 0x00;          // s16: actor records in the pool
inline constexpr int16_t most = 40;                 // the largest capacity
inline constexpr uint32_t exists = 0x02;            // u16: 1 while the table exists
inline constexpr uint32_t rig = 0x04;               // word: the camera rig the actors are measured against
inline constexpr uint32_t current = 0x08;           // s16: the current actor's index, -1 none
inline constexpr uint32_t array = 0x0C;             // word: the actor records (capacity x actor::size)
inline constexpr uint32_t free_stack = 0x10;        // s16[40]: the free indexes from [count] on
inline constexpr uint32_t count = 0x60;             // s16: actors in use
inline constexpr uint32_t idle = 0x62;              // u16: ticks without control activity
inline constexpr uint32_t draw_distance = 0x64, update_distance = 0x68;  // f32
inline constexpr uint32_t shadow = 0x6C;            // word: the shadow texture item
inline constexpr uint32_t item = 0x70;              // word: a second item, freed with the table
inline constexpr uint32_t sound_keys = 0x74;        // word: the animation sound-key block
}  // namespace actor_table

// The actor record: everything that stands or walks on the map, 1920 bytes, record i at
// [actor_table::array] + size * i.
namespace actor {
inline constexpr uint32_t size = 1920;
inline constexpr uint32_t index = 0x000;            // s16: own index in the table
inline constexpr uint32_t in_use = 0x002;           // s16: 1 while spawned
inline constexpr uint32_t model = 0x004;            // word: the model record (its word +8 the drawn instance)
inline constexpr uint32_t companion = 0x008;        // word: the companion model instance
inline constexpr uint32_t asset = 0x00C;            // s32: model and animation set, -1 none (no control)
inline constexpr uint32_t next_asset = 0x010;       // s32: the asset to switch to, -1 none
inline constexpr uint32_t anim = 0x014;             // s16: the requested animation (state, gesture)
inline constexpr uint32_t anim_begun = 0x016;       // u16: the request as recorded at playback frame 1
inline constexpr uint32_t anim_done = 0x018;        // u16: the last completed animation
inline constexpr uint32_t anim_done_1 = 0x01A, anim_done_2 = 0x01C;  // s16: the two before it
inline constexpr uint32_t flags = 0x01E;            // u16
// Bits of flags.
inline constexpr uint16_t flag_current = 0x0001;    // the current actor, followed by the camera
inline constexpr uint16_t flag_control = 0x0002;    // steered through its control input
inline constexpr uint16_t flag_leashed = 0x0004, flag_speed_a = 0x0008;  // kept near its leash; moves at the first speed
inline constexpr uint16_t flag_moving = 0x0010, flag_turning = 0x0020, flag_faced = 0x0040;  // to a destination, a facing, a point
inline constexpr uint16_t flag_fading = 0x0100, flag_no_push = 0x0400;
inline constexpr uint16_t flag_framed = 0x0800;     // tracked by the camera
inline constexpr uint16_t flag_instant_facing = 0x1000, flag_scene_hidden = 0x2000;
inline constexpr uint32_t facing = 0x020;           // f32 x, z
inline constexpr uint32_t wanted_facing = 0x028;    // f32 x, z: the facing the control input wants
inline constexpr uint32_t scale = 0x030;            // f32: scale factor
inline constexpr uint32_t effective_size = 0x034;   // f32: height x scale
inline constexpr uint32_t spawn_size = 0x038;       // f32: the size given at spawn
inline constexpr uint32_t companion_target = 0x03C, companion_smoothed = 0x048;  // f32[3]
inline constexpr uint32_t scale_target = 0x054, scale_saved = 0x058, scale_step = 0x05C;  // f32
inline constexpr uint32_t scale_active = 0x060;     // u16
// The collision body (to +0x0FF), its size first.
inline constexpr uint32_t body = 0x064;
inline constexpr uint32_t height = 0x064;           // f32: the body's size (its sphere's radius)
inline constexpr uint32_t position = 0x068;         // f32[3]: x, y (up), z in its section's frame
inline constexpr uint32_t velocity = 0x074;         // f32[3]
inline constexpr uint32_t body_flags = 0x080, body_contacts = 0x082;  // u16
inline constexpr uint32_t body_forces = 0x09C, body_owner = 0x0A0;    // words
inline constexpr uint32_t camera_target = 0x0A4;    // f32[3]: the point a dialogue camera aims at
inline constexpr uint32_t force_list = 0x0B0, force_second = 0x0B4;   // words
inline constexpr uint32_t material = 0x0BC, motion = 0x0E4, motion_damping = 0x0E8;
inline constexpr uint32_t surface = 0x100;          // u16: the surface kind under it (ground-probe state)
inline constexpr uint32_t last_surface = 0x102;     // u16: the last surface kind of 3 or more
inline constexpr uint32_t nearest = 0x104, nearest_distance = 0x108;  // s16, f32
inline constexpr uint32_t companion_parameter = 0x10C;  // f32
inline constexpr uint32_t companion_reference = 0x110;  // f32[3]: the companion's last point
// The control input record (52 bytes).
inline constexpr uint32_t control = 0x11C, control_size = 52;
inline constexpr uint32_t stick_x = 0x11C, stick_y = 0x120;           // f32
inline constexpr uint32_t pressed = 0x124, held = 0x128, held_before = 0x150;  // u32
// The waypoint ring (actor_waypoint entries) and its indexes.
inline constexpr uint32_t ring = 0x154, ring_entries = 16;
inline constexpr uint32_t ring_write = 0x254, ring_read = 0x256;      // u16
inline constexpr uint32_t last_distance = 0x258;                      // f32
inline constexpr uint32_t stuck_ticks = 0x25C;                        // u16
inline constexpr uint32_t destination = 0x260, arrival_radius = 0x268, turn_target = 0x26C;  // f32
inline constexpr uint32_t leash_centre = 0x274, leash_radius = 0x280;  // f32[3], f32
inline constexpr uint32_t shadow = 0x288;           // the ground-quad record of its shadow
inline constexpr uint32_t fade_timer = 0x708;       // s16
inline constexpr uint32_t keep_code = 0x70A;        // u8: world-pass actor (party side in a fight)
inline constexpr uint32_t no_fall_check = 0x70B;    // u8: the leader's model
inline constexpr uint32_t alpha = 0x70C;            // u8: 255 opaque
inline constexpr uint32_t code = 0x70D;             // u8: its section's map-table code
inline constexpr uint32_t idle_static = 0x70E;      // u8: held still (set while an effect holds it)
// Two sound entries (actor_sound) and the one used last.
inline constexpr uint32_t sounds = 0x710, sound_last = 0x728;
inline constexpr uint32_t pending_anim = 0x72A, pending_sound = 0x72C;  // u16: one-shot animation, sound
// Three attachment slots (actor_slot).
inline constexpr uint32_t slots = 0x730, slot_count = 3;
inline constexpr uint32_t party_value = 0x754;      // u16: set by the roaming groups
inline constexpr uint32_t timing_id = 0x756;        // u16: the game id whose timing table drives its keys
inline constexpr uint32_t database_index = 0x758;   // u16: its database index, the sound-kind entry
inline constexpr uint32_t tint_blend = 0x75C, tint_rate = 0x760, tint_colour = 0x764;  // f32
inline constexpr uint32_t light = 0x770;            // f32[3]
inline constexpr uint32_t hold_last = 0x77C;        // u8
}  // namespace actor

// A waypoint of the actor's ring (16 bytes).
namespace actor_waypoint {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t x = 0x0, z = 0x4, radius = 0x8;  // f32
inline constexpr uint32_t queued = 0xC, speed = 0xE;       // u16
}  // namespace actor_waypoint

// A sound entry of the actor (12 bytes).
namespace actor_sound {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t item = 0x0, handle = 0x4;  // words: the loaded sound item, its handle
inline constexpr uint32_t voice = 0x8;               // u8
}  // namespace actor_sound

// An attachment slot of the actor (12 bytes).
namespace actor_slot {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t item = 0x0, instance = 0x4;  // words: the model item, its instance
inline constexpr uint32_t point = 0x8;                 // u16: the attach point
}  // namespace actor_slot

// A map point (44 bytes): a remembered place. The entry point the world resumes at is one, at
// mem::entry_point; the ring of remembered places at mem::entry_points holds 15.
namespace map_point {
inline constexpr uint32_t size = 44;
inline constexpr uint32_t position = 0x00;          // f32[3]: the party's position
inline constexpr uint32_t facing = 0x0C;            // f32 x, z: the party's facing
inline constexpr uint32_t eye = 0x14;               // f32[3]: the camera's eye
inline constexpr uint32_t x = 0x20, z = 0x22;       // u16: the centre section's indexes
inline constexpr uint32_t map = 0x24, map_2 = 0x26, map_3 = 0x28;  // u16: the three map ids
}  // namespace map_point

// The field record (56 bytes, at mem::field_state): the walking mode's state.
namespace field_record {
inline constexpr uint32_t size = 56;
inline constexpr uint32_t leader = 0x00;            // word: the party's actor on the map, 0 off it
inline constexpr uint32_t asset = 0x04;             // s32: the party actor's asset id
inline constexpr uint32_t spawn = 0x08;             // f32: the spawn coordinate SpawnActor takes in f12
inline constexpr uint32_t hud = 0x0C;               // u16: 1 from map entry on, passed to the HUD
inline constexpr uint32_t entered = 0x0E;           // u16: 1 after the first map entry of a game
inline constexpr uint32_t from_black = 0x10;        // u16: 1 after a map entry: the next starts from black
inline constexpr uint32_t busy_first = 0x14, busy_last = 0x2C;  // words: non-zero while other code holds the field
inline constexpr uint32_t message = 0x30;           // word: the open field message box, a busy word too
}  // namespace field_record

// The view record of PlaceViewInCell (56 bytes): two points, the same measured from the cell
// they lie in, and the cells.
namespace view_record {
inline constexpr uint32_t first = 0x00, second = 0x0C;            // f32[3]: the points as given
inline constexpr uint32_t first_cell = 0x18, second_cell = 0x24;  // f32[3]: relative to the current cell
inline constexpr uint32_t cell_x = 0x30, cell_z = 0x32;           // s16: the current cell
inline constexpr uint32_t base_x = 0x34, base_z = 0x36;           // u16: the cell the points are measured from
}  // namespace view_record

// The ambient sound record (at mem::entry_ambient).
namespace ambient_sound {
inline constexpr uint32_t item = 0x00;              // word: the loaded sound item, 0 none
inline constexpr uint32_t handle = 0x04;            // word: the playing sound's handle
inline constexpr uint32_t slot = 0x08;              // u8: the sound slot
inline constexpr uint32_t requested = 0x0A;         // s16: the ambient id asked for, 0 no change
inline constexpr uint32_t current = 0x0C;           // s16: the ambient id playing
}  // namespace ambient_sound

// SkyState (76 bytes, at mem::sky_state): the sky kind, its two pictures, the row colours and
// the five light colours the world is lit with.
namespace sky_record {
inline constexpr uint32_t size = 76;
inline constexpr uint32_t kind = 0x00;              // s16: 2 black, 3 open sky, 4 covered, else nothing drawn
inline constexpr uint32_t current = 0x04;           // sky_picture_slot: the picture in use
inline constexpr uint32_t next = 0x10;              // sky_picture_slot: the picture fading in
inline constexpr uint32_t rows = 0x1C;              // word: one RGBA word per screen line, 0 none
inline constexpr uint32_t light_a = 0x20, light_b = 0x24, light_c = 0x28, light_d = 0x2C, light_e = 0x30;  // u8 RGBA
inline constexpr uint32_t fade_position = 0x34, fade_step = 0x38;  // f32: the cross-fade
inline constexpr uint32_t flash = 0x3C;             // f32: brightness added to the sky colours
inline constexpr uint32_t blend = 0x40, blend_target = 0x44, blend_step = 0x48;  // f32: the dimming ramp
}  // namespace sky_record

// SkyPictureSlot (12 bytes, two in the sky record).
namespace sky_picture_slot {
inline constexpr uint32_t image = 0x00;             // word: the image item
inline constexpr uint32_t texels = 0x04;            // word: its texels (12 RGBA texels a row)
inline constexpr uint32_t index = 0x08;             // s16: the picture's index
}  // namespace sky_picture_slot

// An image item (24 bytes): a loaded image, as LoadBundleImage returns it; the field picture
// (its word at mem::field_picture) is one the walking mode makes itself.
namespace image_item {
inline constexpr uint32_t size = 24;
inline constexpr uint32_t id = 0x00;                // s32: the asset id, -1 for a private copy
inline constexpr uint32_t stored = 0x08;            // where the stored data begins: palette and texels are offsets from here until loaded
inline constexpr uint32_t format = 0x08;            // u16: the texel format, 1 to 9; 4 and 7 index a palette (4: 8-bit)
inline constexpr uint32_t width = 0x0A, height = 0x0C;  // u16: in texels
inline constexpr uint32_t spare = 0x0E;             // u16
inline constexpr uint32_t palette = 0x10;           // word: the palette's address, 0 none
inline constexpr uint32_t texels = 0x14;            // word: the texels' address
}  // namespace image_item

// WeatherState (36 bytes, at mem::section_grid_weather).
namespace weather_state {
inline constexpr uint32_t size = 36;
inline constexpr uint32_t requested = 0x00;         // s16: the kind asked for (the clock's)
inline constexpr uint32_t active = 0x02;            // s16: the kind whose effect runs
inline constexpr uint32_t intensity = 0x04;         // f32
inline constexpr uint32_t haze = 0x0C;              // f32
inline constexpr uint32_t map_picture = 0x10;       // s16: the map's own sky picture
inline constexpr uint32_t emitter = 0x14;           // word: the drop slot, 0 none
inline constexpr uint32_t sound_item = 0x18;        // word: the rain sound's item, 0 none
inline constexpr uint32_t sound_handle = 0x1C;      // word
inline constexpr uint32_t sound_slot = 0x20;        // u8
}  // namespace weather_state

// An entry of the deferred-draw list (8 bytes, at mem::drawing_deferred; its count the u16 at
// mem::drawing_deferred_count).
namespace deferred_draw_entry {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t model = 0x00;  // word: the model instance
inline constexpr uint32_t flags = 0x04;  // u16: 2 draws it with its placement
}  // namespace deferred_draw_entry

}  // namespace game::mem
