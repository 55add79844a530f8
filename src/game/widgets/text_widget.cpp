// What the text classes share: copying texts into their buffers, construction, destruction,
// replacing the text, the font colour, measuring and drawing.
#include <algorithm>

#include "heap/heap.h"
#include "widgets/hooks.h"
#include "widgets/text_data.h"
#include "widgets/widgets.h"

namespace game::widgets {

using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

uint32_t text_length(uint8_t* rdram, uint32_t text) {
    uint32_t n = 0;
    while (mem_u8(rdram, text + n) != 0) n++;
    return n;
}

namespace {
// Whether any byte of a word is zero (exact as a yes or no, not as to which byte).
bool has_zero_byte(uint32_t v) { return ((v - 0x01010101u) & ~v & 0x80808080u) != 0; }
}  // namespace

void copy_text(uint8_t* rdram, uint32_t dst, uint32_t size, uint32_t text, Copy mode) {
    if (size == 0) return;
    uint32_t out = 0, p = text;
    // Between word-aligned places a word at a time, while none of its bytes ends the text or is
    // a '%' to fold and all four come before the buffer's last byte. Text and buffer then lie
    // a whole number of words apart, so no byte a word's copy writes is one it reads: the same
    // bytes as one by one.
    if (((dst | text) & 3u) == 0) {
        const bool folds = mode == Copy::format;
        for (; out + 4 < size; p += 4, out += 4) {
            const uint32_t v = mem_u32(rdram, p);
            if (has_zero_byte(v) || (folds && has_zero_byte(v ^ 0x25252525u))) break;
            mem_u32(rdram, dst + out) = v;
        }
    }
    for (; out + 1 < size; p++) {
        const uint8_t c = mem_u8(rdram, p);
        if (c == 0) break;
        if (c == '%' && mode == Copy::format && mem_u8(rdram, p + 1) == '%') p++;
        mem_u8(rdram, dst + out++) = c;
    }
    mem_u8(rdram, dst + out) = 0;
}

uint32_t init_text_widget(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t text, uint32_t n,
                          const TextClass& c) {
    mem_u32(rdram, self + mem::widget::vtable) = c.vtable;
    const uint32_t data = abi::call(operator_new, rdram, ctx, c.data_size);
    const float scale = load_f32(rdram, c.default_scale);
    recomp::store_f32(rdram, data + mem::text_data::x_scale, scale);
    recomp::store_f32(rdram, data + mem::text_data::y_scale, scale);
    const uint32_t buffer = heap_alloc(rdram, ctx, n, c.tag, 0);
    mem_u32(rdram, data + mem::text_data::buffer) = buffer;
    mem_u16(rdram, data + mem::text_data::capacity) = static_cast<uint16_t>(n);
    copy_text(rdram, buffer, n, text != 0 ? text : c.default_text, Copy::format);
    mem_u32(rdram, self + mem::widget::class_data) = data;
    return data;
}

// The constructors end alike once the state is set.
void finish_text_widget(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    if (abi::unpatched({WidgetSetPosition, WidgetSetColour})) {
        finish_text_widget_in_place(rdram, ctx, self);
        return;
    }
    mem_u16(rdram, self + mem::widget::width) = 0;
    mem_u16(rdram, self + mem::widget::height) = 0;
    abi::call(WidgetSetPosition, rdram, ctx, self, 80, 30);
    call_game(rdram, ctx, WidgetSetColour, {self, 225, 225, 225, 255});
}

// The colour call leaves its registers and its fifth argument in the stack word 16 bytes into
// its 24-byte frame below sp.
void finish_text_widget_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t self) {
    mem_u16(rdram, self + mem::widget::width) = 0;
    mem_u16(rdram, self + mem::widget::height) = 0;
    mem_s16(rdram, self + mem::widget::x) = 80;
    mem_s16(rdram, self + mem::widget::y) = 30;
    mem_u8(rdram, self + mem::widget::red) = 225;
    mem_u8(rdram, self + mem::widget::green) = 225;
    mem_u8(rdram, self + mem::widget::blue) = 225;
    mem_u8(rdram, self + mem::widget::alpha) = 255;
    mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) - 24 + 16) = 255;
    abi::set_args(ctx, self, 225, 225, 225);
}

void destroy_text_widget(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t flags, const TextClass& c) {
    mem_u32(rdram, self + mem::widget::vtable) = c.vtable;
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    if (data != 0) {
        const uint32_t buffer = mem_u32(rdram, data + mem::text_data::buffer);
        if (buffer != 0) heap_free(rdram, ctx, buffer, c.tag, 0);
        abi::call(operator_delete, rdram, ctx, data);
        mem_u32(rdram, self + mem::widget::class_data) = 0;
    }
    abi::call(WidgetDestroy, rdram, ctx, self, flags);
}

uint32_t regrow_buffer(uint8_t* rdram, recomp_context* ctx, uint32_t data, uint32_t text, uint32_t tag) {
    heap_free(rdram, ctx, mem_u32(rdram, data + mem::text_data::buffer), tag, 0);
    // The game keeps the low 16 bits of the length + 1, which for a text of 65535 bytes or
    // more gives a buffer too small for it (or none at all); the capacity's largest value
    // is taken instead and the text cut to it.
    const uint32_t n = std::min<uint32_t>(text_length(rdram, text) + 1, 0xFFFF);
    mem_u16(rdram, data + mem::text_data::capacity) = static_cast<uint16_t>(n);
    mem_u32(rdram, data + mem::text_data::buffer) = heap_alloc(rdram, ctx, n, tag, 0);
    return n;
}

uint32_t set_widget_text(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t text, uint32_t grow,
                         const TextClass& c) {
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    const uint32_t capacity = mem_u16(rdram, data + mem::text_data::capacity);
    if (text_length(rdram, text) + 1 <= capacity) {
        copy_text(rdram, mem_u32(rdram, data + mem::text_data::buffer), capacity, text, Copy::format);
        return 1;
    }
    if (grow == 0) return 0;
    const uint32_t n = regrow_buffer(rdram, ctx, data, text, c.tag);
    copy_text(rdram, mem_u32(rdram, data + mem::text_data::buffer), n, text, Copy::plain);
    return 1;
}

void fade_into_font(uint8_t* rdram, uint32_t rgb, float alpha, const uint32_t bounds[4]) {
    const uint32_t font = font_of_widgets(rdram);
    const float f = fade_factor(rdram);
    for (uint32_t i = 0; i < 3; i++)
        mem_u8(rdram, font + mem::font::red + i) = faded(rdram, static_cast<float>(mem_u8(rdram, rgb + i)) * f, bounds[i]);
    mem_u8(rdram, font + mem::font::alpha) = faded(rdram, alpha, bounds[3]);
}

int32_t measured_text_width(uint8_t* rdram, recomp_context* ctx, uint32_t data, int32_t left, int32_t right) {
    const int32_t w =
        static_cast<int32_t>(abi::call(FontTextWidth, rdram, ctx, font_of_widgets(rdram),
                                       mem_u32(rdram, data + mem::text_data::buffer), mem_u32(rdram, data + mem::text_data::x_scale)));
    if (right < left) return 0;
    return std::min(right - left, w);
}

int32_t measured_text_height(uint8_t* rdram, recomp_context* ctx, uint32_t data, int32_t left, int32_t right) {
    return static_cast<int32_t>(call_game(
        rdram, ctx, FontWrappedTextHeight,
        {font_of_widgets(rdram), mem_u32(rdram, data + mem::text_data::buffer), static_cast<uint32_t>(left),
         static_cast<uint32_t>(right), mem_u32(rdram, data + mem::text_data::x_scale), mem_u32(rdram, data + mem::text_data::y_scale)}));
}

int32_t draw_wrapped(uint8_t* rdram, recomp_context* ctx, uint32_t data, uint32_t& gfx, TextPlace at, Bounds clip) {
    StackFrame local(ctx, 8);
    mem_u32(rdram, local.base()) = gfx;
    auto word = [](int32_t v) { return static_cast<uint32_t>(v); };
    const uint32_t height =
        call_game(rdram, ctx, FontDrawWrappedText,
                  {font_of_widgets(rdram), local.base(), mem_u32(rdram, data + mem::text_data::buffer), word(at.x), word(at.y),
                   word(at.wrap_left), word(at.wrap_right), word(clip.left), word(clip.top), word(clip.right),
                   word(clip.bottom), mem_u32(rdram, data + mem::text_data::x_scale), mem_u32(rdram, data + mem::text_data::y_scale)});
    gfx = mem_u32(rdram, local.base());
    return static_cast<int32_t>(height);
}

Rect visible_rect(uint8_t* rdram, uint32_t self, Rect r) {
    return {std::max(mem_s16(rdram, self + mem::widget::clip_left), r.left),
            std::max(mem_s16(rdram, self + mem::widget::clip_top), r.top),
            std::min(mem_s16(rdram, self + mem::widget::clip_right), r.right),
            std::min(mem_s16(rdram, self + mem::widget::clip_bottom), r.bottom)};
}

bool highlight_hook_drew(uint8_t* rdram, recomp_context* ctx, uint32_t flag) {
    recomp::set_gpr32(ctx, reg::a2, flag);
    return hooks::widgets::morva_list_highlight(rdram, ctx) != 0;
}

}  // namespace game::widgets
