#pragma once
// Record layouts of the model code: the model instance, one drawable copy of a loaded model
// item with its placement, its animation list, its lights and the matrices the graphics task
// reads. Made by CreateModelInstance (zeroed, 0x2B8 bytes from the game heap).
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
}  // namespace model_instance

// AnimatedModel (an asset item of kind 7, made by LoadModelInstance): a model instance with its
// animation slots.
namespace animated_model {
inline constexpr uint32_t instance = 0x08;      // word: its model_instance
inline constexpr uint32_t request = 0x0C;       // s16: the animation requested for this step
inline constexpr uint32_t slots = 0x18;         // word: the animation_slot table
inline constexpr uint32_t current_slot = 0x1C;  // word: the current animation_slot
}  // namespace animated_model

// An animation slot (8 bytes) of an animated model's table.
namespace animation_slot {
inline constexpr uint32_t branches = 0x00;  // word: the slot's branch list
inline constexpr uint32_t record = 0x04;    // word: its animation_run record, 0 while not loaded
inline constexpr uint32_t size = 8;
}  // namespace animation_slot

// The run-time record of a loaded animation (asset kind 6).
namespace animation_run {
inline constexpr uint32_t instance = 0x08;  // word: the owning model_instance once bound
inline constexpr uint32_t header = 0x20;    // word: the animation header (mem::animation_record)
}  // namespace animation_run

// Camera (284 bytes; the world's at mem::camera_rig): eye, look-at, their goals, the forward
// directions the per-frame step keeps.
namespace camera {
inline constexpr uint32_t eye = 0x00, look_at = 0x0C;            // f32[3]
inline constexpr uint32_t eye_goal = 0x18, look_at_goal = 0x24;  // f32[3]
inline constexpr uint32_t ground_forward = 0x30;  // f32 x, z: look-at minus eye on the ground, unit length
inline constexpr uint32_t forward = 0x38;         // f32[3]: look-at minus eye, unit length
inline constexpr uint32_t size = 284;
}  // namespace camera

}  // namespace game::mem
