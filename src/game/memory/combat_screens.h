#pragma once
// Console addresses of the combat screens code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t effect_state = 0x800E3218;
inline constexpr uint32_t flash_level = 0x800E3210;  // s32, 0..30
inline constexpr uint32_t marker_delay = 0x800E3214;  // u8

// Game data the effects read (f32 unless marked).
inline constexpr uint32_t combat_screens_heap_tag = 0x800D4AD0;  // the module's heap tag text
inline constexpr uint32_t flash_sky_target = 0x800D4AD4;
inline constexpr uint32_t flash_sky_steps = 0x800D4AD8;
inline constexpr uint32_t restore_sky_target = 0x800D4ADC;
inline constexpr uint32_t restore_sky_steps = 0x800D4AE0;
inline constexpr uint32_t flash_k1 = 0x800D4AE4;
inline constexpr uint32_t flash_k2 = 0x800D4AE8;
inline constexpr uint32_t tint_grey = 0x800D4AEC;
inline constexpr uint32_t combat_screens_colour_scale = 0x800D4B0C;
inline constexpr uint32_t marker_phase = 0x800D4B1C;

// The model kind switch of func_8008B81C: where it jumps and its table.
inline constexpr uint32_t kind_switch_jump = 0x8008B844;
inline constexpr uint32_t kind_switch_table = 0x800D4AF0;
inline constexpr uint32_t combat_screens_id_list = 0x800D50BC;

// The combat camera's state (game globals).
inline constexpr uint32_t cam_first = 0x800E3250;  // actors
inline constexpr uint32_t cam_second = 0x800E3254;
inline constexpr uint32_t cam_pair_state = 0x800E3258;  // s16
inline constexpr uint32_t cam_reframe = 0x800E325A;  // s16
inline constexpr uint32_t cam_ground_count = 0x800E325C;  // u16
inline constexpr uint32_t cam_ground_height = 0x800E3260;  // f32
inline constexpr uint32_t cam_last_placed = 0x800E3264;  // s16

// Its tuning (game data; f64 where marked).
inline constexpr uint32_t cam_pull_raise = 0x800D50E0;  // f64
inline constexpr uint32_t cam_ray_half = 0x800D50E8;
inline constexpr uint32_t cam_clearance = 0x800D50EC;
inline constexpr uint32_t cam_same_shift = 0x800D50F0;
inline constexpr uint32_t cam_pair_limit = 0x800D50F4;
inline constexpr uint32_t cam_look_fraction = 0x800D50F8;
inline constexpr uint32_t cam_side_raise = 0x800D50FC;
inline constexpr uint32_t cam_snap = 0x800D5100;
inline constexpr uint32_t cam_nearest_radius = 0x800D5104;
inline constexpr uint32_t cam_behind = 0x800D5108;
inline constexpr uint32_t cam_behind_raise = 0x800D5110;  // f64
inline constexpr uint32_t cam_follow_w1 = 0x800D5118;
inline constexpr uint32_t cam_follow_w2 = 0x800D511C;
inline constexpr uint32_t cam_aim_w1 = 0x800D5120;
inline constexpr uint32_t cam_aim_w2 = 0x800D5124;
inline constexpr uint32_t cam_mode9_distance = 0x800D5128;
inline constexpr uint32_t cam_k_12c = 0x800D512C;
inline constexpr uint32_t cam_k_130 = 0x800D5130;
inline constexpr uint32_t cam_k_134 = 0x800D5134;
inline constexpr uint32_t cam_k_138 = 0x800D5138;
inline constexpr uint32_t cam_k_13c = 0x800D513C;
inline constexpr uint32_t cam_k_140 = 0x800D5140;
inline constexpr uint32_t cam_hold_distance = 0x800D5144;
inline constexpr uint32_t pause_word = 0x800D9588;  // word
inline constexpr uint32_t placed_spell = 0x800E2B4C;  // u8: the low byte of the spell id placed with a test
inline constexpr uint32_t reach_refresh = 0x800E3120;
inline constexpr uint32_t ring_table = 0x800E3138;
inline constexpr uint32_t ring_ground = 0x800E313C;
inline constexpr uint32_t ring_direction = 0x800E3130;
inline constexpr uint32_t probe_start = 0x800E68C0;
inline constexpr uint32_t probe_end = 0x800E68D0;
inline constexpr uint32_t probe_hit = 0x800E68E0;
inline constexpr uint32_t probe_normal = 0x800E68F0;
inline constexpr uint32_t ring_tag = 0x800D43B8;
inline constexpr uint32_t highlights = 0x800E31A0;
inline constexpr uint32_t highlight_tag = 0x800D4A50;
inline constexpr uint32_t marker_model = 0x800E3200;
inline constexpr uint32_t marker_height = 0x800E3204;
inline constexpr uint32_t effect_pool = 0x800E31B0;
inline constexpr uint32_t effect_tag = 0x800D4A60;
inline constexpr uint32_t numbers = 0x800E31C0;
inline constexpr uint32_t number_tag = 0x800D4A70;
inline constexpr uint32_t menus_open_widget = 0x800E3170;  // word: the open menu's widget, 0 none
inline constexpr uint32_t menus_last_spell_row = 0x800E3180;  // u8[4], 0xFF none
inline constexpr uint32_t menus_last_item_row = 0x800E3190;

// Notices (game texts) and the skill rows' texts.
inline constexpr uint32_t menus_no_item_text = 0x800D4834;
inline constexpr uint32_t menus_no_spell_text = 0x800D4858;
inline constexpr uint32_t menus_healer_text = 0x800D4880;
inline constexpr uint32_t menus_herb_text = 0x800D4890;
inline constexpr uint32_t menus_troubadour_text = 0x800D48A0;

// The screens' class tables (game data).
inline constexpr uint32_t menus_spell_screen_class = 0x800D48A8;
inline constexpr uint32_t menus_item_screen_class = 0x800D4980;

// Game data of the numbers.
inline constexpr uint32_t k0_width = 0x800D4A74;
inline constexpr uint32_t k0_height = 0x800D4A78;
inline constexpr uint32_t k0_scale = 0x800D4A80;
inline constexpr uint32_t k1_lift = 0x800D4A84;
inline constexpr uint32_t k1_width = 0x800D4A88;
inline constexpr uint32_t k1_height = 0x800D4A8C;
inline constexpr uint32_t k1_scale = 0x800D4A94;
inline constexpr uint32_t wave_divisor = 0x800D4AA0;
inline constexpr uint32_t wave_factor = 0x800D4AA4;
inline constexpr uint32_t fade_factor = 0x800D4AA8;
inline constexpr uint32_t rise_factor = 0x800D4AB0;
inline constexpr uint32_t grow_factor = 0x800D4AB4;
inline constexpr uint32_t pulse_rate = 0x800D4A54;
inline constexpr uint32_t marker_spread = 0x800D4AC0;
inline constexpr uint32_t marker_depth = 0x800D4AC4;
inline constexpr uint32_t hud_roster_size = 0x800E3144;  // u8
inline constexpr uint32_t hud_entries = 0x800E3148;
inline constexpr uint32_t hud_slots = 0x800E314C;
inline constexpr uint32_t hud_effects = 0x800E3150;
inline constexpr uint32_t hud_first_frame = 0x800E3154;  // word
inline constexpr uint32_t hud_fill_index = 0x800E3158;  // u8
inline constexpr uint32_t hud_image_vtable = 0x800D4400;
inline constexpr uint32_t hud_move_duration = 0x800D43E4;
inline constexpr uint32_t hud_fade_duration = 0x800D43F4;
inline constexpr uint32_t hud_fade_end = 0x800D43F8;
inline constexpr uint32_t hud_curve_move = 0x800E65C0;  // 48-byte curve record of the page turns
inline constexpr uint32_t hud_bar_offsets = 0x800D43E8;
inline constexpr uint32_t hud_ratio_limit = 0x800D43EC;
inline constexpr uint32_t hud_radar_vtable = 0x800D5170;
inline constexpr uint32_t hud_radar_k = 0x800D5150;
inline constexpr uint32_t hud_radar_r = 0x800D5154;
inline constexpr uint32_t hud_panel = 0x800E3160;
inline constexpr uint32_t hud_panel_last_id = 0x800E3164;
inline constexpr uint32_t combat_screens_hud_panel_vtable = 0x800D46F0;
inline constexpr uint32_t hud_weapon_sounds = 0x800D44D0;
inline constexpr uint32_t hud_weapon_indices = 0x800E2920;  // u8 weapon indexes, 0xFF ends
inline constexpr uint32_t probe_top = 0x800D43A0;  // lift: f64
inline constexpr uint32_t probe_bottom = 0x800D43A4;
inline constexpr uint32_t probe_lift = 0x800D43A8;
inline constexpr uint32_t jitter_bias = 0x800D43B0;
inline constexpr uint32_t jitter_scale = 0x800D43B4;
inline constexpr uint32_t turn_numerator = 0x800D43BC;
inline constexpr uint32_t turn_factor = 0x800D43C0;
inline constexpr uint32_t fill_share = 0x800D43C4;
inline constexpr uint32_t few_radius = 0x800D43C8;
inline constexpr uint32_t some_radius = 0x800D43CC;
inline constexpr uint32_t shown_alpha = 0x800D43D0;
inline constexpr uint32_t alpha_scale = 0x800D43D4;

inline constexpr uint32_t reach_best_start = 0x800D4310;  // f32: the nearest-candidate search's first best distance
inline constexpr uint32_t reach_limit = 0x800D4314;  // f32: the farthest a candidate may be

}  // namespace game::mem
