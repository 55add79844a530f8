// The trade screen's focus and looks, its status line, whether the player may leave a
// container, and the quantity dialog that asks how many units of a party item move.
#include "memory/prelude.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "screens/screens.h"
#include "screens/tabs_local.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Numbers of entries for tabs::tab_text, not the texts themselves.
constexpr uint32_t text_status_gold = 530, text_status_price = 531;
constexpr uint32_t text_ask = 485, text_stay = 486, text_leave = 487, text_held = 532;

uint32_t panel_of(uint8_t* rdram, uint32_t side) { return mem_u32(rdram, side + mem::item_list::list); }
// Gives the entry highlighted in a side's list, or 0 when there is none; the callers rely on that
// 0 to tell an empty list.
uint32_t highlighted(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    return call_virtual(rdram, ctx, panel_of(rdram, side), 15);
}
bool is_container(uint8_t* rdram, uint32_t screen) { return mem_u8(rdram, screen + mem::merchant::container_mode) != 0; }

// The focused list's look pulses; the other's stays still.
void set_look(uint8_t* rdram, recomp_context* ctx, uint32_t side, bool focused) {
    // The unfocused call passes the same colour twice, so there is no second colour to change to.
    if (focused)
        call_game(rdram, ctx, PanelSetItem, {panel_of(rdram, side), 68, 42, 34, 255, 151, 141, 191, 255, 20});
    else
        call_game(rdram, ctx, PanelSetItem, {panel_of(rdram, side), 130, 80, 80, 255, 130, 80, 80, 255, 1});
}

// An inventory object's virtual call: its table word is at +0x00.
uint32_t owner_call(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t slot, uint32_t x1 = 0) {
    // Each table entry holds a function and a signed 16-bit delta that is added to the object
    // address before the call. The casts extend the sign: a delta of -8 on 0x80100000 gives
    // 0x800FFFF8.
    const uint32_t entry = mem_u32(rdram, owner) + mem::virtual_entry::size * slot;
    const uint32_t self = owner + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, x1);
}

uint32_t new_text_box(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    return abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, 400);
}

// One option of the dialog: the text (formatted with a number when one is given) and its units.
void add_option(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t k, uint32_t units, bool numbered) {
    uint32_t box;
    if (numbered) {
        // The shared text buffer is overwritten for each numbered option, so its text must be
        // turned into a box before the next one is formatted.
        call_game(rdram, ctx, sprintf, {mem::text_buffer, tabs::tab_text(rdram, k), units});
        box = new_text_box(rdram, ctx, mem::text_buffer);
    } else {
        box = new_text_box(rdram, ctx, tabs::tab_text(rdram, k));
    }
    // The box carries its unit count in one byte. Callers pass 0, 1, a table byte or a held count
    // already cut to a byte, so nothing is lost here.
    mem_u8(rdram, box + mem::widget::byte_5c) = static_cast<uint8_t>(units);
    abi::call(ListAppend, rdram, ctx, list, box);
}

}  // namespace

// Rewrites the status line in one of three ways: a container shows a count whatever is
// highlighted, otherwise the highlighted entry shows its price, and with no entry the line is
// replaced so that an old price does not linger.
GAME_FUNC(func_8003CFD8) {
    const uint32_t screen = abi::a0(ctx);
    mem_u8(rdram, screen + mem::merchant::member) = mem_u8(rdram, mem::shown_member);
    const uint32_t entry = highlighted(rdram, ctx, mem_u32(rdram, screen + mem::merchant::focus));
    const uint32_t line = mem_u32(rdram, screen + mem::merchant::price_line);
    if (is_container(rdram, screen)) {
        call_game(rdram, ctx, sprintf, {mem::text_buffer, tabs::tab_text(rdram, text_status_gold), mem_u32(rdram, mem::merchant_opening_count)});
        abi::call(ListWidgetRefreshEntry, rdram, ctx, line, mem::text_buffer, 1);
    } else if (entry != 0) {
        // The focused side sets the price, from the id kept in the entry, so the same item may be
        // priced differently on either side.
        const uint32_t price = call_virtual(rdram, ctx, mem_u32(rdram, screen + mem::merchant::focus), 29, mem_u16(rdram, entry + mem::widget::half_5e));
        hud::format_box_text(rdram, ctx, line, tabs::tab_text(rdram, text_status_price), {price});
    } else {
        hud::format_box_text(rdram, ctx, line, mem::empty_status, {});
    }
}

// Refreshes the lists and then sets both looks again. The left side is refreshed only in container
// mode, the party's side every time.
GAME_FUNC(func_8003D208) {
    const uint32_t screen = abi::a0(ctx);
    mem_u8(rdram, screen + mem::merchant::member) = mem_u8(rdram, mem::shown_member);
    const uint32_t other = mem_u32(rdram, screen + mem::merchant::left), mine = mem_u32(rdram, screen + mem::merchant::party_panel);
    if (is_container(rdram, screen)) {
        call_virtual(rdram, ctx, other, 25, other);
        // The refresh may have emptied the left list while it had the focus; the screen's slot 14
        // is then called to deal with it.
        if (mem_u32(rdram, screen + mem::merchant::focus) == other && highlighted(rdram, ctx, other) == 0)
            call_virtual(rdram, ctx, screen, 14);
    }
    call_virtual(rdram, ctx, mine, 25, mine);
    // Read only now, because the call to slot 14 may have moved the focus.
    const uint32_t focus = mem_u32(rdram, screen + mem::merchant::focus);
    set_look(rdram, ctx, focus, true);
    set_look(rdram, ctx, focus == other ? mine : other, false);
}

// Moves the focus to the left side, but only if something is highlighted there, so the focus
// cannot land on an empty list. The status line is rewritten because its price depends on the
// focus. The result is 0 either way.
GAME_FUNC(func_8003D460) {
    const uint32_t screen = abi::a0(ctx);
    const uint32_t other = mem_u32(rdram, screen + mem::merchant::left);
    if (highlighted(rdram, ctx, other) != 0) {
        mem_u32(rdram, screen + mem::merchant::focus) = other;
        set_look(rdram, ctx, other, true);
        set_look(rdram, ctx, mem_u32(rdram, screen + mem::merchant::party_panel), false);
        abi::call(func_8003CFD8, rdram, ctx, screen);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8003D614) {
    const uint32_t screen = abi::a0(ctx);
    const uint32_t stock = mem_u32(rdram, mem::shop_stock);
    // Returning the screen means the player may leave; the paths below return 0. The stock is
    // questioned only in container mode, thanks to the short-circuit.
    if (!is_container(rdram, screen) || owner_call(rdram, ctx, stock, 8) == 0) {
        abi::ret(ctx, screen);
        return;
    }
    // A nonzero answer opens a window with the choice to leave or stay; a zero answer only shows a
    // message, with no way to leave from it.
    if (abi::call_at(rdram, ctx, fn::HoldsNoListedItem, {stock}) != 0) {
        call_game(rdram, ctx, sprintf, {mem::text_buffer, tabs::tab_text(rdram, text_ask)});
        StackFrame colours(ctx, 8);
        const uint8_t c[8] = {255, 255, 255, 255, 200, 180, 100, 255};
        // The window layout takes colour addresses in game memory, so the two 4-byte colours are
        // copied to the game stack for the call.
        for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, colours.base() + i) = c[i];
        const uint32_t window = abi::call(operator_new, rdram, ctx, mem::menu_window::size);
        call_game(rdram, ctx, ItemWindowLayout, {window, 2, mem::text_buffer, 150, colours.base(), colours.base() + 4, 0, 0, 0});
        const uint32_t leave = new_text_box(rdram, ctx, tabs::tab_text(rdram, text_leave));
        // Only the leave option gets a callback here; the stay option is added without one.
        mem_u32(rdram, leave + mem::widget::a_callback) = fn::func_8003D5F4;
        abi::call(ScreenListAdd, rdram, ctx, window, leave);
        abi::call(ScreenListAdd, rdram, ctx, window, new_text_box(rdram, ctx, tabs::tab_text(rdram, text_stay)));
        abi::call(CentreScreenWidgets, rdram, ctx, window);
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    } else {
        call_game(rdram, ctx, FinishTextWidget,
                  {tabs::tab_text(rdram, text_held), 155, 40, 255, 255, 255, 255, 50, 50, 50, 150, 1});
    }
    abi::ret(ctx, 0);
}

// Builds the quantity dialog for the entry highlighted on the given side. The entry is used
// without a test, so one must be highlighted before the call. A price of 0 means no sale and
// selects the second text of each pair, such as 474 in place of 473.
GAME_FUNC(func_8003C424) {
    const uint32_t dialog = abi::a0(ctx), side = abi::a1(ctx), price = abi::a2(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, dialog);
    mem_u32(rdram, dialog + mem::widget::vtable) = mem::merchant_dialog_vtable;
    mem_u32(rdram, dialog + mem::merchant::dialog_panel) = side;
    mem_u32(rdram, dialog + mem::merchant::dialog_price) = price;
    const uint32_t record = call_virtual(rdram, ctx, highlighted(rdram, ctx, side), mem::item_row::slot_item);
    const uint16_t id = mem_u16(rdram, record);
    mem_u16(rdram, dialog + mem::widget::half_5e) = id;
    const uint32_t items = mem_u32(rdram, mem_u32(rdram, mem::party_record) + mem::party::inventory);
    // The inventory is asked twice: slot 10 turns the item id into an index, and slot 13 turns
    // that index into the held count.
    const uint32_t index = owner_call(rdram, ctx, items, 10, id);
    mem_u8(rdram, dialog + mem::widget::byte_5c) = static_cast<uint8_t>(index);
    const uint32_t held = owner_call(rdram, ctx, items, 13, index) & 0xFFu;
    mem_u8(rdram, dialog + mem::merchant::dialog_held) = static_cast<uint8_t>(held);
    const bool priced = price != 0;
    if (priced)
        call_game(rdram, ctx, sprintf, {mem::text_buffer, tabs::tab_text(rdram, 471), price, mem_u32(rdram, record + mem::item_base::name)});
    else
        call_game(rdram, ctx, sprintf, {mem::text_buffer, tabs::tab_text(rdram, 472), mem_u32(rdram, record + mem::item_base::name)});
    const uint32_t question = new_text_box(rdram, ctx, mem::text_buffer);
    abi::call(WidgetSetTextSpan, rdram, ctx, question, 80, 240);
    const uint32_t list = abi::call(ListWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 6);
    mem_u32(rdram, dialog + mem::merchant::dialog_list) = list;
    call_game(rdram, ctx, virtual_slot(rdram, list, slot_set_colour).fn, {list, 200, 180, 100, 255});
    // The first option carries 0 units, which sets it apart from the ones that move something.
    add_option(rdram, ctx, list, priced ? 473 : 474, 0, false);
    // With one unit held there is no amount to choose, so a single option of 1 follows.
    if (mem_u8(rdram, dialog + mem::merchant::dialog_held) == 1) {
        add_option(rdram, ctx, list, priced ? 475 : 476, 1, false);
    } else {
        for (uint32_t i = 0; i < 5; i++) {
            const uint32_t a = mem_u8(rdram, mem::unit_counts + i);
            // Stops at the first 0 or at the first count that reaches the held number; at most
            // five are read. With 7 held, a table entry of 7 is left out because the last option
            // offers 7 anyway.
            if (a == 0 || a >= held) break;
            add_option(rdram, ctx, list, priced ? 477 : 478, a, true);
        }
        add_option(rdram, ctx, list, priced ? 479 : 480, held, false);
    }
    // The list is updated before its height is asked for, as the whole placement below rests on
    // that height.
    call_virtual(rdram, ctx, list, slot_update);
    const uint32_t th = call_virtual(rdram, ctx, question, slot_get_height) & 0xFFFFu;
    const uint32_t lh = call_virtual(rdram, ctx, list, slot_get_height) & 0xFFFFu;
    const int32_t total = static_cast<int32_t>((lh + th + 8) & 0xFFFFu);
    // Centres question, 8-pixel gap and list in a height of 240. Heights of 16 and 60 total 84, so
    // y is 78, the frame spans 74 to 166 and the list starts at 102. The sum is signed because a
    // total above 240 makes y negative.
    const int32_t y = (240 - total) / 2;
    const uint32_t frame = abi::call_at(rdram, ctx, fn::BuildWindowFrame,
                                        {80, static_cast<uint32_t>(y - 4), 240, static_cast<uint32_t>(y + total + 4)});
    mem_u32(rdram, dialog + mem::merchant::dialog_frame) = frame;
    abi::call(WidgetSetPosition, rdram, ctx, question, 80, static_cast<uint32_t>(y));
    abi::call(WidgetSetPosition, rdram, ctx, list, 80, static_cast<uint32_t>(y + static_cast<int32_t>(th) + 8));
    // The frame is added first, ahead of the question and the list that lie inside it.
    for (uint32_t child : {frame, question, list}) call_virtual(rdram, ctx, dialog, slot_add_child, child);
    abi::ret(ctx, dialog);
}

// The dialog keeps no selection of its own: slots 11 and 12 of the list do the work here and in
// the next function, and their result is passed back.
GAME_FUNC(func_8003C930) {
    abi::ret(ctx, call_virtual(rdram, ctx, mem_u32(rdram, abi::a0(ctx) + mem::merchant::dialog_list), 11));
}
GAME_FUNC(func_8003C95C) {
    abi::ret(ctx, call_virtual(rdram, ctx, mem_u32(rdram, abi::a0(ctx) + mem::merchant::dialog_list), 12));
}

}  // namespace game
