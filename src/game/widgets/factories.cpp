// The widget factories screens build their windows with: each makes one widget of a class on
// the game heap, places it, gives it a clip box and a colour where asked, attaches it under
// the parent (through the parent's own AddChild) and hands it back. With a null parent the
// widget is returned unattached and belongs to the caller.
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "memory/records/widgets.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

uint32_t new_widget(uint8_t* rdram, recomp_context* ctx) { return abi::call(operator_new, rdram, ctx, mem::widget::size); }

void place(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t x, uint32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, x, y);
}

// Clip left, top, right and bottom stored straight into the widget.
void clip_box(uint8_t* rdram, uint32_t w, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    mem_s16(rdram, w + mem::widget::clip_left) = static_cast<int16_t>(left);
    mem_s16(rdram, w + mem::widget::clip_top) = static_cast<int16_t>(top);
    mem_s16(rdram, w + mem::widget::clip_right) = static_cast<int16_t>(right);
    mem_s16(rdram, w + mem::widget::clip_bottom) = static_cast<int16_t>(bottom);
}

// The widget's own SetColour (slot 9): red, green, blue, alpha.
void colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, const uint32_t (&rgba)[4]) {
    const Bound b = virtual_slot(rdram, w, slot_set_colour);
    call_game(rdram, ctx, b.fn, {b.self, rgba[0] & 0xFF, rgba[1] & 0xFF, rgba[2] & 0xFF, rgba[3] & 0xFF});
}
// Four colour bytes from argument word `first` on.
struct Colour {
    uint32_t rgba[4];
};
Colour colour_args(uint8_t* rdram, recomp_context* ctx, int first) {
    return {{abi::arg(rdram, ctx, first), abi::arg(rdram, ctx, first + 1), abi::arg(rdram, ctx, first + 2),
             abi::arg(rdram, ctx, first + 3)}};
}

// The parent's AddChild (slot 6) takes the widget; v0 is the widget.
void attach_and_return(uint8_t* rdram, recomp_context* ctx, uint32_t parent, uint32_t w) {
    if (parent != 0) call_virtual(rdram, ctx, parent, slot_add_child, w);
    abi::ret(ctx, w);
}

// A TextLabel with a 400-byte buffer.
uint32_t new_label(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    return abi::call(TextLabelInit, rdram, ctx, new_widget(rdram, ctx), text, 400);
}

}  // namespace

uint32_t widgets::new_bundle_picture(uint8_t* rdram, recomp_context* ctx, uint32_t picture) {
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
    return abi::call(ImageWidgetInit, rdram, ctx, new_widget(rdram, ctx), image);
}

// (parent, x, y, width; height, r, g, b, a)
GAME_FUNC(WidgetAddRect) {
    const uint32_t parent = abi::a0(ctx), x = abi::a1(ctx), y = abi::a2(ctx), width = abi::a3(ctx);
    const uint32_t height = abi::arg(rdram, ctx, 4);
    const Colour c = colour_args(rdram, ctx, 5);
    const uint32_t w = abi::call(RectWidgetInit, rdram, ctx, new_widget(rdram, ctx));
    place(rdram, ctx, w, x, y);
    abi::call(WidgetSetWidth, rdram, ctx, w, width);
    abi::call(WidgetSetHeight, rdram, ctx, w, height);
    colour(rdram, ctx, w, c.rgba);
    attach_and_return(rdram, ctx, parent, w);
}

// (parent, text, x, y; r, g, b, a)
GAME_FUNC(WidgetAddTextLabel) {
    const uint32_t parent = abi::a0(ctx), text = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    const Colour c = colour_args(rdram, ctx, 4);
    const uint32_t w = new_label(rdram, ctx, text);
    place(rdram, ctx, w, x, y);
    colour(rdram, ctx, w, c.rgba);
    attach_and_return(rdram, ctx, parent, w);
}

// (parent, text, x, y; right, bottom): drawn only inside (x, y)-(right, bottom), in the
// label's default colour.
GAME_FUNC(WidgetAddTextLabelClipped) {
    const uint32_t parent = abi::a0(ctx), text = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t right = abi::arg(rdram, ctx, 4), bottom = abi::arg(rdram, ctx, 5);
    const uint32_t w = new_label(rdram, ctx, text);
    clip_box(rdram, w, x, y, right, bottom);
    place(rdram, ctx, w, x, y);
    attach_and_return(rdram, ctx, parent, w);
}

// (parent, text, x, y; right, bottom, r, g, b, a)
GAME_FUNC(WidgetAddTextLabelClippedColour) {
    const uint32_t parent = abi::a0(ctx), text = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t right = abi::arg(rdram, ctx, 4), bottom = abi::arg(rdram, ctx, 5);
    const Colour c = colour_args(rdram, ctx, 6);
    const uint32_t w = new_label(rdram, ctx, text);
    place(rdram, ctx, w, x, y);
    clip_box(rdram, w, x, y, right, bottom);
    colour(rdram, ctx, w, c.rgba);
    attach_and_return(rdram, ctx, parent, w);
}

// (parent, text, x, y; right, bottom, capacity): a TextBox that wraps inside its clip box.
GAME_FUNC(WidgetPlaceTextBox) {
    const uint32_t parent = abi::a0(ctx), text = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t right = abi::arg(rdram, ctx, 4), bottom = abi::arg(rdram, ctx, 5);
    const uint32_t capacity = abi::arg(rdram, ctx, 6) & 0xFFFF;
    const uint32_t w = abi::call(TextBoxInit, rdram, ctx, new_widget(rdram, ctx), text, capacity);
    place(rdram, ctx, w, x, y);
    clip_box(rdram, w, x, y, right, bottom);
    abi::call(WidgetSetTextSpan, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(right)));
    attach_and_return(rdram, ctx, parent, w);
}

// (parent, capacity, columns, x; y, clip left, top, right, bottom, r, g, b, a)
GAME_FUNC(WidgetAddGridList) {
    const uint32_t parent = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFFF, columns = abi::a2(ctx) & 0xFF;
    const uint32_t x = abi::a3(ctx), y = abi::arg(rdram, ctx, 4);
    const uint32_t left = abi::arg(rdram, ctx, 5), top = abi::arg(rdram, ctx, 6);
    const uint32_t right = abi::arg(rdram, ctx, 7), bottom = abi::arg(rdram, ctx, 8);
    const Colour c = colour_args(rdram, ctx, 9);
    const uint32_t w = abi::call(GridWidgetInit, rdram, ctx, new_widget(rdram, ctx), capacity);
    mem_u16(rdram, mem_u32(rdram, w + mem::widget::class_data) + mem::grid_data::columns) = static_cast<uint16_t>(columns);
    place(rdram, ctx, w, x, y);
    clip_box(rdram, w, left, top, right, bottom);
    colour(rdram, ctx, w, c.rgba);
    attach_and_return(rdram, ctx, parent, w);
}

// (parent, image, x, y): 0 when the constructor gives none.
GAME_FUNC(WidgetAddImage) {
    const uint32_t parent = abi::a0(ctx), image = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t w = abi::call(ImageWidgetInit, rdram, ctx, new_widget(rdram, ctx), image);
    if (w == 0) {
        abi::ret(ctx, 0);
        return;
    }
    place(rdram, ctx, w, x, y);
    attach_and_return(rdram, ctx, parent, w);
}

// (parent, image, x0, y0; x1, y1): stretched over the corners, both inclusive.
GAME_FUNC(WidgetAddImageSized) {
    const uint32_t x0 = abi::a2(ctx), y0 = abi::a3(ctx);
    const uint32_t x1 = abi::arg(rdram, ctx, 4), y1 = abi::arg(rdram, ctx, 5);
    const uint32_t w = abi::call(WidgetAddImage, rdram, ctx, abi::a0(ctx), abi::a1(ctx), x0, y0);
    if (w != 0) {
        abi::call(WidgetSetWidth, rdram, ctx, w, (x1 - x0 + 1) & 0xFFFF);
        abi::call(WidgetSetHeight, rdram, ctx, w, (y1 - y0 + 1) & 0xFFFF);
    }
    abi::ret(ctx, w);
}

// (parent, capacity, x, y; clip left, top, right, bottom, r, g, b, a, steady): with steady
// set, both ends of every pulse pair are the list's colour, so the highlight holds still.
GAME_FUNC(WidgetAddList) {
    const uint32_t parent = abi::a0(ctx), capacity = abi::a1(ctx) & 0xFFFF, x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t left = abi::arg(rdram, ctx, 4), top = abi::arg(rdram, ctx, 5);
    const uint32_t right = abi::arg(rdram, ctx, 6), bottom = abi::arg(rdram, ctx, 7);
    const Colour c = colour_args(rdram, ctx, 8);
    const uint32_t steady = abi::arg(rdram, ctx, 12);
    const uint32_t w = abi::call(ListWidgetInit, rdram, ctx, new_widget(rdram, ctx), capacity);
    place(rdram, ctx, w, x, y);
    clip_box(rdram, w, left, top, right, bottom);
    colour(rdram, ctx, w, c.rgba);
    attach_and_return(rdram, ctx, parent, w);
    if (steady != 0) {
        const uint32_t data = mem_u32(rdram, w + mem::widget::class_data);
        for (uint32_t i = 0; i < 4; i++) {
            mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i) = static_cast<uint8_t>(c.rgba[i]);
            mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i + 1) = static_cast<uint8_t>(c.rgba[i]);
        }
    }
}

}  // namespace game
