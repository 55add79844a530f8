#pragma once
// Record layouts of the 3D view's camera: the camera record the per-frame camera steps move,
// and the world's camera rig (at mem::camera_rig), a camera record followed by the positions
// it keeps in frame. The combat screens read the same record. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The camera (284 bytes): current points, the goals the steps move them toward, its mode,
// angles and distances, and its own collision material and motion parameters.
namespace camera {
inline constexpr uint32_t size = 0x11C;
inline constexpr uint32_t eye = 0x00;                   // f32[3]
inline constexpr uint32_t look_at = 0x0C;               // f32[3]
inline constexpr uint32_t eye_goal = 0x18;              // f32[3]
inline constexpr uint32_t look_goal = 0x24;             // f32[3]
inline constexpr uint32_t ground_forward = 0x30;        // f32[2]: (x, z) of look_at - eye, unit
inline constexpr uint32_t forward = 0x38;               // f32[3]: look_at - eye, unit
inline constexpr uint32_t previous_mode = 0x44;         // u16
inline constexpr uint32_t mode = 0x46;                  // u16: 0 follow, 1 track, 2 return, 3 hold
inline constexpr uint32_t height_angle = 0x48;          // f32: the eye's elevation above look_at
inline constexpr uint32_t default_height_angle = 0x4C;  // f32
inline constexpr uint32_t lowest_height_angle = 0x50;   // f32
inline constexpr uint32_t highest_height_angle = 0x54;  // f32
inline constexpr uint32_t yaw = 0x58;                   // f32: added to the facing; the orbit's turn rate
inline constexpr uint32_t distance = 0x5C;              // f32: from look_at to the eye
inline constexpr uint32_t default_distance = 0x60;      // f32
inline constexpr uint32_t least_ground_distance = 0x64;  // f32: least ground-plane distance
inline constexpr uint32_t distance_timer = 0x68;        // u16: ticks until distance is the default
inline constexpr uint32_t orbit = 0x6A;                 // u16: 0 off, 1 start, 2 orbiting, 3 end
inline constexpr uint32_t height_offset = 0x6C;         // f32: added to every look goal's y
inline constexpr uint32_t place = 0x70;                 // f32[3]: what the follow step measures against
inline constexpr uint32_t far = 0x7C;                   // u16: the look goal is beyond far_limit
inline constexpr uint32_t far_limit = 0x7E;             // s16: whole units
inline constexpr uint32_t settle = 0x80;                // s16: steps left before the height angle resets
inline constexpr uint32_t in_sight = 0x82;              // s16: 1 while the eye sees look_at
inline constexpr uint32_t search = 0x84;                // s16: the track mode's line-of-sight timer
inline constexpr uint32_t grid = 0x88;                  // word: the collision_grid its rays meet
inline constexpr uint32_t material = 0xD8;              // collision_material: its own
inline constexpr uint32_t motion = 0x100;               // motion_params: its own
}  // namespace camera

// The world's camera rig (at mem::camera_rig): a camera record, then the positions it keeps
// in frame.
namespace camera_rig_record {
inline constexpr uint32_t sixth_point = 0x90;     // f32[3]: moved with the camera's points
inline constexpr uint32_t tracked = 0x11C;        // word[tracked_most]: tracked positions
inline constexpr uint32_t tracked_count = 0x15C;  // u16
inline constexpr uint32_t tracked_most = 16;
}  // namespace camera_rig_record

}  // namespace game::mem
