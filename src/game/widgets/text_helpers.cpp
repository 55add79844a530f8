// Text helpers by widget kind: the text, its horizontal span and its scale of whichever text
// widget (label, text box, shadow text box) a plain Widget pointer holds; other kinds are
// left alone (the getters answer 0).
#include "heap/heap.h"
#include "widgets/text_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;

namespace {

// Where a text widget keeps the left and right edges of its text's span: a label in its clip
// rectangle, a text box in its wrap edges. False for other kinds.
struct Span {
    uint32_t left, right;
};
bool span_of(uint8_t* rdram, recomp_context* ctx, uint32_t w, Span& span) {
    const uint8_t kind = kind_of(rdram, ctx, w);
    if (kind == kind_text_label) {
        span = {w + mem::widget::clip_left, w + mem::widget::clip_right};
        return true;
    }
    if (kind == kind_text_box || kind == kind_shadow_text_box) {
        const uint32_t data = data_of(rdram, w);
        span = {data + mem::text_data::wrap_left, data + mem::text_data::wrap_right};
        return true;
    }
    return false;
}

}  // namespace

GAME_FUNC(WidgetGetText) {
    const uint32_t w = abi::a0(ctx);
    abi::ret(ctx, is_text_kind(kind_of(rdram, ctx, w)) ? mem_u32(rdram, data_of(rdram, w) + mem::text_data::buffer) : 0);
}

// Without `realloc` the text goes into the present buffer, cut to its capacity.
GAME_FUNC(WidgetSetText) {
    const uint32_t w = abi::a0(ctx), text = abi::a1(ctx), realloc = abi::a2(ctx);
    if (!is_text_kind(kind_of(rdram, ctx, w))) return;
    const uint32_t data = data_of(rdram, w);
    if (realloc != 0) regrow_buffer(rdram, ctx, data, text, mem::text_helpers_tag);
    copy_text(rdram, mem_u32(rdram, data + mem::text_data::buffer), mem_u16(rdram, data + mem::text_data::capacity), text, Copy::format);
}

GAME_FUNC(WidgetSetTextSpan) {
    const int16_t left = static_cast<int16_t>(abi::a1(ctx)), right = static_cast<int16_t>(abi::a2(ctx));
    Span span;
    if (!span_of(rdram, ctx, abi::a0(ctx), span)) return;
    mem_s16(rdram, span.left) = left;
    mem_s16(rdram, span.right) = right;
}

GAME_FUNC(WidgetSetTextLeft) {
    const int16_t left = static_cast<int16_t>(abi::a1(ctx));
    Span span;
    if (span_of(rdram, ctx, abi::a0(ctx), span)) mem_s16(rdram, span.left) = left;
}

GAME_FUNC(WidgetSetTextRight) {
    const int16_t right = static_cast<int16_t>(abi::a1(ctx));
    Span span;
    if (span_of(rdram, ctx, abi::a0(ctx), span)) mem_s16(rdram, span.right) = right;
}

GAME_FUNC(WidgetSetTextScale) {
    const uint32_t w = abi::a0(ctx), sx = abi::a1(ctx), sy = abi::a2(ctx);
    if (!is_text_kind(kind_of(rdram, ctx, w))) return;
    const uint32_t data = data_of(rdram, w);
    mem_u32(rdram, data + mem::text_data::x_scale) = sx;
    mem_u32(rdram, data + mem::text_data::y_scale) = sy;
}

}  // namespace game
