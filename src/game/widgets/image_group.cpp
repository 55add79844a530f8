// ImageWidget (one stretched, clipped and tinted picture) and WidgetGroup (a container that
// draws and updates only its children), with the shared update and render forwarders.
#include <algorithm>

#include "gfx/gfx.h"
#include "widgets/hooks.h"
#include "widgets/image_tint.h"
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

// The update of the group, image and label classes is WidgetThunkA, which only updates the
// children: while it and WidgetUpdateChildren run as built that walk is made here, with the
// registers their calls leave (a0 the object, v0 0 once the children are done). Whether they
// do is asked once a walk, and the update functions of a walk's classes are looked up through
// one cache.
namespace {
class UpdateWalk {
public:
    UpdateWalk() : direct_(abi::unpatched(WidgetThunkA) && abi::unpatched(WidgetUpdateChildren)) {}
    void update(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
        const Bound b = virtual_slot(rdram, w, slot_update, functions_);
        if (b.fn != WidgetThunkA || !direct_) {
            abi::call(b.fn, rdram, ctx, b.self);
            return;
        }
        abi::set_args(ctx, b.self);
        children(rdram, ctx, b.self);
        abi::ret(ctx, 0);
    }
    void children(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
        for (uint32_t c = mem_u32(rdram, w + mem::widget::first_child); c != 0; c = mem_u32(rdram, c + mem::widget::next))
            update(rdram, ctx, c);
    }

private:
    bool direct_;
    FunctionCache functions_;
};
}  // namespace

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
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    RenderCalls calls(rdram, ctx, r);
    const uint32_t image = mem_u32(rdram, self + mem::widget::image);
    if (image != 0) {
        const int16_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
        const uint16_t w = mem_u16(rdram, self + mem::widget::width), h = mem_u16(rdram, self + mem::widget::height);
        const int16_t iw = mem_s16(rdram, image + mem::image_item::width), ih = mem_s16(rdram, image + mem::image_item::height);
        const int16_t right = static_cast<int16_t>(x + w), bottom = static_cast<int16_t>(y + h);
        const float sx = static_cast<float>(w) / static_cast<float>(iw);
        const float sy = static_cast<float>(h) / static_cast<float>(ih);
        const int16_t L = std::max(mem_s16(rdram, self + mem::widget::clip_left), r.left);
        const int16_t T = std::max(mem_s16(rdram, self + mem::widget::clip_top), r.top);
        const int16_t RB = std::min(mem_s16(rdram, self + mem::widget::clip_right), r.right);
        const int16_t BB = std::min(mem_s16(rdram, self + mem::widget::clip_bottom), r.bottom);
        const ImageCut cut = cut_image(x, y, right, bottom, L, T, RB, BB, iw, ih, sx, sy);
        if (cut.visible) {
            const int16_t c0 = cut.c0, r0 = cut.r0, c1 = cut.c1, r1 = cut.r1;
            const int32_t dx = cut.dx, dy = cut.dy;
            const float fade_factor = load_f32(rdram, mem::fade);
            const float a = static_cast<float>(mem_u8(rdram, self + mem::widget::alpha)) * fade_factor;
            if (c0 < c1 && r0 < r1 && a > 0.0f) {
                // Red, green, blue and alpha faded together; on a word boundary the four bytes
                // are one word, the red the highest.
                static_assert(mem::widget::red % 4 == 0 && mem::widget::alpha == mem::widget::red + 3);
                const uint32_t colour =
                    (self & 3u) == 0 ? mem_u32(rdram, self + mem::widget::red)
                                     : static_cast<uint32_t>(mem_u8(rdram, self + mem::widget::red)) << 24 |
                                           static_cast<uint32_t>(mem_u8(rdram, self + mem::widget::green)) << 16 |
                                           static_cast<uint32_t>(mem_u8(rdram, self + mem::widget::blue)) << 8 |
                                           mem_u8(rdram, self + mem::widget::alpha);
                uint32_t tints[4];
                tint_words(rdram, colour, fade_factor, tints);
                auto half = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
                // DrawImageRegion's ten stack words written in place (every marker of a map comes
                // here), in the frame call_game would carve for its fourteen words.
                StackFrame frame(ctx, 4 * 14);
                uint32_t* words = &mem_u32(rdram, frame.base() + 16);
                words[0] = half(c0);
                words[1] = half(r0);
                words[2] = half(c1);
                words[3] = half(r1);
                words[4] = abi::float_bits(sx);
                words[5] = abi::float_bits(sy);
                words[6] = tints[0];
                words[7] = tints[1];
                words[8] = tints[2];
                words[9] = tints[3];
                gfx = abi::call(DrawImageRegion, rdram, ctx, gfx, image, abi::float_bits(static_cast<float>(dx)),
                                abi::float_bits(static_cast<float>(dy)));
            }
        }
    }
    // A picture without children (a map marker, a portrait) leaves WidgetRenderChildren nothing
    // to draw: while it is unpatched its argument words are placed as the call places them and
    // its answer, the list end given, is put in v0 without the call.
    if (mem_u32(rdram, self + mem::widget::first_child) == 0 && abi::unpatched(WidgetRenderChildren)) {
        calls.place(self, gfx);
        abi::ret(ctx, gfx);
        return;
    }
    calls.call(WidgetRenderChildren, self, gfx);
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
