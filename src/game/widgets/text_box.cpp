// TextBox: a text word-wrapped between its wrap edges, clipped to its clip rectangle, in its
// colour faded by the interface fade factor; drawing it measures its height.
#include "crash/crash.h"
#include "widgets/text_data.h"
#include "widgets/widgets.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

GAME_FUNC(TextBoxInit) {
    const uint32_t self = abi::a0(ctx), text = abi::a1(ctx);
    const uint16_t size = static_cast<uint16_t>(abi::a2(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    const uint32_t data =
        init_text_widget(rdram, ctx, self, text, text_box_buffer_size(rdram, text, size), text_box_class);
    mem_s16(rdram, data + mem::text_data::wrap_right) = 320;
    mem_s16(rdram, data + mem::text_data::wrap_left) = 0;
    mem_u8(rdram, self + mem::widget::state) = 1;
    finish_text_widget(rdram, ctx, self);
    abi::ret(ctx, self);
}

GAME_FUNC(TextBoxDestroy) { destroy_text_widget(rdram, ctx, abi::a0(ctx), abi::a1(ctx), text_box_class); }

// Draws nothing of its own while its top left corner lies right of or below the visible
// rectangle, or its wrap span ends left of it; the children get the rectangle given.
GAME_FUNC(TextBoxRender) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    if (highlight_hook_drew(rdram, ctx, 1)) return;
    const Rect v = visible_rect(rdram, self, r);
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    const int16_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
    const int16_t wrap_left = mem_s16(rdram, data + mem::text_data::wrap_left), wrap_right = mem_s16(rdram, data + mem::text_data::wrap_right);
    if (!(x > v.right || wrap_right < v.left || y > v.bottom)) {
        const float alpha = fade_factor(rdram) * static_cast<float>(mem_u8(rdram, self + mem::widget::alpha));
        fade_into_font(rdram, self + mem::widget::red, alpha, text_box_class.fade_bounds);
        int32_t height = 0;
        if (alpha > 0.0f)
            height =
                draw_wrapped(rdram, ctx, data, gfx, {x, y, wrap_left, wrap_right}, {v.left, v.top, v.right, v.bottom});
        abi::call(WidgetSetHeight, rdram, ctx, self, static_cast<uint32_t>(height));
    }
    RenderCalls children(rdram, ctx, r);
    if (mem_u32(rdram, self + mem::widget::first_child) == 0 && abi::unpatched(WidgetRenderChildren)) {
        // Without children the children's call is answered in place.
        children.place(self, gfx);
        abi::ret(ctx, gfx);
        return;
    }
    children.call(WidgetRenderChildren, self, gfx);
}

GAME_FUNC(TextBoxGetWidth) {
    const uint32_t self = abi::a0(ctx), data = mem_u32(rdram, self + mem::widget::class_data);
    const int32_t width = measured_text_width(rdram, ctx, data, mem_s16(rdram, data + mem::text_data::wrap_left),
                                              mem_s16(rdram, data + mem::text_data::wrap_right));
    answer_measure(ctx, rdram, self + mem::widget::width, width);
}

GAME_FUNC(TextBoxGetHeight) {
    const uint32_t self = abi::a0(ctx), data = mem_u32(rdram, self + mem::widget::class_data);
    const int32_t height = measured_text_height(rdram, ctx, data, mem_s16(rdram, data + mem::text_data::wrap_left),
                                                mem_s16(rdram, data + mem::text_data::wrap_right));
    answer_measure(ctx, rdram, self + mem::widget::height, height);
}

// A text that does not fit while the buffer may not grow stops the game.
GAME_FUNC(TextBoxSetText) {
    const uint32_t self = abi::a0(ctx);
    if (set_widget_text(rdram, ctx, self, abi::a1(ctx), abi::a2(ctx), text_box_class) == 0)
        crash_from(rdram, ctx, text_box_class.set_text);
    abi::ret(ctx, 1);
}

GAME_FUNC(TextBoxGetKind) { abi::ret(ctx, kind_text_box); }

}  // namespace game
