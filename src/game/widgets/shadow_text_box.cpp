// ShadowTextBox: a text box that can draw its text a second time, offset and in a shadow
// colour, before the text itself.
#include <cstdlib>

#include "widgets/text_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// The steps build on each other: WidgetInit prepares the base widget, text_box_buffer_size turns
// the text and the 16-bit size into the buffer size, and init_text_widget returns the data record
// that the wrap and shadow fields below are written to.
GAME_FUNC(ShadowTextBoxInit) {
    const uint32_t self = abi::a0(ctx), text = abi::a1(ctx);
    const uint16_t size = static_cast<uint16_t>(abi::a2(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    const uint32_t n = text_box_buffer_size(rdram, text, size);
    const uint32_t data = init_text_widget(rdram, ctx, self, text, n, shadow_text_box_class);
    mem_s16(rdram, data + mem::text_data::wrap_left) = 0;
    mem_s16(rdram, data + mem::text_data::wrap_right) = 320;
    // With both offsets at 0 no shadow is drawn, although shadow_on starts at 1: rendering asks
    // for the switch and a non-zero offset.
    mem_s16(rdram, data + mem::text_data::shadow_dx) = 0;
    mem_s16(rdram, data + mem::text_data::shadow_dy) = 0;
    for (uint32_t i = 0; i < 3; i++) mem_u8(rdram, data + mem::text_data::shadow_red + i) = 0;
    mem_u8(rdram, data + mem::text_data::shadow_alpha) = 255;
    mem_u32(rdram, data + mem::text_data::shadow_on) = 1;
    abi::call(WidgetSetState, rdram, ctx, self, 1);
    finish_text_widget(rdram, ctx, self);
    abi::ret(ctx, self);
}

GAME_FUNC(ShadowTextBoxDestroy) { destroy_text_widget(rdram, ctx, abi::a0(ctx), abi::a1(ctx), shadow_text_box_class); }

// The shadow (when switched on and offset) goes first, the text over it; the height is that
// of the last text drawn. The text's alpha comes from the fade factor alone.
GAME_FUNC(ShadowTextBoxRender) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    // The children get the parent's rectangle r, not the narrower v that cuts the text.
    RenderCalls children(rdram, ctx, r);
    // Without a font the text is skipped and the widget keeps its previous height, but the
    // children are still drawn.
    if (font_of_widgets(rdram) == 0) {
        children.call(WidgetRenderChildren, self, gfx);
        return;
    }
    const Rect v = visible_rect(rdram, self, r);
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    const int32_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
    const int32_t wrap_left = mem_s16(rdram, data + mem::text_data::wrap_left), wrap_right = mem_s16(rdram, data + mem::text_data::wrap_right);
    const float f = fade_factor(rdram);
    // Stays 0 when neither pass draws, so a fully faded box is given height 0.
    int32_t height = 0;
    if (mem_u32(rdram, data + mem::text_data::shadow_on) != 0 && mem_u32(rdram, data + mem::text_data::shadow_offset) != 0) {
        const int32_t dx = mem_s16(rdram, data + mem::text_data::shadow_dx), dy = mem_s16(rdram, data + mem::text_data::shadow_dy);
        // The widget's alpha scales the shadow's in whole numbers: 200 with a shadow alpha of 128
        // gives 25600 / 255 = 100, and a fade factor of 0.5 then makes fa 50. A widget alpha of 0
        // drops the shadow but not the text.
        const uint32_t sa = mem_u8(rdram, self + mem::widget::alpha) * mem_u8(rdram, data + mem::text_data::shadow_alpha) / 255u;
        const float fa = f * static_cast<float>(sa);
        if (fa > 0.0f) {
            fade_into_font(rdram, data + mem::text_data::shadow_red, fa, shadow_fade_bounds);
            // The wrap edges and the visible rectangle move with the shadow, so its lines break
            // and are cut where the text's are: with dx 2, edges 0 and 320 become 2 and 322.
            height = draw_wrapped(rdram, ctx, data, gfx, {x + dx, y + dy, wrap_left + dx, wrap_right + dx},
                                  {v.left + dx, v.top + dy, v.right + dx, v.bottom + dy});
        }
    }
    if (f * load_f32(rdram, mem::shadow_text_visible) > 0.0f) {
        // The colour is set again because the shadow pass may have left its own in the font.
        fade_into_font(rdram, self + mem::widget::red, f * load_f32(rdram, mem::shadow_text_alpha),
                       shadow_text_box_class.fade_bounds);
        height = draw_wrapped(rdram, ctx, data, gfx, {x, y, wrap_left, wrap_right}, {v.left, v.top, v.right, v.bottom});
    }
    // This height leaves out the shadow's offset; ShadowTextBoxGetHeight adds it.
    abi::call(WidgetSetHeight, rdram, ctx, self, static_cast<uint32_t>(height));
    children.call(WidgetRenderChildren, self, gfx);
}

// The shadow's offset widens and heightens the box, whether the shadow is on or not.
GAME_FUNC(ShadowTextBoxGetWidth) {
    const uint32_t self = abi::a0(ctx), data = mem_u32(rdram, self + mem::widget::class_data);
    const int16_t wrap_left = mem_s16(rdram, data + mem::text_data::wrap_left), wrap_right = mem_s16(rdram, data + mem::text_data::wrap_right);
    uint16_t width = static_cast<uint16_t>(measured_text_width(rdram, ctx, data, wrap_left, wrap_right));
    // A shadow to the left widens the box as much as one to the right: a width of 100 with dx -3
    // gives 103. When the right wrap edge lies left of the left one, nothing is added.
    if (wrap_right >= wrap_left) width = static_cast<uint16_t>(width + std::abs(mem_s16(rdram, data + mem::text_data::shadow_dx)));
    answer_measure(ctx, rdram, self + mem::widget::width, width);
}

GAME_FUNC(ShadowTextBoxGetHeight) {
    const uint32_t self = abi::a0(ctx), data = mem_u32(rdram, self + mem::widget::class_data);
    const int32_t height = measured_text_height(rdram, ctx, data, mem_s16(rdram, data + mem::text_data::wrap_left),
                                                mem_s16(rdram, data + mem::text_data::wrap_right));
    // Unlike the width, the height takes the offset whatever the wrap edges are: 40 with dy -2
    // gives 42.
    answer_measure(ctx, rdram, self + mem::widget::height, height + std::abs(mem_s16(rdram, data + mem::text_data::shadow_dy)));
}

// A text that does not fit while the buffer may not grow is refused: 0, the old text kept.
GAME_FUNC(ShadowTextBoxSetText) {
    abi::ret(ctx, set_widget_text(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), shadow_text_box_class));
}

// A list compares its entries' kind with this value and rewrites shadow_on at every update, 0 for
// the highlighted entry and 1 for the others, so a value set by hand on a list entry does not
// last.
GAME_FUNC(ShadowTextBoxGetKind) { abi::ret(ctx, kind_shadow_text_box); }

}  // namespace game
