#pragma once
// What the Controller Pak manager's and the start-up check's files share: the manager's record,
// the game words around it and the console addresses of its actions.
#include "call.h"
#include "pak_screens/local.h"

namespace game::pak_screens {

// PakManagerScreen (152 bytes, a WidgetGroup underneath).
namespace pm {
inline constexpr uint32_t vtable_word = 0x800D3F90, size = 152;
inline constexpr uint32_t free_label = 0x7C, note_list = 0x80;
inline constexpr uint32_t state = 0x84, status = 0x85, counter = 0x86, list_built = 0x87;
inline constexpr uint32_t layout_flag = 0x88, dialogs = 0x8C, accessory = 0x94;
inline constexpr uint32_t dialog_state = 0x70;  // a window's state byte: 5 closing, 6 dead
enum State : uint8_t { st_open = 0, st_dispatch = 1, st_prepare = 2, st_read = 3, st_watch = 4, st_no_controller = 5 };
// Game words.
inline constexpr uint32_t open_manager = 0x800E3100, result_on_close = 0x800E30F4;
inline constexpr uint32_t saved_close_handler = 0x800E30FC, placeholder_text = 0x800E30F0;
inline constexpr uint32_t game_font = 0x800D968C, normal_sheet = 0x800DA308, manager_sheet = 0x800DA310;
// Game data.
inline constexpr uint32_t number_format = 0x800D3F88, empty_pages_text = 0x800D3F8C;
inline constexpr uint32_t hint_1a = 0x800D3F70, hint_1b = 0x800D3F74, hint_2a = 0x800D3F7C, hint_2b = 0x800D3F80;
inline constexpr uint32_t frame_picture = 229, page_picture = 227, header_picture = 247;
// Console addresses of the close handlers and the actions.
inline constexpr uint32_t close_manager = 0x80081188, dialog_close = 0x80081218;
inline constexpr uint32_t act_delete_question = 0x800810B8, act_delete = 0x800810E0, act_quit = 0x80081108,
                          act_retry = 0x80081138, act_keep = 0x8008124C, act_repair = 0x80081160,
                          act_repair_again = 0x80081274, act_pause_b = 0x80082B80;
inline constexpr uint32_t row_size = 136, label_size = 124, pause_size = 128;
}  // namespace pm

inline bool manager_dialog_open(uint8_t* rdram, uint32_t self) {
    return recomp::mem_u32(rdram, self + pm::dialogs + 4) != 0;
}

// The start-up Controller Pak check.
namespace sc {
inline constexpr uint32_t state = 0x800E3110, result = 0x800E3114, texts = 0x800E3118, accessory = 0x800E311C;
inline constexpr uint32_t state_table = 0x800D4240, dialog_table = 0x800D4290;
inline constexpr uint32_t text_rom = 0xB1FED540, text_size = 1040;
inline constexpr uint32_t screen_request = 0x800DDB60;
inline constexpr uint32_t no_controller_picture = 251;
inline constexpr uint16_t start_bit = 0x1000;
// Console addresses of the actions.
inline constexpr uint32_t act_go_on = 0x80082B0C, act_manager = 0x80082B2C, act_pause_b = 0x80082B80,
                          act_nothing = 0x80082B8C, act_repair = 0x80082B94, act_pause = 0x80082BF8;
}  // namespace sc

}  // namespace game::pak_screens
