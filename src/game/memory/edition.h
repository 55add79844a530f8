#pragma once
// Console addresses of the edition code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t tile_buffer_even = 0x80F88000;
inline constexpr uint32_t tile_buffer_odd = 0x80F8B000;
inline constexpr uint32_t sound_manager = 0x800D9380;  // -, f32

// Where the drain puts the item pointer QueueFree takes by address.
inline constexpr uint32_t drain_scratch = 0x80F80400;
inline constexpr uint32_t map_cells = 0x800D8174;  // nine map-cell record pointers, 32 bytes apart
inline constexpr uint32_t far_cells_free_queue = 0x800D96B0;  // the deferred free queue
inline constexpr uint32_t repeated_event = 0x80F81000;
inline constexpr uint32_t wall_hit_point = 0x80F81480;
inline constexpr uint32_t wall_hit_normal = 0x80F8148C;
inline constexpr uint32_t frame_area = 0x80FA0000;
inline constexpr uint32_t far_models_table = 0x80F80000;
inline constexpr uint32_t refpoint_substitute = 0x80F8D000;
inline constexpr uint32_t bar_colour = 0x80F81880;
inline constexpr uint32_t eye_point = 0x800D959C;
inline constexpr uint32_t sparkle_point = 0x80F81498;
inline constexpr uint32_t sparkle_hit = 0x80F814A4;
inline constexpr uint32_t sparkle_second = 0x80F814B0;

// Where the rebuilt book lies: its entry table and its text pool (0xC000 bytes).
inline constexpr uint32_t help_table = 0x80F90000;
inline constexpr uint32_t help_pool = 0x80F94000;

// Fixed cells in the edition's band: the one-character string and the display-list pointer
// handed to the game's font routines.
inline constexpr uint32_t char_cell = 0x80F81200;
inline constexpr uint32_t continue_caption = 0x80F81160;
inline constexpr uint32_t system_menu_velmaran_caption = 0x80F81100;
inline constexpr uint32_t system_menu_display_caption = 0x80F81120;
inline constexpr uint32_t system_menu_quit_caption = 0x80F81180;
inline constexpr uint32_t system_menu_achievements_caption = 0x80F811E0;
inline constexpr uint32_t art_copy_item = 0x80F81500;
inline constexpr uint32_t art_copy_pixels = 0x80F81600;
inline constexpr uint32_t game_end = 0x80E6A000;  // where the game's own memory ends
inline constexpr uint32_t weapon_class_names = 0x800E2FC4;
inline constexpr uint32_t picture_scratch = 0x80F81700;

// Game objects' virtual tables lie in this range; a table word outside it is not followed.
inline constexpr uint32_t virtual_tables_start = 0x800C0000;
inline constexpr uint32_t virtual_tables_end = 0x80100000;

// Message box: the record at the word 0x800D964C and the parts of its window.
inline constexpr uint32_t message_box_word = 0x800D964C;  // word: the field message record (+4 shown)
inline constexpr uint32_t game_font_pointer = 0x800D968C;  // word: the game's font
inline constexpr uint32_t map_record_word = 0x800D8324;
inline constexpr uint32_t title_screen_word = 0x800D9590;  // word
inline constexpr uint32_t text_list_cursor = 0x80F81300;
inline constexpr uint32_t ui_art_area = 0x80F00000;
inline constexpr uint32_t video_byte = 0x800D8074;  // cleared once the list is closed
inline constexpr uint32_t screen_kind = 0x800D9550;  // u8
inline constexpr uint32_t price_factor = 0x800DEA60;  // f32: the factor of the game's prices
inline constexpr uint32_t save_buffer = 0x80F84000;
inline constexpr uint32_t quick_load_text = 0x80F81140;
inline constexpr uint32_t empty_chart_entry = 0x80F814C0;  // 16 zero bytes handed to the game
inline constexpr uint32_t message_text = 0x80F82000;  // a text handed to the game, 255 bytes + 0
inline constexpr uint32_t scratch_item = 0x80F82100;  // an item record of the edition's
inline constexpr uint32_t party_record = 0x800D9684;  // word: the four member pointers
inline constexpr uint32_t caption_quit_game = 0x80F811A0;
inline constexpr uint32_t caption_controls = 0x80F811C0;
inline constexpr uint32_t caption_updates = 0x80F81800;
inline constexpr uint32_t caption_display = 0x80F81820;

// Game words.
inline constexpr uint32_t game_mode = 0x800D80C8;  // u8: 2 while a fight runs
inline constexpr uint32_t effect_volume = 0x800DA0E0;  // float

inline constexpr uint32_t field_prompt_root = 0x800D963C;  // word: the field prompt's record (+0x04, then +0x40)

}  // namespace game::mem
