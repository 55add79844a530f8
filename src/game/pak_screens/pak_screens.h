#pragma once
// The Controller Pak save and load screens.
//   pak_screen.cpp   PakScreen, the base of both: constructor and destructor, the per-frame
//                    state machine (open, act on the status, wait, scan the notes one a frame,
//                    idle, finish, leave, controller missing, the working countdowns), the
//                    Pak presence monitor, building the picture, page panel and option list,
//                    the checking window, drawing, input and the buttons
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace pak_screens {

// PakScreen (708 bytes, a WidgetGroup underneath).
namespace ps {
inline constexpr uint32_t vtable_word = 0x800D3E08, size = 708;
inline constexpr uint32_t slots = 0x7C, slot_size = 32, slot_count = 16;
inline constexpr uint32_t panel = 0x27C, options = 0x280, finish_action = 0x284, leave_action = 0x288;
inline constexpr uint32_t state = 0x28C, status = 0x28D, scan_counter = 0x28E, saves_found = 0x28F;
inline constexpr uint32_t manager_open = 0x290, built = 0x291, origin_x = 0x292, origin_y = 0x294;
inline constexpr uint32_t picture_id = 0x298, picture = 0x29C, message = 0x2A0, scanned = 0x2A4;
inline constexpr uint32_t colour1 = 0x2A5, colour2 = 0x2A9, colour3 = 0x2AD;
inline constexpr uint32_t update_children = 0x2B4, accessory = 0x2B8, countdown = 0x2B9, writing_note = 0x2BA;
inline constexpr uint32_t dialogs = 0x2BC;  // WidgetList: first, last
}  // namespace ps

// States of +0x28C.
enum State : uint8_t {
    st_open = 0,
    st_status = 1,
    st_wait = 2,
    st_scan = 3,
    st_idle = 4,
    st_finish = 5,
    st_leave = 6,
    st_done = 7,
    st_no_controller = 8,
    st_work = 9,
    st_work_first = 10,
    st_work_second = 11,
};

// The class's own virtual slots, filled by the save and load screens.
enum Slot : uint32_t {
    slot_panels_built = 25,
    slot_scan_finished = 26,
    slot_note_chosen = 27,
    slot_page_added = 28,
    slot_empty_chosen = 29,
    slot_rebuild_options = 30,
    slot_first_countdown = 31,
    slot_second_countdown = 32,
    slot_pak_changed = 33,
};

// Note state record read with PakGetFileState (32 bytes).
namespace nf {
inline constexpr uint32_t size_field = 0x00, company = 0x02, game_code = 0x04, name = 0x08, extension = 0x19;
inline constexpr uint32_t record_size = 32;
}  // namespace nf
inline constexpr uint16_t company_q4 = 0x5134;      // "Q4"
inline constexpr uint32_t game_nqke = 0x4E514B45;   // "NQKE"
inline constexpr uint32_t note_block_size = 7168;

// Controller Pak statuses.
inline constexpr uint32_t pak_ok = 0, pak_none = 1, pak_changed = 2, pak_inconsistent = 3, pak_bad_read = 6,
                          pak_dead = 10, pak_wrong_accessory = 11;
// Accessory statuses of channel 0.
inline constexpr uint8_t acc_present = 1, acc_pulled = 2, acc_pushed_in = 3;

// Game words.
inline constexpr uint32_t current_screen = 0x800E30E0;  // the Pak screen every button action addresses
inline constexpr uint32_t wait_frames = 0x800E30E4;     // u16: the frames of state 2
inline constexpr uint32_t in_game_menu = 0x800D9558;    // word: the in-game menu is open
inline constexpr uint32_t frame_step = 0x800D8094;      // f32
inline constexpr uint32_t manager_result = 0x800E30F8, manager_quit = 0x800E3104;
inline constexpr uint32_t sound_manager = 0x800D9380;
inline constexpr uint32_t source_tag = 0x800D3AB0;
inline constexpr uint32_t working_title = 0x800D3B18, checking_text = 0x800D3B58, checking_title = 0x800D3B5C;
inline constexpr uint32_t free_queue = 0x800D96B0;
inline constexpr uint32_t sound_move = 1851, sound_page = 1853;

// Sizes of what the screen allocates.
inline constexpr uint32_t page_panel_size = 164, info_page_size = 188, window_size = 176, label_size = 124;

// Functions of the dialogs and the page panel reached by console address.
inline constexpr uint32_t info_page_init = 0x800812A0;          // (page, record, rectangle*, colour*) -> page
inline constexpr uint32_t dialog_no_pak = 0x8007DFD8, dialog_wrong_accessory = 0x8007E108,
                          dialog_pak_error = 0x8007E264, dialog_repair = 0x8007E2D8,
                          dialog_damaged_note = 0x8007E320;   // (screen, u8 note)
inline constexpr uint32_t page_panel_next = 0x8002BC68, page_panel_prev = 0x8002BD94,
                          page_panel_clear = 0x8002BB4C;

}  // namespace pak_screens

GAME_FUNC(PakScreenInit);     // (this, u16 x, u16 y, finish; leave, picture id, colour1*, colour2*, colour3*) -> this
GAME_FUNC(PakScreenDestroy);  // (this, flags)
GAME_FUNC(func_8007CFC4);     // update (this)
GAME_FUNC(func_8007D1C0);     // render (this, gfx, x, y; s16, s16) -> gfx
GAME_FUNC(func_8007D508);     // input (this, event) -> result
GAME_FUNC(func_8007D2F8);     // A (this) -> result
GAME_FUNC(func_8007D348);     // B (this) -> 0
GAME_FUNC(func_8007D358);     // up (this) -> 0
GAME_FUNC(func_8007D3C0);     // down (this) -> 0
GAME_FUNC(func_8007D428);     // left (this) -> 0
GAME_FUNC(func_8007D498);     // right (this) -> 0
GAME_FUNC(func_8007D804);     // state 0: open the Pak
GAME_FUNC(func_8007D854);     // state 1: act on the status
GAME_FUNC(func_8007D910);     // state 2: wait, then rebuild
GAME_FUNC(func_8007D9A4);     // state 3: scan one note
GAME_FUNC(func_8007DB98);     // state 4: idle
GAME_FUNC(func_8007DD7C);     // state 5: finish
GAME_FUNC(func_8007DDC0);     // state 6: leave
GAME_FUNC(func_8007DDF4);     // state 8: wait for the controller
GAME_FUNC(func_8007DE2C);     // state 9: the working window
GAME_FUNC(func_8007DF18);     // state 10: first countdown
GAME_FUNC(func_8007DF6C);     // state 11: second countdown
GAME_FUNC(func_8007DFCC);     // state = 2
GAME_FUNC(func_8007DC30);     // state = 8
GAME_FUNC(func_8007DC3C);     // the Pak presence monitor
GAME_FUNC(func_8007DC00);     // restart
GAME_FUNC(func_8007E658);     // build picture, panel and option list
GAME_FUNC(func_8007E504);     // add the page of a note (this, slot, u8 n)
GAME_FUNC(func_8007E5D4);     // remove every page and option
GAME_FUNC(func_8007E610);     // close the message window
GAME_FUNC(func_8007E7AC);     // show the checking window
GAME_FUNC(func_8007E890);     // close everything

}  // namespace game
