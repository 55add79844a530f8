#pragma once
// Console addresses of the models code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Game data and globals.
inline constexpr uint32_t instance_tag = 0x800D5404;
inline constexpr uint32_t name_format = 0x800D5408;
inline constexpr uint32_t default_colour = 0x800D540C;  // f32
inline constexpr uint32_t default_scale = 0x800D5410;  // f32
inline constexpr uint32_t viewer_position = 0x800E47F8;  // f32[3]: the camera last emitted
inline constexpr uint32_t zero_vector = 0x800E69D0;  // f32[3]
inline constexpr uint32_t node_scratch = 0x800E6900;  // f32[16]: a node's local matrix
inline constexpr uint32_t root_matrix = 0x800E6940;  // f32[16]
inline constexpr uint32_t placed_root = 0x800E6980;  // f32[16]
inline constexpr uint32_t motion_started = 0x800E4810;  // s32
inline constexpr uint32_t animate_started = 0x800E4814;  // u32
inline constexpr uint32_t motion_random = 0x800E69C0;  // generator of AnimateModelWithMotion
inline constexpr uint32_t animate_random = 0x800E69C4;  // generator of AnimateModel

// Node builders' and node pass's constants (f32 unless marked).
inline constexpr uint32_t kind0_angle_scale = 0x800D5384;
inline constexpr uint32_t kind0_w = 0x800D5388;
inline constexpr uint32_t kind1_angle_scale = 0x800D538C;
inline constexpr uint32_t kind1_w = 0x800D5390;
inline constexpr uint32_t kind2_angle_scale = 0x800D5394;
inline constexpr uint32_t kind2_w = 0x800D5398;
inline constexpr uint32_t side_min_length = 0x800D53A0;  // f64
inline constexpr uint32_t side_numerator = 0x800D53A8;  // f64
inline constexpr uint32_t models_look_at_w = 0x800D53B0;
inline constexpr uint32_t kind3_length = 0x800D53B4;
inline constexpr uint32_t kind4_length = 0x800D53B8;
inline constexpr uint32_t row_scales_w = 0x800D53D4;
inline constexpr uint32_t unit_row_scale = 0x800D53D8;
inline constexpr uint32_t camera_scale = 0x800D53DC;
inline constexpr uint32_t perspective_scale = 0x800D53E0;
inline constexpr uint32_t offset_scale = 0x800D53E4;
inline constexpr uint32_t last_side_vector = 0x800E4804;  // f32[3], kept between look-ats

// The display-list emitter's state (one draw at a time) and the globals it reads.
inline constexpr uint32_t emit_instance = 0x800E6A40;  // 96 bytes
inline constexpr uint32_t emit_program = 0x800E6A44;  // the model item + 0x10
inline constexpr uint32_t emit_node = 0x800E6A48;
inline constexpr uint32_t emit_mesh = 0x800E6A4C;
inline constexpr uint32_t emit_texture = 0x800E6A50;  // texture record, 0 when untextured
inline constexpr uint32_t emit_material = 0x800E6A54;  // colour at +4, +8, +0xC, transparency +0x10
inline constexpr uint32_t emit_scratch = 0x800E6A5C;  // 8 words cleared at every draw
inline constexpr uint32_t emit_geometry_mode = 0x800E6A7C;
inline constexpr uint32_t emit_render_mode = 0x800E6A90;  // two cycles' words
inline constexpr uint32_t mesh_texture_current = 0x800E4734;
inline constexpr uint32_t default_ambient = 0x800E4738;
inline constexpr uint32_t default_light = 0x800E4748;
inline constexpr uint32_t model_setup_list = 0x800E4758;
inline constexpr uint32_t skipped_list_command = 0x800E4818;  // two words

// Game data the emitter reads.
inline constexpr uint32_t light_count_table = 0x800D5440;  // s32[7], by lights in use
inline constexpr uint32_t draw_index_format = 0x800D545C;
inline constexpr uint32_t transparency_limit = 0x800D54F4;
inline constexpr uint32_t textured_opacity = 0x800D542C;
inline constexpr uint32_t untextured_opacity = 0x800D543C;

// The model's own lights: limits of the instance's colour factors and of the light colours
// they give (red, green, blue), and the up vector of reflective meshes' look-at.
inline constexpr uint32_t light_factor_limits = 0x800D5484;
inline constexpr uint32_t light_colour_limits = 0x800D5490;
inline constexpr uint32_t reflection_up = 0x800D54A8;

// Byte scales of a mesh's colour (f32).
inline constexpr uint32_t textured_red_scale = 0x800D5414;
inline constexpr uint32_t textured_green_scale = 0x800D5418;
inline constexpr uint32_t textured_blue_scale = 0x800D541C;
inline constexpr uint32_t textured_alpha_scale = 0x800D5420;
inline constexpr uint32_t untextured_red_scale = 0x800D5430;
inline constexpr uint32_t untextured_green_scale = 0x800D5434;
inline constexpr uint32_t untextured_blue_scale = 0x800D5438;
inline constexpr uint32_t mesh_transparency_base = 0x800D5424;

}  // namespace game::mem
