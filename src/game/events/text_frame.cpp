// TextFrame: a widget group holding a backdrop frame, a thin picture along its top edge and one
// text label. With its style set, a text taller than the rectangle makes the frame grow
// upward: the bottom stays where it is, the top and the picture move up. Captions of the
// cinematics and the combat screens' panels are text frames.
#include "events/local.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "util/util.h"
#include "widgets/text_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace events {
uint32_t call_widget(uint8_t* rdram, recomp_context* ctx, uint32_t widget, uint32_t slot,
                     std::initializer_list<uint32_t> args) {
    const widgets::Bound b = widgets::virtual_slot(rdram, widget, slot);
    const uint32_t n = 1 + static_cast<uint32_t>(args.size());
    StackFrame frame(ctx, n > 4 ? 4 * n : 16);
    recomp::set_gpr32(ctx, reg::a0, b.self);
    uint32_t i = 1;
    for (uint32_t a : args) {
        if (i < 4)
            recomp::set_gpr32(ctx, reg::a0 + static_cast<int>(i), a);
        else
            mem_u32(rdram, frame.base() + 4 * i) = a;
        i++;
    }
    b.fn(rdram, ctx);
    return abi::v0(ctx);
}
}  // namespace events

namespace {

struct Box {
    int32_t left, top, right, bottom;
};

Box frame_rect(uint8_t* rdram, uint32_t frame) {
    return {mem_u16(rdram, frame + mem::text_frame::rect), mem_u16(rdram, frame + mem::text_frame::rect + 2), mem_u16(rdram, frame + mem::text_frame::rect + 4),
            mem_u16(rdram, frame + mem::text_frame::rect + 6)};
}

uint32_t word_of(int32_t v) { return static_cast<uint32_t>(v); }

void set_box(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    call_game(rdram, ctx, SetBoxCoords, {w, word_of(left), word_of(top), word_of(right), word_of(bottom)});
}

// The label's place inside a rectangle: in by the margins, and short of the right edge.
void place_label(uint8_t* rdram, recomp_context* ctx, uint32_t label, const Box& r, int32_t mx, int32_t my) {
    set_box(rdram, ctx, label, r.left + mx, r.top + my, r.right - static_cast<int32_t>(frame_label_inset), r.bottom - my);
    abi::call(WidgetSetPosition, rdram, ctx, label, word_of(r.left + mx), word_of(r.top + my));
}

}  // namespace

GAME_FUNC(TextFrameInit) {
    const uint32_t self = abi::arg(rdram, ctx, 0), rect = abi::arg(rdram, ctx, 1);
    const uint32_t mx = abi::arg(rdram, ctx, 2) & 0xFFFF, my = abi::arg(rdram, ctx, 3) & 0xFFFF;
    const uint32_t colour = abi::arg(rdram, ctx, 4), style = abi::arg(rdram, ctx, 5);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::text_frame_vtable;
    mem_u32(rdram, self + mem::text_frame::label) = 0;
    mem_u32(rdram, self + mem::text_frame::backdrop) = 0;
    mem_u32(rdram, self + mem::text_frame::picture) = 0;
    for (uint32_t k = 0; k < 4; k++) mem_u16(rdram, self + mem::text_frame::rect + 2 * k) = mem_u16(rdram, rect + 2 * k);
    mem_u16(rdram, self + mem::text_frame::margin_x) = static_cast<uint16_t>(mx);
    mem_u16(rdram, self + mem::text_frame::margin_y) = static_cast<uint16_t>(my);
    mem_u32(rdram, self + mem::text_frame::style) = style;
    const Box r = frame_rect(rdram, self);

    const uint32_t backdrop = abi::call_at(rdram, ctx, fn::func_80045394,
                                      {self, 0, word_of(r.left), word_of(r.top), word_of(r.right), word_of(r.bottom)});
    mem_u32(rdram, self + mem::text_frame::backdrop) = backdrop;
    set_widget_colour(rdram, ctx, backdrop, 0, 0, 0, 255);

    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, frame_picture);
    const int32_t rows = static_cast<int32_t>(frame_picture_rows);
    const uint32_t picture = call_game(rdram, ctx, WidgetAddImageSized,
                                       {self, image, word_of(r.left), word_of(r.top - rows), word_of(r.right), word_of(r.top - 1)});
    mem_u32(rdram, self + mem::text_frame::picture) = picture;
    set_widget_colour(rdram, ctx, picture, 0, 0, 0, 255);

    const uint32_t label = abi::call(TextLabelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size),
                                     mem::frame_first_text, label_buffer);
    mem_u32(rdram, self + mem::text_frame::label) = label;
    place_label(rdram, ctx, label, r, static_cast<int32_t>(mx), static_cast<int32_t>(my));
    set_widget_colour(rdram, ctx, label, mem_u8(rdram, colour), mem_u8(rdram, colour + 1), mem_u8(rdram, colour + 2),
                      mem_u8(rdram, colour + 3));
    abi::call(WidgetAddChild, rdram, ctx, self, label);
    abi::ret(ctx, self);
}

GAME_FUNC(TextFrameDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::text_frame_vtable;
    abi::call_at(rdram, ctx, fn::ReleaseImageAt6C, {mem_u32(rdram, self + mem::text_frame::picture)});
    abi::call_at(rdram, ctx, fn::ReleaseImageAt6C, {mem_u32(rdram, self + mem::text_frame::backdrop)});
    abi::call(WidgetGroupDestroy, rdram, ctx, self, flags);
}

// The text is copied into the label's buffer, cut to what the buffer holds. The layout is
// worked out from the rectangle given at construction each time, so that a shorter text
// brings the frame back to it.
GAME_FUNC(TextFrameSetText) {
    const uint32_t self = abi::a0(ctx), text = abi::a1(ctx);
    const uint32_t label = mem_u32(rdram, self + mem::text_frame::label);
    const uint32_t buffer = abi::call(WidgetGetText, rdram, ctx, label);
    const uint32_t data = mem_u32(rdram, label + mem::widget::class_data);
    widgets::copy_text(rdram, buffer, mem_u16(rdram, data + mem::text_data::capacity), text, widgets::Copy::plain);
    if (mem_u32(rdram, self + mem::text_frame::style) == 0) return;

    const int32_t mx = mem_u16(rdram, self + mem::text_frame::margin_x), my = mem_u16(rdram, self + mem::text_frame::margin_y);
    const int32_t h = static_cast<int32_t>(call_widget(rdram, ctx, label, slot_height));
    Box r = frame_rect(rdram, self);
    const int32_t need = h + 2 * my;
    if (r.bottom - r.top < need) r.top = r.bottom - need;

    const uint32_t backdrop = mem_u32(rdram, self + mem::text_frame::backdrop);
    abi::call(WidgetSetPosition, rdram, ctx, backdrop, word_of(r.left), word_of(r.top));
    set_box(rdram, ctx, backdrop, r.left, r.top, r.right, r.bottom);
    abi::call(WidgetSetWidth, rdram, ctx, backdrop, word_of(r.right - r.left + 1));
    abi::call(WidgetSetHeight, rdram, ctx, backdrop, word_of(r.bottom - r.top + 1));

    const int32_t rows = static_cast<int32_t>(frame_picture_rows);
    const uint32_t picture = mem_u32(rdram, self + mem::text_frame::picture);
    abi::call(WidgetSetPosition, rdram, ctx, picture, word_of(r.left), word_of(r.top - rows));
    set_box(rdram, ctx, picture, r.left, r.top - rows, r.right, r.top - 1);

    place_label(rdram, ctx, label, r, mx, my);
}

// (text, u16 size, u16 x, u16 y; u16 right, u16 bottom, red, green, blue, alpha): a label at
// (x, y) clipped from there to (right, bottom).
GAME_FUNC(MakeTextLabel) {
    const uint32_t text = abi::arg(rdram, ctx, 0), size = abi::arg(rdram, ctx, 1) & 0xFFFF;
    const uint32_t x = abi::arg(rdram, ctx, 2) & 0xFFFF, y = abi::arg(rdram, ctx, 3) & 0xFFFF;
    const uint32_t right = abi::arg(rdram, ctx, 4) & 0xFFFF, bottom = abi::arg(rdram, ctx, 5) & 0xFFFF;
    uint32_t rgba[4];
    for (int k = 0; k < 4; k++) rgba[k] = abi::arg(rdram, ctx, 6 + k) & 0xFF;
    const uint32_t label =
        abi::call(TextLabelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), text, size);
    abi::call(WidgetSetPosition, rdram, ctx, label, x, y);
    call_game(rdram, ctx, WidgetSetClip, {label, y, x, right, bottom});
    set_widget_colour(rdram, ctx, label, rgba[0], rgba[1], rgba[2], rgba[3]);
    abi::ret(ctx, label);
}

}  // namespace game
