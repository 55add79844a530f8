// The Controller Pak screens' dialogs and the actions behind their entries. Every dialog is a
// titled menu window in the screen's own dialog list, closed only by choosing an entry (B does
// nothing); every action drops the queued input of the first controller and then works on the
// current Pak screen.
#include "controller/controller.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "heap/heap.h"
#include "pak_screens/local.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace pak_screens;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

uint32_t current(uint8_t* rdram) { return mem_u32(rdram, mem::current_screen); }

// The handler passed here, func_8007CC60, removes a window from the same list that this call
// names, the dialog list of the current screen.
uint32_t open_dialog(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t capacity, uint32_t title) {
    return call_game(rdram, ctx, OpenMenuDialog, {fn::func_8007CC60, screen + mem::pak_screen::dialogs, capacity, title, 0});
}

// An entry of text k with its action; a tagged one carries a note number in +0x5E.
void entry(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t k, uint32_t action, int tag = -1) {
    // Text k is an index into the text table. A tag of -1 leaves the halfword alone, because 0 is
    // a real note number. The tag is written as a big-endian halfword, so note_of finds it in the
    // second byte.
    const uint32_t label = abi::call(NewMenuLabel, rdram, ctx, main_text(rdram, k), action, 128);
    if (tag >= 0) mem_u16(rdram, label + mem::widget::half_5e) = static_cast<uint16_t>(tag);
    abi::call(ScreenListAdd, rdram, ctx, window, label);
}

// The text is a table index, whereas a dialog's title is passed as a string address. An action of
// 0 stands for an entry without one.
struct Entry {
    uint32_t text, action;
    bool tagged;
};

void dialog(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t title, std::initializer_list<Entry> entries,
            uint32_t n = 0) {
    // The window's capacity is taken from the entry list, so adding an entry to a builder needs no
    // other change.
    const uint32_t window = open_dialog(rdram, ctx, screen, static_cast<uint32_t>(entries.size()), title);
    for (const Entry& e : entries) entry(rdram, ctx, window, e.text, e.action, e.tagged ? static_cast<int>(n) : -1);
    abi::call(CentreScreenWidgets, rdram, ctx, window);
}

// An action's start: the queued input goes, the current screen is the one worked on.
uint32_t begin_action(uint8_t* rdram, recomp_context* ctx) {
    // This call goes through the same ctx that holds the action's arguments, so actions that need
    // their entry read its note number before coming here.
    abi::call(FlushControllerInput, rdram, ctx, 0);
    return current(rdram);
}

// The note number an entry carries.
uint32_t note_of(uint8_t* rdram, uint32_t entry) { return mem_u8(rdram, entry + mem::widget::half_5e + 1); }

}  // namespace

// Two loads: the table's address, then the string pointer in slot k. Text 202 is read at table +
// 808. The index must lie within the table.
uint32_t main_text(uint8_t* rdram, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * k); }

GAME_FUNC(func_8007CC60) {
    const uint32_t window = abi::a0(ctx);
    abi::call(FlushControllerInput, rdram, ctx, 0);
    abi::call(func_8007D794, rdram, ctx, current(rdram), window);
}

// The window leaves the list before its destructor runs, so the list does not keep a pointer to a
// destroyed widget. A null window skips the destructor.
GAME_FUNC(func_8007D794) {
    const uint32_t screen = abi::a0(ctx), window = abi::a1(ctx);
    abi::call(WidgetListRemove, rdram, ctx, screen + mem::pak_screen::dialogs, window);
    if (window != 0) widgets::call_virtual(rdram, ctx, window, widgets::slot_destructor, 3);
}

// Dialog builders.
GAME_FUNC(func_8007DFD8) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 202), {{204, fn::func_8007CA24, false}});
}

GAME_FUNC(func_8007E108) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 483), {{204, fn::func_8007CA9C, false}});
}

GAME_FUNC(func_8007E264) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 417), {{415, fn::func_8007CA24, false}});
}

// Readiness selects only the title, text 412 or 413; both branches end in func_8007E1C4 with the
// same two entries.
GAME_FUNC(func_8007E2D8) {
    const uint32_t screen = abi::a0(ctx);
    abi::call(abi::call(IsControllerPakReady, rdram, ctx, 0) != 0 ? func_8007E17C : func_8007E1A0, rdram, ctx, screen);
}

GAME_FUNC(func_8007E17C) { abi::call(func_8007E1C4, rdram, ctx, abi::a0(ctx), main_text(rdram, 412)); }
GAME_FUNC(func_8007E1A0) { abi::call(func_8007E1C4, rdram, ctx, abi::a0(ctx), main_text(rdram, 413)); }

// Entry 414 leads to the file system check, entry 415 to leaving the screen by way of
// func_8007E5D4.
GAME_FUNC(func_8007E1C4) {
    dialog(rdram, ctx, abi::a0(ctx), abi::a1(ctx), {{414, fn::func_8007C79C, false}, {415, fn::func_8007CC98, false}});
}

// Shown when the check fails. Entry 420 runs the check again after a delay, so this dialog can
// come back repeatedly until the check succeeds or the player leaves.
GAME_FUNC(func_8007E3F0) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 418), {{420, fn::func_8007C7D8, false}, {415, fn::func_8007CA24, false}});
}

GAME_FUNC(func_8007E490) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 419), {{176, fn::func_8007C734, false}});
}

GAME_FUNC(func_8007E04C) {
    const uint32_t screen = abi::a0(ctx);
    // The Pak is reopened first; on failure the status is stored and func_8007D854 takes over, so
    // the dialog is not built.
    const uint32_t status = open_pak(rdram, ctx);
    if (status != pak_ok) {
        mem_u8(rdram, screen + mem::pak_screen::status) = static_cast<uint8_t>(status);
        abi::call(func_8007D854, rdram, ctx, screen);
        return;
    }
    dialog(rdram, ctx, screen, main_text(rdram, 174), {{176, fn::func_8007C734, false}});
}

GAME_FUNC(func_8007E320) {
    // The title shows n + 1 while the tag keeps n: note 0 is announced as 1, and its delete entry
    // still deletes 0.
    const uint32_t screen = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    // The player counts notes from 1.
    call_game(rdram, ctx, sprintf, {mem::text_buffer, main_text(rdram, 189), n + 1});
    dialog(rdram, ctx, screen, mem::text_buffer, {{190, fn::func_8007C9E8, true}, {415, fn::func_8007CA24, false}}, n);
}

// Asks for confirmation: the note number moves from the chosen entry to the new dialog's tagged
// entry, whose action deletes that note.
GAME_FUNC(func_8007C814) {
    const uint32_t n = note_of(rdram, abi::a1(ctx));
    const uint32_t screen = begin_action(rdram, ctx);
    dialog(rdram, ctx, screen, main_text(rdram, 372), {{373, fn::func_8007C9E8, true}, {374, 0, false}}, n);
    abi::ret(ctx, 0);
}

// The same hand-over of the note number, but the tagged entry leads to the screen's own
// slot_note_chosen method instead of a deletion.
GAME_FUNC(func_8007C8D8) {
    const uint32_t n = note_of(rdram, abi::a1(ctx));
    const uint32_t screen = begin_action(rdram, ctx);
    dialog(rdram, ctx, screen, main_text(rdram, 410), {{411, fn::func_8007C99C, true}, {374, 0, false}}, n);
    abi::ret(ctx, 0);
}

// The three entries explain through a further dialog, open the Pak manager, or leave.
// func_8007EFF8 differs in its title and in the text of that further dialog.
GAME_FUNC(func_8007EF34) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 183),
           {{182, fn::func_8007CB50, false}, {185, fn::func_8007C770, false}, {186, fn::func_8007CA24, false}});
}

GAME_FUNC(func_8007EFF8) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 392),
           {{182, fn::func_8007CBD8, false}, {185, fn::func_8007C770, false}, {186, fn::func_8007CA24, false}});
}

// The save screen's message after a write.
GAME_FUNC(func_8007EEC0) {
    dialog(rdram, ctx, abi::a0(ctx), main_text(rdram, 422), {{176, fn::func_8007CA50, false}});
}

// Entry actions (parent, entry) -> 0.
GAME_FUNC(func_8007CA24) {
    abi::call(func_8007D700, rdram, ctx, begin_action(rdram, ctx));
    abi::ret(ctx, 0);
}
GAME_FUNC(func_8007D700) { set_state(rdram, abi::a0(ctx), st_leave); }

GAME_FUNC(func_8007CC98) {
    abi::call(func_8007D7D8, rdram, ctx, begin_action(rdram, ctx));
    abi::ret(ctx, 0);
}
// Unlike func_8007D700, this calls func_8007E5D4 on the screen before the state changes.
GAME_FUNC(func_8007D7D8) {
    const uint32_t screen = abi::a0(ctx);
    abi::call(func_8007E5D4, rdram, ctx, screen);
    set_state(rdram, screen, st_leave);
}

// Runs func_8007E610 and then the ordinary leaving action. That action flushes the input again and
// looks the screen up itself, so the arguments passed on to it are not used.
GAME_FUNC(func_8007CA9C) {
    const uint32_t screen = begin_action(rdram, ctx);
    abi::call(func_8007E610, rdram, ctx, screen);
    abi::call(func_8007CA50, rdram, ctx, abi::a0(ctx), abi::a1(ctx));
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007CA50) {
    const uint32_t screen = begin_action(rdram, ctx);
    abi::call(func_8007E5D4, rdram, ctx, screen);
    set_state(rdram, screen, st_leave);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007C734) {
    abi::call(func_8007D5F0, rdram, ctx, begin_action(rdram, ctx));
    abi::ret(ctx, 0);
}
// The state becomes st_open whether or not the Pak opened; the stored status byte carries the
// outcome.
GAME_FUNC(func_8007D5F0) {
    const uint32_t screen = abi::a0(ctx);
    mem_u8(rdram, screen + mem::pak_screen::status) = static_cast<uint8_t>(open_pak(rdram, ctx));
    set_state(rdram, screen, st_open);
}

GAME_FUNC(func_8007C79C) {
    abi::call(func_8007D63C, rdram, ctx, begin_action(rdram, ctx));
    abi::ret(ctx, 0);
}
// Turns child updates back on, which func_8007D748 switches off for its delay. A nonzero check
// result brings the retry dialog, zero the one whose entry reopens the Pak.
GAME_FUNC(func_8007D63C) {
    const uint32_t screen = abi::a0(ctx);
    mem_u32(rdram, screen + mem::pak_screen::update_children) = 1;
    const uint32_t failed = abi::call(PakCheck, rdram, ctx, 0);
    abi::call(failed != 0 ? func_8007E3F0 : func_8007E490, rdram, ctx, screen);
}

GAME_FUNC(func_8007C7D8) {
    abi::call(func_8007D748, rdram, ctx, begin_action(rdram, ctx));
    abi::ret(ctx, 0);
}
GAME_FUNC(func_8007D748) {
    const uint32_t screen = abi::a0(ctx);
    // A delay in the dialog list: it closes itself after 60 frames and repairs when deleted.
    const uint32_t delay =
        abi::call(PanelSetText, rdram, ctx, abi::call(operator_new, rdram, ctx, 128), 60, fn::func_8007C79C);
    abi::call(WidgetListAppend, rdram, ctx, screen + mem::pak_screen::dialogs, delay);
    // Children stay without updates while the delay runs; the delay's action reaches
    // func_8007D63C, which sets this back to 1.
    mem_u32(rdram, screen + mem::pak_screen::update_children) = 0;
}

GAME_FUNC(func_8007C9E8) {
    const uint32_t n = note_of(rdram, abi::a1(ctx));
    abi::call(func_8007D68C, rdram, ctx, begin_action(rdram, ctx), n);
    abi::ret(ctx, 0);
}
// pak_call repeats the deletion once after a bad read. The final status is stored either way:
// success goes to st_open, any other result to st_status.
GAME_FUNC(func_8007D68C) {
    const uint32_t screen = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    const uint32_t status = pak_call([&] { return abi::call(PakDeleteFile, rdram, ctx, 0, n); });
    mem_u8(rdram, screen + mem::pak_screen::status) = static_cast<uint8_t>(status);
    set_state(rdram, screen, status != pak_ok ? st_status : st_open);
}

GAME_FUNC(func_8007C99C) {
    const uint32_t n = note_of(rdram, abi::a1(ctx));
    const uint32_t screen = begin_action(rdram, ctx);
    // A virtual call, so each screen class decides what choosing a note means.
    widgets::call_virtual(rdram, ctx, screen, slot_note_chosen, n);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007CAE8) {
    abi::call(func_8007D70C, rdram, ctx, begin_action(rdram, ctx));
    abi::ret(ctx, 0);
}
// The panel may have no such child, in which case nothing happens.
GAME_FUNC(func_8007D70C) {
    const uint32_t page = abi::call(GetScreenChild80, rdram, ctx, mem_u32(rdram, abi::a0(ctx) + mem::pak_screen::panel));
    if (page != 0) widgets::call_virtual(rdram, ctx, page, 15);
}

GAME_FUNC(func_8007CB14) {
    widgets::call_virtual(rdram, ctx, begin_action(rdram, ctx), slot_empty_chosen);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007C770) {
    abi::call(func_8007D5A0, rdram, ctx, begin_action(rdram, ctx));
    abi::ret(ctx, 0);
}
// The manager gets 1 and 0 for its two result words, position (87, 23) and layout flag 1. The
// screen then records that the manager is open and goes idle.
GAME_FUNC(func_8007D5A0) {
    const uint32_t screen = abi::a0(ctx);
    abi::call_at(rdram, ctx, fn::func_8007F598, {1, 0, 87, 23, 1});
    mem_u8(rdram, screen + mem::pak_screen::manager_open) = 1;
    set_state(rdram, screen, st_idle);
}

// Replaces the choice with a one-entry message; its entry reopens the Pak through func_8007C734.
GAME_FUNC(func_8007CB50) {
    const uint32_t screen = begin_action(rdram, ctx);
    dialog(rdram, ctx, screen, main_text(rdram, 394), {{176, fn::func_8007C734, false}});
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007CBD8) {
    const uint32_t screen = begin_action(rdram, ctx);
    dialog(rdram, ctx, screen, main_text(rdram, 393), {{176, fn::func_8007C734, false}});
    abi::ret(ctx, 0);
}

}  // namespace game
