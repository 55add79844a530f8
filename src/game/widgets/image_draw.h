#pragma once
// A picture drawn as ImageWidgetRender draws it: its tint, its record's fields and the drawing
// itself, shared by ImageWidgetRender and the code that stands in for it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "recomp/memory.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/world.h"

namespace game::widgets {

// A picture's four tint words (red, green, blue, alpha: the colour word's bytes from the highest)
// as ImageWidgetRender works them out: each byte times the fade, converted to unsigned against
// its bound at mem::image_thresholds (to_unsigned), its low byte kept. The vector unit
// works the four at once, each lane with the single-precision operations of one.
inline void tint_words(uint8_t* rdram, uint32_t colour, float fade, uint32_t out[4]) {
#if defined(__SSE2__)
    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm_set_epi32(static_cast<int>(colour & 0xFFu), static_cast<int>(colour >> 8 & 0xFFu),
                                                              static_cast<int>(colour >> 16 & 0xFFu), static_cast<int>(colour >> 24))),
                                _mm_set1_ps(fade));
    const __m128 bounds = _mm_loadu_ps(reinterpret_cast<const float*>(&recomp::mem_u32(rdram, mem::image_thresholds)));
    const __m128 at_or_past = _mm_cmpge_ps(v, bounds);
    // Bit 31, which the conversion gives back past the bound, lies outside the low byte kept.
    const __m128i t = _mm_cvttps_epi32(_mm_sub_ps(v, _mm_and_ps(at_or_past, bounds)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(t, _mm_set1_epi32(0xFF)));
#else
    for (uint32_t i = 0; i < 4; i++)
        out[i] = to_unsigned(static_cast<float>(colour >> (24 - 8 * i) & 0xFFu) * fade,
                             recomp::load_f32(rdram, mem::image_thresholds + 4 * i)) & 0xFF;
#endif
}

// A record's fields read where the console puts them: the halfword at an offset at (address ^ 2)
// of the host bytes, a byte at (address ^ 3). Anywhere works those out for each field; Aligned,
// for a record on a word boundary, once for the record, each field then one load.
struct Anywhere {
    uint8_t* rdram;
    uint32_t base;
    uint32_t word(uint32_t o) const { return recomp::mem_u32(rdram, base + o); }
    int16_t half(uint32_t o) const { return recomp::mem_s16(rdram, base + o); }
    // The four bytes from an offset as one word, the first the highest.
    uint32_t bytes(uint32_t o) const {
        using recomp::mem_u8;
        return static_cast<uint32_t>(mem_u8(rdram, base + o)) << 24 | static_cast<uint32_t>(mem_u8(rdram, base + o + 1)) << 16 |
               static_cast<uint32_t>(mem_u8(rdram, base + o + 2)) << 8 | mem_u8(rdram, base + o + 3);
    }
};
struct Aligned {
    static_assert(mem::widget::red % 4 == 0 && mem::widget::image % 4 == 0 && mem::widget::first_child % 4 == 0,
                  "the words read whole lie on word boundaries of the record");
    const uint8_t* p;
    uint32_t word(uint32_t o) const {
        uint32_t v;
        std::memcpy(&v, p + o, 4);
        return v;
    }
    int16_t half(uint32_t o) const {
        int16_t v;
        std::memcpy(&v, p + (o ^ 2u), 2);
        return v;
    }
    uint32_t bytes(uint32_t o) const { return word(o); }
};

// The scale of a picture's side, its widget's size over the picture's: the minimap's markers
// share their sizes, so the last quotient of each side is kept with the pair it came from.
class Scale {
public:
    float of(uint16_t size, int16_t picture) {
        const uint32_t key = static_cast<uint32_t>(size) << 16 | static_cast<uint16_t>(picture);
        if (key != key_ || !known_) {
            key_ = key;
            known_ = true;
            scale_ = static_cast<float>(size) / static_cast<float>(picture);
        }
        return scale_;
    }

private:
    uint32_t key_ = 0;
    bool known_ = false;
    float scale_ = 0.0f;
};

// A picture's tint words, the last ones worked out kept with the colour, fade and bounds they
// came from: the minimap's markers share their colour. The fade and the bounds are read each
// time and compared by their bits.
class Tint {
public:
    const uint32_t* of(uint8_t* rdram, uint32_t colour, float fade) {
        uint32_t bounds[4];
        std::memcpy(bounds, &recomp::mem_u32(rdram, mem::image_thresholds), sizeof bounds);
        uint32_t fade_bits;
        std::memcpy(&fade_bits, &fade, 4);
        if (!known_ || colour != colour_ || fade_bits != fade_ || std::memcmp(bounds, bounds_, sizeof bounds) != 0) {
            known_ = true;
            colour_ = colour;
            fade_ = fade_bits;
            std::memcpy(bounds_, bounds, sizeof bounds);
            tint_words(rdram, colour, fade, words_);
        }
        return words_;
    }

private:
    bool known_ = false;
    uint32_t colour_ = 0, fade_ = 0, bounds_[4] = {}, words_[4] = {};
};

// ImageWidgetRender from the point its hook has let it draw (its body, and what the minimap's
// markers run in its place): the registers, stack words and calls (DrawImageRegion, and
// WidgetRenderChildren unless `children_direct`, its being unpatched, lets a picture without
// children answer in place) are the function's own, sp standing where the render call puts it.
// Gives the display list's end, also left in v0. A caller whose next step sets all four
// argument registers before anything reads them passes `leave_args` false: a picture without
// children then places only its call's stack words.
template <typename Record>
[[gnu::always_inline]] inline uint32_t draw_picture(uint8_t* rdram, recomp_context* ctx, Record rec, uint32_t self, uint32_t gfx, Rect r,
                      bool children_direct, Scale& across, Scale& down, Tint& tint, bool leave_args = true) {
    namespace w = mem::widget;
    RenderCalls calls(rdram, ctx, r);
    const uint32_t image = rec.word(w::image);
    if (image != 0) {
        const int16_t x = rec.half(w::x), y = rec.half(w::y);
        const uint16_t wd = static_cast<uint16_t>(rec.half(w::width)), ht = static_cast<uint16_t>(rec.half(w::height));
        const int16_t iw = recomp::mem_s16(rdram, image + mem::image_item::width), ih = recomp::mem_s16(rdram, image + mem::image_item::height);
        const int16_t right = static_cast<int16_t>(x + wd), bottom = static_cast<int16_t>(y + ht);
        const float sx = across.of(wd, iw);
        const float sy = down.of(ht, ih);
        const int16_t L = std::max(rec.half(w::clip_left), r.left);
        const int16_t T = std::max(rec.half(w::clip_top), r.top);
        const int16_t RB = std::min(rec.half(w::clip_right), r.right);
        const int16_t BB = std::min(rec.half(w::clip_bottom), r.bottom);
        const ImageCut cut = cut_image(x, y, right, bottom, L, T, RB, BB, iw, ih, sx, sy);
        if (cut.visible) {
            const int16_t c0 = cut.c0, r0 = cut.r0, c1 = cut.c1, r1 = cut.r1;
            const int32_t dx = cut.dx, dy = cut.dy;
            const float fade = recomp::load_f32(rdram, mem::fade);
            const uint32_t colour = rec.bytes(w::red);  // red, green, blue and alpha
            const float a = static_cast<float>(colour & 0xFFu) * fade;
            if (c0 < c1 && r0 < r1 && a > 0.0f) {
                const uint32_t* tints = tint.of(rdram, colour, fade);
                auto half = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
                StackFrame frame(ctx, 4 * 14);
                uint32_t* words = &recomp::mem_u32(rdram, frame.base() + 16);
                words[0] = half(c0);
                words[1] = half(r0);
                words[2] = half(c1);
                words[3] = half(r1);
                words[4] = abi::float_bits(sx);
                words[5] = abi::float_bits(sy);
                std::memcpy(words + 6, tints, 4 * sizeof(uint32_t));
                gfx = abi::call(DrawImageRegion, rdram, ctx, gfx, image, abi::float_bits(static_cast<float>(dx)),
                                abi::float_bits(static_cast<float>(dy)));
            }
        }
    }
    if (rec.word(w::first_child) == 0 && children_direct) {
        if (leave_args) {
            calls.place(self, gfx);
        } else {
            // The render call's frame is the one `calls` carved: sp stands at its base.
            const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
            recomp::mem_u32(rdram, sp + 16) = s16_word(r.right);
            recomp::mem_u32(rdram, sp + 20) = s16_word(r.bottom);
        }
        abi::ret(ctx, gfx);
        return gfx;
    }
    return calls.call(WidgetRenderChildren, self, gfx);
}

}  // namespace game::widgets
