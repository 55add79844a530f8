#pragma once
// What the HUD, sky and area files share: argument words, floats at console addresses, colour
// conversion, the calls into the image drawing, the heap, the free queue and the maths library,
// and the 2D drawing set-up.
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "libs/math/math.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/prelude.h"
#include "video/video.h"
#include "widgets/entries.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/hud.h"
#include "memory/records/world.h"

namespace game::hud {

using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

inline float sin_of(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, sinf, x); }
inline float cos_of(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, cosf, x); }
inline float sqrt_of(uint8_t* rdram, recomp_context* ctx, float x) { return call_sqrtf(rdram, ctx, x); }

inline uint32_t load_image(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return call_game(rdram, ctx, LoadBundleImage, {id});
}
// Hands the picture in the word at `holder` to the deferred free queue (kind 4), which clears
// the word; an empty word is left alone.
inline void queue_picture(uint8_t* rdram, recomp_context* ctx, uint32_t holder) {
    if (mem_u32(rdram, holder) == 0) return;
    call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, holder, 4, 0});
    mem_u32(rdram, holder) = 0;
}

// Releases a table's pictures: the shared pictures in `holders` go to the free queue, the
// per-record array (its entries point at those pictures) is cleared, freed and forgotten.
inline void free_pictures(uint8_t* rdram, recomp_context* ctx, std::initializer_list<uint32_t> holders, uint32_t array_word,
                          uint32_t count, uint32_t tag) {
    for (uint32_t holder : holders) queue_picture(rdram, ctx, holder);
    const uint32_t array = mem_u32(rdram, array_word);
    if (array != 0) {
        for (uint32_t i = 0; i < count; i++) mem_u32(rdram, array + 4 * i) = 0;
        call_game(rdram, ctx, HeapFree, {array, tag, 0});
    }
    mem_u32(rdram, array_word) = 0;
}

inline uint32_t draw_image(uint8_t* rdram, recomp_context* ctx, uint32_t gfx, uint32_t image, float x, float y, float scale,
                           uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return call_game(rdram, ctx, DrawImage, {gfx, image, float_word(x), float_word(y), float_word(scale), float_word(scale), r, g, b, a});
}
// An image item's width and height.
inline uint32_t image_width(uint8_t* rdram, uint32_t image) { return mem_u16(rdram, image + mem::image_item::width); }
inline uint32_t image_height(uint8_t* rdram, uint32_t image) { return mem_u16(rdram, image + mem::image_item::height); }

// Records of a table ended by a record whose kind byte is 3: how many come before it.
inline uint32_t count_until_end(uint8_t* rdram, uint32_t table, uint32_t size) {
    uint32_t n = 0;
    while (n < 0xFFFFu && mem_u8(rdram, table + size * n) != 3) n++;
    return n;
}

inline float f32_at(uint8_t* rdram, uint32_t a) { return load_f32(rdram, a); }

// A colour, volume or alpha worked out as a float becomes a byte the way the game's code does
// it: truncated through an unsigned word (at or above 2^31 the bias is taken off first and bit
// 31 set), the low 8 bits kept.
inline uint8_t colour_byte(float v) { return to_unsigned_byte(v); }

// One picture drawn with DrawImage at (x, y), scaled by `scale` both ways and tinted.
struct Tint {
    uint8_t r, g, b, a;
};
uint32_t draw_picture(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t image, float x, float y,
                      float scale, Tint tint);
// BeginImageDrawing in mode 6 over the whole game screen (2D drawing).
uint32_t begin_pictures(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The start of the panel's and the compass's drawing: the edition's edge hook with its flag,
// then the pictures begun.
uint32_t begin_hud_element(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t edge_flag);

// A colour of the game's data: red, green, blue (and alpha) as floats 8 bytes apart from
// `first`, each times the brightness.
inline Tint scaled_colour(uint8_t* rdram, uint32_t first, float bright) {
    return {colour_byte(f32_at(rdram, first) * bright), colour_byte(f32_at(rdram, first + 8) * bright),
            colour_byte(f32_at(rdram, first + 16) * bright), colour_byte(f32_at(rdram, first + 24) * bright)};
}
inline Tint scaled_rgb(uint8_t* rdram, uint32_t first, float bright, uint8_t alpha) {
    Tint t = scaled_colour(rdram, first, bright);
    t.a = alpha;
    return t;
}

// True when `size` bytes from console address `a` lie in console memory: a walk over game
// data that lost its end stops there instead of leaving memory.
inline bool in_memory(uint32_t a, uint32_t size) {
    return a >= recomp::rdram_base_address && a - recomp::rdram_base_address <= recomp::rdram_usable_size - size;
}

// The widget kit.
using mem::widget::alpha;

// Page stack.
inline constexpr uint32_t page_turn_frames = 60;
namespace page {
inline constexpr uint32_t slot_activate = 25, slot_deactivate = 26, slot_tick = 27;
}  // namespace page

// The deferred free queue's kind for a picture.
inline constexpr uint32_t free_kind_picture = 4;

// A 124-byte object from the game's operator new.
inline uint32_t new_object(uint8_t* rdram, recomp_context* ctx, uint32_t size = mem::widget::size) {
    return abi::call(operator_new, rdram, ctx, size);
}

}  // namespace game::hud
