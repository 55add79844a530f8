// SmoothListWidget: a list widget whose highlight wraps at both ends, whose rows glide into
// view, and whose highlighted row breathes from the list's start colour toward its own.
#include "hud/hud.h"
#include "recomp/float_conv.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {

namespace smooth_list_detail {
using recomp::mem_s16;
using recomp::mem_s8;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// The glide's current values and targets are the list data's own fields.
constexpr uint32_t h_current = mem::list_data::field_10, v_current = mem::list_data::scroll, h_target = mem::list_data::field_14,
                   v_target = mem::list_data::field_16;

uint32_t smooth_data(uint8_t* rdram, uint32_t list) { return mem_u32(rdram, list + mem::widget::class_data); }

}  // namespace smooth_list_detail

// Moves the value by at most speed and clamps on the target, so it lands exactly: from 0 to -25 at
// speed 10 it goes -10, -20, -25. Exact arrival matters, because the layout routines start a new
// scroll only when current equals target.
void hud::glide_toward(uint8_t* rdram, uint32_t current, uint32_t target, uint8_t speed) {
    const int16_t t = recomp::mem_s16(rdram, target);
    int16_t c = recomp::mem_s16(rdram, current);
    if (t < c) {
        c = static_cast<int16_t>(c - speed);
        if (c < t) c = t;
    } else if (t > c) {
        c = static_cast<int16_t>(c + speed);
        if (c > t) c = t;
    }
    recomp::mem_s16(rdram, current) = c;
}

// The step is a signed byte added modulo 256, so a step of -1 is stored as 255 and still counts
// down. With period 20 and step 1 the counter climbs from 0 to 19, the step flips, and it falls
// back to 0, where it flips again.
void hud::advance_pulse(uint8_t* rdram, uint32_t step, uint32_t period, uint32_t counter) {
    const uint8_t n = static_cast<uint8_t>(recomp::mem_u8(rdram, counter) + recomp::mem_u8(rdram, step));
    recomp::mem_u8(rdram, counter) = n;
    // The comparison is signed so that a period of 0 gives a bound of -1 instead of a huge
    // unsigned one; the step then flips on each call.
    if (n == 0 || static_cast<int32_t>(n) >= static_cast<int32_t>(recomp::mem_u8(rdram, period)) - 1)
        recomp::mem_s8(rdram, step) = static_cast<int8_t>(-recomp::mem_s8(rdram, step));
}

// Red sits in the top byte and alpha in the lowest, the same order as a widget's four colour bytes
// read as one word.
void hud::set_row_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t rgba) {
    widgets::set_colour(rdram, ctx, w, rgba >> 24, (rgba >> 16) & 0xFFu, (rgba >> 8) & 0xFFu, rgba & 0xFFu);
}

// Steps the highlight back one row; the list arrives in a1, not a0. Only the index changes here:
// func_80027C98 notices on its next run that the row lies outside the clip box and scrolls to it.
GAME_FUNC(func_80027BE0) {
    const uint32_t data = smooth_list_detail::smooth_data(rdram, abi::a1(ctx));
    const uint16_t count = recomp::mem_u16(rdram, data + mem::list_data::count);
    if (count != 0) {
        const uint16_t h = recomp::mem_u16(rdram, data + mem::list_data::highlight);
        // At 0 the count stands in for the index before the subtraction: with 5 rows, 3 goes to 2
        // and 0 goes to 4. The outer check keeps an empty list from producing 65535.
        recomp::mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>((h != 0 ? h : count) - 1);
    }
    abi::ret(ctx, 0);
}

// The forward counterpart: with 5 rows, 4 goes to 0. An empty list is left alone.
GAME_FUNC(func_80027C10) {
    const uint32_t data = smooth_list_detail::smooth_data(rdram, abi::a1(ctx));
    const uint16_t count = recomp::mem_u16(rdram, data + mem::list_data::count);
    if (count != 0) {
        const uint16_t h = recomp::mem_u16(rdram, data + mem::list_data::highlight);
        recomp::mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>(h + 1 == count ? 0 : h + 1);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(SmoothListInit) {
    namespace d = smooth_list_detail;
    const uint32_t list = abi::a0(ctx);
    // The base initialiser must run first, so that the table and the two callbacks stored below
    // replace whatever it put in those fields.
    abi::call(ListWidgetInit, rdram, ctx, list, abi::a1(ctx) & 0xFFu);
    recomp::mem_u32(rdram, list + mem::widget::vtable) = mem::smooth_list_detail_vtable;
    recomp::mem_u32(rdram, list + mem::widget::first_button_callback) = fn::func_80027BE0;
    recomp::mem_u32(rdram, list + mem::widget::down_callback) = fn::func_80027C10;
    abi::ret(ctx, list);
}

// Lays the list out afresh on each call: pulse, row positions, scroll target for the highlighted
// row, then the glide and the children. Rows are placed with the scroll value from before the
// glide, so a movement made at the end shows on the next call.
GAME_FUNC(func_80027C98) {
    namespace d = smooth_list_detail;
    using namespace d;
    const uint32_t list = abi::a0(ctx), data = smooth_data(rdram, list);
    const uint32_t rows = mem_u32(rdram, data + mem::list_data::entries);
    uint32_t offset = 0;
    if (rows != 0) {
        hud::advance_pulse(rdram, data + mem::list_data::pulse_step, data + mem::list_data::pulse_period, data + mem::list_data::pulse_counter);
        const uint16_t count = mem_u16(rdram, data + mem::list_data::count), highlight = mem_u16(rdram, data + mem::list_data::highlight);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t row = mem_u32(rdram, rows + 4 * i);
            // An empty slot takes up neither height nor gap, so the rows after it close up.
            if (row == 0) continue;
            // Rows take over the list's clip box, so the parts that scroll past its edges are cut
            // off with the list.
            for (uint32_t f : {mem::widget::clip_left, mem::widget::clip_right, mem::widget::clip_top, mem::widget::clip_bottom})
                mem_u16(rdram, row + f) = mem_u16(rdram, list + f);
            const int16_t y = static_cast<int16_t>(mem_s16(rdram, list + mem::widget::y) + mem_s16(rdram, data + v_current) +
                                                   static_cast<int32_t>(offset));
            abi::call(WidgetSetPosition, rdram, ctx, row, s16_word(mem_s16(rdram, list + mem::widget::x)),
                      s16_word(y));
            // The first answer serves the scroll test and the second the stacking. Rows can be of
            // any widget class, so the virtual call cannot be assumed to be free of side effects.
            const int32_t h1 = static_cast<int32_t>(widgets::call_virtual(rdram, ctx, row, widgets::slot_get_height) & 0xFFFFu);
            const uint32_t h2 = widgets::call_virtual(rdram, ctx, row, widgets::slot_get_height) & 0xFFFFu;
            // The gap is added after the last row too, so the height given to the list at the end
            // includes it.
            offset += h2 + mem_u8(rdram, data + mem::list_data::gap);
            if (i != highlight) continue;
            const int32_t row_y = mem_s16(rdram, row + mem::widget::y);
            const int32_t clip_bottom = mem_s16(rdram, list + mem::widget::clip_bottom), clip_top = mem_s16(rdram, list + mem::widget::clip_top);
            // The target moves only once the previous glide has finished. During a glide row_y is
            // still on its way, and the same overshoot would be subtracted again on each call.
            // With the clip bottom at 200, a row at 190 and height 20, the target drops by 10.
            if (mem_s16(rdram, data + v_current) == mem_s16(rdram, data + v_target) && row_y + h1 > clip_bottom)
                mem_s16(rdram, data + v_target) =
                    static_cast<int16_t>(mem_s16(rdram, data + v_target) - (row_y + h1 - clip_bottom));
            // If the bottom test has just moved the target, current and target differ and this one
            // is passed over, so one call applies at most one correction.
            if (mem_s16(rdram, data + v_current) == mem_s16(rdram, data + v_target) && row_y < clip_top)
                mem_s16(rdram, data + v_target) = static_cast<int16_t>(mem_s16(rdram, data + v_target) + (clip_top - row_y));
        }
    }
    abi::call(WidgetSetHeight, rdram, ctx, list, offset & 0xFFFFu);
    const uint8_t speed = mem_u8(rdram, data + mem::list_data::scroll_step);
    hud::glide_toward(rdram, data + h_current, data + h_target, speed);
    hud::glide_toward(rdram, data + v_current, data + v_target, speed);
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, list));
}

GAME_FUNC(BlendColour) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), out = abi::a2(ctx);
    const float t = abi::arg_float_word(abi::a3(ctx));
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t shift = 24 - 8 * i;
        const int32_t av = static_cast<int32_t>((a >> shift) & 0xFFu), bv = static_cast<int32_t>((b >> shift) & 0xFFu);
        const float product = static_cast<float>(bv - av) * t;
        const uint32_t d = to_unsigned(product, 2147483648.0f);
        recomp::mem_u8(rdram, out + i) = static_cast<uint8_t>(static_cast<uint32_t>(av) + d);
    }
}

// Draws the rows in order, with the highlighted one recoloured just for its own render call, and
// the base widget's children last. gfx is threaded through each call and the final value returned.
GAME_FUNC(func_8002809C) {
    namespace d = smooth_list_detail;
    using namespace d;
    const uint32_t list = abi::a0(ctx), data = smooth_data(rdram, list);
    uint32_t gfx = abi::a1(ctx);
    const widgets::Rect r = widgets::render_rect(rdram, ctx);
    const uint32_t rows = mem_u32(rdram, data + mem::list_data::entries);
    const uint16_t count = mem_u16(rdram, data + mem::list_data::count), highlight = mem_u16(rdram, data + mem::list_data::highlight);
    StackFrame blend(ctx, 8);
    for (uint32_t i = 0; rows != 0 && i < count; i++) {
        const uint32_t row = mem_u32(rdram, rows + 4 * i);
        if (row == 0) continue;
        widgets::RenderCalls calls(rdram, ctx, r);
        if (i != highlight) {
            gfx = calls.render(row, gfx);
            continue;
        }
        const uint32_t own = mem_u32(rdram, row + mem::widget::red);
        // The start colour occupies every second byte, at offsets 0, 2, 4 and 6, and is packed
        // here into one word. The bytes between are not used: the row's own colour is the far end
        // of the blend.
        const uint32_t start = static_cast<uint32_t>(mem_u8(rdram, data + mem::list_data::pulse_colours)) << 24 |
                               static_cast<uint32_t>(mem_u8(rdram, data + mem::list_data::pulse_colours + 2)) << 16 |
                               static_cast<uint32_t>(mem_u8(rdram, data + mem::list_data::pulse_colours + 4)) << 8 | mem_u8(rdram, data + mem::list_data::pulse_colours + 6);
        // The counter turns at period - 1, so the blend stops just short of the row's own colour:
        // with period 20 it peaks at 19/20 = 0.95.
        const float t = static_cast<float>(mem_u8(rdram, data + mem::list_data::pulse_counter)) /
                        static_cast<float>(mem_u8(rdram, data + mem::list_data::pulse_period));
        abi::call(BlendColour, rdram, ctx, start, own, blend.base(), abi::float_bits(t));
        hud::set_row_colour(rdram, ctx, row, mem_u32(rdram, blend.base()));
        gfx = calls.render(row, gfx);
        // The row's colour must be put back, because the next frame reads it as the blend's end;
        // left blended, it would creep toward the start colour.
        hud::set_row_colour(rdram, ctx, row, own);
    }
    widgets::RenderCalls calls(rdram, ctx, r);
    abi::ret(ctx, calls.call(WidgetRenderChildren, list, gfx));
}

// Puts this class's own table back before the base teardown, as a C++ destructor does, and hands
// the flags in a1 on unchanged.
GAME_FUNC(func_800282F4) {
    const uint32_t list = abi::a0(ctx);
    recomp::mem_u32(rdram, list + mem::widget::vtable) = mem::smooth_list_detail_vtable;
    abi::call(ListWidgetDestroy, rdram, ctx, list, abi::a1(ctx));
}

}  // namespace game
