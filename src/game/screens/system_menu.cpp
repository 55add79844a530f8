// The system menu: page 0 of the in-game paged menu. One widget showing one page at a time
// (the main list, the options page, the cartridge text list, the save-slot page) with a
// cross-fade; the main list with the edition's entries hooked in at fixed points; its render,
// which destroys a faded-out save-slot page; its down, left, right, A and B callbacks. Also the
// text-list page's build and the render shared by the calendar and text-list pages.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Shows one page of a menu at a time and cross-fades between them, with all its state in a record
// reached through the widget's class data. A show function calls page_out, builds its page if the
// record holds none, and calls page_in, which relies on the outgoing page that page_out stored.
// Button callbacks first pass the press to the current page; A and B then act on the page number.
// The render draws the outgoing page until its fade byte reaches 0. The main list and the options
// page are kept for reuse, while the save-slot page is destroyed after fading.
uint32_t record_of(uint8_t* rdram, uint32_t menu) { return mem_u32(rdram, menu + mem::widget::class_data); }

uint32_t picture(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
    return abi::call(ImageWidgetInit, rdram, ctx, w, abi::call(LoadBundleImage, rdram, ctx, id));
}

void place(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t x, int32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
}

// Two reads: the word at text_table points to an array of 32-bit string addresses, so text 172 is
// found at byte 688 of that array.
uint32_t system_text(uint8_t* rdram, uint32_t k) { return mem_u32(rdram, mem_u32(rdram, mem::text_table) + 4 * k); }

// A main-list entry: a text box whose u16 +0x5E is its id.
void append_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t text, uint16_t id) {
    const uint32_t box = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text,
                                   mem::system_menu::entry_text_size);
    // SystemMenuOnA reads this id back from the highlighted box to choose the action.
    mem_u16(rdram, box + mem::widget::half_5e) = id;
    abi::call(ListAppend, rdram, ctx, list, box);
}

// An edition hook of the main list's build, with the page record in s1 (its first word is the
// list) and the title picture in s2.
void menu_hook(recomp_context* ctx, const hooks::Hook<void(uint8_t*, recomp_context*)>& hook, uint8_t* rdram, uint32_t rec,
               uint32_t title) {
    // The hook finds its arguments in these registers, so it has to run while both objects are
    // alive.
    SavedRegister s1(ctx, reg::s1, rec), s2(ctx, reg::s2, title);
    hook(rdram, ctx);
}

void alpha_tree(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t a) {
    abi::call(WidgetSetAlphaTree, rdram, ctx, w, a & 0xFFu);
}

// The first half of a page switch: the current page becomes the outgoing one and leaves the
// children (`always` moves it even when there is none, as the save-slot page's switch does).
void page_out(uint8_t* rdram, recomp_context* ctx, uint32_t menu, uint32_t rec, bool always) {
    const uint32_t current = mem_u32(rdram, rec + mem::system_menu::page_record::current);
    if (current != 0 || always) {
        mem_u32(rdram, rec + mem::system_menu::page_record::outgoing) = current;
        // The page is only taken out of the children, not destroyed. From here on SystemMenuRender
        // draws it separately as the outgoing page.
        if (current != 0) call_virtual(rdram, ctx, menu, slot_remove_child, current);
        mem_u32(rdram, rec + mem::system_menu::page_record::current) = 0;
    } else {
        mem_u32(rdram, rec + mem::system_menu::page_record::outgoing) = 0;
    }
}

// The second half: the new page current and added, faded in from 0 over the outgoing page.
void page_in(uint8_t* rdram, recomp_context* ctx, uint32_t menu, uint32_t rec, uint8_t number, uint32_t page) {
    // Needs page_out to have run first, since it reads the outgoing page from the record.
    mem_u8(rdram, rec + mem::system_menu::page_record::number) = number;
    mem_u32(rdram, rec + mem::system_menu::page_record::current) = page;
    call_virtual(rdram, ctx, menu, slot_add_child, page);
    mem_u8(rdram, menu + mem::system_menu::fade_in) = 0;
    alpha_tree(rdram, ctx, page, 0);
    // A nonzero fade_out is what keeps SystemMenuRender drawing the outgoing page, so it starts at
    // 255 together with that page's own alpha.
    mem_u8(rdram, menu + mem::system_menu::fade_out) = 255;
    const uint32_t outgoing = mem_u32(rdram, rec + mem::system_menu::page_record::outgoing);
    if (outgoing != 0) alpha_tree(rdram, ctx, outgoing, 255);
}

// A button of the current page (0 when there is none), given the callback's pressed word and a3.
uint32_t ask_page(uint8_t* rdram, recomp_context* ctx, uint32_t rec, uint32_t slot) {
    const uint32_t page = mem_u32(rdram, rec + mem::system_menu::page_record::current);
    if (page == 0) return 0;
    // The pressed word is passed as both of the first two arguments.
    return call_virtual(rdram, ctx, page, slot, abi::a2(ctx), abi::a2(ctx), abi::a3(ctx));
}

// The system menu of the open paged menu (the first word of its record).
uint32_t shown_menu(uint8_t* rdram) {
    return mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, mem::smode_main_window) + mem::widget::class_data));
}

}  // namespace

// Sets up the widget only. The page record in its class data must be in place before a page is
// shown or a button handled.
GAME_FUNC(SystemMenuInit) {
    const uint32_t menu = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, menu);
    mem_u32(rdram, menu + mem::widget::vtable) = mem::system_menu_vtable;
    abi::ret(ctx, menu);
}

GAME_FUNC(SystemMenuShowMain) {
    const uint32_t menu = abi::a0(ctx), rec = record_of(rdram, menu);
    page_out(rdram, ctx, menu, rec, false);
    uint32_t list = mem_u32(rdram, rec + mem::system_menu::page_record::main);
    // The list is built once and then reused, so its set of entries is settled by the game mode at
    // the first showing.
    if (list == 0) {
                list = abi::call(ListWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), mem::system_menu::capacity);
        mem_u32(rdram, rec + mem::system_menu::page_record::main) = list;
        const uint32_t title = picture(rdram, ctx, mem::system_menu::title_picture);
        const uint32_t tw = call_virtual(rdram, ctx, title, slot_get_width) & 0xFFFFu;
        // Centred on x = 160: a title 100 wide starts at 110. The y of 70 is provisional and is
        // replaced once the heights are known.
        place(rdram, ctx, title, 160 - static_cast<int32_t>(tw / 2), 70);
        call_virtual(rdram, ctx, list, slot_add_child, title);
        const uint32_t corner = picture(rdram, ctx, mem::system_menu::corner_picture);
        place(rdram, ctx, corner, 170, 204);
        widgets::set_colour(rdram, ctx, corner, 130, 80, 80, 255);
        call_virtual(rdram, ctx, list, slot_add_child, corner);
        const bool fight = mem_u8(rdram, mem::game_mode) == 3;
        if (!fight) {
            append_entry(rdram, ctx, list, system_text(rdram, mem::system_menu::id_save), mem::system_menu::id_save);
            // The place of each hook call decides where its entries land; here they come between
            // the save entry and the load entry.
            menu_hook(ctx, hooks::screens::add_quick_load_entry, rdram, rec, title);
            append_entry(rdram, ctx, list, system_text(rdram, mem::system_menu::id_load_other), mem::system_menu::id_load_other);
        }
        menu_hook(ctx, hooks::screens::morva_fight_menu_entries, rdram, rec, title);
        append_entry(rdram, ctx, list, system_text(rdram, mem::system_menu::id_options), mem::system_menu::id_options);
        if (fight) {
            // In a fight the exit entry needs both a nonzero exit byte and fight state 14;
            // otherwise it is left out.
            if (mem_u8(rdram, mem::fight_exit_byte) != 0 && mem_u8(rdram, mem::fight_state) == 14)
                append_entry(rdram, ctx, list, system_text(rdram, mem::system_menu::id_fight_exit), mem::system_menu::id_fight_exit);
        } else {
            append_entry(rdram, ctx, list, system_text(rdram, mem::system_menu::id_texts), mem::system_menu::id_texts);
            menu_hook(ctx, hooks::screens::morva_menu_add_settings, rdram, rec, title);
            append_entry(rdram, ctx, list, mem::system_menu_quit_text, mem::system_menu::id_quit);
            append_entry(rdram, ctx, list, system_text(rdram, mem::system_menu::id_leave), mem::system_menu::id_leave);
        }
        menu_hook(ctx, hooks::screens::morva_menu_add_entries, rdram, rec, title);
        place(rdram, ctx, list, 160, 110);
        abi::call(WidgetSelectIndex, rdram, ctx, list, 2);
        abi::call(ListSetLayout, rdram, ctx, list, 4);
        widgets::set_colour(rdram, ctx, list, 130, 80, 80, 255);
        call_game(rdram, ctx, WidgetArrangeEntries, {list, 68, 42, 34, 255, 151, 141, 191, 255, 20});
        // Has to run before the heights are read, so that the list is measured with its entries,
        // layout and spacing in place.
        call_virtual(rdram, ctx, list, slot_update);
        const int32_t th = static_cast<int16_t>(call_virtual(rdram, ctx, title, slot_get_height));
        const int32_t lh = static_cast<int16_t>(call_virtual(rdram, ctx, list, slot_get_height));
        // Title, a gap of 16 and list are centred together in a height of 240. With heights of 30
        // and 120 the total is 166, so the title goes to y = 37 and the list to 83, leaving 37
        // below.
        const int32_t total = th + 16 + lh;
        const int32_t ty = (240 - total) / 2;
        place(rdram, ctx, title, mem_s16(rdram, title + mem::widget::x), ty);
        place(rdram, ctx, list, mem_s16(rdram, list + mem::widget::x), ty + th + 16);
        // Called after the final placing; any shift made earlier would be overwritten by it.
        menu_hook(ctx, hooks::screens::morva_menu_shift_long_list, rdram, rec, title);
    }
    page_in(rdram, ctx, menu, rec, mem::system_menu::page_main, list);
}

GAME_FUNC(SystemMenuShowOptions) {
    const uint32_t menu = abi::a0(ctx), rec = record_of(rdram, menu);
    page_out(rdram, ctx, menu, rec, false);
    uint32_t page = mem_u32(rdram, rec + mem::system_menu::page_record::options);
    if (page == 0) {
        page = abi::call(OptionsPageInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::options_page::size), 1);
        mem_u32(rdram, rec + mem::system_menu::page_record::options) = page;
        // Done only when the page is built. The page is kept, so moving it at each showing would
        // push it another 25 to the right every time.
        abi::call(WidgetMoveBy, rdram, ctx, page, 25, 0);
    }
    page_in(rdram, ctx, menu, rec, mem::system_menu::page_options, page);
}

GAME_FUNC(SystemMenuShowLoad) {
    const uint32_t menu = abi::a0(ctx), rec = record_of(rdram, menu);
    page_out(rdram, ctx, menu, rec, true);
    uint32_t page = mem_u32(rdram, rec + mem::system_menu::page_record::load);
    if (page == 0) {
        // Three four-byte colours lie one after another on the stack and are passed by address, so
        // the frame must last until the page has been built.
        StackFrame colours(ctx, 12);
        const uint8_t c[12] = {130, 80, 80, 255, 68, 42, 34, 255, 151, 141, 191, 255};
        for (uint32_t i = 0; i < 12; i++) mem_u8(rdram, colours.base() + i) = c[i];
        page = call_game(rdram, ctx, recomp::get_function(fn::func_8007C68C),
                         {67, 24, fn::func_80048E18, fn::func_8003FF30, colours.base(), colours.base() + 4,
                          colours.base() + 8});
        mem_u32(rdram, rec + mem::system_menu::page_record::load) = page;
    }
    page_in(rdram, ctx, menu, rec, mem::system_menu::page_load, page);
    // While this is set, func_80040D74 draws nothing. SystemMenuRender clears it when it destroys
    // the page.
    mem_u32(rdram, mem::paged_menu_load_shown) = 1;
    abi::ret(ctx, 1);
}

GAME_FUNC(SystemMenuRender) {
    const uint32_t menu = abi::a0(ctx), rec = record_of(rdram, menu);
    uint32_t gfx = abi::a1(ctx);
    RenderCalls r(rdram, ctx, render_rect(rdram, ctx));
    const uint32_t outgoing = mem_u32(rdram, rec + mem::system_menu::page_record::outgoing), load = mem_u32(rdram, rec + mem::system_menu::page_record::load);
    if (outgoing != 0 && mem_u8(rdram, menu + mem::system_menu::fade_out) != 0) {
        // The outgoing page is no longer among the children, so it is updated and drawn here. It
        // goes before the children, and its gfx result is passed on, so the current page is drawn
        // over it.
        call_virtual(rdram, ctx, outgoing, slot_update);
        gfx = r.render(outgoing, gfx);
    } else if (load != 0 && load == outgoing && mem_u8(rdram, menu + mem::widget::state) == mem::system_menu::active) {
        // The save-slot page has faded out: it is built anew the next time.
        call_virtual(rdram, ctx, load, slot_destructor, 3);
        // Both words pointed to the widget just destroyed, so both are cleared: the first makes
        // SystemMenuShowLoad build a new page, the second keeps the next render from using the old
        // one.
        mem_u32(rdram, rec + mem::system_menu::page_record::load) = 0;
        mem_u32(rdram, rec + mem::system_menu::page_record::outgoing) = 0;
        mem_u32(rdram, mem::paged_menu_load_shown) = 0;
    }
    abi::ret(ctx, r.call(WidgetRenderChildren, menu, gfx));
}

// In these button callbacks the menu arrives in a1, not a0. Each returns the page's own answer, or
// 0 when no page is current.
GAME_FUNC(func_800402C0) { abi::ret(ctx, ask_page(rdram, ctx, record_of(rdram, abi::a1(ctx)), 12)); }
GAME_FUNC(func_80040230) { abi::ret(ctx, ask_page(rdram, ctx, record_of(rdram, abi::a1(ctx)), 13)); }
GAME_FUNC(func_80040260) { abi::ret(ctx, ask_page(rdram, ctx, record_of(rdram, abi::a1(ctx)), 14)); }

GAME_FUNC(SystemMenuOnB) {
    const uint32_t menu = abi::a1(ctx), rec = record_of(rdram, menu);
    // The page handles the press first, and its answer is used only on the options page.
    const uint32_t answer = ask_page(rdram, ctx, rec, 16);
    uint32_t result = 0;
    switch (mem_u8(rdram, rec + mem::system_menu::page_record::number)) {
    case mem::system_menu::page_main:
        // B on the main list returns the menu itself after clearing close_handler; the other pages
        // return 0.
        mem_u32(rdram, mem::close_handler) = 0;
        result = menu;
        break;
    case mem::system_menu::page_options:
        // The options page can hold on to the press: only a nonzero answer goes back to the main
        // list. The text list and save-slot pages go back whatever they answer.
        if (answer != 0) abi::call(SystemMenuShowMain, rdram, ctx, shown_menu(rdram));
        break;
    case mem::system_menu::page_texts:
    case mem::system_menu::page_load:
        abi::call(SystemMenuShowMain, rdram, ctx, shown_menu(rdram));
        break;
    default:
        break;
    }
    abi::ret(ctx, result);
}

// The page answers first, and what follows depends on its kind. The options page always gives 0,
// the text list and save-slot pages give their own answer, and on the main list the answer is the
// highlighted entry box.
GAME_FUNC(SystemMenuOnA) {
    const uint32_t menu = abi::a1(ctx), rec = record_of(rdram, menu);
    const uint32_t answer = ask_page(rdram, ctx, rec, 15);
    const uint8_t number = mem_u8(rdram, rec + mem::system_menu::page_record::number);
    if (number == mem::system_menu::page_options) {
        abi::ret(ctx, 0);
        return;
    }
    if (number == mem::system_menu::page_texts || number == mem::system_menu::page_load) {
        abi::ret(ctx, answer);
        return;
    }
    if (number != mem::system_menu::page_main) Crash::ManualCrash(rdram, ctx);
    // No highlighted entry is no id of the table either.
    if (answer == 0) Crash::ManualCrash(rdram, ctx);
    const uint16_t id = mem_u16(rdram, answer + mem::widget::half_5e);
    uint32_t taken;
    {
        // The hook reads the id from v1, the menu from s0 and the record from s2. It answers 1
        // when the press is dealt with and the result is 0, or 2 when the result is the menu.
        // Other answers go on to the switch below.
        SavedRegister v1(ctx, reg::v1, id), s0(ctx, reg::s0, menu), s2(ctx, reg::s2, rec);
        taken = hooks::screens::morva_menu_choose(rdram, ctx);
    }
    if (taken == 1) {
        abi::ret(ctx, 0);
        return;
    }
    if (taken == 2) {
        abi::ret(ctx, menu);
        return;
    }
    uint32_t result = 0;
    switch (id) {
    case mem::system_menu::id_save:
        // Saving opens the same page that SystemMenuShowLoad builds; the id_load_other entry goes
        // to func_800400E4 instead.
        abi::call(SystemMenuShowLoad, rdram, ctx, menu);
        break;
    case mem::system_menu::id_load_other:
        abi::call_at(rdram, ctx, fn::func_800400E4, {menu});
        break;
    case mem::system_menu::id_options:
        abi::call(SystemMenuShowOptions, rdram, ctx, menu);
        break;
    case mem::system_menu::id_texts:
        abi::call_at(rdram, ctx, fn::func_8003FE34, {menu});
        break;
    case mem::system_menu::id_quit:
        // This entry and the one for leaving both return the menu and differ in the number left in
        // its result field, 5 or 3. Only this one also raises the credits request.
        mem_u8(rdram, mem::credits_request) = 1;
        mem_u16(rdram, menu + mem::system_menu::result) = 5;
        result = menu;
        break;
    case mem::system_menu::id_leave:
        mem_u16(rdram, menu + mem::system_menu::result) = 3;
        result = menu;
        break;
    case mem::system_menu::id_fight_exit:
        mem_u8(rdram, mem::fight_follow_up) = 20;
        result = menu;
        break;
    default:
        // An entry added by a hook under an id of its own must be taken by morva_menu_choose, or
        // choosing it ends here.
        Crash::ManualCrash(rdram, ctx);
    }
    abi::ret(ctx, result);
}

GAME_FUNC(func_80040D74) {
    if (mem_u32(rdram, mem::paged_menu_load_shown) != 0) {
        // Hands the incoming gfx value back unchanged, so nothing is added while the save-slot
        // page is shown or still fading out.
        abi::ret(ctx, abi::a1(ctx));
        return;
    }
    RenderCalls r(rdram, ctx, render_rect(rdram, ctx));
    abi::ret(ctx, r.call(WidgetRenderChildren, abi::a0(ctx), abi::a1(ctx)));
}

GAME_FUNC(TextListScreenBuild) {
    const uint32_t page = abi::a0(ctx);
    // The page's record is a single word holding the list.
    const uint32_t rec = abi::call(operator_new, rdram, ctx, 4);
    mem_u32(rdram, page + mem::widget::class_data) = rec;
    abi::call(FlushControllerInput, rdram, ctx, 0);
    const uint32_t list = abi::call(ListWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 10);
    mem_u32(rdram, rec) = list;
    call_game(rdram, ctx, WidgetArrangeEntries, {list, 103, 64, 64, 255, 197, 174, 176, 255, 15});
    widgets::set_colour(rdram, ctx, list, 103, 70, 60, 255);
    const uint32_t title = picture(rdram, ctx, mem::system_menu::text_list_title);
    const uint32_t tw = call_virtual(rdram, ctx, title, slot_get_width) & 0xFFFFu;
    place(rdram, ctx, title, 160 - static_cast<int32_t>(tw / 2), 50);
    call_virtual(rdram, ctx, page, slot_add_child, title);
    place(rdram, ctx, list, 160, 90);
    abi::call_at(rdram, ctx, fn::func_800447E8, {page});
    // Checked after func_800447E8 has run: if the list is still empty it gets one entry with text
    // 172 and id 0, so the steps below work on at least one entry.
    if (mem_u16(rdram, data_of(rdram, list) + mem::list_data::count) == 0) append_entry(rdram, ctx, list, system_text(rdram, 172), 0);
    abi::call(WidgetSelectIndex, rdram, ctx, list, 5);
    abi::call(ListSetLayout, rdram, ctx, list, 4);
    call_virtual(rdram, ctx, list, slot_update);
    call_virtual(rdram, ctx, page, slot_add_child, list);
    // Fills seven consecutive callback words in the page, starting at first_button_callback, in
    // the order of the table.
    for (uint32_t i = 0; i < 7; i++) mem_u32(rdram, page + mem::widget::first_button_callback + 4 * i) = mem::system_menu::text_list_callbacks[i];
    call_virtual(rdram, ctx, page, slot_update);
}

}  // namespace game
