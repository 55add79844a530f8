// ImageWidget (one stretched, clipped and tinted picture) and WidgetGroup (a container that
// draws and updates only its children), with the shared update and render forwarders.
#include <algorithm>

#include "gfx/gfx.h"
#include "widgets/hooks.h"
#include "widgets/image_draw.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/world.h"

namespace game {

using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

GAME_FUNC(WidgetThunkA) { abi::call(WidgetUpdateChildren, rdram, ctx, abi::a0(ctx)); }

widgets::UpdateWalk::UpdateWalk() : direct_(abi::unpatched(WidgetThunkA) && abi::unpatched(WidgetUpdateChildren)) {}

// The walk goes down through a stack of its own rather than by recursion: a menu row is a
// group of two or three leaves, and a call per widget and per child list cost more than the
// widget's own step. Each widget's next sibling is read once its own walk is over, as the
// child loop of WidgetUpdateChildren reads it; past `depth` levels the walk recurses.
void widgets::UpdateWalk::update(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    constexpr uint32_t depth = 16;
    uint32_t above[depth];  // the widgets whose children are being walked, outermost first
    uint32_t levels = 0;
    uint32_t c = w;
    for (;;) {
        const Bound b = virtual_slot(rdram, c, slot_update, functions_);
        if (b.fn != WidgetThunkA || !direct_) {
            abi::call(b.fn, rdram, ctx, b.self);
        } else {
            abi::set_args(ctx, b.self);
            const uint32_t first = mem_u32(rdram, b.self + mem::widget::first_child);
            if (first != 0 && levels < depth) {
                above[levels++] = c;
                c = first;
                continue;
            }
            if (first != 0) children(rdram, ctx, b.self);
            abi::ret(ctx, 0);
        }
        // `c` is done: on to its next sibling, or back up to finish its parent.
        for (;;) {
            if (levels == 0) return;
            const uint32_t next = mem_u32(rdram, c + mem::widget::next);
            if (next != 0) {
                c = next;
                break;
            }
            c = above[--levels];
            abi::ret(ctx, 0);
        }
    }
}

void widgets::UpdateWalk::children(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    for (uint32_t c = mem_u32(rdram, w + mem::widget::first_child); c != 0; c = mem_u32(rdram, c + mem::widget::next))
        update(rdram, ctx, c);
}

void widgets::update_widget(uint8_t* rdram, recomp_context* ctx, uint32_t w) { UpdateWalk().update(rdram, ctx, w); }
void widgets::update_children(uint8_t* rdram, recomp_context* ctx, uint32_t w) { UpdateWalk().children(rdram, ctx, w); }
GAME_FUNC(WidgetThunkB) { WidgetRenderChildren(rdram, ctx); }

namespace {
// What ImageWidgetInit writes after WidgetInit.
void init_image_fields(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t image) {
    mem_u32(rdram, self + mem::widget::vtable) = mem::image_vtable;
    mem_u32(rdram, self + mem::widget::image) = image;
    const uint16_t width = image != 0 ? mem_u16(rdram, image + mem::image_item::width) : 32;
    const uint16_t height = image != 0 ? mem_u16(rdram, image + mem::image_item::height) : 32;
    mem_u16(rdram, self + mem::widget::width) = width;
    mem_u16(rdram, self + mem::widget::height) = height;
    mem_u8(rdram, self + mem::widget::state) = 1;
    mem_u32(rdram, self + mem::widget::class_data) = 0;
    // Centred on the 320 x 240 screen.
    mem_s16(rdram, self + mem::widget::x) = static_cast<int16_t>((320 - static_cast<int32_t>(width)) / 2);
    mem_s16(rdram, self + mem::widget::y) = static_cast<int16_t>((240 - static_cast<int32_t>(height)) / 2);
    abi::ret(ctx, self);
}
}  // namespace

// WidgetInit's call leaves a0 = self, a1..a3 = 0; its v0 is this constructor's own answer.
void widgets::init_image_widget_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t image) {
    init_widget_fields(rdram, self);
    abi::set_args(ctx, self);
    init_image_fields(rdram, ctx, self, image);
}

GAME_FUNC(ImageWidgetInit) {
    const uint32_t self = abi::a0(ctx), image = abi::a1(ctx);
    if (abi::unpatched(WidgetInit)) {
        init_image_widget_in_place(rdram, ctx, self, image);
        return;
    }
    abi::call(WidgetInit, rdram, ctx, self);
    init_image_fields(rdram, ctx, self, image);
}

GAME_FUNC(ImageWidgetDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::image_vtable;
    const uint32_t image = mem_u32(rdram, self + mem::widget::image);
    if (image != 0) {
        abi::call(FreeBundleImage, rdram, ctx, image);
        mem_u32(rdram, self + mem::widget::image) = 0;
    }
    abi::call(WidgetDestroy, rdram, ctx, self, flags);
}

// The image is stretched to the widget's size and cut to the visible part of the widget's
// clip rectangle and the rectangle given; its children get the rectangle given.
GAME_FUNC(ImageWidgetRender) {
    if (hooks::widgets::morva_image_widget_draw(rdram, ctx) != 0) return;
    const uint32_t self = abi::a0(ctx), gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    Scale across, down;
    Tint tint;
    // A picture without children (a map marker, a portrait) leaves WidgetRenderChildren nothing
    // to draw: while it is unpatched its answer is worked out in place.
    const bool children_direct = abi::unpatched(WidgetRenderChildren);
    if ((self & 3u) == 0)
        draw_picture(rdram, ctx, Aligned{rdram + recomp::rdram_offset(self)}, self, gfx, r, children_direct, across, down, tint);
    else
        draw_picture(rdram, ctx, Anywhere{rdram, self}, self, gfx, r, children_direct, across, down, tint);
}

GAME_FUNC(ImageWidgetGetKind) { abi::ret(ctx, 4); }

GAME_FUNC(WidgetGroupInit) {
    const uint32_t self = abi::a0(ctx);
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::group_vtable;
    mem_s16(rdram, self + mem::widget::x) = 0;
    mem_s16(rdram, self + mem::widget::y) = 0;
    mem_u16(rdram, self + mem::widget::width) = 0;
    mem_u16(rdram, self + mem::widget::height) = 0;
    mem_u32(rdram, self + mem::widget::class_data) = 0;
    mem_u8(rdram, self + mem::widget::state) = 1;
    abi::ret(ctx, self);
}

GAME_FUNC(WidgetGroupDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::group_vtable;
    abi::call(WidgetDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(WidgetGroupGetKind) { abi::ret(ctx, 3); }

}  // namespace game
