#pragma once
// Record layouts of the Controller Pak screens: the pak screen, its manager and panels, the note
// state. Field offsets and sizes, with the game data that belongs to each record (pictures,
// sounds, its button callbacks).
#include <cstdint>

namespace game::mem {

// PakManagerScreen (152 bytes, a WidgetGroup underneath).
namespace pak_manager {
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
}  // namespace pak_manager

// The start-up Controller Pak check.
namespace pak_check {
inline constexpr uint32_t text_rom = 0xB1FED540, text_size = 1040;
inline constexpr uint32_t no_controller_picture = 251;
inline constexpr uint16_t start_bit = 0x1000;
}  // namespace pak_check

// PakScreen (708 bytes, a WidgetGroup underneath).
namespace pak_screen {
inline constexpr uint32_t size = 708;
inline constexpr uint32_t slots = 0x7C, slot_size = 32, slot_count = 16;
inline constexpr uint32_t panel = 0x27C, options = 0x280, finish_action = 0x284, leave_action = 0x288;
inline constexpr uint32_t state = 0x28C, status = 0x28D, scan_counter = 0x28E, saves_found = 0x28F;
inline constexpr uint32_t manager_open = 0x290, built = 0x291, origin_x = 0x292, origin_y = 0x294;
inline constexpr uint32_t picture_id = 0x298, picture = 0x29C, message = 0x2A0, scanned = 0x2A4;
inline constexpr uint32_t colour1 = 0x2A5, colour2 = 0x2A9, colour3 = 0x2AD;
inline constexpr uint32_t update_children = 0x2B4, accessory = 0x2B8, countdown = 0x2B9, writing_note = 0x2BA;
inline constexpr uint32_t dialogs = 0x2BC;  // WidgetList: first, last
}  // namespace pak_screen

// PakSaveScreen (716 bytes, a PakScreen underneath).
namespace pak_save_screen {
inline constexpr uint32_t size = 716;
inline constexpr uint32_t save_block = 0x2C4;    // word: the running game's save (a 7168-byte block)
inline constexpr uint32_t last_written = 0x2C8;  // s32: the note written last, -1 for none
}  // namespace pak_save_screen

// Save information panel (188 bytes).
namespace info_panel {
inline constexpr uint32_t record = 0x84, picture = 0x88, header = 0x8C, line = 0x90, time = 0x94, built = 0x98;
inline constexpr uint32_t portraits = 0x9C, rect = 0xAC, colour = 0xB4, marker = 0xB8;
}  // namespace info_panel

// Message panel (160 bytes).
namespace message_panel {
inline constexpr uint32_t box = 0x84, text = 0x88, rect = 0x8C, colour = 0x94, dx = 0x98, dy = 0x9A, marker = 0x9C;
}  // namespace message_panel

// Note state record read with PakGetFileState (32 bytes).
namespace note_state {
inline constexpr uint32_t size_field = 0x00, company = 0x02, game_code = 0x04, name = 0x08, extension = 0x19;
inline constexpr uint32_t record_size = 32;
}  // namespace note_state

}  // namespace game::mem
