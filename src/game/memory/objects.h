#pragma once
// Console addresses of the objects code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Game data read by the vector routines.
inline constexpr uint32_t vec2_min_divisor = 0x800D5710;  // f32
inline constexpr uint32_t vec3_min_divisor = 0x800D5714;  // f32
inline constexpr uint32_t vec4_min_divisor = 0x800D5718;  // f32
inline constexpr uint32_t turn_full_angle = 0x800D571C;  // f32, the second candidate's base
inline constexpr uint32_t rotate_angle_scale = 0x800D5720;
inline constexpr uint32_t angle_between_c1 = 0x800D5724;
inline constexpr uint32_t angle_between_c2 = 0x800D5728;
inline constexpr uint32_t angle_sine_k = 0x800D572C;
inline constexpr uint32_t turn_sign_c1 = 0x800D5730;
inline constexpr uint32_t turn_sign_c2 = 0x800D5734;
inline constexpr uint32_t turn_sign_k = 0x800D5738;
inline constexpr uint32_t turn_sign_scale = 0x800D573C;

// Game data read by the matrix routines.
inline constexpr uint32_t invert_ortho_numerator = 0x800D5740;  // f64
inline constexpr uint32_t invert_ortho_w = 0x800D5748;  // f32
inline constexpr uint32_t invert3_min_det = 0x800D5750;  // f64
inline constexpr uint32_t invert3_numerator = 0x800D5758;  // f64
inline constexpr uint32_t concat_affine_w = 0x800D5760;  // f32
inline constexpr uint32_t concat_scaled_w = 0x800D5764;  // f32
inline constexpr uint32_t fixed_to_float = 0x800D5768;  // f32
inline constexpr uint32_t axis_angle_half = 0x800D576C;  // f32
inline constexpr uint32_t rotation_vector_w = 0x800D5770;  // f32
inline constexpr uint32_t euler_angle_scale = 0x800D5774;  // f32
inline constexpr uint32_t euler_full_w = 0x800D5778;  // f32
inline constexpr uint32_t normalize_rows_numerator = 0x800D5780;  // f64
inline constexpr uint32_t float_byte_threshold = 0x800D5788;  // f64
inline constexpr uint32_t float_byte_clamp = 0x800D5790;  // f32
inline constexpr uint32_t cubic_factor = 0x800D5794;  // f32
inline constexpr uint32_t cubic_element3 = 0x800D5798;  // word

// Game data read by the model instance functions.
inline constexpr uint32_t look_at_min_length = 0x800D5650;  // f64
inline constexpr uint32_t look_at_numerator = 0x800D5658;  // f64
inline constexpr uint32_t objects_look_at_w = 0x800D5660;  // f32
inline constexpr uint32_t look_at_up_y = 0x800D5664;  // f32
inline constexpr uint32_t look_at_right = 0x800E4A00;  // f32[3], kept between calls
inline constexpr uint32_t default_fov = 0x800D5668;
inline constexpr uint32_t default_far = 0x800D566C;
inline constexpr uint32_t default_near = 0x800D5670;
inline constexpr uint32_t default_aspect = 0x800D5674;
inline constexpr uint32_t material_clear = 0x800D5678;  // f32
inline constexpr uint32_t material_opaque = 0x800D5680;  // f64
inline constexpr uint32_t objects_colour_scale = 0x800D5688;  // f32
inline constexpr uint32_t light_dir_x = 0x800D568C;
inline constexpr uint32_t light_bound_x = 0x800D5690;
inline constexpr uint32_t light_dir_y = 0x800D5694;
inline constexpr uint32_t light_bound_y = 0x800D5698;
inline constexpr uint32_t light_dir_z = 0x800D569C;
inline constexpr uint32_t light_bound_z = 0x800D56A0;
inline constexpr uint32_t slot_angle_scale = 0x800D56A4;
inline constexpr uint32_t slot_translation_scale = 0x800D56A8;
inline constexpr uint32_t slot_position_scale = 0x800D56AC;
inline constexpr uint32_t slot_up_angle_scale = 0x800D56B0;  // f32[3]
inline constexpr uint32_t slot_up_length = 0x800D56B4;
inline constexpr uint32_t slot_up_zero = 0x800D56B8;
inline constexpr uint32_t slot_forward_angle_scale = 0x800D56C4;  // f32[3]
inline constexpr uint32_t slot_forward_length = 0x800D56C8;
inline constexpr uint32_t slot_forward_zero = 0x800D56CC;
inline constexpr uint32_t camera_vector_length = 0x800D56D8;

// Game data and globals of the collision code.
inline constexpr uint32_t cell_range_margin = 0x800D57A0;  // f32
inline constexpr uint32_t edge_det_negative = 0x800D57C0;  // f32
inline constexpr uint32_t edge_det_positive = 0x800D57C4;
inline constexpr uint32_t edge_param_limit = 0x800D57C8;  // f32
inline constexpr uint32_t material_default = 0x800D57D0;  // f32: elasticity and retention
inline constexpr uint32_t damping_default = 0x800D57D4;  // f32

// Game data of the body movement and response.
inline constexpr uint32_t body_range_margin = 0x800D57A4;  // f32
inline constexpr uint32_t move_to_threshold = 0x800D57A8;  // f32
inline constexpr uint32_t world_high = 0x800D57AC;  // f32 each
inline constexpr uint32_t world_low = 0x800D57B0;
inline constexpr uint32_t rest_threshold = 0x800D57B8;  // f64, per sub-step
inline constexpr uint32_t surface_turn_threshold = 0x800D57E0;  // f64
inline constexpr uint32_t damping_base_x = 0x800D57E8;  // f32 each
inline constexpr uint32_t damping_base_y = 0x800D57EC;
inline constexpr uint32_t damping_base_z = 0x800D57F0;
inline constexpr uint32_t near_contact = 0x800D57F8;  // f64

// The records every emitter body shares, the particle system's random state, the quad.
inline constexpr uint32_t emitter_profile = 0x800E6AB0;
inline constexpr uint32_t emitter_motion = 0x800E6AC0;
inline constexpr uint32_t emitter_material = 0x800E6AE0;
inline constexpr uint32_t particle_random = 0x800E4AB0;
inline constexpr uint32_t quad_vertices = 0x800E6B10;
inline constexpr uint32_t quad_pending = 0x800E4AB4;  // u16: the quad still has to be built

// Game data of the particle system.
inline constexpr uint32_t particle_start_size = 0x800D58E0;
inline constexpr uint32_t emitter_gravity = 0x800D58E4;
inline constexpr uint32_t particle_tag = 0x800D58E8;
inline constexpr uint32_t start_brightness = 0x800D58EC;
inline constexpr uint32_t delta_multiplier = 0x800D58F0;
inline constexpr uint32_t colour_ceiling = 0x800D58F4;
inline constexpr uint32_t bounce_xz = 0x800D58F8;  // f64 each
inline constexpr uint32_t bounce_y = 0x800D5900;
inline constexpr uint32_t life_step_numerator = 0x800D5908;
inline constexpr uint32_t billboard_view_x = 0x800D590C;
inline constexpr uint32_t vertex_scale = 0x800D5910;
inline constexpr uint32_t quad_corner_a = 0x800D5914;
inline constexpr uint32_t quad_corner_b = 0x800D5918;
inline constexpr uint32_t brightness_threshold = 0x800D591C;
inline constexpr uint32_t colour_byte_factors = 0x800D5920;  // 4 x (factor, unsigned bound), f32
inline constexpr uint32_t size_scale = 0x800D5940;  // f64
inline constexpr uint32_t position_scale = 0x800D5948;

// Game data of the effect descriptors.
inline constexpr uint32_t colour_divisor = 0x800D5950;  // f64 each
inline constexpr uint32_t homing_numerator = 0x800D5958;
inline constexpr uint32_t end_colour_divisor = 0x800D5960;
inline constexpr uint32_t fade_numerator = 0x800D5968;
inline constexpr uint32_t accel_scale = 0x800D5970;  // f32 each
inline constexpr uint32_t accel2_scale = 0x800D5974;
inline constexpr uint32_t body_speed_factor = 0x800D5978;  // f64

// Game data read by the camera code.
inline constexpr uint32_t cam_init_forward = 0x800D5800;
inline constexpr uint32_t cam_init_distance = 0x800D5804;
inline constexpr uint32_t cam_init_height_offset = 0x800D5808;
inline constexpr uint32_t cam_init_least_ground = 0x800D580C;
inline constexpr uint32_t cam_init_height = 0x800D5810;
inline constexpr uint32_t cam_init_highest = 0x800D5814;
inline constexpr uint32_t move_share = 0x800D5818;  // f64: numerator of Vec3MoveToward's share
inline constexpr uint32_t eye_angle_offset = 0x800D5820;
inline constexpr uint32_t eye_angle_factor = 0x800D5824;
inline constexpr uint32_t eye_goal_angle_factor = 0x800D5828;
inline constexpr uint32_t eye_goal_angle_offset = 0x800D582C;
inline constexpr uint32_t track_wall_margin = 0x800D5830;
inline constexpr uint32_t track_turn_rate = 0x800D5834;
inline constexpr uint32_t track_search_near = 0x800D5838;
inline constexpr uint32_t track_sight_radius = 0x800D583C;
inline constexpr uint32_t follow_orbit_look_step = 0x800D5840;
inline constexpr uint32_t follow_orbit_high = 0x800D5844;
inline constexpr uint32_t follow_look_step = 0x800D5848;
inline constexpr uint32_t follow_far_reset = 0x800D5850;  // f64
inline constexpr uint32_t follow_far_divisor = 0x800D5858;
inline constexpr uint32_t follow_divisor_slope = 0x800D585C;
inline constexpr uint32_t follow_divisor_base = 0x800D5860;
inline constexpr uint32_t follow_settle_near = 0x800D5868;  // f64
inline constexpr uint32_t follow_settle_divisor = 0x800D5870;
inline constexpr uint32_t follow_eye_step = 0x800D5874;
inline constexpr uint32_t orbit_distance_share = 0x800D5878;  // f64 each
inline constexpr uint32_t orbit_wall_share = 0x800D5880;
inline constexpr uint32_t orbit_least_ground = 0x800D5888;
inline constexpr uint32_t orbit_height_divisor = 0x800D5890;
inline constexpr uint32_t track_tuning = 0x800D5894;  // f32[10]: k0..k9 of CameraUpdate's track mode
inline constexpr uint32_t frame_c1 = 0x800D58BC;
inline constexpr uint32_t frame_c2 = 0x800D58C0;
inline constexpr uint32_t frame_c3 = 0x800D58C4;
inline constexpr uint32_t frame_c4 = 0x800D58C8;
inline constexpr uint32_t frame_share = 0x800D58D0;  // f64
inline constexpr uint32_t frame_c5 = 0x800D58D8;
inline constexpr uint32_t frame_c6 = 0x800D58DC;

}  // namespace game::mem
