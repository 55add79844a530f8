// The spell page of the character and trainer screens: its constructor and rebuild (one row
// per spell of the member's list or the trainer's), the spell row with up to three pictures,
// its destructor and width, the training price of a spell and the gold rule's test.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "hud/hud.h"
#include "queues/queues.h"
#include "screens/rows_local.h"
#include "screens/screens.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Used for the member's own page; a trainer's page has no such picture.
constexpr uint32_t page_picture = 237;

}  // namespace

namespace screens::rows {
// Takes the current panel off the page and returns its view position for new_panel. The list field
// is not reset here, so new_panel must follow to put a live panel in it.
KeptView drop_panel(uint8_t* rdram, recomp_context* ctx, uint32_t page) {
    KeptView kept;
    const uint32_t old = mem_u32(rdram, page + mem::item_list::list);
    if (old == 0) return kept;
    const uint32_t data = data_of(rdram, old);
    kept.had = true;
    // The view is read while the old panel is still attached and not yet queued for freeing.
    kept.highlight = mem_u16(rdram, data + mem::list_data::highlight);
    kept.view_10 = mem_u16(rdram, data + mem::list_data::field_10);
    kept.view_12 = mem_u16(rdram, data + mem::list_data::scroll);
    call_virtual(rdram, ctx, page, slot_remove_child, old);
    // The queue receives the address of the page's list field, so that field must still hold the
    // old panel at this point.
    call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, page + mem::item_list::list, 6, 0});
    return kept;
}

// Creates the panel, stores it in the page and attaches it as a child. The highlight in kept is
// left to the caller, because whether it is valid depends on rows not yet added.
uint32_t new_panel(uint8_t* rdram, recomp_context* ctx, uint32_t page, uint32_t capacity, const KeptView& kept) {
    const uint32_t panel = abi::call(NewPanelWidget, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), capacity & 0xFFFFu);
    mem_u32(rdram, page + mem::item_list::list) = panel;
    // Only a rebuild has a view to put back; otherwise the new panel keeps its own starting
    // values.
    if (kept.had) {
        const uint32_t data = data_of(rdram, panel);
        mem_u16(rdram, data + mem::list_data::field_10) = kept.view_10;
        mem_u16(rdram, data + mem::list_data::scroll) = kept.view_12;
    }
    call_game(rdram, ctx, PanelSetItem, {panel, 68, 42, 34, 255, 151, 141, 191, 255, 20});
    call_virtual(rdram, ctx, page, slot_add_child, panel);
    return panel;
}
}  // namespace screens::rows

// A trainer argument of 0 selects the member's own spells. The page is filled by func_80038BD0 at
// the end and then returned.
GAME_FUNC(func_80038AE0) {
    const uint32_t self = abi::a0(ctx), trainer = abi::a1(ctx);
    abi::call(ScreenTitleText, rdram, ctx, self, 18);
    // Must be in place before the rebuild, which calls the page's virtual add-child and update
    // methods.
    mem_u32(rdram, self + mem::widget::vtable) = mem::status_panel_panel_vtable;
    mem_u32(rdram, self + mem::spells_panel::trainer) = trainer;
    mem_u8(rdram, self + mem::item_list::member) = mem_u8(rdram, mem::shown_member);
    if (trainer == 0) {
        const uint32_t picture = rows::new_picture(rdram, ctx, page_picture);
        mem_u32(rdram, self + mem::item_list::caption) = picture;
        abi::call(WidgetSetPosition, rdram, ctx, picture, 158, 81);
        abi::call(WidgetAddChild, rdram, ctx, self, picture);
    } else {
        mem_u32(rdram, self + mem::item_list::caption) = 0;
    }
    call_game(rdram, ctx, WidgetSetColour, {self, 130, 80, 80, 255});
    // drop_panel treats a nonzero field as an old panel to free, so it is cleared before the first
    // rebuild.
    mem_u32(rdram, self + mem::item_list::list) = 0;
    abi::call(func_80038BD0, rdram, ctx, self);
    abi::ret(ctx, self);
}

// Rebuilds the page for the member shown now: the old panel is dropped, a new one is sized for the
// list, rows are added, and the highlight is settled last against the real row count.
GAME_FUNC(func_80038BD0) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t m = mem_u8(rdram, mem::shown_member);
    mem_u8(rdram, self + mem::item_list::member) = static_cast<uint8_t>(m);
    // A missing list shows an empty panel.
    const uint32_t list = mem_u32(rdram, self + mem::spells_panel::trainer) != 0 ? mem_u32(rdram, mem::trainer_spells)
                                                                  : mem_u32(rdram, rows::member(rdram, m) + mem::character::spells);
    // The count is a byte, so a list gives at most 255 rows; a missing list gives capacity 0 and
    // no pass through the loop.
    const uint32_t n = list != 0 ? mem_u8(rdram, list + mem::spell_list::count) : 0;
    const rows::KeptView kept = rows::drop_panel(rdram, ctx, self);
    const uint32_t panel = rows::new_panel(rdram, ctx, self, n, kept);
    abi::call(ScreenIconRow, rdram, ctx, self);
    const uint32_t entries = n != 0 ? mem_u32(rdram, list + mem::spell_list::array) : 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = mem_u32(rdram, entries + 4 * i);
        // Empty slots give no row, so the panel may hold fewer rows than n.
        if (entry == 0) continue;
        const uint32_t row = abi::call(func_80038660, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::spells_panel::row_size), entry);
        abi::call(AppendChild, rdram, ctx, panel, row);
        // This is the position in the spell list, not the row number: with slots {A, empty, B} the
        // two rows store 0 and 2.
        mem_u8(rdram, row + mem::widget::byte_5c) = static_cast<uint8_t>(i);
        // The id lets func_80038EA4 find the spell again from the picked row.
        mem_u16(rdram, row + mem::widget::half_5e) = mem_u16(rdram, entry + mem::item_base::id);
    }
    const uint32_t data = data_of(rdram, panel);
    const uint32_t count = mem_u16(rdram, data + mem::list_data::count);
    if (count == 0) return;
    // With 3 rows a kept highlight of 2 stays, while 3 is past the end and resets the view. The
    // count is nonzero here, so count - 1 cannot wrap.
    if (kept.highlight != 0 && count - 1 < kept.highlight) {
        mem_u16(rdram, data + mem::list_data::highlight) = 0;
        mem_u16(rdram, data + mem::list_data::scroll) = 0;
        mem_u16(rdram, data + mem::list_data::field_16) = 0;
    } else {
        mem_u16(rdram, data + mem::list_data::highlight) = kept.highlight;
    }
    call_virtual(rdram, ctx, self, slot_update);
    abi::call(PanelButtonUpdate, rdram, ctx, panel);
}

// Builds one row from a spell entry: up to three pictures, the name and the rank, added as
// children in that order. It places nothing; func_800388E4 does that.
GAME_FUNC(func_80038660) {
    const uint32_t self = abi::a0(ctx), entry = abi::a1(ctx);
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u16(rdram, self + mem::spells_panel::name_x) = 0;
    mem_u16(rdram, self + mem::spells_panel::right_x) = 0;
    mem_u32(rdram, self + mem::widget::vtable) = mem::status_panel_row_vtable;
    // The row keeps the entry's address, not a copy of its contents.
    mem_u32(rdram, self + mem::spells_panel::record) = entry;
    // The layout and width methods test these words against 0, so they must be cleared before any
    // part is made.
    for (uint32_t f : {mem::spells_panel::picture0, mem::spells_panel::picture1, mem::spells_panel::picture2, mem::spells_panel::rank, mem::spells_panel::name}) mem_u32(rdram, self + f) = 0;
    {
        StackFrame local(ctx, 16);
        // Zeroed first, so a slot that the lookup leaves unwritten reads as having no picture.
        for (uint32_t k = 0; k < 3; k++) mem_u32(rdram, local.base() + 4 * k) = 0;
        abi::call(func_80045148, rdram, ctx, mem_u16(rdram, entry + mem::item_base::id), local.base(), local.base() + 4, local.base() + 8);
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t id = mem_u32(rdram, local.base() + 4 * k);
            // A missing picture leaves its slot at 0 and the others do not move up: ids {7, 0, 9}
            // fill picture0 and picture2.
            if (id == 0) continue;
            const uint32_t picture = rows::new_picture(rdram, ctx, id);
            mem_u32(rdram, self + mem::spells_panel::picture0 + 4 * k) = picture;
            abi::call(WidgetAddChild, rdram, ctx, self, picture);
        }
    }
    const uint32_t name = rows::new_text(rdram, ctx, mem_u32(rdram, entry + mem::item_base::name));
    mem_u32(rdram, self + mem::spells_panel::name) = name;
    rows::set_colour(rdram, ctx, name, rows::text_colour);
    abi::call(WidgetAddChild, rdram, ctx, self, name);
    const uint32_t rank_value = mem_u8(rdram, entry + mem::spell_record::rank);
    const uint32_t rank = rows::new_figure(rdram, ctx, mem::spell_page_rank_format, rank_value);
    mem_u32(rdram, self + mem::spells_panel::rank) = rank;
    rows::set_colour(rdram, ctx, rank, rows::text_colour);
    // Keeps the rank as a number on the widget, beside its formatted text.
    mem_u16(rdram, rank + mem::widget::half_5e) = static_cast<uint16_t>(rank_value);
    abi::call(WidgetAddChild, rdram, ctx, self, rank);
    abi::ret(ctx, self);
}

// Sets the row's own vtable again before the base destructor, which gets the caller's flags.
GAME_FUNC(func_80038888) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::status_panel_row_vtable;
    abi::call(WidgetDestroy, rdram, ctx, self, abi::a1(ctx));
}

// Measures the clip rectangle, cut to 16 bits, and not the name's text; a row without a name has
// width 0.
GAME_FUNC(func_80038A9C) {
    const uint32_t self = abi::a0(ctx);
    abi::ret(ctx, mem_u32(rdram, self + mem::spells_panel::name) != 0
                      ? static_cast<uint16_t>(mem_u16(rdram, self + mem::widget::clip_right) - mem_u16(rdram, self + mem::widget::clip_left))
                      : 0u);
}

// Looks the spell up in the member's own list, even on a trainer's page, and bases the price on
// the entry found there. A missing list, an id not found and an empty slot all give 200.
GAME_FUNC(func_80038FA0) {
    const uint32_t page = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t list = mem_u32(rdram, rows::member(rdram, mem_u8(rdram, page + mem::item_list::member)) + mem::character::spells);
    StackFrame local(ctx, 8);
    mem_u8(rdram, local.base()) = 0;
    // The list is tested first, so the search is not called with 0. On success the byte in the
    // local frame holds the entry's index.
    if (list == 0 || abi::call(FindIdInList, rdram, ctx, list, id, local.base()) == 0) {
        abi::ret(ctx, 200);
        return;
    }
    const uint32_t entry = mem_u32(rdram, mem_u32(rdram, list + mem::spell_list::array) + 4 * mem_u8(rdram, local.base()));
    abi::ret(ctx, entry != 0 ? abi::call(GetSpellRankValue, rdram, ctx, entry) : 200u);
}

// Returns 1 when the trader is not the one the rule byte names: a byte of 5 expects 0x205, so
// trader 0x205 gives 0 and any other gives 1.
GAME_FUNC(func_800391C0) {
    const uint32_t expected = 0x200u + mem_u8(rdram, mem::gold_rule_byte);
    abi::ret(ctx, expected != mem_u16(rdram, mem::trader_id) ? 1u : 0u);
}

}  // namespace game
