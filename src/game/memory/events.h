#pragma once
// Console addresses of the events code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t eval_jump = 0x8004F6C0;
inline constexpr uint32_t eval_table = 0x800D1DC0;
inline constexpr uint32_t ambient_volume = 0x800DA0E4;  // f32

// Game data.
inline constexpr uint32_t events_heap_tag = 0x800D1D10;
inline constexpr uint32_t effect_range = 0x800D1D14;  // f32
inline constexpr uint32_t volume_scale = 0x800D1D18;  // f64
inline constexpr uint32_t pan_bias = 0x800D1D20;  // f32
inline constexpr uint32_t pan_scale = 0x800D1D24;
inline constexpr uint32_t gain_base = 0x800D1D28;  // f32: gain = base - distance / range
inline constexpr uint32_t pan_gain_base = 0x800D1D2C;  // f32
inline constexpr uint32_t byte_pan_bias = 0x800D1D30;  // f32
inline constexpr uint32_t byte_pan_scale = 0x800D1D34;
inline constexpr uint32_t byte_pan_factor = 0x800D1D38;  // f64
inline constexpr uint32_t byte_volume_factor = 0x800D1D48;
inline constexpr uint32_t fade_ticks = 0x800D1D58;  // f64: ticks per full fade
inline constexpr uint32_t gain_max = 0x800D1D60;  // f32: end of a gain ramp
inline constexpr uint32_t repeat_ticks = 0x800D1D68;  // f64: ticks per unit of repeat delay
inline constexpr uint32_t anim_table = 0x800D84B4;
inline constexpr uint32_t anim_table_tag = 0x800D2040;
inline constexpr uint32_t anim_table_rom_tag = 0x800D2044;
inline constexpr uint32_t mode_keys = 0x800DFE60;
inline constexpr uint32_t mode_rows_12 = 0x800DFFE8;
inline constexpr uint32_t mode_rows_3 = 0x800E0038;
inline constexpr uint32_t mode_rows_4 = 0x800E0088;
inline constexpr uint32_t mode_rows_5 = 0x800E00D8;
inline constexpr uint32_t mode_key_divisor = 0x800D205C;  // f32
inline constexpr uint32_t attack_key_divisor = 0x800D2068;
inline constexpr uint32_t mode_volume_bound = 0x800D2058;
inline constexpr uint32_t mode_frame_bound = 0x800D2060;
inline constexpr uint32_t attack_volume_bound = 0x800D2064;
inline constexpr uint32_t attack_frame_bound = 0x800D206C;
inline constexpr uint32_t mode1_factor = 0x800D2070;  // f64
inline constexpr uint32_t mode1_bound = 0x800D2078;
inline constexpr uint32_t mode2_factor = 0x800D2080;  // f64
inline constexpr uint32_t mode2_bound = 0x800D2088;
inline constexpr uint32_t chart_count = 0x800E0A70;  // u8: entries in use
inline constexpr uint32_t chart_full = 0x800E0A72;  // u16: adds in a row that found it full
inline constexpr uint32_t chart_slots = 0x800E0A74;  // 19 ChartEntry
inline constexpr uint32_t chart_free = 0x800E0B58;  // u8[19]: free slots from the count up
inline constexpr uint32_t scene = 0x800DFE00;
inline constexpr uint32_t scene_tag = 0x800D1E8C;
inline constexpr uint32_t text_item = 0x800DFE04;  // word: the loaded text item
inline constexpr uint32_t show_box_request = 0x800DFE08;
inline constexpr uint32_t next_mode = 0x800DFE10;
inline constexpr uint32_t scene_running = 0x800DFE14;  // word
inline constexpr uint32_t after_actions = 0x800DFE1C;  // 6 x {u32 text id, u16, u16 value}, id -1 ends
inline constexpr uint32_t after_action = 0x800DFE4C;  // u16
inline constexpr uint32_t box_toggle = 0x800DFE50;  // u32: toggled by B
inline constexpr uint32_t event_values = 0x800D1E80;  // game data: {u16 text id, u16 value}, 0xFFFF ends
inline constexpr uint32_t encounter_value = 0x800D9472;  // u16
inline constexpr uint32_t camera_busy = 0x800D96AC;  // u16
inline constexpr uint32_t shots_running = 0x800D96AE;  // u16
inline constexpr uint32_t current_map = 0x800D8288;  // word
inline constexpr uint32_t stage_clear_codes = 0x800D1D70;
inline constexpr uint32_t stage_behind_codes = 0x800D1D78;
inline constexpr uint32_t sound_ids = 0x800DFD60;  // u32[]
inline constexpr uint32_t fade_in_speed = 0x800D1E58;  // f32
inline constexpr uint32_t fade_in_position = 0x800D1E5C;
inline constexpr uint32_t rest_fade_speed = 0x800D1E54;  // f32
inline constexpr uint32_t line_span = 0x800D1E68;  // f32
inline constexpr uint32_t price_factors = 0x800D1E94;  // 7 f32
inline constexpr uint32_t trader_id = 0x800D8166;  // u16
inline constexpr uint32_t chained_event = 0x800DFE0C;  // u32: 1 while an event starts from a trigger

// The block the party stands in: u16 map, row, column, and a word -1 for none.
inline constexpr uint32_t party_block_row = 0x800D908C;
inline constexpr uint32_t party_block_column = 0x800D908E;
inline constexpr uint32_t party_block_map = 0x800D9090;
inline constexpr uint32_t party_block_none = 0x800D9092;  // u16: its second map id
inline constexpr uint32_t talk_look_offset = 0x800D1EB4;
inline constexpr uint32_t talk_fade_speed = 0x800D1EB8;
inline constexpr uint32_t scene_fade_speed = 0x800D1EBC;
inline constexpr uint32_t box_fade_speed = 0x800D1EC0;
inline constexpr uint32_t text_frame_vtable = 0x800D21A8;
inline constexpr uint32_t frame_first_text = 0x800D21A0;
inline constexpr uint32_t popup_vtable = 0x800D2280;
inline constexpr uint32_t cinematic = 0x800D9654;
inline constexpr uint32_t cinematic_table = 0x800E0780;
inline constexpr uint32_t enter_pending = 0x800E07C0;  // u8
inline constexpr uint32_t finish_now = 0x800E07C1;
inline constexpr uint32_t cinematic_hold = 0x800D9EB0;  // u16: not 0 holds the entry back
inline constexpr uint32_t music_volume_factor = 0x800D20C4;  // f32
inline constexpr uint32_t music_volume_bound = 0x800D20C8;
inline constexpr uint32_t effect_volume_factor = 0x800D20CC;  // f32
inline constexpr uint32_t effect_volume_bound = 0x800D20D0;
inline constexpr uint32_t credits_request = 0x800D9584;  // u8
inline constexpr uint32_t default_return = 0x800D967C;  // word (the record's +0x28)

// Fade track and the cinematic clock.
inline constexpr uint32_t fade_next = 0x800E09A8;  // word: the next event
inline constexpr uint32_t fade_red = 0x800E09AC;  // u8
inline constexpr uint32_t fade_green = 0x800E09AD;
inline constexpr uint32_t fade_blue = 0x800E09AE;
inline constexpr uint32_t fade_alpha = 0x800E09AF;
inline constexpr uint32_t fade_left = 0x800E09B0;  // u16
inline constexpr uint32_t fade_amount = 0x800E09B4;  // f32
inline constexpr uint32_t fade_step = 0x800E09B8;
inline constexpr uint32_t shot_time = 0x800E09BC;  // u16
inline constexpr uint32_t shot_count = 0x800E09BE;
inline constexpr uint32_t captions = 0x800E09C0;  // word: the CaptionRecord
inline constexpr uint32_t cinematic_clock = 0x800E09C4;
inline constexpr uint32_t fade_tracks = 0x800E0998;  // 4 words
inline constexpr uint32_t fade_step_span = 0x800D20E0;  // f64
inline constexpr uint32_t fade_clear_from = 0x800D20E8;  // f32
inline constexpr uint32_t fade_max = 0x800D20EC;
inline constexpr uint32_t fade_alpha_scale = 0x800D20F0;  // f32
inline constexpr uint32_t fade_alpha_bound = 0x800D20F4;
inline constexpr uint32_t caption_tag = 0x800D2100;
inline constexpr uint32_t caption_read_tag = 0x800D2118;
inline constexpr uint32_t name_token = 0x800D2108;  // game strings
inline constexpr uint32_t capital_token = 0x800D2110;
inline constexpr uint32_t caption_fade = 0x800D2104;  // f32 for the drawing fade
inline constexpr uint32_t world_view_keep = 0x800D90A4;
inline constexpr uint32_t journal_vtable = 0x800D1F70;
inline constexpr uint32_t journal_tag = 0x800D1ED4;
inline constexpr uint32_t journal_read_tag = 0x800D1ED8;
inline constexpr uint32_t journal_spacer = 0x800D1ED0;  // game text heading and ending the list
inline constexpr uint32_t journal_highlight = 0x800DB05C;  // u16 record index, 0xFFFF none
inline constexpr uint32_t journal_fades = 0x800D1EF0;
inline constexpr uint32_t trap_object = 0x800E0A60;  // word: the object of the open prompt
inline constexpr uint32_t trap_join_format = 0x800D2350;
inline constexpr uint32_t title_choice = 0x800D958C;  // u8: 0 none, 1 cinematic, 2 mode 1
inline constexpr uint32_t backdrop_fading = 0x800E09D0;  // u8
inline constexpr uint32_t backdrop_item = 0x800E09D4;  // words
inline constexpr uint32_t backdrop_instance = 0x800E09D8;
inline constexpr uint32_t backdrop_view = 0x800E0A54;  // u16
inline constexpr uint32_t title_setup_due = 0x800E0A56;  // u8
inline constexpr uint32_t title_leave_due = 0x800E0A57;
inline constexpr uint32_t title_sound_item = 0x800D809C;  // the theme's sound item
inline constexpr uint32_t title_sound_voice = 0x800D80A3;
inline constexpr uint32_t title_sound_handle = 0x800D80A4;

// Game globals of the title music.
inline constexpr uint32_t title_sound_slot = 0x800D80A0;  // word, as StopSoundSlot takes it
inline constexpr uint32_t backdrop_views = 0x800E09DC;
inline constexpr uint32_t view_x = 0x800D90DC;  // u16: the world's map position
inline constexpr uint32_t view_z = 0x800D90DE;
inline constexpr uint32_t camera_record = 0x800D90A8;
inline constexpr uint32_t leave_sound = 0x800D8134;  // word
inline constexpr uint32_t leave_level = 0x800D8138;  // f32
inline constexpr uint32_t title_view_fade_speed = 0x800D2130;  // f32
inline constexpr uint32_t backdrop_end_frames = 0x800D2138;  // f64
inline constexpr uint32_t backdrop_fade_from = 0x800D2140;
inline constexpr uint32_t backdrop_fade_speed = 0x800D2148;  // f32
inline constexpr uint32_t backdrop_faded_in = 0x800D214C;
inline constexpr uint32_t backdrop_next_speed = 0x800D2150;  // f32
inline constexpr uint32_t title_status_text = 0x800D2154;
inline constexpr uint32_t title_text_fade = 0x800D2180;  // f32, for the widgets' fade
inline constexpr uint32_t title_volume_factor = 0x800D2188;  // f32
inline constexpr uint32_t title_cinematic_speed = 0x800D2190;  // f32
inline constexpr uint32_t title_field_speed = 0x800D2194;
inline constexpr uint32_t leave_level_value = 0x800D2198;  // f32

}  // namespace game::mem
