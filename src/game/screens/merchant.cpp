// The merchant screen of the party page: the goods of a merchant or a container on the left, the
// party's items on the right, the price line, the focus between the two; buying and taking with
// A, selling and putting away through the quantity dialog, every refusal a system text.
#include <algorithm>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/combat.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/hooks.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "screens/screens.h"
#include "screens/tabs_local.h"
#include "world/world.h"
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

// Shorthand for the pointer chains the handlers follow. Each reads memory afresh, and none tests
// for null.
uint32_t panel_list(uint8_t* rdram, uint32_t panel) { return mem_u32(rdram, panel + mem::item_list::list); }
uint32_t party_record(uint8_t* rdram) { return mem_u32(rdram, mem::party_record); }
uint32_t items_of_party(uint8_t* rdram) { return mem_u32(rdram, party_record(rdram) + mem::party::inventory); }

// A highlight pulsing from one colour to another, or static with period 1.
void highlight(uint8_t* rdram, recomp_context* ctx, uint32_t panel, bool pulsing) {
    // When static, s is passed as both ends of the pulse, so the colour doesn't change. When
    // pulsing it runs from a to b with a period of 20.
    const uint8_t a[4] = {68, 42, 34, 255}, b[4] = {151, 141, 191, 255}, s[4] = {130, 80, 80, 255};
    const uint8_t* from = pulsing ? a : s;
    const uint8_t* to = pulsing ? b : s;
    call_game(rdram, ctx, PanelSetHighlight,
              {panel_list(rdram, panel), from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3], pulsing ? 20u : 1u});
}

// Shows the system text numbered k. The colours are written to a stack frame in game memory
// because the game's function takes them by address.
void message(uint8_t* rdram, recomp_context* ctx, uint32_t k) {
    StackFrame frame(ctx, 8);
    const uint8_t colours[8] = {225, 225, 225, 255, 50, 50, 50, 150};
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, frame.base() + i) = colours[i];
    abi::call_at(rdram, ctx, fn::NewTextWidget, {tabs::tab_text(rdram, k), 150, frame.base(), frame.base() + 4, 1});
}

// Makes a picture from the bundle and hands it to the screen as a child; the caller positions it
// afterwards.
uint32_t image_at(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t picture) {
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, picture);
    abi::call(WidgetAddChild, rdram, ctx, self, w);
    return w;
}

// Makes a virtual call on an item container, whose table pointer is its first word. The entry's
// signed delta is added to the container's address to form the self that the function expects. A
// null `result` means the caller doesn't want the answer.
void container_call(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t slot, uint32_t x1, uint32_t x2,
                    uint32_t* result) {
    const uint32_t entry = mem_u32(rdram, c) + mem::virtual_entry::size * slot;
    const uint32_t self = c + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    const uint32_t v = abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, x1, x2);
    if (result) *result = v;
}
uint32_t container_ask(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t slot, uint32_t x1, uint32_t x2 = 0) {
    uint32_t v = 0;
    container_call(rdram, ctx, c, slot, x1, x2, &v);
    return v;
}

// The party page of the open paged menu.
uint32_t party_page(uint8_t* rdram) {
    // Goes from the main window through its class data to the page without testing a pointer, so
    // the paged menu must be open.
    return mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, mem::smode_main_window) + mem::widget::class_data) + mem::paged_menu::party_page);
}

// The status panel's gold label gets the party's gold; a number wider than the label's buffer
// is cut at its capacity.
void write_gold(uint8_t* rdram, recomp_context* ctx, uint32_t format) {
    const uint32_t label = mem_u32(rdram, mem_u32(rdram, party_page(rdram) + mem::party_page::status) + mem::status_panel::gold);
    hud::format_box_text(rdram, ctx, label, format, {mem_u32(rdram, party_record(rdram) + mem::party::gold)});
}

void refresh_screen(uint8_t* rdram, recomp_context* ctx, uint32_t screen) {
    // A completed trade runs both of these. The handlers that change the focus or call into a list
    // run the second one alone.
    abi::call_at(rdram, ctx, fn::func_8003D208, {screen});
    abi::call_at(rdram, ctx, fn::func_8003CFD8, {screen});
}

// Needed after rows are added or taken: the panel is updated first, then the entries of its list
// are laid out.
void relayout(uint8_t* rdram, recomp_context* ctx, uint32_t panel) {
    call_virtual(rdram, ctx, panel, slot_update);
    abi::call(PanelLayoutEntries, rdram, ctx, panel_list(rdram, panel));
}

}  // namespace

// Builds the screen in the caller's memory, with the goods on the left and the existing party
// panel as the other side. The stock must already be in shop_stock, since the left panel is made
// from it. A merchant number of 0xFFFF means a container.
GAME_FUNC(MerchantScreenInit) {
    const uint32_t self = abi::a0(ctx), party_panel = abi::a1(ctx);
    const uint16_t merchant = static_cast<uint16_t>(abi::a2(ctx));
    abi::call(WidgetGroupInit, rdram, ctx, self);
    {
        // The hook takes no screen argument, so s0 holds the screen's address for the length of
        // this block.
        SavedRegister s0(ctx, reg::s0, self);
        hooks::screens::morva_note_merchant_screen(rdram, ctx);
    }
    mem_u32(rdram, self + mem::widget::vtable) = mem::merchant_vtable;
    mem_u32(rdram, self + mem::merchant::party_panel) = party_panel;
    mem_u32(rdram, self + mem::merchant::left) = 0;
    mem_u32(rdram, self + mem::merchant::focus) = 0;
    mem_u16(rdram, self + mem::widget::half_5e) = merchant;
    mem_u8(rdram, self + mem::merchant::member) = mem_u8(rdram, mem::shown_member);
    const bool container = merchant == 0xFFFF;
    if (container) {
        mem_u8(rdram, self + mem::merchant::container_mode) = 1;
        // There is no merchant to look up for a container, so the factor is simply 0.
        recomp::store_f32(rdram, mem::price_factor, 0.0f);
    } else {
        mem_u8(rdram, self + mem::merchant::container_mode) = 0;
        // The index is cut to 8 bits and then picks the merchant's row in the entity table. One of
        // that row's stats and one of its skill ranks go into the price factor.
        const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, merchant, 0, 0) & 0xFFu;
        const uint32_t entity = mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows) + mem::character_row::size * index;
        abi::call(MerchantPriceFactor, rdram, ctx, party_record(rdram), mem_u8(rdram, entity + mem::character_row::stats), mem_u8(rdram, entity + mem::character_row::skill_ranks + 5));
        // The factor comes back in the floating-point result register, so it has to be stored
        // before another call can overwrite it.
        recomp::store_f32(rdram, mem::price_factor, abi::f0(ctx));
    }
    const uint32_t back = image_at(rdram, ctx, self, 228);
    abi::call(WidgetSetPosition, rdram, ctx, back, 20, 62);
    abi::call(WidgetSetPosition, rdram, ctx, back, 5, 60);
    const uint32_t frame = image_at(rdram, ctx, self, 226);
    abi::call(WidgetSetPosition, rdram, ctx, frame, 20, 62);
    abi::call(WidgetSetPosition, rdram, ctx, frame, 0, 58);
    mem_u32(rdram, self + mem::merchant::picture) = frame;
    const uint32_t portrait = image_at(rdram, ctx, self, container ? 240 : 231);
    const uint32_t pw = call_virtual(rdram, ctx, portrait, slot_get_width) & 0xFFFFu;
    const uint32_t ph = call_virtual(rdram, ctx, portrait, slot_get_height);
    // Centres the picture on x 90 and stands its bottom edge on y 85, whatever its size: one of 64
    // by 50 goes to (58, 35).
    abi::call(WidgetSetPosition, rdram, ctx, portrait, static_cast<uint16_t>(90 - (pw >> 1)), static_cast<uint16_t>(85 - ph));
    const uint32_t left = abi::call(ItemListPanelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::item_list::size),
                                    mem_u32(rdram, mem::shop_stock), 0);
    mem_u32(rdram, self + mem::merchant::left) = left;
    abi::call(WidgetSetPosition, rdram, ctx, left, 20, 88);
    abi::call(WidgetAddChild, rdram, ctx, self, left);
    // The price line starts with no text and a size of 10, and sits just below the area the goods
    // are clipped to.
    const uint32_t line = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), 0, 10);
    mem_u32(rdram, self + mem::merchant::price_line) = line;
    call_game(rdram, ctx, virtual_slot(rdram, line, slot_set_colour).fn, {line, 130, 80, 80, 255});
    abi::call(WidgetSetPosition, rdram, ctx, line, 30, 169);
    abi::call(WidgetAddChild, rdram, ctx, self, line);
    // The clip area starts at the panel's own corner, (20, 88), and ends above the price line at y
    // 169.
    mem_u16(rdram, left + mem::widget::clip_left) = 20;
    mem_u16(rdram, left + mem::widget::clip_right) = 157;
    mem_u16(rdram, left + mem::widget::clip_top) = 88;
    mem_u16(rdram, left + mem::widget::clip_bottom) = 166;
    // Slot 15 gives the selected row, or 0 when there is none. With nothing on the left the focus
    // starts on the party's side, and the two highlights are set as opposites.
    const bool goods = call_virtual(rdram, ctx, panel_list(rdram, left), 15) != 0;
    highlight(rdram, ctx, left, goods);
    mem_u32(rdram, self + mem::merchant::focus) = goods ? left : party_panel;
    highlight(rdram, ctx, party_panel, !goods);
    // The opening sound is for containers, and it is skipped while the opening count is 0.
    if (container && mem_u32(rdram, mem::merchant_opening_count) != 0)
        call_game(rdram, ctx, PlaySoundEffect,
                  {mem::sound_manager, 0x72D, 0, mem_u32(rdram, mem::effect_volume), 300, 60});
    // Comes after the focus has been chosen, the same order as in the handlers that change the
    // focus.
    abi::call_at(rdram, ctx, fn::func_8003CFD8, {self});
    call_virtual(rdram, ctx, left, slot_update);
    abi::call(PanelLayoutEntries, rdram, ctx, panel_list(rdram, left));
    abi::call(ListPanelAddArrows, rdram, ctx, left);
    abi::ret(ctx, self);
}

// The destructor: it restores the class's own table, gives up the stock, then tears down the group
// with the caller's flags.
GAME_FUNC(func_8003CAF0) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::merchant_vtable;
    if (const uint32_t c = mem_u32(rdram, mem::shop_stock); c != 0) {
        container_call(rdram, ctx, c, 1, 3, 0, nullptr);
        // The global outlives the screen, so it is cleared to keep later code from finding the
        // stock that was just given up.
        mem_u32(rdram, mem::shop_stock) = 0;
    }
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

// Calls slot 11 of whichever list has the focus, so one handler serves both sides. The list's
// answer is dropped and 0 returned.
GAME_FUNC(func_8003D3D0) {
    const uint32_t self = abi::a0(ctx);
    call_virtual(rdram, ctx, panel_list(rdram, mem_u32(rdram, self + mem::merchant::focus)), 11);
    abi::call_at(rdram, ctx, fn::func_8003CFD8, {self});
    abi::ret(ctx, 0);
}

// The counterpart of func_8003D3D0, using slot 12 of the focused list.
GAME_FUNC(func_8003D418) {
    const uint32_t self = abi::a0(ctx);
    call_virtual(rdram, ctx, panel_list(rdram, mem_u32(rdram, self + mem::merchant::focus)), 12);
    abi::call_at(rdram, ctx, fn::func_8003CFD8, {self});
    abi::ret(ctx, 0);
}

// Gives the focus to the party's side even if its list is empty; MerchantScreenOnA then answers a
// press with text 522.
GAME_FUNC(func_8003D538) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t left = mem_u32(rdram, self + mem::merchant::left), party_panel = mem_u32(rdram, self + mem::merchant::party_panel);
    highlight(rdram, ctx, left, false);
    highlight(rdram, ctx, left, false);
    mem_u32(rdram, self + mem::merchant::focus) = party_panel;
    highlight(rdram, ctx, party_panel, true);
    abi::call_at(rdram, ctx, fn::func_8003CFD8, {self});
    abi::ret(ctx, 0);
}

// Passes on its second argument rather than the screen, and returns 0.
GAME_FUNC(func_8003D5F4) {
    abi::call_at(rdram, ctx, fn::func_80048F40, {abi::a1(ctx)});
    abi::ret(ctx, 0);
}

// Shows the appraisal of the selected goods. It applies to a merchant's side only: with the focus
// on the party, or in container mode, nothing is shown.
GAME_FUNC(func_8003DE10) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t focus = mem_u32(rdram, self + mem::merchant::focus);
    // Set here for the early return below, and again at the end because the calls in between use
    // the same result register.
    abi::ret(ctx, 0);
    if (focus != mem_u32(rdram, self + mem::merchant::left) || mem_u8(rdram, self + mem::merchant::container_mode) == 1) return;
    const uint32_t row = call_virtual(rdram, ctx, panel_list(rdram, focus), 15);
    if (row == 0) return;
    // Slot 29 of a panel gives the price of an item, which the row carries as its number in
    // half_5e.
    const uint32_t price = call_virtual(rdram, ctx, focus, 29, mem_u16(rdram, row + mem::widget::half_5e));
    const uint32_t text = abi::call(AppraiseItemText, rdram, ctx, party_record(rdram), mem_u32(rdram, focus + mem::item_list::priced), price);
    StackFrame frame(ctx, 8);
    const uint8_t colours[8] = {225, 225, 225, 255, 50, 50, 50, 150};
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, frame.base() + i) = colours[i];
    abi::call_at(rdram, ctx, fn::NewTextWidget, {text, 150, frame.base(), frame.base() + 4, 1});
    abi::ret(ctx, 0);
}

// This goes to slot 22 of the focused panel itself, not of the list inside it.
GAME_FUNC(func_8003DEF4) {
    call_virtual(rdram, ctx, mem_u32(rdram, abi::a0(ctx) + mem::merchant::focus), 22);
    abi::ret(ctx, 0);
}

// On the left side, A buys one item or takes a container's whole stack at once. On the party's
// side it opens the quantity dialog, and func_8003C988 finishes the trade. The refusals come
// before gold is charged or either list on screen is changed.
GAME_FUNC(MerchantScreenOnA) {
    const uint32_t self = abi::a0(ctx);
    abi::ret(ctx, 0);
    const bool merchant = mem_u8(rdram, self + mem::merchant::container_mode) == 0;
    const uint32_t focus = mem_u32(rdram, self + mem::merchant::focus), party_panel = mem_u32(rdram, self + mem::merchant::party_panel);
    const uint32_t row = call_virtual(rdram, ctx, panel_list(rdram, focus), 15);
    if (row == 0) return message(rdram, ctx, 522);
    const uint16_t id = mem_u16(rdram, row + mem::widget::half_5e);
    uint32_t price = call_virtual(rdram, ctx, focus, 29, id);
    if (focus == party_panel) {
        // The price is tested before container mode sets it to 0 below, so an item priced 0 or 1
        // can be neither sold nor put away.
        if (price < 2) return message(rdram, ctx, merchant ? 526 : 527);
        if (call_virtual(rdram, ctx, row, mem::item_row::slot_portrait) != 0) return message(rdram, ctx, merchant ? 528 : 529);
        // The dialog is given a price of 0 for a container, since putting things away earns no
        // gold.
        if (!merchant) price = 0;
        const uint32_t dialog = abi::call_at(rdram, ctx, fn::func_8003C424, {abi::call(operator_new, rdram, ctx, 0x90), party_panel, price});
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), dialog);
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t p = party_record(rdram);
    // Having exactly the price is enough. The test also protects the unsigned subtraction further
    // down, which would otherwise wrap round to a huge sum.
    if (merchant && mem_u32(rdram, p + mem::party::gold) < price) return message(rdram, ctx, 523);
    const uint32_t items = items_of_party(rdram);
    uint32_t held = 0;
    if (abi::call(HasId, rdram, ctx, items, id) != 0) {
        // Slot 10 turns the item number into its place in the inventory, and slot 13 gives the
        // amount at that place. An item the party lacks leaves `held` at 0.
        const uint32_t place = container_ask(rdram, ctx, items, 10, id) & 0xFFu;
        held = container_ask(rdram, ctx, items, 13, place) & 0xFFu;
        if (held >= 99) return message(rdram, ctx, 524);
    }
    uint32_t count = 1;
    if (!merchant) {
        const uint32_t label = call_virtual(rdram, ctx, row, mem::item_row::slot_quantity);
        // A stack is taken only as far as the limit of 99 allows: with 80 held and 30 in the
        // container, 19 are taken and the rest stay.
        count = std::min<uint32_t>(mem_u16(rdram, label + mem::widget::half_5e), 99 - held);
    }
    // The inventory has the last word: an answer of 0 refuses the item. Asking before the panel is
    // touched keeps the list from showing something the party didn't get.
    if (container_ask(rdram, ctx, items, 6, id, count & 0xFFu) == 0) return message(rdram, ctx, 525);
    // The item is added, the list sorted, and the item selected again by its number, because
    // sorting can move its row. The layout comes last, when the order is final.
    call_game(rdram, ctx, recomp::get_function(fn::ItemSideAddItem), {party_panel, id, count & 0xFFu, 255, 0, 0});
    abi::call(ItemListSort, rdram, ctx, party_panel);
    abi::call(ItemListSelectItem, rdram, ctx, party_panel, id, 255);
    relayout(rdram, ctx, party_panel);
    if (!merchant) {
        // The stock entry is picked by the row's own byte, not by the item number, and its amount
        // is changed by a negative count: taking 3 passes 0xFFFFFFFD. The byte is read before
        // ItemListTakeItem alters the list that holds the row.
        container_call(rdram, ctx, mem_u32(rdram, mem::shop_stock), 12, mem_u8(rdram, row + mem::widget::byte_5c), (0u - count), nullptr);
        abi::call(ItemListTakeItem, rdram, ctx, focus, id, count & 0xFFu, 255);
        relayout(rdram, ctx, focus);
    } else {
        // One item is bought per press, so the price is charged once. The merchant's list keeps
        // its row.
        mem_u32(rdram, p + mem::party::gold) -= price;
    }
    // Matches item numbers 0x1000 to 0x10FF. The game flag makes the explaining window appear for
    // the first such item and not again.
    if ((id >> 8) == 16 && abi::call(GetGameFlag, rdram, ctx, 0xE1C) == 0) {
        abi::call(SetGameFlag, rdram, ctx, 0xE1C, 1);
        const uint32_t window = abi::call(operator_new, rdram, ctx, 124);
        call_game(rdram, ctx, TextWindowInit, {window, tabs::tab_text(rdram, 521), 23, 70, 130, 80, 80, 255});
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    }
    // Runs after the inventory, the lists and the gold have all changed, so that what is shown
    // matches them.
    refresh_screen(rdram, ctx, self);
    write_gold(rdram, ctx, mem::merchant_buy_gold_format);
    abi::ret(ctx, 0);
}

// Completes a sale or a putting away from the quantity dialog; self is the dialog here, not the
// merchant screen. The chosen row carries the amount in byte_5c, and with no row or an amount of 0
// nothing is traded, though the dialog still goes to state 5.
GAME_FUNC(func_8003C988) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t chosen = call_virtual(rdram, ctx, mem_u32(rdram, self + mem::merchant::dialog_list), 15);
    const uint32_t n = chosen != 0 ? mem_u8(rdram, chosen + mem::widget::byte_5c) : 0;
    const uint32_t page = party_page(rdram);
    if (n != 0) {
        const uint16_t id = mem_u16(rdram, self + mem::widget::half_5e);
        container_call(rdram, ctx, items_of_party(rdram), 7, id, n, nullptr);
        // The dialog's price is for one item, so 3 at 40 bring 120. A container's price of 0 adds
        // nothing.
        mem_u32(rdram, party_record(rdram) + mem::party::gold) += n * mem_u32(rdram, self + mem::merchant::dialog_price);
        // The dialog doesn't hold the party's item panel under this name, so it is reached through
        // the page's character screen. The merchant screen is found through the page as well.
        const uint32_t panel = mem_u32(rdram, mem_u32(rdram, page + mem::party_page::character) + mem::character_screen::items);
        abi::call(ItemListTakeItem, rdram, ctx, panel, id, n, 255);
        relayout(rdram, ctx, panel);
    }
    write_gold(rdram, ctx, mem::merchant_sell_gold_format);
    refresh_screen(rdram, ctx, mem_u32(rdram, page + mem::party_page::merchant));
    // The dialog's own state is changed last, when its item number and price are no longer needed.
    abi::call(WidgetSetState, rdram, ctx, self, 5);
    abi::ret(ctx, 0);
}

// The dialog's destructor: it puts back the dialog's own table, then lets the group's destructor
// do the rest with the flags it was given.
GAME_FUNC(func_8003C400) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::merchant_dialog_vtable;
    abi::call(WidgetGroupDestroy, rdram, ctx, self, abi::a1(ctx));
}

}  // namespace game
