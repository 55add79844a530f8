#pragma once
// What the Controller Pak manager's and the start-up check's files share: the manager's record,
// the game words around it and the console addresses of its actions.
#include "memory/prelude.h"
#include "pak_screens/local.h"

namespace game::pak_screens {

// PakManagerScreen (152 bytes, a WidgetGroup underneath).
namespace pm {
inline constexpr uint32_t size = 152;
inline constexpr uint32_t free_label = 0x7C, note_list = 0x80;
inline constexpr uint32_t state = 0x84, status = 0x85, counter = 0x86, list_built = 0x87;
inline constexpr uint32_t layout_flag = 0x88, dialogs = 0x8C, accessory = 0x94;
inline constexpr uint32_t dialog_state = 0x70;  // a window's state byte: 5 closing, 6 dead
enum State : uint8_t { st_open = 0, st_dispatch = 1, st_prepare = 2, st_read = 3, st_watch = 4, st_no_controller = 5 };
// Game data.
inline constexpr uint32_t frame_picture = 229, page_picture = 227, header_picture = 247;
// Console addresses of the close handlers and the actions.
inline constexpr uint32_t row_size = 136, label_size = 124, pause_size = 128;
}  // namespace pm

inline bool manager_dialog_open(uint8_t* rdram, uint32_t self) {
    return recomp::mem_u32(rdram, self + pm::dialogs + 4) != 0;
}

// The start-up Controller Pak check.
namespace sc {
inline constexpr uint32_t text_rom = 0xB1FED540, text_size = 1040;
inline constexpr uint32_t no_controller_picture = 251;
inline constexpr uint16_t start_bit = 0x1000;
}  // namespace sc

}  // namespace game::pak_screens
