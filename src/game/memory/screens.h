#pragma once
// Console addresses of the screens code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Table globals: each word holds the console address of the table's heap header.
inline constexpr uint32_t entity_table = 0x800E2830;  // word: the game's entity database
inline constexpr uint32_t kind_order = 0x800DEA00;
inline constexpr uint32_t sell_c0 = 0x800CFBD0;
inline constexpr uint32_t sell_c1 = 0x800CFBD4;
inline constexpr uint32_t sell_bound = 0x800CFBD8;
inline constexpr uint32_t buy_bound = 0x800CFBE8;
inline constexpr uint32_t take_format = 0x800CFBEC;
inline constexpr uint32_t add_format = 0x800CFBF0;
inline constexpr uint32_t action_taken = 0x800DEA20;  // word: one action a frame
inline constexpr uint32_t message_buffer = 0x800D218C;
inline constexpr uint32_t cache_table = 0x800DF020;
inline constexpr uint32_t cache_capacity = 0x800DF024;
inline constexpr uint32_t cache_tag = 0x800D1120;
inline constexpr uint32_t summary_vtable = 0x800D0580;
inline constexpr uint32_t party_selector_gold_format = 0x800D0574;
inline constexpr uint32_t hp_format = 0x800D0578;
inline constexpr uint32_t bar_scale = 0x800D057C;

// Game data and world words the lights read.
inline constexpr uint32_t frame_counter = 0x800D8090;  // word

// The text buffer several screens format into.
inline constexpr uint32_t text_buffer = 0x800DA104;  // the shared text buffer
inline constexpr uint32_t bad_kind_format = 0x800D1CC4;
inline constexpr uint32_t l_unit = 0x800D1CDC;
inline constexpr uint32_t l_rate_k = 0x800D1CE0;
inline constexpr uint32_t l_fade_k = 0x800D1CE4;
inline constexpr uint32_t l_fade_period = 0x800D1CE8;
inline constexpr uint32_t l_pulse_num = 0x800D1CF0;
inline constexpr uint32_t l_pulse_period = 0x800D1CF8;
inline constexpr uint32_t l_pulse_freq = 0x800D1CFC;
inline constexpr uint32_t l_pulse_depth = 0x800D1D00;
inline constexpr uint32_t l_intensity = 0x800D1D04;
inline constexpr uint32_t l_blend_most = 0x800D1CA0;
inline constexpr uint32_t quad_modes_list = 0x800DFCC0;  // static display list (game data)

// Game data.
inline constexpr uint32_t map_data_list = 0x800DFBA4;  // zero-ended words: the map data, in save order
inline constexpr uint32_t refresh_pictures = 0x800DFC58;
inline constexpr uint32_t map_geometry = 0x800D1AE0;  // floats to 0x800D1B18

// The game's window list (a WidgetList), and the close handler the screen mode calls with a
// window that a window's input handed back.
inline constexpr uint32_t window_list = 0x800D9690;  // word: the main window list
inline constexpr uint32_t close_handler = 0x800DE9A0;  // words
inline constexpr uint32_t saved_close_handler = 0x800DF010;
inline constexpr uint32_t popup_target_alpha = 0x800DEAF0;  // u8, shared by every pop-up opening
inline constexpr uint32_t popup_second_alpha = 0x800DEAF1;  // u8: the box colour's alpha of the last pop-up

// Menu window (176 bytes).
inline constexpr uint32_t menu_window_vtable = 0x800D1050;
inline constexpr uint32_t portrait_text = 0x800D1130;
inline constexpr uint32_t page_text = 0x800D1164;
inline constexpr uint32_t options_page_vtable = 0x800D0CB8;
inline constexpr uint32_t options_page_mode = 0x800D9688;  // u8: the display mode now
inline constexpr uint32_t options_page_mode_texts = 0x800D7EB0;  // words: the row-2 text of each mode

// The mode SetupDisplayLists asks for (ignored: the game applies 320 x 240 x 16).
inline constexpr uint32_t options_page_modes = 0x800D7EBC;  // 6-byte rows: u16 width, u16 height, byte +5 depth
inline constexpr uint32_t title_screen_vtable = 0x800D0DB8;
inline constexpr uint32_t title_screen_start_value_constant = 0x800D0DB0;
inline constexpr uint32_t system_menu_vtable = 0x800D0A48;
inline constexpr uint32_t system_menu_quit_text = 0x800D0A40;  // the text of entry 9999
inline constexpr uint32_t sound_list_vtable = 0x800D0F10;
inline constexpr uint32_t sound_list_heap_tag = 0x800D0EF4;
inline constexpr uint32_t sound_list_read_tag = 0x800D0EF8;
inline constexpr uint32_t sound_list_locked_text = 0x800D0EE0;  // the placeholder of a locked entry
inline constexpr uint32_t sound_list_sound_table = 0x800DEAD0;  // {u16 flag, u8 sound group, u8} rows, flag 0 ends
inline constexpr uint32_t world_map_screen_vtable = 0x800D1A10;
inline constexpr uint32_t world_map_screen_piece_tag = 0x800D1260;
inline constexpr uint32_t world_map_screen_scale_x = 0x800D1264;  // f32
inline constexpr uint32_t world_map_screen_scale_y = 0x800D1268;
inline constexpr uint32_t world_map_screen_sections = 0x800D126C;
inline constexpr uint32_t calendar_vtable = 0x800D0BB8;
inline constexpr uint32_t calendar_refusal_text = 0x800D0C90;
inline constexpr uint32_t calendar_pictures = 0x800D0B20;
inline constexpr uint32_t smode_result_widget = 0x800D9554;

// Game words.
inline constexpr uint32_t smode_main_window = 0x800D9558;  // word: the screen record's main window
inline constexpr uint32_t smode_next_kind = 0x800DF030;
inline constexpr uint32_t smode_next_page = 0x800DF031;
inline constexpr uint32_t smode_close_request = 0x800DF034;
inline constexpr uint32_t smode_reopen = 0x800DF038;
inline constexpr uint32_t smode_leaving = 0x800DF039;
inline constexpr uint32_t smode_world_state_other = 0x800D94D7;
inline constexpr uint32_t smode_volume_scale = 0x800D121C;
inline constexpr uint32_t backdrop_tint = 0x800D9564;  // u8 red, green, blue, alpha
inline constexpr uint32_t backdrop_scale = 0x800D11DC;  // f32: the backdrop's drawing scale
inline constexpr uint32_t item_pictures = 0x800DEB00;  // the item table: {u16 id, u16 picture}
inline constexpr uint32_t missing_picture_format = 0x800D0FE0;

// Item rows (152 bytes).
inline constexpr uint32_t item_row_vtable = 0x800CFD38;
inline constexpr uint32_t quantity_format = 0x800CFD30;

// Item list panel (156 bytes).
inline constexpr uint32_t item_list_vtable = 0x800CFBF8;
inline constexpr uint32_t shown_member = 0x800DE9F0;  // u8
inline constexpr uint32_t shop_stock = 0x800D9578;  // word: the container the merchant screen shows
inline constexpr uint32_t shop_merchant = 0x800D957C;  // u16, 0xFFFF for a chest
inline constexpr uint32_t list_buffer_tag = 0x800CFBC0;
inline constexpr uint32_t details_tag = 0x800CFD28;
inline constexpr uint32_t status_panel_format = 0x800D0570;
inline constexpr uint32_t equipment_doll_empty_pictures = 0x800DEA70;
inline constexpr uint32_t equipment_doll_remove_duration = 0x800D09E0;
inline constexpr uint32_t equipment_doll_remove_vtable = 0x800D09E8;
inline constexpr uint32_t equipment_doll_effect_base_vtable = 0x800D0A10;
inline constexpr uint32_t equipment_doll_vtable = 0x800D08A0;
inline constexpr uint32_t portrait_carousel_vtable = 0x800D04A0;
inline constexpr uint32_t party_page_vtable = 0x800CF3D0;
inline constexpr uint32_t merchant_vtable = 0x800D0738;
inline constexpr uint32_t merchant_dialog_vtable = 0x800D0660;
inline constexpr uint32_t merchant_opening_count = 0x800D9580;
inline constexpr uint32_t merchant_buy_gold_format = 0x800D0810;
inline constexpr uint32_t merchant_sell_gold_format = 0x800D0658;
inline constexpr uint32_t trainer_skills = 0x800D9574;  // word: the trainer's skill record while training
inline constexpr uint32_t trainer_spells = 0x800D956C;  // word: the trainer's spell list while training
inline constexpr uint32_t skills_panel_panel_vtable = 0x800CFF50;
inline constexpr uint32_t skills_panel_row_vtable = 0x800CFE30;
inline constexpr uint32_t status_panel_panel_vtable = 0x800D0180;
inline constexpr uint32_t status_panel_row_vtable = 0x800D0058;
inline constexpr uint32_t attributes_panel_vtable = 0x800D0398;
inline constexpr uint32_t attributes_row_vtable = 0x800D0298;
inline constexpr uint32_t attributes_empty_value = 0x800D0370;  // texts until the builder fills them
inline constexpr uint32_t attributes_empty_value3 = 0x800D0380;
inline constexpr uint32_t training_skill_gold = 0x800DEA30;
inline constexpr uint32_t training_skill_experience = 0x800DEA34;
inline constexpr uint32_t training_spell_gold = 0x800DEA40;
inline constexpr uint32_t training_spell_experience = 0x800DEA44;
inline constexpr uint32_t training_attribute_experience = 0x800DEA50;
inline constexpr uint32_t training_skill_list_factor = 0x800CFF00;
inline constexpr uint32_t training_skill_list_factor5 = 0x800CFF04;
inline constexpr uint32_t training_skill_offer_factor = 0x800CFF28;
inline constexpr uint32_t training_skill_offer_factor5 = 0x800CFF2C;
inline constexpr uint32_t training_spell_list_factor = 0x800D0130;
inline constexpr uint32_t training_spell_list_factor5 = 0x800D0134;
inline constexpr uint32_t training_spell_offer_factor = 0x800D0158;
inline constexpr uint32_t training_spell_offer_factor5 = 0x800D015C;
inline constexpr uint32_t character_window_table_word = 0x800DEAB0;  // word: the loaded table while a check runs
inline constexpr uint32_t character_window_label_format = 0x800D0970;
inline constexpr uint32_t character_window_report_format = 0x800D0978;
inline constexpr uint32_t character_window_report_a = 0x800D09BC;
inline constexpr uint32_t character_window_report_b = 0x800D09C8;
inline constexpr uint32_t character_window_money_format = 0x800D0974;
inline constexpr uint32_t group_b_name = 0x800CFE10;
inline constexpr uint32_t skill_rows_rank_format = 0x800CFE18;
inline constexpr uint32_t skill_rows_minus_format = 0x800CFE1C;
inline constexpr uint32_t skill_rows_plus_format = 0x800CFE24;
inline constexpr uint32_t skill_rows_gold_format = 0x800CFF24;
inline constexpr uint32_t spell_page_rank_format = 0x800D0050;
inline constexpr uint32_t gold_rule_byte = 0x800E28D0;
inline constexpr uint32_t value_format = 0x800D0280;
inline constexpr uint32_t stat_rows_minus_format = 0x800D0284;
inline constexpr uint32_t stat_rows_plus_format = 0x800D028C;
inline constexpr uint32_t figure_format = 0x800D0390;
inline constexpr uint32_t timing = 0x800E6590;
inline constexpr uint32_t empty_status = 0x800D0730;
inline constexpr uint32_t unit_counts = 0x800D0650;
inline constexpr uint32_t spell_gold_format = 0x800D0154;

// The map view's geometry (f32).
inline constexpr uint32_t map_view_small_scale = 0x800D1AE4;
inline constexpr uint32_t map_view_small_bottom = 0x800D1AE8;
inline constexpr uint32_t map_view_large_scale = 0x800D1AEC;
inline constexpr uint32_t map_view_large_bottom = 0x800D1AF0;
inline constexpr uint32_t map_view_right = 0x800D1AF4;
inline constexpr uint32_t map_view_frame_inset = 0x800D1AF8;
inline constexpr uint32_t map_view_frame_width_extra = 0x800D1AFC;
inline constexpr uint32_t map_view_frame_height_extra = 0x800D1B04;
inline constexpr uint32_t map_view_map_width_extra = 0x800D1B0C;
inline constexpr uint32_t map_view_map_height_extra = 0x800D1B14;
inline constexpr uint32_t map_view_crossing_x = 0x800D1B9C;  // the line x = K whose crossing redraws the view

inline constexpr uint32_t trainer_extra = 0x800D9570;  // word cleared for a new game beside the trainer's words

// The options' level rows: step down, limit, step up, the word stored at the limit (f32).
inline constexpr uint32_t effect_level_down = 0x800D0D90;
inline constexpr uint32_t effect_level_limit = 0x800D0D98;
inline constexpr uint32_t effect_level_up = 0x800D0D9C;
inline constexpr uint32_t effect_level_reset = 0x800D0DA0;
inline constexpr uint32_t ambient_level_down = 0x800D0D94;
inline constexpr uint32_t ambient_level_limit = 0x800D0DA4;
inline constexpr uint32_t ambient_level_up = 0x800D0DA8;
inline constexpr uint32_t ambient_level_reset = 0x800D0DAC;

}  // namespace game::mem
