// PakScreen: the base of the Controller Pak save and load screens. It opens the Pak in the
// first controller, reads the game's notes one a frame, shows a page per intact save, follows
// the Pak being pulled out and pushed in, and turns every Pak error into a dialog. What a page
// offers and what choosing a note does is the subclasses' (their virtual slots 25 to 33).
#include "controller/controller.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "pak_screens/local.h"
#include "queues/queues.h"
#include "save/save.h"
#include "screens/screens.h"
#include "memory/prelude.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace pak_screens;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

bool dialog_open(uint8_t* rdram, uint32_t self) { return mem_u32(rdram, self + mem::pak_screen::dialogs + mem::widget_list::last) != 0; }

void slot_call(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t slot, uint32_t x = 0) {
    widgets::call_virtual(rdram, ctx, self, slot, x);
}

void play(uint8_t* rdram, recomp_context* ctx, uint32_t sound) {
    // Arguments travel as integer words, so the 1.0 is passed as its bit pattern; a plain
    // conversion would pass the integer 1.
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, sound, 0, abi::float_bits(1.0f), 30, 0});
}

// Called again after widgets are added, so that a new panel or page takes on the screen's current
// alpha too.
void copy_alpha(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    abi::call(WidgetSetAlphaTree, rdram, ctx, self, mem_u8(rdram, self + mem::widget::alpha));
}

// Idle is set before the dialog is built, which stops the scan at this note and leaves
// func_8007E320 free to choose another state.
void damaged_note(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t n) {
    set_state(rdram, self, st_idle);
    abi::call_at(rdram, ctx, fn::func_8007E320, {self, n & 0xFFu});
}

// The message window the screen shows while it works: a titled one-line window (its line the
// checking text), beside the in-game menu when that is open. The screen draws it itself.
void show_message(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t title) {
    // The message pointer is overwritten further down without a look at its old value, so callers
    // must make sure it is 0: func_8007E7AC tests it, and func_8007DE2C deletes the old window
    // first.
    const uint32_t window = abi::call(operator_new, rdram, ctx, window_size);
    StackFrame colours(ctx, 8);
    for (uint32_t k = 0; k < 4; k++) {
        mem_u8(rdram, colours.base() + k) = k == 3 ? 255 : 225;
        mem_u8(rdram, colours.base() + 4 + k) = 0;
    }
    call_game(rdram, ctx, ItemWindowLayout, {window, 1, title, 100, colours.base(), colours.base() + 4, 1, 0, 0});
    mem_u32(rdram, self + mem::pak_screen::message) = window;
    if (mem_u32(rdram, mem::smode_main_window) != 0) abi::call(WidgetMoveBy, rdram, ctx, window, 25, 0);
    const uint32_t label = abi::call(TextLabelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, label_size),
                                     mem::checking_text, 4);
    abi::call(ScreenListAdd, rdram, ctx, window, label);
    abi::call(CentreScreenWidgets, rdram, ctx, window);
}

// Takes every dialog off the list, tells it B and deletes it: no entry's action runs. The
// repair's delay calls its repair back when deleted, so its callback goes first (a repair on a
// pulled Pak, or on a screen being deleted, would open a dialog nobody asked for), and the
// children it had paused update again.
void close_dialogs(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    for (uint32_t d; (d = abi::call(WidgetListPopLast, rdram, ctx, self + mem::pak_screen::dialogs)) != 0;) {
        if (mem_u32(rdram, d + mem::widget::vtable) == mem::timed_group_detail_vtable) {
            mem_u32(rdram, d + mem::widget::first_button_callback + 4 * 4) = 0;
            mem_u32(rdram, self + mem::pak_screen::update_children) = 1;
        }
        widgets::call_virtual(rdram, ctx, d, 16);
        widgets::call_virtual(rdram, ctx, d, widgets::slot_destructor, 3);
    }
}

}  // namespace

GAME_FUNC(PakScreenInit) {
    const uint32_t self = abi::a0(ctx), x = abi::a1(ctx) & 0xFFFFu, y = abi::a2(ctx) & 0xFFFFu;
    const uint32_t finish = abi::a3(ctx), leave = abi::arg(rdram, ctx, 4), picture = abi::arg(rdram, ctx, 5);
    const uint32_t colours[3] = {abi::arg(rdram, ctx, 6), abi::arg(rdram, ctx, 7), abi::arg(rdram, ctx, 8)};
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::pak_screen_vtable_word;
    const uint32_t to[3] = {mem::pak_screen::colour1, mem::pak_screen::colour2, mem::pak_screen::colour3};
    for (int c = 0; c < 3; c++)
        for (uint32_t k = 0; k < 4; k++) mem_u8(rdram, self + to[c] + k) = mem_u8(rdram, colours[c] + k);
    mem_u32(rdram, self + mem::pak_screen::update_children) = 1;
    mem_u8(rdram, self + mem::widget::alpha) = 0;
    // A zero block pointer means the slot has no save buffer yet: func_8007D9A4 then allocates
    // one, and PakScreenDestroy skips the slot.
    for (uint32_t k = 0; k < mem::pak_screen::slot_count * mem::pak_screen::slot_size; k += 4) mem_u32(rdram, self + mem::pak_screen::slots + k) = 0;
    mem_u32(rdram, self + mem::pak_screen::panel) = 0;
    mem_u32(rdram, self + mem::pak_screen::options) = 0;
    // Clears the whole run of bytes from state through built, so fields laid out between them
    // start at 0 as well. State 0 selects func_8007D804 in the update, so the first pass opens the
    // Pak.
    for (uint32_t k = mem::pak_screen::state; k <= mem::pak_screen::built; k++) mem_u8(rdram, self + k) = 0;
    mem_u32(rdram, self + mem::pak_screen::finish_action) = finish;
    mem_u32(rdram, self + mem::pak_screen::leave_action) = leave;
    mem_u16(rdram, self + mem::pak_screen::origin_x) = static_cast<uint16_t>(x);
    mem_u16(rdram, self + mem::pak_screen::origin_y) = static_cast<uint16_t>(y);
    mem_u32(rdram, self + mem::pak_screen::picture_id) = picture;
    mem_u32(rdram, self + mem::pak_screen::message) = 0;
    mem_u8(rdram, self + mem::pak_screen::scanned) = 0;
    mem_u32(rdram, self + mem::pak_screen::picture) = 0;
    // A first reading gives func_8007DC3C a real old value to compare with when it starts polling.
    abi::call(GetControllerPakStatus, rdram, ctx, 0, self + mem::pak_screen::accessory);
    // The dialog list hands the widget layer's current list word back unchanged.
    abi::call(WidgetListInit, rdram, ctx, self + mem::pak_screen::dialogs, mem_u32(rdram, mem::widget_font));
    abi::call(BuildCrcTable, rdram, ctx);
    abi::call(func_8007E7AC, rdram, ctx, self);
    abi::ret(ctx, self);
}

GAME_FUNC(PakScreenDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    // Back to the base table: the subclass's part is already gone, so virtual calls made during
    // the teardown must land in PakScreen's own slots.
    mem_u32(rdram, self + mem::widget::vtable) = mem::pak_screen_vtable_word;
    abi::call(FreeCrcTable, rdram, ctx);
    for (uint32_t n = 0; n < mem::pak_screen::slot_count; n++) {
        const uint32_t slot = self + mem::pak_screen::slots + mem::pak_screen::slot_size * n;
        const uint32_t block = mem_u32(rdram, slot);
        if (block == 0) continue;
        abi::call(HeapFree, rdram, ctx, block, mem::pak_screens_source_tag, 0);
        mem_u32(rdram, slot) = 0;
    }
    abi::call(func_8007E610, rdram, ctx, self);
    const uint32_t picture = mem_u32(rdram, self + mem::pak_screen::picture);
    // The image address is taken from the picture widget, a child of this screen, so it has to be
    // queued before WidgetGroupDestroy runs.
    if (picture != 0 && mem_u32(rdram, picture + mem::widget::image) != 0)
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, picture + mem::widget::image, 4, 0);
    abi::call(func_8007E5D4, rdram, ctx, self);
    close_dialogs(rdram, ctx, self);
    // The list is part of the screen, not an allocation of its own, and gets 2 where windows from
    // operator_new get 3. The group's destructor comes last because `flags` may have it free the
    // screen itself.
    abi::call(WidgetListDestroy, rdram, ctx, self + mem::pak_screen::dialogs, 2);
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(func_8007CFC4) {
    const uint32_t self = abi::a0(ctx);
    // An open dialog holds up the state machine: only the accessory poll and the dialog list run.
    // The poll goes first and may close every dialog, so the list can be empty by the time it is
    // updated.
    if (dialog_open(rdram, self)) {
        abi::call(func_8007DC3C, rdram, ctx, self);
        abi::call(WidgetListUpdate, rdram, ctx, self + mem::pak_screen::dialogs, 1);
        return;
    }
    copy_alpha(rdram, ctx, self);
    if (mem_u32(rdram, self + mem::pak_screen::update_children) != 0) {
        uint32_t times = 1;
        // With the in-game menu open the children are updated by the tick count: 0.5 gives no
        // update and 2.0 gives two. Without that menu they are updated once per call.
        if (mem_u32(rdram, mem::smode_main_window) != 0) {
            const float step = recomp::load_f32(rdram, mem::ticks);
            times = step < 1.0f ? 0u : to_unsigned(step);
        }
        for (uint32_t i = 0; i < times; i++) abi::call(WidgetUpdateChildren, rdram, ctx, self);
    }
    // Indexed by the state byte, so the order must follow the state numbers. Index 7 has no work
    // to do, and values of 12 or more are ignored.
    static constexpr GameFunction handlers[12] = {func_8007D804, func_8007D854, func_8007D910, func_8007D9A4,
                                                  func_8007DB98, func_8007DD7C, func_8007DDC0, nullptr,
                                                  func_8007DDF4, func_8007DE2C, func_8007DF18, func_8007DF6C};
    const uint8_t s = state_of(rdram, self);
    if (s < 12 && handlers[s] != nullptr) abi::call(handlers[s], rdram, ctx, self);
    // Read after the handler has run, so a handler, and the finish or leave action it calls, must
    // leave the screen allocated. The message is not a child and copy_alpha doesn't reach it; it
    // is kept opaque here even while the screen's own alpha is 0.
    const uint32_t message = mem_u32(rdram, self + mem::pak_screen::message);
    if (message != 0) abi::call(WidgetSetAlphaTree, rdram, ctx, message, 255);
}

// Opens the Pak and only records the result. func_8007D854 turns it into a dialog or the next
// step.
GAME_FUNC(func_8007D804) {
    const uint32_t self = abi::a0(ctx);
    mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(open_pak(rdram, ctx));
    set_state(rdram, self, st_status);
}

GAME_FUNC(func_8007D854) {
    const uint32_t self = abi::a0(ctx);
    // Set first because the calls below may choose another state: func_8007DFCC moves on to
    // st_wait, which leads to the scan.
    set_state(rdram, self, st_idle);
    switch (mem_u8(rdram, self + mem::pak_screen::status)) {
        case pak_ok: abi::call(func_8007DFCC, rdram, ctx, self); break;
        case pak_none: abi::call_at(rdram, ctx, fn::func_8007DFD8, {self}); break;
        case pak_changed: slot_call(rdram, ctx, self, slot_pak_changed); break;
        case pak_inconsistent:
        case pak_dead: abi::call_at(rdram, ctx, fn::func_8007E2D8, {self}); break;
        case pak_wrong_accessory: abi::call_at(rdram, ctx, fn::func_8007E108, {self}); break;
        default: abi::call_at(rdram, ctx, fn::func_8007E264, {self}); break;
    }
}

GAME_FUNC(func_8007DFCC) { set_state(rdram, abi::a0(ctx), st_wait); }
GAME_FUNC(func_8007DC30) { set_state(rdram, abi::a0(ctx), st_no_controller); }

GAME_FUNC(func_8007D910) {
    const uint32_t self = abi::a0(ctx);
    abi::call(func_8007E7AC, rdram, ctx, self);
    // `before` is the count on entry: ten calls see 0 to 9 and return, and the eleventh sees 10
    // and goes on. The counter is global, not part of the screen, so it is put back to 0 for the
    // next wait.
    const uint16_t before = mem_u16(rdram, mem::wait_frames);
    mem_u16(rdram, mem::wait_frames) = static_cast<uint16_t>(before + 1);
    if (before <= 9) return;
    mem_u16(rdram, mem::wait_frames) = 0;
    mem_u8(rdram, self + mem::pak_screen::scan_counter) = 0;
    mem_u8(rdram, self + mem::pak_screen::saves_found) = 0;
    set_state(rdram, self, st_scan);
    // The panel and the options list are made the first time and kept after that, when
    // func_8007E5D4 clears the pages instead. The alpha is copied afterwards so that it covers
    // newly made widgets before the subclass's hook runs.
    abi::call(mem_u8(rdram, self + mem::pak_screen::built) != 0 ? func_8007E5D4 : func_8007E658, rdram, ctx, self);
    copy_alpha(rdram, ctx, self);
    slot_call(rdram, ctx, self, slot_panels_built);
}

// Looks at one note per call. A note has to pass each check in turn before it gets a page: its
// state reads well, it belongs to the game, its data reads well and the save is valid.
GAME_FUNC(func_8007D9A4) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t n = mem_u8(rdram, self + mem::pak_screen::scan_counter);
    mem_u8(rdram, self + mem::pak_screen::scan_counter) = static_cast<uint8_t>(n + 1);
    if (n >= mem::pak_screen::slot_count) {
        // `scanned` is what lets func_8007D1C0 draw the children. The hook runs before st_idle is
        // set, so a state chosen inside it would be lost.
        mem_u8(rdram, self + mem::pak_screen::scanned) = 1;
        slot_call(rdram, ctx, self, slot_scan_finished);
        set_state(rdram, self, st_idle);
        return;
    }
    StackFrame locals(ctx, mem::note_state::record_size);
    const uint32_t record = locals.base();
    uint32_t status = abi::call(PakGetFileState, rdram, ctx, record, 0, n) & 0xFFu;
    // A bad read gets one more try, and a good second result goes on below like a good first one.
    // Only a repeated bad read is reported as damage.
    if (status == pak_bad_read) {
        status = abi::call(PakGetFileState, rdram, ctx, record, 0, n) & 0xFFu;
        mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(status);
        if (status == pak_bad_read) {
            damaged_note(rdram, ctx, self, n);
            return;
        }
    }
    mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(status);
    // Empty notes, other errors and notes of other games are passed over without a dialog; the
    // counter has already moved, so the next call looks at n + 1.
    if (status != pak_ok || !games_note(rdram, record)) return;
    const uint32_t slot = self + mem::pak_screen::slots + mem::pak_screen::slot_size * n;
    // A buffer left from an earlier scan is used again, so a slot holds at most one block until
    // PakScreenDestroy frees it.
    if (mem_u32(rdram, slot) == 0)
        mem_u32(rdram, slot) = abi::call(HeapAlloc, rdram, ctx, note_block_size, mem::pak_screens_source_tag, 0);
    const uint32_t block = mem_u32(rdram, slot);
    auto read = [&] { return call_game(rdram, ctx, PakReadFile, {block, n, 0, note_block_size, 0}) & 0xFFu; };
    status = read();
    mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(status);
    if (status == pak_bad_read) {
        mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(read());
        damaged_note(rdram, ctx, self, n);
        return;
    }
    // Errors other than a bad read go to st_status, where func_8007D854 picks the answer for the
    // status just stored. A later scan starts from note 0, as func_8007D910 resets the counter.
    if (status != pak_ok) {
        set_state(rdram, self, st_status);
        return;
    }
    if (abi::call(IsSaveBufferValid, rdram, ctx, block) == 0) {
        damaged_note(rdram, ctx, self, n);
        return;
    }
    // The slot has to be set up over the block first, because func_8007E504 makes the page from
    // the slot.
    abi::call(SetSaveLayout, rdram, ctx, block, slot);
    abi::call(func_8007E504, rdram, ctx, self, slot, n);
    mem_u8(rdram, self + mem::pak_screen::saves_found) = static_cast<uint8_t>(mem_u8(rdram, self + mem::pak_screen::saves_found) + 1);
}

GAME_FUNC(func_8007DB98) {
    const uint32_t self = abi::a0(ctx);
    abi::call(func_8007E610, rdram, ctx, self);
    // While the manager is open the screen leaves the polling to it and only waits for
    // manager_result, which func_80081188 sets when the manager closes.
    if (mem_u8(rdram, self + mem::pak_screen::manager_open) == 0) {
        abi::call(func_8007DC3C, rdram, ctx, self);
        return;
    }
    if (mem_u32(rdram, mem::manager_result) == 0) return;
    // The notes may have changed under the manager, so the Pak is opened and scanned again. A quit
    // chosen in the manager overrides this with st_finish.
    set_state(rdram, self, st_open);
    mem_u8(rdram, self + mem::pak_screen::manager_open) = 0;
    if (mem_u32(rdram, mem::manager_quit) != 0) set_state(rdram, self, st_finish);
}

// st_done is written after the action, so it replaces any state the action sets. func_8007DDC0
// writes it before its action, and there the action's choice stands.
GAME_FUNC(func_8007DD7C) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t finish = mem_u32(rdram, self + mem::pak_screen::finish_action);
    if (finish != 0) widgets::call_callback(rdram, ctx, finish, self);
    mem_u32(rdram, mem::current_screen) = 0;
    set_state(rdram, self, st_done);
}

GAME_FUNC(func_8007DDC0) {
    const uint32_t self = abi::a0(ctx);
    set_state(rdram, self, st_done);
    const uint32_t leave = mem_u32(rdram, self + mem::pak_screen::leave_action);
    if (leave != 0) widgets::call_callback(rdram, ctx, leave, self);
    mem_u32(rdram, mem::current_screen) = 0;
}

GAME_FUNC(func_8007DDF4) {
    const uint32_t self = abi::a0(ctx);
    if (abi::call(IsControllerConnected, rdram, ctx, 0) != 0) abi::call(func_8007DC00, rdram, ctx, self);
}

GAME_FUNC(func_8007DE2C) {
    const uint32_t self = abi::a0(ctx);
    // func_8007DF18 counts this down over twenty calls and acts on the twenty-first, so the
    // working message stays up for a while before the first hook runs.
    mem_u8(rdram, self + mem::pak_screen::countdown) = 20;
    abi::call(func_8007E610, rdram, ctx, self);
    // The working window is the checking window with its own title.
    show_message(rdram, ctx, self, mem::working_title);
    set_state(rdram, self, st_work_first);
}

GAME_FUNC(func_8007DF18) {
    const uint32_t self = abi::a0(ctx);
    const uint8_t c = mem_u8(rdram, self + mem::pak_screen::countdown);
    if (c != 0) {
        mem_u8(rdram, self + mem::pak_screen::countdown) = static_cast<uint8_t>(c - 1);
        return;
    }
    // State and countdown are renewed before the hook is called, so whatever the hook sets itself
    // is kept. It receives the number in writing_note.
    set_state(rdram, self, st_work_second);
    mem_u8(rdram, self + mem::pak_screen::countdown) = 20;
    slot_call(rdram, ctx, self, slot_first_countdown, mem_u8(rdram, self + mem::pak_screen::writing_note));
}

GAME_FUNC(func_8007DF6C) {
    const uint32_t self = abi::a0(ctx);
    const uint8_t c = mem_u8(rdram, self + mem::pak_screen::countdown);
    if (c != 0) {
        mem_u8(rdram, self + mem::pak_screen::countdown) = static_cast<uint8_t>(c - 1);
        return;
    }
    // Nothing here leaves st_work_second, and the countdown stays at 0, so the hook must choose
    // the next state or it will be called again on the next pass.
    abi::call(func_8007E610, rdram, ctx, self);
    slot_call(rdram, ctx, self, slot_second_countdown);
}

GAME_FUNC(func_8007DC3C) {
    const uint32_t self = abi::a0(ctx);
    if (state_of(rdram, self) == st_no_controller) return;
    // Read before the query, which writes the new value over the same byte. Two failed queries in
    // a row are needed before the controller counts as gone.
    const uint8_t old = mem_u8(rdram, self + mem::pak_screen::accessory);
    if (abi::call(GetControllerPakStatus, rdram, ctx, 0, self + mem::pak_screen::accessory) == 0 &&
        abi::call(GetControllerPakStatus, rdram, ctx, 0, self + mem::pak_screen::accessory) == 0) {
        abi::call(func_8007DC30, rdram, ctx, self);
        return;
    }
    const uint8_t now = mem_u8(rdram, self + mem::pak_screen::accessory);
    if (now == old || now == acc_present) return;
    if (now == acc_pushed_in && old == acc_pulled) {
        // A Pak pushed in after being pulled is opened at once, and the old pages and dialogs are
        // then closed. Success is stored as pak_changed so that the subclass's slot hears of it;
        // an error goes to its own dialog.
        const uint32_t status = open_pak(rdram, ctx);
        abi::call(func_8007E890, rdram, ctx, self);
        mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(status != pak_ok ? status : pak_changed);
        set_state(rdram, self, st_status);
        return;
    }
    if (now == acc_pulled) abi::call(func_8007DC00, rdram, ctx, self);
}

// Calls the opening handler directly after setting st_open, so the Pak is tried within the same
// pass and the state ends as st_status. With the Pak pulled out, the next pass answers whatever
// open_pak returned.
GAME_FUNC(func_8007DC00) {
    const uint32_t self = abi::a0(ctx);
    abi::call(func_8007E890, rdram, ctx, self);
    set_state(rdram, self, st_open);
    abi::call(func_8007D804, rdram, ctx, self);
}

// Drops pending input, the pages and the dialogs together. The message window and the save buffers
// are left alone.
GAME_FUNC(func_8007E890) {
    const uint32_t self = abi::a0(ctx);
    abi::call(FlushControllerInput, rdram, ctx, 0);
    abi::call(func_8007E5D4, rdram, ctx, self);
    close_dialogs(rdram, ctx, self);
}

// Makes the widgets that all pages share. The panel covers 219 by 192 from the origin, the same
// rectangle func_8007E504 gives each page, so the two sets of numbers must change together.
GAME_FUNC(func_8007E658) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t x = mem_u16(rdram, self + mem::pak_screen::origin_x), y = mem_u16(rdram, self + mem::pak_screen::origin_y);
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, mem_u32(rdram, self + mem::pak_screen::picture_id));
    mem_u32(rdram, self + mem::pak_screen::picture) = abi::call(WidgetAddImage, rdram, ctx, self, image, x + 65, y);
    const uint32_t panel = call_game(rdram, ctx, func_8002B86C,
                                     {abi::call(operator_new, rdram, ctx, page_panel_size), x, y, x + 219, y + 192});
    mem_u32(rdram, self + mem::pak_screen::panel) = panel;
    // The panel is made from coordinates alone, without the screen, so it has to be added as a
    // child for updating and drawing to reach it.
    widgets::call_virtual(rdram, ctx, self, widgets::slot_add_child, panel);
    auto c = [&](uint32_t colour, uint32_t k) { return static_cast<uint32_t>(mem_u8(rdram, self + colour + k)); };
    const uint32_t list = call_game(rdram, ctx, WidgetAddImageList,
                                    {self, 4, x + 170, y + 156, 0, 0, 320, 240, c(mem::pak_screen::colour1, 0), c(mem::pak_screen::colour1, 1),
                                     c(mem::pak_screen::colour1, 2), c(mem::pak_screen::colour1, 3), 0});
    mem_u32(rdram, self + mem::pak_screen::options) = list;
    abi::call(ListSetLayout, rdram, ctx, list, 1);
    call_game(rdram, ctx, WidgetArrangeEntries,
              {list, c(mem::pak_screen::colour2, 0), c(mem::pak_screen::colour2, 1), c(mem::pak_screen::colour2, 2), c(mem::pak_screen::colour2, 3), c(mem::pak_screen::colour3, 0),
               c(mem::pak_screen::colour3, 1), c(mem::pak_screen::colour3, 2), c(mem::pak_screen::colour3, 3), 15});
    mem_u8(rdram, self + mem::pak_screen::built) = 1;
}

GAME_FUNC(func_8007E504) {
    const uint32_t self = abi::a0(ctx), slot = abi::a1(ctx), n = abi::a2(ctx) & 0xFFu;
    const uint32_t x = mem_u16(rdram, self + mem::pak_screen::origin_x), y = mem_u16(rdram, self + mem::pak_screen::origin_y);
    StackFrame locals(ctx, 8);
    const uint32_t rect = locals.base();
    mem_u16(rdram, rect + mem::edge_rect::left) = static_cast<uint16_t>(x);
    mem_u16(rdram, rect + mem::edge_rect::top) = static_cast<uint16_t>(y);
    mem_u16(rdram, rect + mem::edge_rect::right) = static_cast<uint16_t>(x + 219);
    mem_u16(rdram, rect + mem::edge_rect::bottom) = static_cast<uint16_t>(y + 192);
    const uint32_t page = abi::call_at(rdram, ctx, fn::func_800812A0,
                                       {abi::call(operator_new, rdram, ctx, info_page_size), slot, rect,
                                        self + mem::pak_screen::colour1});
    const uint32_t panel = mem_u32(rdram, self + mem::pak_screen::panel);
    const uint32_t r = abi::call(ScreenDispatch, rdram, ctx, panel, page);
    // The note number and the alpha are in place before the hook runs, so the subclass can tell
    // which note the page belongs to. Only a nonzero answer passes ScreenDispatch's result on to
    // func_8002BFE8.
    mem_u16(rdram, page + mem::widget::half_5e) = static_cast<uint16_t>(n);
    copy_alpha(rdram, ctx, self);
    if (widgets::call_virtual(rdram, ctx, self, slot_page_added, page) != 0)
        abi::call(func_8002BFE8, rdram, ctx, panel, r);
}

GAME_FUNC(func_8007E5D4) {
    const uint32_t self = abi::a0(ctx);
    // Before func_8007E658 has run, the panel and the options list are 0. The test lets
    // PakScreenDestroy call this on a screen that never got that far.
    if (mem_u8(rdram, self + mem::pak_screen::built) == 0) return;
    abi::call(PageStackClear, rdram, ctx, mem_u32(rdram, self + mem::pak_screen::panel));
    abi::call(WidgetFindEntry, rdram, ctx, mem_u32(rdram, self + mem::pak_screen::options));
}

GAME_FUNC(func_8007E610) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t message = mem_u32(rdram, self + mem::pak_screen::message);
    if (message == 0) return;
    widgets::call_virtual(rdram, ctx, message, widgets::slot_destructor, 3);
    // Zeroed so that a second call does nothing and func_8007E7AC can make a new window.
    mem_u32(rdram, self + mem::pak_screen::message) = 0;
}

GAME_FUNC(func_8007E7AC) {
    const uint32_t self = abi::a0(ctx);
    if (mem_u32(rdram, self + mem::pak_screen::message) == 0) show_message(rdram, ctx, self, mem::checking_title);
}

GAME_FUNC(func_8007D1C0) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const widgets::Rect r = widgets::render_rect(rdram, ctx);
    // Draws one of three things: the dialogs with the title picture behind them, else the message,
    // else the children once a scan has finished. Each call returns the advanced display list
    // pointer, and with nothing to draw it comes back unchanged.
    if (dialog_open(rdram, self)) {
        widgets::RenderCalls calls(rdram, ctx, r);
        const uint32_t picture = mem_u32(rdram, self + mem::pak_screen::picture);
        if (picture != 0) gfx = calls.render(picture, gfx);
        gfx = calls.call(WidgetListRender, self + mem::pak_screen::dialogs, gfx);
    } else if (mem_u32(rdram, self + mem::pak_screen::message) != 0) {
        widgets::RenderCalls calls(rdram, ctx, r);
        gfx = calls.render(mem_u32(rdram, self + mem::pak_screen::message), gfx);
    } else if (mem_u8(rdram, self + mem::pak_screen::scanned) != 0) {
        widgets::RenderCalls calls(rdram, ctx, r);
        gfx = calls.call(WidgetRenderChildren, self, gfx);
    }
    abi::ret(ctx, gfx);
}

GAME_FUNC(func_8007D508) {
    const uint32_t self = abi::a0(ctx), event = abi::a1(ctx);
    // An open dialog takes the input alone. Otherwise a button reaches the screen only when the
    // panel exists, func_8002BED0 gives 0 for it and the state is idle, so presses during a scan
    // or a countdown return 0.
    if (dialog_open(rdram, self)) {
        abi::ret(ctx, abi::call(WidgetListSendInput, rdram, ctx, self + mem::pak_screen::dialogs, event));
        return;
    }
    const uint32_t panel = mem_u32(rdram, self + mem::pak_screen::panel);
    uint32_t result = 0;
    if (panel != 0 && abi::call(func_8002BED0, rdram, ctx, panel) == 0 && state_of(rdram, self) == st_idle)
        result = abi::call(WidgetDispatchButton, rdram, ctx, self, event);
    abi::ret(ctx, result);
}

GAME_FUNC(func_8007D2F8) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t list = mem_u32(rdram, self + mem::pak_screen::options);
    // Gives 0 both before the options list is made and when it has no selected entry; otherwise
    // the answer is the entry's own, from its slot 15.
    const uint32_t entry = list != 0 ? abi::call(WidgetGetSelectedEntry, rdram, ctx, list) : 0;
    abi::ret(ctx, entry != 0 ? widgets::call_virtual(rdram, ctx, entry, 15) : 0);
}

GAME_FUNC(func_8007D348) {
    // Only marks the wish to leave. func_8007DDC0 runs the leave action from the update, not from
    // inside the input handling.
    set_state(rdram, abi::a0(ctx), st_leave);
    abi::ret(ctx, 0);
}

namespace {
void move_option(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t slot) {
    const uint32_t list = mem_u32(rdram, self + mem::pak_screen::options);
    if (list != 0) {
        // The sound plays whenever the list exists, without asking whether the selection can move.
        play(rdram, ctx, sound_move);
        widgets::call_virtual(rdram, ctx, list, slot);
    }
    abi::ret(ctx, 0);
}
void turn_page(uint8_t* rdram, recomp_context* ctx, uint32_t self, GameFunction slide) {
    const uint32_t panel = mem_u32(rdram, self + mem::pak_screen::panel);
    if (panel != 0) {
        // The panel changes page before the subclass rebuilds the options, so that they are made
        // for the page turned to.
        abi::call(slide, rdram, ctx, panel);
        slot_call(rdram, ctx, self, slot_rebuild_options);
        play(rdram, ctx, sound_page);
    }
    abi::ret(ctx, 0);
}
}  // namespace

GAME_FUNC(func_8007D358) { move_option(rdram, ctx, abi::a0(ctx), 11); }
GAME_FUNC(func_8007D3C0) { move_option(rdram, ctx, abi::a0(ctx), 12); }
GAME_FUNC(func_8007D428) { turn_page(rdram, ctx, abi::a0(ctx), PageStackPrev); }
GAME_FUNC(func_8007D498) { turn_page(rdram, ctx, abi::a0(ctx), PageStackNext); }

}  // namespace game
