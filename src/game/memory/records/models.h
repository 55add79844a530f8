#pragma once
// Record layouts of the model code: the model instance, one drawable copy of a loaded model
// item with its placement, its animation list, its lights and the matrices the graphics task
// reads, made by CreateModelInstance (zeroed, 0x2B8 bytes from the game heap); the loaded
// model asset behind it (the model item, kind 5) with its parts, nodes and camera record,
// shared by every instance of the asset; and the animated model (kind 7) with its animation
// slots, branch lists and animation records (kind 6).
#include <cstdint>

namespace game::mem {

namespace model_instance {
inline constexpr uint32_t asset = 0x000;           // word: the loaded model item (kind 5)
inline constexpr uint32_t last_animation = 0x004;  // word: last animation record of its list, 0 none
inline constexpr uint32_t matrix = 0x088;          // f32[4][4]: placement matrix
inline constexpr uint32_t camera_matrix = 0x0C8;   // f32[4][4]: camera world matrix
inline constexpr uint32_t camera_inverse = 0x108;  // f32[4][4]: its inverse
inline constexpr uint32_t view = 0x148;            // f32[4][4]: view matrix (scaled camera translation)
inline constexpr uint32_t perspective = 0x188;     // f32[4][4]: last perspective matrix
inline constexpr uint32_t scale = 0x1C8;           // f32[3]
inline constexpr uint32_t slots = 0x1D4;           // s32[8]: attachment per slot, -1 none
inline constexpr uint32_t flags = 0x1F4;           // word
inline constexpr uint32_t frame = 0x1F8;           // u16: animation frame counter
inline constexpr uint32_t anim_steps = 0x1FA;      // u8: animation steps per update
inline constexpr uint32_t matrix_buffer = 0x1FB;   // u8: which of the two matrix buffers is read
inline constexpr uint32_t colour = 0x1FC;          // f32[4]
inline constexpr uint32_t fog_start = 0x20C, fog_end = 0x210;
inline constexpr uint32_t fog_colour = 0x214;      // u8[4]
inline constexpr uint32_t lights = 0x218;          // 7 lights of 16 bytes
inline constexpr uint32_t ambient = 0x288;         // 16 bytes: the ambient light
inline constexpr uint32_t light_limit = 0x298, lights_used = 0x29C;
inline constexpr uint32_t effects = 0x2A0;         // word: the effect context
inline constexpr uint32_t sub1 = 0x2A4, sub2 = 0x2A8;
inline constexpr uint32_t ready = 0x2AC;           // u8: node matrices made this frame
inline constexpr uint32_t name = 0x2AD;            // char[11]
inline constexpr uint32_t size = 0x2B8;
// Flags.
inline constexpr uint32_t flag_default_lights = 0x0080;  // the emitter loads one default light
inline constexpr uint32_t flag_fog = 0x0100;
inline constexpr uint32_t flag_own_lights = 0x8000;      // the instance's lights, not the asset's
}  // namespace model_instance

// An animation record (the loaded animation, kind 6): one of an instance's list, the newest at
// model_instance::last_animation.
namespace animation_record {
inline constexpr uint32_t owner = 0x08;     // word: the model_instance it is bound to
inline constexpr uint32_t next = 0x0C;      // word: the record linked after it
inline constexpr uint32_t previous = 0x10;  // word: the record linked before it
inline constexpr uint32_t channels = 0x14;  // word: 24-byte animation channels
inline constexpr uint32_t flags = 0x18;     // u32: bit 0 once the channel targets are bound
inline constexpr uint32_t weight = 0x1C;    // f32: blend weight, 0.0 contributes nothing
inline constexpr uint32_t header = 0x20;    // word: its animation_header
}  // namespace animation_record

// An animation's header (in the animation data).
namespace animation_header {
inline constexpr uint32_t model_id = 0x00;       // s32: used by LoadModelInstance
inline constexpr uint32_t channel_count = 0x04;  // s32
inline constexpr uint32_t length = 0x0C;         // s32: in steps
}  // namespace animation_header

// An animation slot of an animated model (8 bytes).
namespace animation_slot {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t branches = 0x00;   // word: its branch list
inline constexpr uint32_t animation = 0x04;  // word: its animation_record, 0 while not loaded
}  // namespace animation_slot

// A slot's branch list (in the animation data).
namespace branch_list {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t animation_id = 0x00;  // s32: the asset id of the slot's animation
inline constexpr uint32_t flags = 0x04;         // u16
inline constexpr uint32_t count = 0x06;         // s16: entries
inline constexpr uint32_t entries = 0x08;       // word: 4-byte entries
// Flags.
inline constexpr uint16_t linked = 0x0002;  // the slot's record is linked to the instance
}  // namespace branch_list

// An animated model (kind 7): an instance and the animator that picks its next animation.
namespace animated_model {
inline constexpr uint32_t instance = 0x08;          // word: its model_instance
inline constexpr uint32_t request = 0x0C;           // s16: animation requested this step
inline constexpr uint32_t previous_request = 0x0E;  // s16
inline constexpr uint32_t default_request = 0x10;   // s16: copied into request after every step
inline constexpr uint32_t countdown = 0x12;         // s16: motion countdown
inline constexpr uint32_t slots = 0x18;             // word: slot_count animation_slot records
inline constexpr uint32_t current = 0x1C;           // word: the current animation_slot
inline constexpr uint32_t last_anchor = 0x20;       // f32[3]: anchor position after the previous step
inline constexpr uint32_t motion = 0x2C;            // f32[3]: the anchor's motion in the last step
inline constexpr uint32_t root_motion = 0x34;       // f32: its z, the root motion of the tick
inline constexpr uint32_t cache_records = 0x38;     // word[3]: cached animation_records
inline constexpr uint32_t cache_ids = 0x44;         // s32[3]: their asset ids
inline constexpr uint32_t anchor = 0x50;            // s32: anchor node index
inline constexpr uint32_t slot_count = 0x54;        // s32
inline constexpr uint32_t start = 0x58;             // s32: the slot it starts in
inline constexpr uint32_t branches = 0x5C;          // 12-byte branch lists, one per slot
}  // namespace animated_model

// The loaded model asset (the model item, kind 5). Its draw program header lies at +0x10 (the
// emitter keeps that address); the program's fields are named here from the asset's start.
namespace model_asset {
inline constexpr uint32_t private_block = 0x08;  // word: node records, camera and light buffers, vertex copies
inline constexpr uint32_t entries = 0x0C;        // word: entry_count zeroed 8-byte entries, 0 none
inline constexpr uint32_t node_count = 0x10;     // s32
inline constexpr uint32_t light_count = 0x14;    // s32: kind-4 items
inline constexpr uint32_t part_count = 0x18;     // s32: meshes
inline constexpr uint32_t texture_count = 0x1C;  // s32: kind-1 items
inline constexpr uint32_t entry_count = 0x20;    // s32
inline constexpr uint32_t command_count = 0x24;  // u32: draw program commands
inline constexpr uint32_t nodes = 0x28;          // word: model_node array; node 0 the camera node
inline constexpr uint32_t camera = 0x34;         // word: its model_camera (kind 3), 0 none; stored as an id, -1 none
inline constexpr uint32_t lights = 0x38;         // word: the light items' addresses (stored as ids)
inline constexpr uint32_t parts = 0x3C;          // word: part_count model_part addresses (stored as ids)
inline constexpr uint32_t textures = 0x40;       // word: the texture items' addresses (stored as ids)
inline constexpr uint32_t commands = 0x48;       // word: u16 draw program commands
inline constexpr uint32_t effects = 0x4C;        // word: effect_count emitter_desc records
inline constexpr uint32_t effect_count = 0x50;   // s32
inline constexpr uint32_t program = 0x10;        // the draw program header
}  // namespace model_asset

// A part of the asset (a mesh, item kind 2).
namespace model_part {
inline constexpr uint32_t look_at = 0x08;  // word: two 0x20-byte look-at buffers, -1 until placed
inline constexpr uint32_t extra = 0x0C;    // word: -1 until placed
inline constexpr uint32_t matrix = 0x10;   // f32[4][4]: its current matrix
inline constexpr uint32_t blocks = 0x50;   // word: block addresses, one per material
inline constexpr uint32_t marks = 0x54;    // word: an optional block, a byte per material
inline constexpr uint32_t info = 0x58;     // word: its model_part_info (the mesh data)
}  // namespace model_part

// A part's info (the mesh data).
namespace model_part_info {
inline constexpr uint32_t transparency = 0x00;    // f32: of the whole part
inline constexpr uint32_t material_count = 0x04;  // s32: materials, and display lists at lists
inline constexpr uint32_t scale = 0x08;           // f32
inline constexpr uint32_t translation = 0x0C;     // f32[3]
inline constexpr uint32_t rotation = 0x18;        // f32[3]
inline constexpr uint32_t skip = 0x28;            // u32: bit 0 its lists are not drawn
inline constexpr uint32_t lists = 0x2C;           // word: display list addresses, one per material
inline constexpr uint32_t segment14 = 0x30;       // word: what segment 14 points at
inline constexpr uint32_t vertices = 0x34;        // word: 16-byte vertices
inline constexpr uint32_t vertex_count = 0x38;    // u32; the private copy's address once copied
inline constexpr uint32_t copies = 0x3C;          // u32: not 0 when the vertices get a private copy
inline constexpr uint32_t materials = 0x40;       // word: 20-byte materials
}  // namespace model_part_info

// A node of the asset (64 bytes).
namespace model_node {
inline constexpr uint32_t size = 64;
inline constexpr uint32_t flags = 0x00;        // u16
inline constexpr uint32_t kind = 0x02;         // u8: the transform kind, 0 to 4
inline constexpr uint32_t child_count = 0x03;  // u8
inline constexpr uint32_t children = 0x04;     // word: child indices, then the children's addresses
inline constexpr uint32_t record = 0x0C;       // word: its model_node_record
inline constexpr uint32_t angles = 0x10;       // f32[3]: degrees
inline constexpr uint32_t position = 0x1C;     // f32[3]: the translation
inline constexpr uint32_t scale = 0x28;        // f32[3]
inline constexpr uint32_t pivot = 0x34;        // f32[3]
// Flags.
inline constexpr uint16_t matrix_ready = 0x0002;    // its matrix is made this frame
inline constexpr uint16_t walked = 0x0010;          // reached by this frame's hierarchy walk
inline constexpr uint16_t hierarchy_root = 0x0100;  // its children are walked from it
inline constexpr uint16_t faces_viewer = 0x0200;
}  // namespace model_node

// A node's record (0x188 bytes, in the asset's private block).
namespace model_node_record {
inline constexpr uint32_t size = 0x188;
inline constexpr uint32_t buffers = 0x00;    // 2 x 64 bytes: fixed-point matrix per buffer parity
inline constexpr uint32_t direct = 0x80;     // f32[4][4]: what the fixed-point form is made from
inline constexpr uint32_t world = 0xC0;      // f32[4][4]: the world matrix
inline constexpr uint32_t position = 0xF0;   // f32[3]: its translation row
}  // namespace model_node_record

// The asset's camera record.
namespace model_camera {
inline constexpr uint32_t norms = 0x08;     // u16[2]: perspective normalisation per buffer parity
inline constexpr uint32_t field10 = 0x10;   // f32: kept for the callers
inline constexpr uint32_t fov = 0x14;       // f32: field of view
inline constexpr uint32_t near = 0x18;      // f32: near distance
inline constexpr uint32_t far = 0x1C;       // f32: far distance
inline constexpr uint32_t field20 = 0x20;   // f32: kept for the callers
inline constexpr uint32_t aspect = 0x24;    // f32
inline constexpr uint32_t viewport = 0x28;  // word: the viewport (s16 scale x, y at +0, +2; translation at +8, +0xA)
inline constexpr uint32_t fixed = 0x2C;     // word: two 64-byte fixed-point matrices, per buffer parity
}  // namespace model_camera

// A part's material (20 bytes, one entry of model_part_info::materials).
namespace model_material {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t flags = 0x00;         // word: bit 0 reflective
inline constexpr uint32_t colour = 0x04;        // f32[3]: red, green, blue
inline constexpr uint32_t transparency = 0x10;  // f32
}  // namespace model_material

}  // namespace game::mem
