// ItemRow: one row of an item list: the item's small picture, the carrying member's portrait
// (member rows), the quantity when there is one and the name. It keeps pointers to its parts
// so the panel and the trade code can read the item, the member and the quantity of any row,
// draws only inside its list's clip and lays its parts out on every update.
#include "memory/prelude.h"
#include "combat/combat.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "hud/hud.h"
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

// The image goes into the new widget unchecked, so callers test the picture first where it can be
// missing. The widget comes back without a parent, and the caller has to size it and add it to the
// row.
uint32_t new_picture(uint8_t* rdram, recomp_context* ctx, uint32_t picture) {
    const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
    return abi::call(ImageWidgetInit, rdram, ctx, w, image);
}

// Being a child is what gets the picture drawn and updated with the row. The side of 12 fits the
// columns of the layout, which are 13 apart and so leave a gap of one.
void add_small_picture(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t w) {
    abi::call(WidgetSetWidth, rdram, ctx, w, 12);
    abi::call(WidgetSetHeight, rdram, ctx, w, 12);
    abi::call(WidgetAddChild, rdram, ctx, self, w);
}

// A text box holding a copy of `text`, in the screens' text colour, added to the row.
uint32_t add_text(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t text) {
    // The length counts the closing zero, so a four-letter text asks for 5 bytes. The text box
    // takes a 16-bit size, hence the mask.
    const uint32_t size = abi::call(strlen, rdram, ctx, text) + 1;
    const uint32_t box = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, size & 0xFFFFu);
    // This colour lasts for the quantity. The name loses it at the first update inside the clip,
    // which gives it the row's own colour.
    const Bound colour = virtual_slot(rdram, box, slot_set_colour);
    call_game(rdram, ctx, colour.fn, {colour.self, 130, 80, 80, 255});
    abi::call(WidgetAddChild, rdram, ctx, self, box);
    return box;
}

// Tests the vertical direction alone, and both comparisons are strict: a row whose top equals
// clip_bottom, or whose bottom edge equals clip_top, counts as outside. A row cut by an edge is
// still visible.
bool visible(uint8_t* rdram, uint32_t self) {
    const int32_t y = mem_s16(rdram, self + mem::widget::y);
    return y < mem_s16(rdram, self + mem::widget::clip_bottom) && y + static_cast<int32_t>(mem::item_row::height) > mem_s16(rdram, self + mem::widget::clip_top);
}

// Hands the row's clip down with the position, so a part of a half-scrolled row is cut at the same
// edges as the row. Coordinates are narrowed to signed 16 bits, which keeps negative ones intact.
void place(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t w, int32_t x, int32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
    call_game(rdram, ctx, WidgetSetClip,
              {w, s16_word(mem_s16(rdram, self + mem::widget::clip_top)), s16_word(mem_s16(rdram, self + mem::widget::clip_left)),
               s16_word(mem_s16(rdram, self + mem::widget::clip_right)), s16_word(mem_s16(rdram, self + mem::widget::clip_bottom))});
}

}  // namespace

// Takes storage already allocated for the row, the item's record, and a quantity and member of
// which the low byte counts. Quantity 0 makes no label and no_member makes no portrait. Returns
// the row.
GAME_FUNC(ItemRowInit) {
    const uint32_t self = abi::a0(ctx), item = abi::a1(ctx);
    const uint8_t quantity = static_cast<uint8_t>(abi::a2(ctx)), member = static_cast<uint8_t>(abi::a3(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::item_row_vtable;
    mem_u32(rdram, self + mem::item_row::item) = item;
    mem_u8(rdram, self + mem::item_row::quantity) = quantity;
    mem_u8(rdram, self + mem::item_row::member) = member;
    // Zero means "no such part" to the layout and to the readers below. The portrait, picture and
    // label are made only under conditions, so the fields must be cleared before that.
    for (uint32_t f : {mem::item_row::portrait, mem::item_row::picture, mem::item_row::quantity_label, mem::item_row::name}) mem_u32(rdram, self + f) = 0;
    mem_u16(rdram, self + mem::item_row::name_x) = 0;
    mem_u16(rdram, self + mem::item_row::right_x) = 0;
    // The check stands before the first read through the item, its id.
    if (item == 0) Crash::ManualCrash(rdram, ctx);
    const uint16_t id = mem_u16(rdram, item + mem::item_base::id);
    {
        // An id without a picture leaves the word as it was: 0, and the row has no picture.
        StackFrame local(ctx, 8);
        mem_u32(rdram, local.base()) = 0;
        abi::call(GetItemImage, rdram, ctx, id, local.base());
        const uint32_t picture = mem_u32(rdram, local.base());
        if (picture != 0) {
            const uint32_t w = new_picture(rdram, ctx, picture);
            mem_u32(rdram, self + mem::item_row::picture) = w;
            add_small_picture(rdram, ctx, self, w);
        }
    }
    if (member != mem::item_row::no_member) {
        // The party record starts with one 4-byte pointer per member, so member 2 is read at +8.
        // The place must be filled, because the character's id is read through it at once.
        const uint32_t character = mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4u * member);
        const uint32_t picture =
            abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), mem_u16(rdram, character + mem::character::id));
        const uint32_t w = new_picture(rdram, ctx, picture);
        mem_u32(rdram, self + mem::item_row::portrait) = w;
        add_small_picture(rdram, ctx, self, w);
        // half_5e carries a different number on each widget: the member here, the count on the
        // quantity label, the item id on the row. The item action reads the wearer back from this
        // one.
        mem_u16(rdram, w + mem::widget::half_5e) = member;
    }
    const uint32_t name = add_text(rdram, ctx, self, mem_u32(rdram, item + mem::item_base::name));
    mem_u32(rdram, self + mem::item_row::name) = name;
    abi::call(WidgetSetTextSpan, rdram, ctx, name, 0, 640);
    // The text is built on the stack; the text box keeps its own copy, so the buffer may end with
    // this block.
    if (quantity != 0) {
        StackFrame local(ctx, 16);
        call_game(rdram, ctx, sprintf, {local.base(), mem::quantity_format, quantity});
        const uint32_t label = add_text(rdram, ctx, self, local.base());
        mem_u32(rdram, self + mem::item_row::quantity_label) = label;
        // The count is kept as a number beside its text, because taking units off subtracts from
        // this field and then rewrites the text.
        mem_u16(rdram, label + mem::widget::half_5e) = quantity;
    }
    mem_u16(rdram, self + mem::widget::half_5e) = id;
    abi::ret(ctx, self);
}

// Puts the row's own table back before the base teardown, so virtual calls made up to that point
// reach this class. The second argument is passed on untouched.
GAME_FUNC(func_80036BD0) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::item_row_vtable;
    abi::call(WidgetDestroy, rdram, ctx, self, abi::a1(ctx));
}

// Outside the list's clip the row draws nothing; inside, its children with the same arguments.
GAME_FUNC(func_80036BF4) {
    // A skipped row returns its second argument unchanged, so a caller that passes the result
    // along goes on from the same value.
    if (!visible(rdram, abi::a0(ctx))) {
        abi::ret(ctx, abi::a1(ctx));
        return;
    }
    // No arguments are set up here: the visibility test only reads memory, so the registers still
    // hold what the row was called with.
    WidgetRenderChildren(rdram, ctx);
}

// Positions are worked out from the row's current x and y, so the parts follow when the list moves
// it. Outside the clip the parts keep their old places, but the children are still updated.
GAME_FUNC(func_80036C5C) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t name = mem_u32(rdram, self + mem::item_row::name);
    if (name != 0 && visible(rdram, self)) {
        const int32_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
        const uint32_t portrait = mem_u32(rdram, self + mem::item_row::portrait), picture = mem_u32(rdram, self + mem::item_row::picture);
        const uint32_t label = mem_u32(rdram, self + mem::item_row::quantity_label);
        // The columns are fixed: with x = 20 the portrait is at 20, the picture at 33 and the
        // label at 46. A missing portrait or picture leaves its column empty. Only a missing label
        // moves the name, from 62 to 50.
        if (portrait != 0) place(rdram, ctx, self, portrait, x, y);
        if (picture != 0) place(rdram, ctx, self, picture, x + 13, y);
        if (label != 0) place(rdram, ctx, self, label, x + 26, y);
        mem_s16(rdram, self + mem::item_row::right_x) = static_cast<int16_t>(x + 140);
        mem_s16(rdram, self + mem::item_row::name_x) = static_cast<int16_t>(label != 0 ? x + 42 : x + 30);
        place(rdram, ctx, self, name, mem_s16(rdram, self + mem::item_row::name_x), y);
        // Repeated on each visible update, so a change to the row's colour reaches the name
        // without further calls.
        const Bound colour = virtual_slot(rdram, name, slot_set_colour);
        call_game(rdram, ctx, colour.fn,
                  {colour.self, mem_u8(rdram, self + mem::widget::red), mem_u8(rdram, self + mem::widget::green),
                   mem_u8(rdram, self + mem::widget::blue), mem_u8(rdram, self + mem::widget::alpha)});
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// Zero for a row built without a member.
GAME_FUNC(func_80036DE4) { abi::ret(ctx, mem_u32(rdram, abi::a0(ctx) + mem::item_row::portrait)); }
// Zero for a row built with quantity 0.
GAME_FUNC(func_80036DEC) { abi::ret(ctx, mem_u32(rdram, abi::a0(ctx) + mem::item_row::quantity_label)); }
GAME_FUNC(func_80036DF4) { abi::ret(ctx, mem_u32(rdram, abi::a0(ctx) + mem::item_row::item)); }

}  // namespace game
