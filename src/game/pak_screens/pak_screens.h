#pragma once
// The Controller Pak save and load screens, the Controller Pak manager and the start-up check.
//   pak_screen.cpp   PakScreen, the base of both: constructor and destructor, the per-frame
//                    state machine (open, act on the status, wait, scan the notes one a frame,
//                    idle, finish, leave, controller missing, the working countdowns), the
//                    Pak presence monitor, building the picture, page panel and option list,
//                    the checking window, drawing, input and the buttons
//   save_load.cpp    the save and the load screen: constructors and destructors, their pages
//                    and options, writing a note (new or existing) and loading one, with the
//                    edition's calls around the write and before the load
//   panels.cpp       the save information panel and the message panel the screens show as pages
//   dialogs.cpp      every dialog of the screens (a titled menu window in the screen's own
//                    dialog list) and the actions behind their entries
//   pak_manager.cpp  the Controller Pak manager: opening, constructor and destructor, update,
//                    drawing and input, state 0, the delete question, deleting, the repair
//   pak_manager_states.cpp  the manager's states 1 to 5, its page and note rows, the Pak watch,
//                    its dialogs, the actions behind their entries and its close handler
//   startup_check.cpp  the start-up Controller Pak check (mode 3), its dialogs and actions, and
//                    the no-controller screen (mode 4)
//   manager_local.h  what the manager's and the check's files share
#include <cstdint>

#include "recomp/context.h"
#include "memory/records/pak_screens.h"

namespace game {

namespace pak_screens {

// The subclasses: PakSaveScreen (mem::pak_save_screen) and PakLoadScreen (708 bytes, no fields
// of its own).
inline constexpr uint32_t save_picture = 255, load_picture = 241;
// A page's flags (u8 +0x5C).
inline constexpr uint8_t page_offers_delete = 1, page_offers_choice = 2;
inline constexpr uint32_t message_page_size = 160;

// The two panels' marker pictures (by mem::pak_panel's flags).
inline constexpr uint32_t marker_a = 14165, marker_both = 14166, marker_b = 14167;
inline constexpr uint32_t play_time_text = 481;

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

inline constexpr uint16_t company_q4 = 0x5134;      // "Q4"
inline constexpr uint32_t game_nqke = 0x4E514B45;   // "NQKE"
inline constexpr uint32_t note_block_size = 7168;

// Controller Pak statuses.
inline constexpr uint32_t pak_ok = 0, pak_none = 1, pak_changed = 2, pak_inconsistent = 3, pak_bad_read = 6,
                          pak_dead = 10, pak_wrong_accessory = 11;
// Accessory statuses of channel 0.
inline constexpr uint8_t acc_present = 1, acc_pulled = 2, acc_pushed_in = 3;

// Game words.
inline constexpr uint32_t sound_move = 1851, sound_page = 1853;

// Sizes of what the screen allocates.
inline constexpr uint32_t page_panel_size = 164, info_page_size = 188, window_size = 176, label_size = 124;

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

// The save and the load screen.
GAME_FUNC(func_8007C5F0);     // (u16 x, u16 y, action, colour1*; colour2*, colour3*) -> a new save screen
GAME_FUNC(func_8007C68C);     // (u16 x, u16 y, finish, leave; colour1*, colour2*, colour3*) -> a new load screen
GAME_FUNC(func_8007E910);     // save screen constructor (this, x, y, finish; leave, colours 1 to 3)
GAME_FUNC(func_8007E99C);     // save screen destructor (this, flags)
GAME_FUNC(func_8007F0DC);     // load screen constructor
GAME_FUNC(func_8007F3A4);     // load screen destructor
GAME_FUNC(func_8007E9FC);     // save slot 26: the empty page, show the pages
GAME_FUNC(func_8007F148);     // load slot 26: the no-save page when none, show the pages
GAME_FUNC(func_8007EAD8);     // save slot 27 (this, u8 n): start writing
GAME_FUNC(func_8007F220);     // load slot 27 (this, u8 n): load the note
GAME_FUNC(func_8007EAE8);     // save slot 28 (this, page) -> 1 for the page written last
GAME_FUNC(func_8007F298);     // load slot 28 (this, page) -> 0
GAME_FUNC(func_8007EB2C);     // save slot 29: create a note
GAME_FUNC(func_8007ED4C);     // save slot 30: the options of the shown page
GAME_FUNC(func_8007F2B4);     // load slot 30
GAME_FUNC(func_8007EE34);     // save slot 31 (this, u8 n): write the note
GAME_FUNC(func_8007EEC0);     // save slot 32: the saved message
GAME_FUNC(func_8007F0BC);     // save slot 33: forget the last note, the changed-Pak dialog

// Save information panel.
GAME_FUNC(func_800812A0);     // (panel, record, rect*, colour*) -> panel
GAME_FUNC(func_800813A0);     // destructor (panel, flags)
GAME_FUNC(func_800813E8);     // draw (panel, gfx, x, y; two u16) -> gfx
GAME_FUNC(func_8008145C);     // show: build, then the marker
GAME_FUNC(func_80081664);     // build the contents once
GAME_FUNC(func_800814D4);     // (panel, place) -> the portrait widget, 0 for an empty place
GAME_FUNC(func_80081950);     // release the contents
GAME_FUNC(func_80081C10);     // (panel, picture id, s16 dx, s16 dy): the marker picture
// Message panel.
GAME_FUNC(func_80081CD0);     // (panel, text, rect*, colour*; u16 dx, u16 dy) -> panel
GAME_FUNC(func_80081DD0);     // destructor (panel, flags)
GAME_FUNC(func_80081E18);     // show: the text box, then the marker
GAME_FUNC(func_80081E80);     // the marker only
GAME_FUNC(func_80081ED8);     // the centred text box
GAME_FUNC(func_8008206C);     // release the text box and the marker
GAME_FUNC(func_8008211C);     // (panel, picture id): the marker above the text box

// Text k of the main text table.
uint32_t main_text(uint8_t* rdram, uint32_t k);

// Dialogs (the screen in a0).
GAME_FUNC(func_8007CC60);     // the dialogs' close handler (window)
GAME_FUNC(func_8007D794);     // (screen, window): off the dialog list, deleted
GAME_FUNC(func_8007DFD8);     // no Pak
GAME_FUNC(func_8007E108);     // wrong accessory
GAME_FUNC(func_8007E264);     // any other error status
GAME_FUNC(func_8007E2D8);     // the repair question, titled by IsControllerPakReady
GAME_FUNC(func_8007E17C);     // the repair question with text 412
GAME_FUNC(func_8007E1A0);     // the repair question with text 413
GAME_FUNC(func_8007E1C4);     // (screen, title): the repair question
GAME_FUNC(func_8007E3F0);     // the repair failed
GAME_FUNC(func_8007E490);     // the repair succeeded
GAME_FUNC(func_8007E04C);     // a different Pak: reopen, then the changed-Pak dialog
GAME_FUNC(func_8007E320);     // (screen, u8 n): note n is damaged
GAME_FUNC(func_8007EF34);     // no free note
GAME_FUNC(func_8007EFF8);     // too few free pages
// Entry actions (parent, entry) -> 0, and the steps they take on the screen.
GAME_FUNC(func_8007C814);     // the delete question of the entry's note
GAME_FUNC(func_8007C8D8);     // the overwrite question of the entry's note
GAME_FUNC(func_8007CA24);     // leave
GAME_FUNC(func_8007D700);     // (screen): state 6
GAME_FUNC(func_8007CC98);     // clear and leave
GAME_FUNC(func_8007D7D8);     // (screen): clear, state 6
GAME_FUNC(func_8007CA9C);     // close the message window, clear and leave
GAME_FUNC(func_8007CA50);     // clear and leave
GAME_FUNC(func_8007C734);     // reopen
GAME_FUNC(func_8007D5F0);     // (screen): open the Pak, state 0
GAME_FUNC(func_8007C79C);     // repair
GAME_FUNC(func_8007D63C);     // (screen): the file-system check and its answer
GAME_FUNC(func_8007C7D8);     // repair again after a pause
GAME_FUNC(func_8007D748);     // (screen): the 60-frame delay in the dialog list
GAME_FUNC(func_8007C9E8);     // delete the entry's note
GAME_FUNC(func_8007D68C);     // (screen, u8 n): delete note n
GAME_FUNC(func_8007C99C);     // choose the entry's note (slot 27)
GAME_FUNC(func_8007CAE8);     // activate the shown page
GAME_FUNC(func_8007D70C);     // (screen): A to the panel's current page
GAME_FUNC(func_8007CB14);     // new note (slot 29)
GAME_FUNC(func_8007C770);     // open the Pak manager over the screen
GAME_FUNC(func_8007D5A0);     // (screen): the manager, state 4
GAME_FUNC(func_8007CB50);     // message 394, then reopen
GAME_FUNC(func_8007CBD8);     // message 393, then reopen

// The Controller Pak manager (the manager in a0 unless stated).
GAME_FUNC(func_8007F598);     // OpenPakManager (result on close, result while open, x, y; layout flag)
GAME_FUNC(func_8007F75C);     // (x, y, layout flag): creates and shows the manager unless one is open
GAME_FUNC(func_8007F750);     // () -> the result word
GAME_FUNC(func_8007F7FC);     // () -> the quit flag
GAME_FUNC(func_8007F808);     // constructor (this, layout flag) -> this
GAME_FUNC(func_8007F88C);     // destructor (this, flags)
GAME_FUNC(func_8007F9CC);     // update
GAME_FUNC(func_8007FAE0);     // render (this, gfx, x, y; s16, s16) -> gfx
GAME_FUNC(func_8007FBB8);     // input (this, event) -> result
GAME_FUNC(func_8007F91C);     // A -> the chosen note row or 0
GAME_FUNC(func_8007F954);     // up -> 0
GAME_FUNC(func_8007F990);     // down -> 0
GAME_FUNC(func_8007F8DC);     // (manager, widget) -> 1 for the manager itself, else its A and 0
GAME_FUNC(func_8007F914);     // state = 0 (also at 0x8007FD4C)
GAME_FUNC(func_8007FDA8);     // state 0: open the Pak
GAME_FUNC(func_8007FC1C);     // (manager, row): the delete question
GAME_FUNC(func_8007FCD4);     // (manager, entry): delete the entry's note
GAME_FUNC(func_8007FD54);     // (manager, entry): the file-system check
GAME_FUNC(func_8007FDF8);     // state 1: dispatch on the Pak status
GAME_FUNC(func_8007FEA8);     // state 2: prepare the list
GAME_FUNC(func_8007FEE8);     // state 3: read one note
GAME_FUNC(func_8007FFA8);     // state 4: watch the Pak
GAME_FUNC(func_8007FFC4);     // state 5: wait for the controller
GAME_FUNC(func_80080088);     // status 0: state 2
GAME_FUNC(func_80080094);     // no Pak (405)
GAME_FUNC(func_8008011C);     // a different Pak: reopen, then 395
GAME_FUNC(func_800801DC);     // any other error (401)
GAME_FUNC(func_80080284);     // wrong accessory (483)
GAME_FUNC(func_80080300);     // the repair question, titled by IsControllerPakReady
GAME_FUNC(func_800803EC);     // the repair question titled 397
GAME_FUNC(func_80080410);     // the repair question titled 398
GAME_FUNC(func_80080348);     // (manager, title): the repair question
GAME_FUNC(func_80080434);     // (manager, u8 note): the repair failed (408)
GAME_FUNC(func_800804DC);     // (manager, u8 note): the repair succeeded (407), state 0
GAME_FUNC(func_8008056C);     // (manager, u8 note): the pause before repairing again
GAME_FUNC(func_800805D0);     // build the page
GAME_FUNC(func_80080B10);     // end of reading: the free pages
GAME_FUNC(func_80080BA0);     // (manager, u8 note, name, extension; u16 size): a used note's row
GAME_FUNC(func_80080D38);     // (manager, u8 note): an empty slot's row
GAME_FUNC(func_80080EB0);     // close every dialog
GAME_FUNC(func_80080F24);     // the Pak watch
GAME_FUNC(func_80081068);     // (manager, window): off the dialog list, deleted
GAME_FUNC(func_800810AC);     // state = 5
GAME_FUNC(func_80080038);     // the Pak watch after a frame of the dialogs
// Actions (parent, widget) -> 0 and close handlers (widget).
GAME_FUNC(func_800810B8);     // a row's A: the delete question
GAME_FUNC(func_800810E0);     // delete
GAME_FUNC(func_80081108);     // quit
GAME_FUNC(func_80081138);     // retry
GAME_FUNC(func_8008124C);     // keep the note
GAME_FUNC(func_80081160);     // repair
GAME_FUNC(func_80081274);     // repair again after a pause
GAME_FUNC(func_80081188);     // the manager's close handler
GAME_FUNC(func_80081218);     // the dialogs' close handler
GAME_FUNC(func_80082B80);     // a pause window's B: forget its pending A

// The start-up Controller Pak check and the no-controller screen.
GAME_FUNC(func_80082394);     // (cursor) -> cursor: begins the check
GAME_FUNC(func_80082280);     // (cursor*) -> next mode: the mode-3 frame
GAME_FUNC(func_80082758);     // ends the check
GAME_FUNC(func_80082798);     // closes every window of the game's window list
GAME_FUNC(func_80082808);     // state = 6
GAME_FUNC(func_80082818);     // the Pak watch while a window is open
GAME_FUNC(func_800829A4);     // (cursor) -> cursor: the frame while a window is open
GAME_FUNC(func_80082A68);     // (u8 status): error dispatch
GAME_FUNC(func_80082410);     // state 1: the Start test
GAME_FUNC(func_800824D0);     // state 2: open the Pak
GAME_FUNC(func_80082534);     // state 3: free pages
GAME_FUNC(func_800825C4);     // state 4: note scan
GAME_FUNC(func_800826E8);     // state 5: after the manager
GAME_FUNC(func_80082C5C);     // (status) dialogs of the check
GAME_FUNC(func_80082D14);
GAME_FUNC(func_80082DA0);
GAME_FUNC(func_80082E54);
GAME_FUNC(func_80082EE0);
GAME_FUNC(func_80082F28);     // (title text number, status)
GAME_FUNC(func_80083008);
GAME_FUNC(func_80083030);
GAME_FUNC(func_80083058);     // (title text number, status)
GAME_FUNC(func_8008310C);
GAME_FUNC(func_80083134);
GAME_FUNC(func_8008315C);
GAME_FUNC(func_800831DC);
GAME_FUNC(func_80082B0C);     // go on without the Pak
GAME_FUNC(func_80082B2C);     // open the manager
GAME_FUNC(func_80082B94);     // the repair attempt
GAME_FUNC(func_80082BF8);     // the pause window before the repair
GAME_FUNC(func_8008335C);     // () -> 1 with a controller, else the picture and 0
GAME_FUNC(func_80083394);     // the no-controller picture
GAME_FUNC(func_80083290);     // (cursor*) -> 4: the mode-4 frame

}  // namespace game
