// TextLabel: a text without wrap fields that runs from its position and breaks lines only at
// the right edge of what it may draw in: its clip rectangle cut by the caller's.
#include "widgets/text_data.h"
#include "widgets/widgets.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// The size is the buffer's size, at least 2 (400 is no special value here).
bool widgets::base_steps_unpatched() {
    return abi::unpatched(WidgetInit) && abi::unpatched(WidgetSetState) && abi::unpatched(WidgetSetPosition) &&
           abi::unpatched(WidgetSetColour);
}

// Each base step's writes with the registers its call leaves (WidgetInit's v0 included, for
// the heap calls that follow it). A label that gained no child has only its own state to set;
// one that did (through a heap hook) goes through WidgetSetState.
void widgets::init_text_label_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t text,
                                       uint32_t size) {
    const uint16_t n = static_cast<uint16_t>(size);
    init_widget_fields(rdram, self);
    abi::set_args(ctx, self);
    abi::ret(ctx, self);
    init_text_widget(rdram, ctx, self, text, n < 2 ? 2u : n, text_label_class);
    if (mem_u32(rdram, self + mem::widget::first_child) == 0) {
        mem_u8(rdram, self + mem::widget::state) = 1;
        abi::set_args(ctx, self, 1);
    } else {
        abi::call(WidgetSetState, rdram, ctx, self, 1);
    }
    finish_text_widget_in_place(rdram, ctx, self);
    abi::ret(ctx, self);
}

GAME_FUNC(TextLabelInit) {
    const uint32_t self = abi::a0(ctx), text = abi::a1(ctx);
    if (base_steps_unpatched()) {
        init_text_label_in_place(rdram, ctx, self, text, abi::a2(ctx));
        return;
    }
    const uint16_t size = static_cast<uint16_t>(abi::a2(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    init_text_widget(rdram, ctx, self, text, size < 2 ? 2u : size, text_label_class);
    abi::call(WidgetSetState, rdram, ctx, self, 1);
    finish_text_widget(rdram, ctx, self);
    abi::ret(ctx, self);
}

GAME_FUNC(TextLabelDestroy) { destroy_text_widget(rdram, ctx, abi::a0(ctx), abi::a1(ctx), text_label_class); }

GAME_FUNC(TextLabelRender) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    if (highlight_hook_drew(rdram, ctx, 0)) return;
    RenderCalls children(rdram, ctx, r);
    if (font_of_widgets(rdram) != 0) {
        const Rect v = visible_rect(rdram, self, r);
        const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
        const float alpha = fade_factor(rdram) * static_cast<float>(mem_u8(rdram, self + mem::widget::alpha));
        fade_into_font(rdram, self + mem::widget::red, alpha, text_label_class.fade_bounds);
        int32_t height = 0;
        if (alpha > 0.0f) {
            // Wrapped at the visible rectangle's own edges.
            const int32_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
            height = draw_wrapped(rdram, ctx, data, gfx, {x, y, v.left, v.right}, {v.left, v.top, v.right, v.bottom});
        }
        abi::call(WidgetSetHeight, rdram, ctx, self, static_cast<uint32_t>(height));
    }
    if (mem_u32(rdram, self + mem::widget::first_child) == 0 && abi::unpatched(WidgetRenderChildren)) {
        // A label without children (every row of a list) answers the children's call in place.
        children.place(self, gfx);
        abi::ret(ctx, gfx);
        return;
    }
    children.call(WidgetRenderChildren, self, gfx);
}

GAME_FUNC(TextLabelGetWidth) {
    const uint32_t self = abi::a0(ctx);
    const int32_t width =
        measured_text_width(rdram, ctx, mem_u32(rdram, self + mem::widget::class_data), mem_s16(rdram, self + mem::widget::clip_left),
                            mem_s16(rdram, self + mem::widget::clip_right));
    answer_measure(ctx, rdram, self + mem::widget::width, width);
}

// Measured from the label's own x to its clip's right edge.
GAME_FUNC(TextLabelGetHeight) {
    const uint32_t self = abi::a0(ctx);
    const int32_t height = measured_text_height(rdram, ctx, mem_u32(rdram, self + mem::widget::class_data),
                                                mem_s16(rdram, self + mem::widget::x), mem_s16(rdram, self + mem::widget::clip_right));
    answer_measure(ctx, rdram, self + mem::widget::height, height);
}

uint32_t widgets::text_label_height_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    const uint32_t font = font_of_widgets(rdram), text = mem_u32(rdram, data + mem::text_data::buffer);
    const int32_t left = mem_s16(rdram, self + mem::widget::x), right = mem_s16(rdram, self + mem::widget::clip_right);
    const uint32_t xs = mem_u32(rdram, data + mem::text_data::x_scale), ys = mem_u32(rdram, data + mem::text_data::y_scale);
    // The measuring call's stack words and argument registers, as it leaves them.
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    mem_u32(rdram, sp - 8) = xs;
    mem_u32(rdram, sp - 4) = ys;
    abi::set_args(ctx, font, text, static_cast<uint32_t>(left), static_cast<uint32_t>(right));
    const int32_t height = wrapped_text_height(rdram, font, text, left, right, abi::arg_float_word(xs), abi::arg_float_word(ys));
    answer_measure(ctx, rdram, self + mem::widget::height, height);
    return abi::v0(ctx);
}

// A text that does not fit while the buffer may not grow is refused: 0, the old text kept.
GAME_FUNC(TextLabelSetText) {
    abi::ret(ctx, set_widget_text(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), text_label_class));
}

GAME_FUNC(TextLabelGetKind) { abi::ret(ctx, kind_text_label); }

}  // namespace game
