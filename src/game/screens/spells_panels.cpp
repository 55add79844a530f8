// The spells and attributes tabs of the character and training screens: the spells panel's
// destructor, A and details methods, the spell row's layout, the attributes panel with its
// three experience lines, and the small text routine beside them.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "screens/screens.h"
#include "screens/tabs_local.h"
#include "widgets/entries.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using namespace screens::tabs;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Parts carry their own clip and alpha, so each layout pass copies the row's values again to keep
// them in step with it.
void spell_part(uint8_t* rdram, recomp_context* ctx, uint32_t row, uint32_t part, int32_t x, int32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, part, s16_word(x), s16_word(y));
    copy_clip(rdram, row, part);
    mem_u8(rdram, part + mem::widget::alpha) = mem_u8(rdram, row + mem::widget::alpha);
}

// Makes a text box, stores it in the word at self + word, and attaches it as a child. The stored
// pointer lets the layout reach the box directly.
uint32_t new_text_box(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t word, uint32_t text, bool spanned) {
    const uint32_t box = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, 400);
    mem_u32(rdram, self + word) = box;
    abi::call(WidgetAddChild, rdram, ctx, self, box);
    // Only labels ask for this; the value boxes keep the span that TextBoxInit gave them.
    if (spanned) abi::call(WidgetSetTextSpan, rdram, ctx, box, 0, 640);
    return box;
}

// Heights are 16-bit results in a 32-bit register, so the upper half is dropped before any
// arithmetic.
uint32_t tab_height(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<uint16_t>(call_virtual(rdram, ctx, w, slot_get_height));
}

}  // namespace

// Destroys the panel as a widget group after setting its own vtable again; the caller's flags pass
// through.
GAME_FUNC(func_80038BAC) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::status_panel_panel_vtable;
    abi::call(WidgetGroupDestroy, rdram, ctx, self, abi::a1(ctx));
}

// Returns the list's picked row as it is, with no test of the screen kind, unlike the skills
// panel's func_80037910.
GAME_FUNC(func_80038E78) {
    const uint32_t list = mem_u32(rdram, abi::a0(ctx) + mem::item_list::list);
    abi::ret(ctx, call_virtual(rdram, ctx, list, 15));
}

// The row always comes from the list it is looked up in, so the id is found there; a record
// that does not hold it opens nothing.
GAME_FUNC(func_80038EA4) {
    const uint32_t self = abi::a0(ctx);
    // Sets the result for the early returns below; the end of the method sets it again after the
    // window calls.
    abi::ret(ctx, 0);
    const uint32_t row = call_virtual(rdram, ctx, mem_u32(rdram, self + mem::item_list::list), 15);
    if (row == 0) return;
    // Makes the same choice between trainer and member as func_80038BD0, so the id is searched in
    // the list the rows were built from.
    const uint32_t list = mem_u32(rdram, self + mem::spells_panel::trainer) != 0 ? mem_u32(rdram, mem::trainer_spells)
                                                                  : mem_u32(rdram, tab_member(rdram, self) + mem::character::spells);
    StackFrame local(ctx, 8);
    mem_u8(rdram, local.base()) = 0;
    if (abi::call(FindIdInList, rdram, ctx, list, mem_u16(rdram, row + mem::widget::half_5e), local.base()) == 0) return;
    // The search leaves a byte index, used here to step through 4-byte pointers: index 3 reads the
    // word 12 bytes into the array.
    const uint32_t spell = mem_u32(rdram, mem_u32(rdram, list) + 4u * mem_u8(rdram, local.base()));
    if (spell != 0) {
        const uint32_t window = abi::call(SpellDetailsScreen, rdram, ctx, abi::call(operator_new, rdram, ctx, 128), spell);
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    }
    abi::ret(ctx, 0);
}

// Places pictures 12 apart, the rank at +36 and the name at +50. For x = 100 that is 100, 112,
// 124, 136 and 150, with the name ending at 240.
GAME_FUNC(func_800388E4) {
    const uint32_t self = abi::a0(ctx), name = mem_u32(rdram, self + mem::spells_panel::name);
    if (name != 0) {
        const int32_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
        const uint32_t pictures[3] = {mem::spells_panel::picture0, mem::spells_panel::picture1, mem::spells_panel::picture2};
        // The offset follows the slot number, so a missing picture leaves a gap and the later ones
        // keep their columns.
        for (uint32_t i = 0; i < 3; i++)
            if (const uint32_t p = mem_u32(rdram, self + pictures[i]); p != 0)
                spell_part(rdram, ctx, self, p, x + 12 * static_cast<int32_t>(i), y);
        if (const uint32_t rank = mem_u32(rdram, self + mem::spells_panel::rank); rank != 0) spell_part(rdram, ctx, self, rank, x + 36, y);
        place_row_name(rdram, ctx, self, name, mem::spells_panel::name_x, x, y, 50);
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// Runs to the text's former end even when the replacement is 0 and cuts it short.
GAME_FUNC(func_80039B1C) {
    const uint32_t text = abi::a0(ctx);
    // Only the low byte of each argument counts as a character.
    const uint8_t from = static_cast<uint8_t>(abi::a1(ctx)), to = static_cast<uint8_t>(abi::a2(ctx));
    uint32_t end = text;
    while (mem_u8(rdram, end) != 0) end++;
    // Replacing '-' by 0 in "a-b-c" gives three strings, "a", "b" and "c", one after another. A
    // search character of 0 changes nothing, because the loop stops before the terminator.
    for (uint32_t p = text; p < end; p++)
        if (mem_u8(rdram, p) == from) mem_u8(rdram, p) = to;
    abi::ret(ctx, 0);
}

// Sets the row's vtable again, then runs the base destructor with the caller's flags.
GAME_FUNC(func_80039DCC) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::attributes_row_vtable;
    abi::call(WidgetDestroy, rdram, ctx, self, abi::a1(ctx));
}

// Takes no trainer argument: this panel is tied to the shown member. The caption and six text
// boxes are made first, then func_8003A200 is called on the finished frame.
GAME_FUNC(AttributesPanelInit) {
    const uint32_t self = abi::a0(ctx);
    abi::call(ListPanelInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::attributes_panel_vtable;
    mem_u8(rdram, self + mem::item_list::member) = mem_u8(rdram, mem::shown_member);
    const uint32_t caption = widgets::new_bundle_picture(rdram, ctx, 238);
    mem_u32(rdram, self + mem::item_list::caption) = caption;
    abi::call(WidgetSetPosition, rdram, ctx, caption, 158, 81);
    abi::call(WidgetAddChild, rdram, ctx, self, caption);
    call_game(rdram, ctx, WidgetSetColour, {self, 130, 80, 80, 255});
    // The field gets a defined value before func_8003A200 sees the panel. The layout reads it
    // without a test, so it must hold a list by then.
    mem_u32(rdram, self + mem::item_list::list) = 0;
    // Labels and values are made in pairs, one pair for each line. func_8003A4D4 uses all six
    // pointers without testing them, so each box must exist before the first layout.
    new_text_box(rdram, ctx, self, mem::attributes_panel::label1, tab_text(rdram, 506), true);
    new_text_box(rdram, ctx, self, mem::attributes_panel::value1, mem::attributes_empty_value, false);
    new_text_box(rdram, ctx, self, mem::attributes_panel::label2, tab_text(rdram, 507), true);
    new_text_box(rdram, ctx, self, mem::attributes_panel::value2, mem::attributes_empty_value, false);
    new_text_box(rdram, ctx, self, mem::attributes_panel::label3, tab_text(rdram, 508), true);
    new_text_box(rdram, ctx, self, mem::attributes_panel::value3, mem::attributes_empty_value3, false);
    abi::call_at(rdram, ctx, fn::func_8003A200, {self});
    abi::ret(ctx, self);
}

// Follows the same pattern as func_80038BAC, with the attributes panel's vtable.
GAME_FUNC(func_8003A1DC) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::attributes_panel_vtable;
    abi::call(WidgetGroupDestroy, rdram, ctx, self, abi::a1(ctx));
}

// Stacks the three lines under the list, each placed from the one before. With x = 20, y = 50, a
// list 60 high, a first label 80 wide and values 12 high, the lines start at y = 114, 126 and 138
// and the values at x = 104.
GAME_FUNC(func_8003A4D4) {
    const uint32_t self = abi::a0(ctx);
    abi::call(ListPanelUpdate, rdram, ctx, self);
    // Passes the address of the panel's colour bytes, so the six boxes follow the panel's colour
    // on each update.
    for (uint32_t word : {mem::attributes_panel::value1, mem::attributes_panel::label1, mem::attributes_panel::value2, mem::attributes_panel::label2, mem::attributes_panel::value3, mem::attributes_panel::label3})
        set_entry_colour(rdram, ctx, mem_u32(rdram, self + word), self + mem::widget::red);
    const int32_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
    const uint32_t l1 = mem_u32(rdram, self + mem::attributes_panel::label1), v1 = mem_u32(rdram, self + mem::attributes_panel::value1);
    const uint32_t l2 = mem_u32(rdram, self + mem::attributes_panel::label2), v2 = mem_u32(rdram, self + mem::attributes_panel::value2);
    const uint32_t l3 = mem_u32(rdram, self + mem::attributes_panel::label3), v3 = mem_u32(rdram, self + mem::attributes_panel::value3);
    // The list height is measured after ListPanelUpdate has run, and 4 more units separate the
    // list from the first line.
    const int32_t list_h = static_cast<int32_t>(tab_height(rdram, ctx, mem_u32(rdram, self + mem::item_list::list)));
    abi::call(WidgetSetPosition, rdram, ctx, l1, s16_word(x), s16_word(y + list_h + 4));
    const int32_t w1 = static_cast<uint16_t>(call_virtual(rdram, ctx, l1, slot_get_width));
    abi::call(WidgetSetPosition, rdram, ctx, v1, s16_word(x + w1 + 4), s16_word(mem_s16(rdram, l1 + mem::widget::y)));
    // The first label's width sets the value column for all three lines; a longer second or third
    // label does not move it.
    const int32_t vx = mem_s16(rdram, v1 + mem::widget::x);
    // The next line starts below the value, not the label, so the value's height decides the
    // spacing.
    abi::call(WidgetSetPosition, rdram, ctx, l2, s16_word(x),
              s16_word(mem_s16(rdram, v1 + mem::widget::y) + static_cast<int32_t>(tab_height(rdram, ctx, v1))));
    abi::call(WidgetSetPosition, rdram, ctx, v2, s16_word(vx), s16_word(mem_s16(rdram, l2 + mem::widget::y)));
    abi::call(WidgetSetPosition, rdram, ctx, l3, s16_word(x),
              s16_word(mem_s16(rdram, v2 + mem::widget::y) + static_cast<int32_t>(tab_height(rdram, ctx, v2))));
    abi::call(WidgetSetPosition, rdram, ctx, v3, s16_word(vx), s16_word(mem_s16(rdram, l3 + mem::widget::y)));
    // The argument order is left, top, right, bottom, read as signed so that bounds beyond the
    // left or top edge stay negative.
    for (uint32_t w : {l1, v1, l2, v2, l3, v3})
        call_game(rdram, ctx, WidgetSetClipTree,
                  {w, s16_word(mem_s16(rdram, self + mem::widget::clip_left)), s16_word(mem_s16(rdram, self + mem::widget::clip_top)),
                   s16_word(mem_s16(rdram, self + mem::widget::clip_right)), s16_word(mem_s16(rdram, self + mem::widget::clip_bottom))});
    // The children are updated last, once their position, colour and clip are set for this pass.
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// Opens the details window for the picked attribute and returns 0 whether or not there was a row.
GAME_FUNC(func_8003A7D0) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t row = call_virtual(rdram, ctx, mem_u32(rdram, self + mem::item_list::list), 15);
    if (row != 0) {
        const uint32_t stats = mem_u32(rdram, tab_member(rdram, self) + mem::character::stats);
        // The attribute is named by the row's byte_5c, while the skills panel uses half_5e for the
        // same purpose.
        const uint32_t window = abi::call(AttributeDetailsScreen, rdram, ctx, abi::call(operator_new, rdram, ctx, 128), stats,
                                          mem_u8(rdram, row + mem::widget::byte_5c));
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    }
    abi::ret(ctx, 0);
}

}  // namespace game
