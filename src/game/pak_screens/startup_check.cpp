// The start-up Controller Pak check (the game's mode 3) and the no-controller screen (mode 4).
// Holding Start opens the Controller Pak manager; otherwise the check opens the Pak, looks for a
// note of this game and, when there is none, checks the slots and the free pages. Problems are
// shown in top-level dialogs whose texts come from the check's own text table.
#include "controller/controller.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "pak_screens/manager_local.h"
#include "screens/screens.h"
#include "text/text.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "events/events.h"
#include "memory/memory.h"

namespace game {

using namespace pak_screens;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The state is an index into the seven-entry handler table that func_80082280 reads, so values 0
// to 6 are the valid ones.
void set_check_state(uint8_t* rdram, uint32_t s) { mem_u32(rdram, mem::pak_check_state) = s; }
uint32_t windows(uint8_t* rdram) { return mem_u32(rdram, mem::window_list); }
// A list without windows has 0 as its last entry.
bool window_open(uint8_t* rdram) { return mem_u32(rdram, windows(rdram) + mem::widget_list::last) != 0; }
// Entries are 4-byte pointers, so text 3 sits at offset 12. The result is 0 while no table is
// loaded, which is the case after func_80082758.
uint32_t check_text(uint8_t* rdram, uint32_t k) {
    const uint32_t table = mem_u32(rdram, mem::pak_check_texts);
    return table != 0 ? mem_u32(rdram, table + 4 * k) : 0;
}

// Stores the baseline that func_80082818 compares later readings with. The byte is cleared first,
// so a query that stores nothing leaves 0 instead of an old reading.
void read_accessory(uint8_t* rdram, recomp_context* ctx) {
    mem_u8(rdram, mem::pak_check_accessory) = 0;
    abi::call(GetControllerPakStatus, rdram, ctx, 0, mem::pak_check_accessory);
}

// One dialog entry: an index into the check's text table and the game address of the function to
// run when it is chosen.
struct CEntry {
    uint32_t text, action;
};

// Builds a dialog from table texts. The status goes into half_5e of the window and of each label,
// because an action receives the chosen widget and can read the status from it, as func_80082B94
// does.
uint32_t c_dialog(uint8_t* rdram, recomp_context* ctx, uint32_t title, uint32_t status,
                std::initializer_list<CEntry> entries) {
    const uint32_t window = abi::call(OpenTopLevelDialog, rdram, ctx, static_cast<uint32_t>(entries.size()),
                                      check_text(rdram, title));
    mem_u16(rdram, window + mem::widget::half_5e) = static_cast<uint16_t>(status);
    for (const CEntry& e : entries) {
        const uint32_t label = abi::call(NewMenuLabel, rdram, ctx, check_text(rdram, e.text), e.action, 128);
        mem_u16(rdram, label + mem::widget::half_5e) = static_cast<uint16_t>(status);
        abi::call(ScreenListAdd, rdram, ctx, window, label);
    }
    abi::call(CentreScreenWidgets, rdram, ctx, window);
    return window;
}

// Both callers follow this with result 2 and state 5; the helper sets neither.
void open_manager(uint8_t* rdram, recomp_context* ctx) {
    abi::call_at(rdram, ctx, fn::func_8007F598, {3, 2, 57, 23, 0});
}

}  // namespace

// Starts the check. Result 3 is this check's own mode, so the frame function keeps returning it
// until something else is stored. The texts have to be loaded before any dialog is built, and the
// accessory reading taken here is the first baseline.
GAME_FUNC(func_80082394) {
    mem_u32(rdram, mem::pak_check_result) = 3;
    set_check_state(rdram, 1);
    mem_u32(rdram, mem::pak_check_texts) = abi::call(LoadTextTable, rdram, ctx, mem::pak_check::text_rom, mem::pak_check::text_size);
    read_accessory(rdram, ctx);
    abi::call(ClearScreenRequest, rdram, ctx);
    abi::ret(ctx, abi::a0(ctx));
}

// Runs one frame. The word at `cursor` is the drawing position: each call takes it and returns the
// advanced one, and the final value is written back. An open window takes over the frame, so the
// state handler stays paused until the window list is empty.
GAME_FUNC(func_80082280) {
    const uint32_t cursor = abi::a0(ctx);
    uint32_t c = mem_u32(rdram, cursor);
    c = call_game(rdram, ctx, FillRect, {c, 0, 0, 320, 240});
    c = call_game(rdram, ctx, FillScreen, {c, 0, 0, 320, 240, 0, 0, 0, 0});
    uint32_t handlers[7];
    for (uint32_t k = 0; k < 7; k++) handlers[k] = mem_u32(rdram, mem::pak_check_state_table + 4 * k);
    if (window_open(rdram)) {
        c = abi::call(func_800829A4, rdram, ctx, c);
    } else {
        const uint32_t s = mem_u32(rdram, mem::pak_check_state);
        // State numbers outside the table and empty entries are skipped, leaving a frame with just
        // the cleared screen.
        if (s < 7 && handlers[s] != 0) c = abi::call(recomp::get_function(handlers[s]), rdram, ctx, c);
    }
    mem_u32(rdram, cursor) = c;
    // Read after the handlers have run, so a result set during this frame is returned by the same
    // call.
    abi::ret(ctx, mem_u32(rdram, mem::pak_check_result));
}

// Ends the check with result 0 and releases the texts. Clearing the pointer makes check_text
// return 0 afterwards instead of reading a freed table.
GAME_FUNC(func_80082758) {
    mem_u32(rdram, mem::pak_check_result) = 0;
    set_check_state(rdram, 0);
    abi::call(FreeTextTable, rdram, ctx, mem_u32(rdram, mem::pak_check_texts));
    mem_u32(rdram, mem::pak_check_texts) = 0;
}

// Closes all windows. Each is taken off the list before its virtual calls, and the loop ends when
// the pop returns 0, after which the state handlers run again.
GAME_FUNC(func_80082798) {
    for (uint32_t w; (w = abi::call(WidgetListPopLast, rdram, ctx, windows(rdram))) != 0;) {
        widgets::call_virtual(rdram, ctx, w, 16);
        widgets::call_virtual(rdram, ctx, w, widgets::slot_destructor, 3);
    }
}

// State 6 stands for a missing controller; while it is set, func_80082818 tests for the
// controller's return and ignores the Pak.
GAME_FUNC(func_80082808) { set_check_state(rdram, 6); }

// Watches for the controller or the Pak being removed or inserted while a dialog is up. With no
// window open it does nothing.
GAME_FUNC(func_80082818) {
    if (!window_open(rdram)) return;
    if (mem_u32(rdram, mem::pak_check_state) == 6) {
        if (abi::call(IsControllerConnected, rdram, ctx, 0) != 0) {
            // A returned controller restarts from state 2 with a fresh accessory baseline, and
            // closing the windows lets that state's handler run from the next frame.
            set_check_state(rdram, 2);
            read_accessory(rdram, ctx);
            abi::call(func_80082798, rdram, ctx);
        }
        return;
    }
    // The previous reading is kept because the queries below overwrite the byte. Two failed
    // queries in a row are needed to count the controller as missing; one that succeeds at the
    // first try skips the second.
    const uint8_t s = mem_u8(rdram, mem::pak_check_accessory);
    if (abi::call(GetControllerPakStatus, rdram, ctx, 0, mem::pak_check_accessory) == 0 &&
        abi::call(GetControllerPakStatus, rdram, ctx, 0, mem::pak_check_accessory) == 0) {
        abi::call(func_80082808, rdram, ctx);
        return;
    }
    const uint8_t f = mem_u8(rdram, mem::pak_check_accessory);
    // Acting only on a change keeps a dialog from being rebuilt each frame while the reading stays
    // the same.
    if (f == acc_present || f == s) return;
    // A Pak put back after being pulled is opened at once and the old dialogs are replaced. Even a
    // successful open is reported, as pak_changed; a failure is passed on with its own status
    // unless it equals the previous accessory value.
    if (f == acc_pushed_in && s == acc_pulled) {
        const uint32_t r = open_pak(rdram, ctx);
        abi::call(func_80082798, rdram, ctx);
        abi::call(func_80082A68, rdram, ctx, r != pak_ok && r != s ? r : pak_changed);
    } else if (f == acc_pulled) {
        // A pulled Pak makes the open dialogs outdated, so they are closed and the check resumes
        // at state 2.
        abi::call(func_80082798, rdram, ctx);
        set_check_state(rdram, 2);
    }
}

// The frame while a window is open: poll the hardware, feed the queued input to the windows, then
// draw. A nonzero answer from the windows is passed to the close handler if one is set.
GAME_FUNC(func_800829A4) {
    uint32_t c = abi::a0(ctx);
    abi::call(func_80082818, rdram, ctx);
    uint32_t count = 0;
    {
        StackFrame frame(ctx, 8);
        const uint32_t event = frame.base();
        while (abi::call(GetControllerEvent, rdram, ctx, event, 0) != 0) {
            const uint32_t r = abi::call(WidgetListSendInput, rdram, ctx, windows(rdram), mem_u32(rdram, event));
            count++;
            const uint32_t handler = mem_u32(rdram, mem::close_handler);
            if (r != 0 && handler != 0) abi::call(recomp::get_function(handler), rdram, ctx, r);
        }
    }
    // The number of events handled becomes the tick count, kept within 1 to 6: no events give 1,
    // three give 3 and nine give 6.
    const uint32_t ticks = count == 0 ? 1 : count > 6 ? 6 : count;
    recomp::store_f32(rdram, mem::ticks, static_cast<float>(ticks));
    c = abi::call(DrawWindowLayer, rdram, ctx, c);
    abi::ret(ctx, c);
}

// Turns a Pak status into its dialog. State 2 is set first, so the check starts over once the
// dialog is gone. Statuses 1 to 13 go through a table of functions, where an empty entry shows
// nothing; 14 and above share func_80082DA0.
GAME_FUNC(func_80082A68) {
    const uint32_t status = abi::a0(ctx) & 0xFFu;
    set_check_state(rdram, 2);
    if (status == 0) return;
    if (status > 13) {
        abi::call(func_80082DA0, rdram, ctx, status);
        return;
    }
    const uint32_t f = mem_u32(rdram, mem::pak_check_dialog_table + 4 * status);
    if (f != 0) abi::call(recomp::get_function(f), rdram, ctx, status);
}

// State handlers (cursor) -> cursor.
GAME_FUNC(func_80082410) {
    const uint32_t c = abi::a0(ctx);
    // The default way on, overridden below if Start is found.
    set_check_state(rdram, 2);
    bool start = false;
    {
        StackFrame frame(ctx, 8);
        const uint32_t event = frame.base();
        while (abi::call(GetControllerEvent, rdram, ctx, event, 0) != 0) {
            const uint32_t e = mem_u32(rdram, event);
            // Held counts as well as pressed, so a button that was already down before the check
            // began is noticed. The loop empties the queue even after a match.
            if (((mem_u32(rdram, e + mem::input_event::pressed) | mem_u32(rdram, e + mem::input_event::held)) & mem::button::start) != 0) start = true;
        }
    }
    if (start) {
        open_manager(rdram, ctx);
        mem_u32(rdram, mem::pak_check_result) = 2;
        set_check_state(rdram, 5);
    }
    abi::ret(ctx, c);
}

// A successful open moves on to state 4. On failure func_80082A68 sets state 2 itself and shows
// the matching dialog.
GAME_FUNC(func_800824D0) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t s = open_pak(rdram, ctx);
    if (s != pak_ok)
        abi::call(func_80082A68, rdram, ctx, s);
    else
        set_check_state(rdram, 4);
    abi::ret(ctx, c);
}

// Tests whether there is room for a save when this game has no note yet.
GAME_FUNC(func_80082534) {
    const uint32_t c = abi::a0(ctx);
    uint32_t pages;
    uint32_t s;
    {
        StackFrame frame(ctx, 8);
        // Cleared beforehand, so a call that stores nothing reads as no free pages. The value is
        // copied out before the frame is released.
        mem_u8(rdram, frame.base()) = 0;
        s = pak_call([&] { return abi::call(PakGetFreePages, rdram, ctx, frame.base(), 0); });
        pages = mem_u8(rdram, frame.base());
    }
    if (s != pak_ok)
        abi::call(func_80082A68, rdram, ctx, s);
    else if (pages > 27)
        abi::call(func_80082758, rdram, ctx);
    else
        abi::call(func_80083030, rdram, ctx, 0);
    abi::ret(ctx, c);
}

// Looks through all 16 slots for a note of this game. Finding one ends the check without testing
// space, even if free slots came before it: slot 0 free and slot 4 ours finishes at 4. Otherwise a
// free slot leads to state 3, and none leads to the dialog.
GAME_FUNC(func_800825C4) {
    const uint32_t c = abi::a0(ctx);
    bool seen_free = false;
    StackFrame frame(ctx, mem::note_state::record_size);
    const uint32_t record = frame.base();
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t s = pak_call([&] { return abi::call(PakGetFileState, rdram, ctx, record, 0, i); });
        // Statuses 5 and 9 count as a free slot; any other failure stops the scan and gets its own
        // dialog.
        if (s == 5 || s == 9) {
            seen_free = true;
            continue;
        }
        if (s != pak_ok) {
            abi::call(func_80082A68, rdram, ctx, s);
            abi::ret(ctx, c);
            return;
        }
        if (games_note(rdram, record)) {
            abi::call(func_80082758, rdram, ctx);
            abi::ret(ctx, c);
            return;
        }
    }
    if (seen_free)
        set_check_state(rdram, 3);
    else
        abi::call(func_80083008, rdram, ctx, 0);
    abi::ret(ctx, c);
}

// A nonzero answer from func_8007F7FC ends the check. Otherwise the result goes back from the
// manager's 2 to 3, and the Pak is examined again from state 2 with a new accessory baseline.
GAME_FUNC(func_800826E8) {
    const uint32_t c = abi::a0(ctx);
    if (abi::call(func_8007F7FC, rdram, ctx) != 0) {
        abi::call(func_80082758, rdram, ctx);
    } else {
        mem_u32(rdram, mem::pak_check_result) = 3;
        set_check_state(rdram, 2);
        read_accessory(rdram, ctx);
    }
    abi::ret(ctx, c);
}

// Dialogs (status).
GAME_FUNC(func_80082C5C) {
    const uint32_t status = abi::a0(ctx) & 0xFFu;
    const uint32_t r = open_pak(rdram, ctx);
    if (r != pak_ok) {
        abi::call(func_80082A68, rdram, ctx, r);
        return;
    }
    c_dialog(rdram, ctx, 10, status, {{11, fn::ReturnZero_80082B8C}});
}

GAME_FUNC(func_80082D14) {
    const uint32_t w = c_dialog(rdram, ctx, 6, abi::a0(ctx) & 0xFFu, {{7, fn::func_80082B0C}});
    abi::call(SetListSelection, rdram, ctx, w, 1);
}

// Used for statuses the table does not cover. Text 0 is tied to func_80082B0C, which ends the
// check, here and in the other dialogs that offer it.
GAME_FUNC(func_80082DA0) {
    c_dialog(rdram, ctx, 3, abi::a0(ctx) & 0xFFu, {{0, fn::func_80082B0C}, {4, fn::ReturnZero_80082B8C}});
}

GAME_FUNC(func_80082E54) {
    const uint32_t w = c_dialog(rdram, ctx, 19, abi::a0(ctx) & 0xFFu, {{7, fn::func_80082B0C}});
    abi::call(SetListSelection, rdram, ctx, w, 1);
}

// Readiness decides the title: 12 when the Pak is ready, 13 when it is not. Both dialogs offer the
// same entries.
GAME_FUNC(func_80082EE0) {
    const uint32_t status = abi::a0(ctx) & 0xFFu;
    abi::call(abi::call(IsControllerPakReady, rdram, ctx, 0) != 0 ? func_80083134 : func_8008310C, rdram, ctx,
              status);
}

// Shared dialog for lack of space: title 1 when no slot is free, title 2 when there are too few
// pages. Its middle entry opens the manager.
GAME_FUNC(func_80082F28) {
    c_dialog(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu,
           {{4, fn::ReturnZero_80082B8C}, {9, fn::func_80082B2C}, {0, fn::func_80082B0C}});
}
GAME_FUNC(func_80083008) { abi::call(func_80082F28, rdram, ctx, 1, abi::a0(ctx)); }
GAME_FUNC(func_80083030) { abi::call(func_80082F28, rdram, ctx, 2, abi::a0(ctx)); }

GAME_FUNC(func_80083058) {
    c_dialog(rdram, ctx, abi::a0(ctx), abi::a1(ctx) & 0xFFu, {{15, fn::func_80082B94}, {0, fn::func_80082B0C}});
}
GAME_FUNC(func_8008310C) { abi::call(func_80083058, rdram, ctx, 13, abi::a0(ctx)); }
GAME_FUNC(func_80083134) { abi::call(func_80083058, rdram, ctx, 12, abi::a0(ctx)); }

GAME_FUNC(func_8008315C) { c_dialog(rdram, ctx, 16, abi::a0(ctx) & 0xFFu, {{11, fn::ReturnZero_80082B8C}}); }

GAME_FUNC(func_800831DC) {
    c_dialog(rdram, ctx, 17, abi::a0(ctx) & 0xFFu, {{4, fn::func_80082BF8}, {0, fn::func_80082B0C}});
}

// Actions (parent, widget) -> 0.
GAME_FUNC(func_80082B0C) {
    abi::call(func_80082758, rdram, ctx);
    abi::ret(ctx, 0);
}

// Result 2 is set while the window is handling input, so func_80082280 returns it at the end of
// the same frame.
GAME_FUNC(func_80082B2C) {
    set_check_state(rdram, 0);
    open_manager(rdram, ctx);
    set_check_state(rdram, 5);
    mem_u32(rdram, mem::pak_check_result) = 2;
    abi::ret(ctx, 0);
}

// Runs PakCheck and, if that succeeds, opens the Pak again; a failure of either leads to the
// dialog that offers another try. The original status is passed on, not the new one.
GAME_FUNC(func_80082B94) {
    // Game memory is big-endian, so the low byte of half_5e is at offset 1: status 4 is stored as
    // 00 04.
    const uint32_t tag = mem_u8(rdram, abi::a1(ctx) + mem::widget::half_5e + 1);
    uint32_t r = abi::call(PakCheck, rdram, ctx, 0) & 0xFFu;
    if (r == 0) r = abi::call(OpenControllerPak, rdram, ctx, 0) & 0xFFu;
    abi::call(r != 0 ? func_800831DC : func_8008315C, rdram, ctx, tag);
    abi::ret(ctx, 0);
}

// Another try goes through an extra widget that is given func_80082B94 as its function, instead of
// calling it directly. Being on the window list, the widget keeps the state handlers paused.
GAME_FUNC(func_80082BF8) {
    const uint32_t entry = abi::a1(ctx);
    const uint32_t w = abi::call(PanelSetText, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::pak_manager::pause_size), 60,
                                 fn::func_80082B94);
    // func_80082B94 reads the status from the widget it is handed, so it has to be copied over
    // from the chosen entry.
    mem_u16(rdram, w + mem::widget::half_5e) = mem_u16(rdram, entry + mem::widget::half_5e);
    mem_u32(rdram, w + mem::widget::first_button_callback + 5 * 4) = fn::func_80082B80;
    abi::call(WidgetListAppend, rdram, ctx, windows(rdram), w);
    abi::ret(ctx, 0);
}

// The no-controller screen.
GAME_FUNC(func_8008335C) {
    if (abi::call(IsControllerConnected, rdram, ctx, 0) != 0) {
        abi::ret(ctx, 1);
        return;
    }
    abi::call(func_80083394, rdram, ctx);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_80083394) {
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, mem::pak_check::no_controller_picture);
    // Virtual slots 3 and 4 give the picture's width and height, used to centre it on the 320 by
    // 240 screen: 200 by 50 is placed at (60, 95). The arithmetic is signed because a picture
    // wider than 320 needs a negative x; 400 gives -40.
    const int32_t width = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, 3) & 0xFFFFu);
    const int32_t height = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, w, 4) & 0xFFFFu);
    abi::call(WidgetSetPosition, rdram, ctx, w, static_cast<uint32_t>(160 - width / 2),
              static_cast<uint32_t>(120 - height / 2));
    abi::call(WidgetListAppend, rdram, ctx, windows(rdram), w);
}

// Draws one frame of the no-controller screen, passing the drawing position along as func_80082280
// does. It reads no input and returns 4, this screen's own mode, each time.
GAME_FUNC(func_80083290) {
    const uint32_t cursor = abi::a0(ctx);
    uint32_t c = mem_u32(rdram, cursor);
    c = abi::call(UpdateSky, rdram, ctx, c, 1);
    c = call_game(rdram, ctx, FillRect, {c, 0, 0, 320, 240});
    c = abi::call(BeginImageDrawing, rdram, ctx, c, 6, abi::call(GetScreenWidth, rdram, ctx),
                  abi::call(GetScreenHeight, rdram, ctx));
    abi::call(WidgetListUpdate, rdram, ctx, windows(rdram), 1);
    c = call_game(rdram, ctx, WidgetListRender, {windows(rdram), c, 0, 0, 320, 240});
    mem_u32(rdram, cursor) = c;
    abi::ret(ctx, 4);
}

}  // namespace game
