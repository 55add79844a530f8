// The system page of the in-game menu: its set-up in a mode, the cross-fade between its
// sub-screens, the switches to the sound list and to the save screen, the up and Start
// callbacks, the save screen's action and the destructor.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "events/events.h"
#include "heap/heap.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Cross-fades the sub-screens of a menu panel and passes button presses to the one shown. The
// panel's class data points to a record that caches built sub-screens and names the current and
// outgoing ones, while two bytes on the panel hold the fade levels. A switch runs syp_out, builds
// its sub-screen if the cache word is still 0, then runs syp_in; func_8003F81C moves both levels
// on each call. The record must be on the panel before any switch, since the switches reach it
// through syp_record.
uint32_t syp_record(uint8_t* rdram, uint32_t panel) { return mem_u32(rdram, panel + mem::widget::class_data); }

void syp_alpha(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t a) {
    abi::call(WidgetSetAlphaTree, rdram, ctx, w, a & 0xFFu);
}

// The shown sub-screen becomes the previous one and leaves the panel.
void syp_out(uint8_t* rdram, recomp_context* ctx, uint32_t panel, uint32_t rec) {
    // Stored even when nothing was shown: a 0 here makes syp_in and the fade skip the outgoing
    // side. The sub-screen is only detached, not destroyed, so a later visit can show it again.
    const uint32_t shown = mem_u32(rdram, rec + mem::system_menu::page_record::current);
    mem_u32(rdram, rec + mem::system_menu::page_record::outgoing) = shown;
    if (shown != 0) call_virtual(rdram, ctx, panel, slot_remove_child, shown);
    mem_u32(rdram, rec + mem::system_menu::page_record::current) = 0;
}

// The mode's sub-screen shown, faded in from 0 over the previous one.
void syp_in(uint8_t* rdram, recomp_context* ctx, uint32_t panel, uint32_t rec, uint8_t mode, uint32_t page) {
    mem_u8(rdram, rec + mem::system_menu::page_record::number) = mode;
    mem_u32(rdram, rec + mem::system_menu::page_record::current) = page;
    call_virtual(rdram, ctx, panel, slot_add_child, page);
    // The levels restart together with the widgets' own alpha, because func_8003F81C steps from
    // these bytes and does not read the alpha back from the widgets.
    mem_u8(rdram, panel + mem::system_menu::fade_in) = 0;
    syp_alpha(rdram, ctx, page, 0);
    mem_u8(rdram, panel + mem::system_menu::fade_out) = 255;
    const uint32_t previous = mem_u32(rdram, rec + mem::system_menu::page_record::outgoing);
    if (previous != 0) syp_alpha(rdram, ctx, previous, 255);
}

// The system page of the open in-game menu, or 0.
uint32_t syp_menu_panel(uint8_t* rdram) {
    const uint32_t menu = mem_u32(rdram, mem::smode_main_window);
    if (menu == 0) return 0;
    // The panel is the first word of the menu's class data, so both the window and its data must
    // be non-zero before that read.
    const uint32_t data = mem_u32(rdram, menu + mem::widget::class_data);
    return data == 0 ? 0 : mem_u32(rdram, data);
}

}  // namespace

GAME_FUNC(func_8003F594) {
    const uint32_t panel = abi::a0(ctx);
    const uint8_t mode = static_cast<uint8_t>(abi::a1(ctx));
    const uint32_t rec = abi::call(operator_new, rdram, ctx, mem::system_menu::page_record::size);
    // Cleared because the switches take a zero cache word to mean not built yet, and syp_out takes
    // a zero current word to mean nothing shown.
    for (uint32_t o = 0; o < mem::system_menu::page_record::size; o += 4) mem_u32(rdram, rec + o) = 0;
    mem_u8(rdram, rec + mem::system_menu::page_record::number) = mode;
    mem_u32(rdram, panel + mem::widget::class_data) = rec;
    mem_u8(rdram, panel + mem::system_menu::fade_in) = 0;
    mem_u8(rdram, panel + mem::system_menu::fade_out) = 0;
    switch (mode) {
    case mem::system_menu::page_main:
        abi::call(SystemMenuShowMain, rdram, ctx, panel);
        break;
    case mem::system_menu::page_options:
        abi::call(SystemMenuShowOptions, rdram, ctx, panel);
        break;
    case mem::system_menu::page_texts:
        abi::call(func_8003FE34, rdram, ctx, panel);
        break;
    case mem::system_menu::page_load:
        abi::call(SystemMenuShowLoad, rdram, ctx, panel);
        break;
    default:
        break;
    }
    // The first sub-screen appears at full strength, since func_8003F81C does no fade-in at 255. A
    // mode outside the four cases leaves current at 0, and then no alpha is set.
    mem_u8(rdram, panel + mem::system_menu::fade_in) = 255;
    const uint32_t shown = mem_u32(rdram, rec + mem::system_menu::page_record::current);
    if (shown != 0) syp_alpha(rdram, ctx, shown, 255);
    for (uint32_t i = 0; i < 7; i++) mem_u32(rdram, panel + mem::widget::first_button_callback + 4 * i) = mem::system_menu::callbacks[i];
    abi::call(FlushControllerInput, rdram, ctx, 0);
}

GAME_FUNC(func_8003F81C) {
    const uint32_t panel = abi::a0(ctx), rec = syp_record(rdram, panel);
    const uint32_t shown = mem_u32(rdram, rec + mem::system_menu::page_record::current);
    const uint32_t in = mem_u8(rdram, panel + mem::system_menu::fade_in);
    if (shown != 0 && in != 255) {
        // Testing against 195 before adding keeps the level within a byte: from 0 it goes 60, 120,
        // 180, 240, 255, after which the test above skips the work.
        const uint32_t a = in >= 195 ? 255 : in + 60;
        mem_u8(rdram, panel + mem::system_menu::fade_in) = static_cast<uint8_t>(a);
        syp_alpha(rdram, ctx, shown, a);
    }
    const uint32_t previous = mem_u32(rdram, rec + mem::system_menu::page_record::outgoing);
    const uint32_t out = mem_u8(rdram, panel + mem::system_menu::fade_out);
    if (previous != 0 && out != 0) {
        // Held at 0 in the same way: 255 goes 195, 135, 75, 15, 0. The outgoing word is not
        // cleared at the end; the zero level alone stops the fade.
        const uint32_t a = out <= 60 ? 0 : out - 60;
        mem_u8(rdram, panel + mem::system_menu::fade_out) = static_cast<uint8_t>(a);
        syp_alpha(rdram, ctx, previous, a);
    }
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, panel));
}

GAME_FUNC(func_8003F454) {
    const uint32_t panel = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, panel + mem::widget::vtable) = mem::system_menu_vtable;
    const uint32_t rec = syp_record(rdram, panel);
    if (rec != 0) {
        // The cached sub-screens are destroyed whether or not they are on show. The current and
        // outgoing words are merely cleared afterwards, as they can name these same widgets and
        // destroying through them too would free one twice.
        for (uint32_t o : {mem::system_menu::page_record::main, mem::system_menu::page_record::field_04, mem::system_menu::page_record::options, mem::system_menu::page_record::load}) {
            const uint32_t w = mem_u32(rdram, rec + o);
            if (w == 0) continue;
            abi::call(WidgetRemoveChild, rdram, ctx, panel, w);
            call_virtual(rdram, ctx, w, slot_destructor, 3);
            mem_u32(rdram, rec + o) = 0;
        }
        mem_u32(rdram, rec + mem::system_menu::page_record::current) = 0;
        mem_u32(rdram, rec + mem::system_menu::page_record::outgoing) = 0;
        // The record is freed only after the loop that reads it, and class_data is zeroed so that
        // it names no freed memory when WidgetGroupDestroy runs.
        abi::call(operator_delete, rdram, ctx, rec);
        mem_u32(rdram, panel + mem::widget::class_data) = 0;
    }
    abi::call(WidgetGroupDestroy, rdram, ctx, panel, flags);
}

GAME_FUNC(func_8003FE34) {
    const uint32_t panel = abi::a0(ctx), rec = syp_record(rdram, panel);
    syp_out(rdram, ctx, panel, rec);
    uint32_t page = mem_u32(rdram, rec + mem::system_menu::page_record::field_04);
    if (page == 0) {
        page = abi::call(operator_new, rdram, ctx, mem::widget::size);
        page = abi::call_at(rdram, ctx, fn::func_800443B0, {page});
        mem_u32(rdram, rec + mem::system_menu::page_record::field_04) = page;
        call_game(rdram, ctx, WidgetArrangeEntries, {page, 103, 70, 60, 250, 103, 70, 60, 0, 24});
    }
    syp_in(rdram, ctx, panel, rec, mem::system_menu::page_texts, page);
}

GAME_FUNC(func_800400E4) {
    const uint32_t panel = abi::a0(ctx), rec = syp_record(rdram, panel);
    syp_out(rdram, ctx, panel, rec);
    uint32_t page = mem_u32(rdram, rec + mem::system_menu::page_record::load);
    if (page == 0) {
        // func_8007C5F0 is given guest addresses, so the three four-byte colours are copied into a
        // guest stack frame, at offsets 0, 4 and 8.
        StackFrame colours(ctx, 12);
        const uint8_t c[12] = {130, 80, 80, 255, 68, 42, 34, 255, 151, 141, 191, 255};
        for (uint32_t i = 0; i < 12; i++) mem_u8(rdram, colours.base() + i) = c[i];
        // The save screen stands above the menus: reached through the function table.
        page = abi::call_at(rdram, ctx, fn::func_8007C5F0,
                            {67, 24, fn::func_8003FF30, colours.base(), colours.base() + 4, colours.base() + 8});
        mem_u32(rdram, rec + mem::system_menu::page_record::load) = page;
    }
    syp_in(rdram, ctx, panel, rec, mem::system_menu::page_load, page);
    mem_u32(rdram, mem::paged_menu_load_shown) = 1;
    abi::ret(ctx, 1);
}

GAME_FUNC(func_80040290) {
    // The callback gets the panel in a1. The sub-screen's slot 11 receives a2 twice, then a3, and
    // its answer is returned unchanged.
    const uint32_t rec = syp_record(rdram, abi::a1(ctx));
    const uint32_t shown = mem_u32(rdram, rec + mem::system_menu::page_record::current);
    abi::ret(ctx, shown == 0 ? 0 : call_virtual(rdram, ctx, shown, 11, abi::a2(ctx), abi::a2(ctx), abi::a3(ctx)));
}

GAME_FUNC(func_80040568) {
    const uint32_t panel = abi::a1(ctx), held = abi::a2(ctx), pressed = abi::a3(ctx);
    const uint32_t rec = syp_record(rdram, panel);
    // Read before the sub-screen is asked, so the branches below follow the page that received the
    // press even if handling it switches pages.
    const uint8_t mode = mem_u8(rdram, rec + mem::system_menu::page_record::number);
    if (mode == mem::system_menu::page_main) {
        abi::ret(ctx, panel);
        return;
    }
    const uint32_t shown = mem_u32(rdram, rec + mem::system_menu::page_record::current);
    const uint32_t r = shown == 0 ? 0 : call_virtual(rdram, ctx, shown, 20, held, held, pressed);
    uint32_t result = 0;
    const uint32_t menu_panel = syp_menu_panel(rdram);
    if (mode == mem::system_menu::page_options) {
        if (r != 0 && menu_panel != 0) abi::call(SystemMenuShowMain, rdram, ctx, menu_panel);
    } else if (mode == mem::system_menu::page_texts) {
        // The text list's answer is not looked at, whereas the options page must answer non-zero
        // to go back. Both return 0; the remaining modes pass the answer on.
        if (menu_panel != 0) abi::call(SystemMenuShowMain, rdram, ctx, menu_panel);
    } else {
        result = r;
    }
    abi::ret(ctx, result);
}

GAME_FUNC(func_8003FF30) {
    const uint32_t panel = syp_menu_panel(rdram);
    // With no menu open, neither the switch nor the sound happens. The panel is looked up here
    // because no argument is read.
    if (panel == 0) return;
    abi::call(SystemMenuShowMain, rdram, ctx, panel);
    call_game(rdram, ctx, PlaySoundEffect,
              {mem::sound_manager, mem::system_menu::saved_sound, float_word(0.0f), float_word(1.0f), 60, 0});
}

}  // namespace game
