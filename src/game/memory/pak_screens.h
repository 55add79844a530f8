/*
 * Gives names to fixed console addresses as compile-time numbers, so using one costs no load and
 * reserves no console memory. Each constant is where something lies, not what it holds: code
 * passes it with rdram to an accessor such as mem_u32 to reach the contents.
 */
#pragma once
// Console addresses of the pak screens code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t paged_menu_vtable_word = 0x800D3F90;

// Game words.
inline constexpr uint32_t paged_menu_open_manager = 0x800E3100;
// The words from 0x800E30F0 to 0x800E3104 lie four bytes apart, shared between the paged_menu and
// manager names, so a store wider than a word here spills into a neighbour.
inline constexpr uint32_t paged_menu_result_on_close = 0x800E30F4;
inline constexpr uint32_t paged_menu_saved_close_handler = 0x800E30FC;
inline constexpr uint32_t paged_menu_placeholder_text = 0x800E30F0;
inline constexpr uint32_t paged_menu_number_format = 0x800D3F88;
inline constexpr uint32_t paged_menu_empty_pages_text = 0x800D3F8C;
inline constexpr uint32_t paged_menu_hint_1a = 0x800D3F70;
inline constexpr uint32_t paged_menu_hint_1b = 0x800D3F74;
inline constexpr uint32_t paged_menu_hint_2a = 0x800D3F7C;
inline constexpr uint32_t paged_menu_hint_2b = 0x800D3F80;
inline constexpr uint32_t pak_check_state = 0x800E3110;
inline constexpr uint32_t pak_check_result = 0x800E3114;
inline constexpr uint32_t pak_check_texts = 0x800E3118;
inline constexpr uint32_t pak_check_accessory = 0x800E311C;
// The next table starts 0x50 bytes on (0x800D4290 - 0x800D4240), so at most 80 bytes can be
// indexed from here before reads land in it.
inline constexpr uint32_t pak_check_state_table = 0x800D4240;
inline constexpr uint32_t pak_check_dialog_table = 0x800D4290;
inline constexpr uint32_t pak_screen_vtable_word = 0x800D3E08;
inline constexpr uint32_t save_vtable = 0x800D3CF0;
inline constexpr uint32_t load_vtable = 0x800D3BD8;
inline constexpr uint32_t empty_page_text = 0x800D3B78;
inline constexpr uint32_t no_save_text = 0x800D3B98;
inline constexpr uint32_t extension_format = 0x800D3B88;
inline constexpr uint32_t game_name = 0x800D3B8C;
inline constexpr uint32_t info_panel_vtable = 0x800D4150;
inline constexpr uint32_t message_panel_vtable = 0x800D4068;
inline constexpr uint32_t current_screen = 0x800E30E0;  // the Pak screen every button action addresses
// Needs a halfword access such as mem_u16, since a word access would take in the two bytes after
// it as well.
inline constexpr uint32_t wait_frames = 0x800E30E4;  // u16: the frames of state 2
inline constexpr uint32_t manager_result = 0x800E30F8;  // word: the caller's next mode
inline constexpr uint32_t manager_quit = 0x800E3104;
inline constexpr uint32_t pak_screens_source_tag = 0x800D3AB0;
inline constexpr uint32_t working_title = 0x800D3B18;
inline constexpr uint32_t checking_text = 0x800D3B58;
inline constexpr uint32_t checking_title = 0x800D3B5C;

}  // namespace game::mem
