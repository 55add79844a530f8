// RectWidget: fills its box with its own colour, cut to its clip and to the rectangle its
// parent passes down and faded by the interface fade factor, with its children on top.
#include <algorithm>

#include "gfx/gfx.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// A 32 x 32 square centred on the 320 x 240 screen, in the colour given.
void init_rect(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::rect_vtable;
    mem_u16(rdram, self + mem::widget::width) = 32;
    mem_u16(rdram, self + mem::widget::height) = 32;
    mem_s16(rdram, self + mem::widget::x) = 144;
    mem_s16(rdram, self + mem::widget::y) = 104;
    call_game(rdram, ctx, WidgetSetColour, {self, r, g, b, a});
    abi::ret(ctx, self);
}

}  // namespace

// Black, alpha 250.
GAME_FUNC(RectWidgetInit) { init_rect(rdram, ctx, abi::a0(ctx), 0, 0, 0, 250); }

GAME_FUNC(RectWidgetInitColour) {
    init_rect(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx), abi::arg(rdram, ctx, 4));
}

GAME_FUNC(RectWidgetDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::rect_vtable;
    abi::call(WidgetDestroy, rdram, ctx, self, flags);
}

// Touching edges count as visible, and an empty width or height is widened to one pixel.
GAME_FUNC(RectWidgetRender) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    RenderCalls calls(rdram, ctx, r);
    const int16_t L = std::max(mem_s16(rdram, self + mem::widget::clip_left), r.left);
    const int16_t R = std::min(mem_s16(rdram, self + mem::widget::clip_right), r.right);
    const int16_t T = std::max(mem_s16(rdram, self + mem::widget::clip_top), r.top);
    const int16_t B = std::min(mem_s16(rdram, self + mem::widget::clip_bottom), r.bottom);
    const int16_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
    const int16_t right = static_cast<int16_t>(x + mem_u16(rdram, self + mem::widget::width));
    const int16_t bottom = static_cast<int16_t>(y + mem_u16(rdram, self + mem::widget::height));
    const float f = load_f32(rdram, mem::fade);
    if (!(right < L || bottom < T || R < x || B < y) &&
        static_cast<float>(mem_u8(rdram, self + mem::widget::alpha)) * f > 0.0f) {
        const int16_t x0 = std::max(x, L), y0 = std::max(y, T);
        int16_t x1 = std::min(right, R), y1 = std::min(bottom, B);
        if (x1 == x0) x1 = static_cast<int16_t>(x0 + 1);
        if (y1 == y0) y1 = static_cast<int16_t>(y0 + 1);
        uint32_t colour[4];
        for (uint32_t i = 0; i < 4; i++)
            colour[i] = to_unsigned(static_cast<float>(mem_u8(rdram, self + mem::widget::red + i)) * f,
                                          load_f32(rdram, mem::rect_fade_bounds + 4 * i)) &
                        0xFFu;
        auto half = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
        gfx = call_game(rdram, ctx, DrawTintedRect,
                        {gfx, half(x0), half(y0), half(x1), half(y1), colour[0], colour[1], colour[2], colour[3]});
    }
    calls.call(WidgetRenderChildren, self, gfx);
}

GAME_FUNC(RectWidgetGetKind) { abi::ret(ctx, kind_rect); }

}  // namespace game
