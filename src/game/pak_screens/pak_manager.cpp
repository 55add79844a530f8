// The Controller Pak manager: a top-level window that lists every note on the Pak in the first
// controller, lets the player delete notes and repair the Pak's file system, and follows the
// Pak and the controller being pulled and put back. Its object, frame methods and first state
// live here; the later states, the page and its note rows, its dialogs and the actions behind
// their entries are in pak_manager_states.cpp.
#include "controller/controller.h"
#include "heap/heap.h"
#include "pak_screens/manager_local.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace pak_screens;
using recomp::mem_u32;
using recomp::mem_u8;

// The two result words are written before the check for an open manager, so a second call changes
// them even though no new window appears.
GAME_FUNC(func_8007F598) {
    mem_u32(rdram, mem::paged_menu_result_on_close) = abi::a0(ctx);
    mem_u32(rdram, mem::manager_result) = abi::a1(ctx);
    abi::call(func_8007F75C, rdram, ctx, abi::a2(ctx), abi::a3(ctx), abi::arg(rdram, ctx, 4));
}

GAME_FUNC(func_8007F75C) {
    const uint32_t x = abi::a0(ctx), y = abi::a1(ctx), flag = abi::a2(ctx);
    // One manager at a time. Without this return, a second opening would save func_80081188 as the
    // previous close handler and lose the real one.
    if (mem_u32(rdram, mem::paged_menu_open_manager) != 0) return;
    const uint32_t m =
        abi::call(func_8007F808, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::pak_manager::size), flag);
    mem_u32(rdram, mem::paged_menu_open_manager) = m;
    abi::call(WidgetSetPosition, rdram, ctx, m, x, y);
    // The old handler must be saved before the next store replaces it.
    mem_u32(rdram, mem::paged_menu_saved_close_handler) = mem_u32(rdram, mem::close_handler);
    mem_u32(rdram, mem::close_handler) = fn::func_80081188;
    abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), m);
}

GAME_FUNC(func_8007F750) { abi::ret(ctx, mem_u32(rdram, mem::manager_result)); }
GAME_FUNC(func_8007F7FC) { abi::ret(ctx, mem_u32(rdram, mem::manager_quit)); }

// Constructor on memory the caller allocated; returns the same address. State 0 selects the first
// handler, func_8007FDA8, so the first update opens the Pak.
GAME_FUNC(func_8007F808) {
    const uint32_t self = abi::a0(ctx), flag = abi::a1(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    // Clears a run of byte fields, both ends included, so it depends on their layout: a field
    // placed between state and list_built is zeroed too.
    for (uint32_t k = mem::pak_manager::state; k <= mem::pak_manager::list_built; k++) mem_u8(rdram, self + k) = 0;
    mem_u8(rdram, self + mem::pak_manager::accessory) = 0;
    // Written after the base initialiser, so that the base cannot leave its own table in place.
    mem_u32(rdram, self + mem::widget::vtable) = mem::paged_menu_vtable_word;
    mem_u32(rdram, self + mem::pak_manager::free_label) = 0;
    // Stays null until the page is built; the methods that use the list test list_built first.
    mem_u32(rdram, self + mem::pak_manager::note_list) = 0;
    mem_u32(rdram, self + mem::pak_manager::layout_flag) = flag;
    mem_u32(rdram, mem::manager_quit) = 0;
    abi::call(WidgetListInit, rdram, ctx, self + mem::pak_manager::dialogs, mem_u32(rdram, mem::widget_font));
    abi::call(GetControllerPakStatus, rdram, ctx, 0, self + mem::pak_manager::accessory);
    abi::ret(ctx, self);
}

// Destructor. It puts this class's method table back first, then destroys the dialogs and last the
// base group. The caller's flags reach only the base, since the dialog list lies inside this
// object.
GAME_FUNC(func_8007F88C) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::paged_menu_vtable_word;
    abi::call(WidgetListDestroy, rdram, ctx, self + mem::pak_manager::dialogs, 2);
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(func_8007F9CC) {
    const uint32_t self = abi::a0(ctx);
    // An open dialog pauses the manager: neither the state handlers nor the note rows are updated,
    // and func_80080038 runs instead.
    if (manager_dialog_open(rdram, self)) {
        abi::call(WidgetListUpdate, rdram, ctx, self + mem::pak_manager::dialogs, 1);
        abi::call(func_80080038, rdram, ctx, self);
        abi::ret(ctx, 0);
        return;
    }
    static constexpr GameFunction handlers[6] = {func_8007FDA8, func_8007FDF8, func_8007FEA8,
                                                 func_8007FEE8, func_8007FFA8, func_8007FFC4};
    // The state is read once, so one handler runs per update and a state it sets takes effect on
    // the next. Values of 6 and above run none.
    const uint8_t s = mem_u8(rdram, self + mem::pak_manager::state);
    if (s < 6) abi::call(handlers[s], rdram, ctx, self);
    const uint32_t font = mem_u32(rdram, mem::game_font_pointer);
    // The font object is shared, so the alternate sheet is selected just for the children's update
    // and the normal one put back before returning.
    abi::call(FontSelectSheet, rdram, ctx, font, mem_u32(rdram, mem::hud_alternate_sheet));
    const uint32_t r = abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::call(FontSelectSheet, rdram, ctx, font, mem_u32(rdram, mem::hud_normal_sheet));
    abi::ret(ctx, r);
}

GAME_FUNC(func_8007FDA8) {
    const uint32_t self = abi::a0(ctx);
    uint32_t status = abi::call(OpenControllerPak, rdram, ctx, 0) & 0xFFu;
    mem_u8(rdram, self + mem::pak_manager::status) = static_cast<uint8_t>(status);
    // The state moves on whatever the result; the status byte tells the next handler how the
    // opening went.
    mem_u8(rdram, self + mem::pak_manager::state) = mem::pak_manager::st_dispatch;
    // One immediate retry after a bad read, the same rule as pak_call; the second result replaces
    // the first, good or bad.
    if (status == pak_bad_read) {
        status = abi::call(OpenControllerPak, rdram, ctx, 0) & 0xFFu;
        mem_u8(rdram, self + mem::pak_manager::status) = static_cast<uint8_t>(status);
    }
}

// The children are drawn with the alternate sheet, the dialogs after them with the normal one, so
// dialogs lie on top. The display list position returned by the first call feeds the second;
// passing gfx again would overwrite the children's commands.
GAME_FUNC(func_8007FAE0) {
    const uint32_t self = abi::a0(ctx), gfx = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t a4 = abi::arg(rdram, ctx, 4), a5 = abi::arg(rdram, ctx, 5);
    const uint32_t font = mem_u32(rdram, mem::game_font_pointer);
    abi::call(FontSelectSheet, rdram, ctx, font, mem_u32(rdram, mem::hud_alternate_sheet));
    uint32_t dl = call_game(rdram, ctx, WidgetRenderChildren, {self, gfx, x, y, a4, a5});
    abi::call(FontSelectSheet, rdram, ctx, font, mem_u32(rdram, mem::hud_normal_sheet));
    dl = call_game(rdram, ctx, WidgetListRender, {self + mem::pak_manager::dialogs, dl, x, y, a4, a5});
    abi::ret(ctx, dl);
}

// While a dialog is open it takes all button events, so the rows behind it cannot be operated.
GAME_FUNC(func_8007FBB8) {
    const uint32_t self = abi::a0(ctx), event = abi::a1(ctx);
    if (manager_dialog_open(rdram, self))
        abi::ret(ctx, abi::call(WidgetListSendInput, rdram, ctx, self + mem::pak_manager::dialogs, event));
    else
        abi::ret(ctx, abi::call(WidgetDispatchButton, rdram, ctx, self, event));
}

// Returns 0 as long as the note list has not been built.
GAME_FUNC(func_8007F91C) {
    const uint32_t self = abi::a0(ctx);
    uint32_t r = 0;
    if (mem_u8(rdram, self + mem::pak_manager::list_built) != 0)
        r = abi::call(WidgetGetSelectedEntry, rdram, ctx, mem_u32(rdram, self + mem::pak_manager::note_list));
    abi::ret(ctx, r);
}

// Forwards to slot 11 of the note list, as func_8007F990 does to slot 12. Both do nothing before
// the list exists, and return 0 in either case.
GAME_FUNC(func_8007F954) {
    const uint32_t self = abi::a0(ctx);
    if (mem_u8(rdram, self + mem::pak_manager::list_built) != 0)
        widgets::call_virtual(rdram, ctx, mem_u32(rdram, self + mem::pak_manager::note_list), 11);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007F990) {
    const uint32_t self = abi::a0(ctx);
    if (mem_u8(rdram, self + mem::pak_manager::list_built) != 0)
        widgets::call_virtual(rdram, ctx, mem_u32(rdram, self + mem::pak_manager::note_list), 12);
    abi::ret(ctx, 0);
}

// Returns 1 just when the widget is the manager itself. Any other non-null widget gets its slot 15
// called, and the result is 0, as it is for null.
GAME_FUNC(func_8007F8DC) {
    const uint32_t manager = abi::a0(ctx), w = abi::a1(ctx);
    if (w == manager) {
        abi::ret(ctx, 1);
        return;
    }
    if (w != 0) widgets::call_virtual(rdram, ctx, w, 15);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007F914) { mem_u8(rdram, abi::a0(ctx) + mem::pak_manager::state) = mem::pak_manager::st_open; }

GAME_FUNC(func_8007FC1C) {
    const uint32_t self = abi::a0(ctx), entry = abi::a1(ctx);
    const uint32_t window = call_game(rdram, ctx, OpenMenuDialog,
                                      {fn::func_80081218, self + mem::pak_manager::dialogs, 2, main_text(rdram, 205), 0});
    // Copies the row's whole tag halfword to the confirming entry, so the note number survives the
    // step from list to dialog. The other entry needs no tag.
    const uint32_t yes = abi::call(NewTaggedMenuLabel, rdram, ctx, recomp::mem_u16(rdram, entry + mem::widget::half_5e),
                                   main_text(rdram, 206), fn::func_800810E0);
    abi::call(ScreenListAdd, rdram, ctx, window, yes);
    abi::call(ScreenListAdd, rdram, ctx, window,
              abi::call(NewMenuLabel, rdram, ctx, main_text(rdram, 32), fn::func_8008124C, 128));
    abi::call(CentreScreenWidgets, rdram, ctx, window);
}

GAME_FUNC(func_8007FCD4) {
    const uint32_t self = abi::a0(ctx), entry = abi::a1(ctx);
    // The low byte of the big-endian tag: note 5 is stored as 00 05, and the byte at +1 gives 5.
    const uint32_t n = mem_u8(rdram, entry + mem::widget::half_5e + 1);
    // Set in advance for success, including success on the retry; the last line changes it to
    // st_dispatch if the deletion finally fails.
    mem_u8(rdram, self + mem::pak_manager::state) = mem::pak_manager::st_prepare;
    uint32_t status = abi::call(PakDeleteFile, rdram, ctx, 0, n) & 0xFFu;
    if (status == pak_ok) {
        mem_u8(rdram, self + mem::pak_manager::status) = 0;
        return;
    }
    if (status == pak_bad_read) status = abi::call(PakDeleteFile, rdram, ctx, 0, n) & 0xFFu;
    mem_u8(rdram, self + mem::pak_manager::status) = static_cast<uint8_t>(status);
    if (status != pak_ok) mem_u8(rdram, self + mem::pak_manager::state) = mem::pak_manager::st_dispatch;
}

// The check's result picks the follow-up, func_80080434 for nonzero and func_800804DC for zero.
// Both receive the low tag byte of the chosen entry.
GAME_FUNC(func_8007FD54) {
    const uint32_t self = abi::a0(ctx), entry = abi::a1(ctx);
    const uint32_t failed = abi::call(PakCheck, rdram, ctx, 0);
    const uint32_t t = mem_u8(rdram, entry + mem::widget::half_5e + 1);
    abi::call(failed != 0 ? func_80080434 : func_800804DC, rdram, ctx, self, t);
}

}  // namespace game
