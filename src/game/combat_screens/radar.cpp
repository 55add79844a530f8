// The combat radar: a widget at the lower right of the screen that shows a 2 x 2 dot per
// active actor around the leader, turned by the view's direction, scaled and kept inside a
// circle, coloured by side and, while a target is being chosen, dimmed or flickering.
#include <emmintrin.h>

#include "combat_screens/local.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "combat_screens/hooks.h"
#include "objects/objects.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;
using namespace combat_screens::hud;

namespace {

constexpr int16_t radar_x = 274, radar_y = 199, pulse_low = -150;
constexpr uint8_t radar_alpha = 164, dot_size = 2;
constexpr int8_t pulse_step = -4;

bool choosing_target(uint8_t m) { return m == mode_attack_aim || m == mode_spell_target || m == mode_area_aim; }

// sqrtf as the dots' callee: worked out in place while the caller found it unpatched (asked
// once a frame; f12 and f0 left as the call leaves them), else called.
float dot_root(uint8_t* rdram, recomp_context* ctx, bool sqrt_direct, float x) {
    if (!sqrt_direct) return call_float_fn(rdram, ctx, sqrtf, x);
    recomp::set_fpr_float(ctx, 12, x);
    const float r = __builtin_sqrtf(x);
    recomp::set_fpr_float(ctx, 0, r);
    return r;
}

// Vec2Length of a dot's offset (x, y, the words just written at v) as a callee: worked out in
// place while it is unpatched (a0, and f12 and f0 through the square root, left as the call
// leaves them), else called and the words read back.
float dot_length(uint8_t* rdram, recomp_context* ctx, bool direct, bool sqrt_direct, uint32_t v, float& x, float& y) {
    if (!direct) {
        const float length = call_f(rdram, ctx, Vec2Length, {v});
        x = ld(rdram, v), y = ld(rdram, v + 4);
        return length;
    }
    recomp::set_gpr32(ctx, reg::a0, v);
    const float length = dot_root(rdram, ctx, sqrt_direct, x * x + y * y);
    abi::ret_float(ctx, length);
    return length;
}

// Vec2Normalize of a dot's offset beyond the radius (x, y, the words at v) as a callee, then
// scaled to the rim r: worked out in place while it is unpatched (its frame carved, a0, f12
// through the square root and f0, the divisor, left as the call leaves them), else called and
// its words read back. Gives the offset on the rim, also written at v.
void normalize_dot(uint8_t* rdram, recomp_context* ctx, bool direct, bool sqrt_direct, uint32_t v, float r, float& x,
                   float& y) {
    if (!direct) {
        call_game(rdram, ctx, Vec2Normalize, {v});
        x = ld(rdram, v), y = ld(rdram, v + 4);
    } else {
        StackFrame frame(ctx, 16);
        recomp::set_gpr32(ctx, reg::a0, v);
        const float length = dot_root(rdram, ctx, sqrt_direct, y * y + x * x);
        const float floor = ld(rdram, mem::vec2_min_divisor);
        const float d = floor > length ? floor : length;
        x = x / d, y = y / d;
        abi::ret_float(ctx, d);
    }
    x = x * r, y = y * r;
    st(rdram, v, x);
    st(rdram, v + 4, y);
}

// A dot's red, green, blue and alpha faded by f, each converted as float_byte converts it, in
// the four lanes of the vector unit: a product at or past 2^31 (or NaN) truncates to the
// lane's 0x80000000 and float_byte's low byte of such a product is 0 as well, since floats
// that large are multiples of 256. Gives the bytes in the low bytes of four words.
struct Faded {
    uint32_t red, green, blue, alpha;
};
Faded faded(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, float f) {
    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm_set_epi32(alpha, blue, green, red)), _mm_set1_ps(f));
    alignas(16) uint32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(_mm_cvttps_epi32(v), _mm_set1_epi32(0xFF)));
    return {out[0], out[1], out[2], out[3]};
}

}  // namespace

GAME_FUNC(CombatRadarInit) {
    const uint32_t self = abi::a0(ctx);
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_radar_vtable;
    mem_s16(rdram, self + mem::widget::x) = radar_x;
    mem_s16(rdram, self + mem::widget::y) = radar_y;
    mem_u8(rdram, self + mem::widget::alpha) = radar_alpha;
    mem_s16(rdram, self + mem::combat_radar::pulse) = 0;
    mem_u8(rdram, self + mem::combat_radar::step) = static_cast<uint8_t>(pulse_step);
    const uint32_t background = abi::call(operator_new, rdram, ctx, mem::widget::size);
    abi::call(ImageWidgetInit, rdram, ctx, background, abi::call(LoadBundleImage, rdram, ctx, picture_radar));
    mem_u32(rdram, self + mem::combat_radar::background) = background;
    const uint32_t w = widgets::call_virtual(rdram, ctx, background, widgets::slot_get_width) & 0xFFFFu;
    const uint32_t h = widgets::call_virtual(rdram, ctx, background, widgets::slot_get_height) & 0xFFFFu;
    mem_u16(rdram, background + mem::widget::x) = static_cast<uint16_t>(mem_u16(rdram, self + mem::widget::x) - (w >> 1) + 1);
    mem_u16(rdram, background + mem::widget::y) = static_cast<uint16_t>(mem_u16(rdram, self + mem::widget::y) - (h >> 1) + 1);
    mem_u8(rdram, background + mem::widget::alpha) = mem_u8(rdram, self + mem::widget::alpha);
    abi::call(WidgetAddChild, rdram, ctx, self, background);
    abi::ret(ctx, self);
}

GAME_FUNC(CombatRadarDestroy) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_radar_vtable;
    abi::call(WidgetDestroy, rdram, ctx, self, abi::a1(ctx));
}

GAME_FUNC(CombatRadarUpdate) {
    const uint32_t self = abi::a0(ctx);
    const int8_t step = static_cast<int8_t>(mem_u8(rdram, self + mem::combat_radar::step));
    int16_t pulse = static_cast<int16_t>(mem_s16(rdram, self + mem::combat_radar::pulse) + step);
    if (pulse < pulse_low) {
        pulse = pulse_low;
        mem_u8(rdram, self + mem::combat_radar::step) = static_cast<uint8_t>(-step);
    } else if (pulse > 0) {
        pulse = 0;
        mem_u8(rdram, self + mem::combat_radar::step) = static_cast<uint8_t>(-step);
    }
    mem_s16(rdram, self + mem::combat_radar::pulse) = pulse;
    mem_u8(rdram, mem_u32(rdram, self + mem::combat_radar::background) + mem::widget::alpha) = mem_u8(rdram, self + mem::widget::alpha);
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, self));
}

GAME_FUNC(CombatRadarActorMark) {
    const uint32_t actor = abi::a0(ctx), state = record(rdram);
    if (state == 0) return abi::ret(ctx, 0);
    for (uint32_t i = 0; i < mem_u8(rdram, state + mem::combat_state::slot_count); i++)
        if (mem_u32(rdram, mem::combat_actor_table + 4 * i) == actor) return abi::ret(ctx, mem_u32(rdram, state + mem::combat_state::marks_b + 4 * i));
    abi::ret(ctx, 0);
}

GAME_FUNC(CombatRadarRender) {
    const uint32_t self = abi::a0(ctx), left = abi::a2(ctx), top = abi::a3(ctx);
    const uint32_t right = abi::arg(rdram, ctx, 4), bottom = abi::arg(rdram, ctx, 5);
    uint32_t gfx = hooks::combat_screens::morva_combat_edges_begin(rdram, ctx, abi::a1(ctx));
    gfx = call_game(rdram, ctx, WidgetRenderChildren, {self, gfx, left, top, right, bottom});

    const uint32_t records = mem_u32(rdram, mem::cell_table);
    const int32_t n = mem_s16(rdram, mem::world_actor_table), leader_at = mem_s16(rdram, mem::camera_current);
    if (records != 0 && n > 0) {
        const uint32_t leader = records + mem::actor::size * static_cast<uint32_t>(leader_at);
        const float lx = ld(rdram, leader + mem::actor::position), lz = ld(rdram, leader + mem::actor::position + 8);
        const float c = ld(rdram, mem::weather_forward_x), s = ld(rdram, mem::weather_forward_z), k = ld(rdram, mem::hud_radar_k), r = ld(rdram, mem::hud_radar_r);
        StackFrame frame(ctx, 8);
        const uint32_t v = frame.base();
        const bool length_direct = abi::unpatched(Vec2Length), normalize_direct = abi::unpatched(Vec2Normalize);
        const bool sqrt_direct = abi::unpatched(sqrtf);
        for (int32_t i = 0; i < n; i++) {
            const uint32_t a = records + mem::actor::size * static_cast<uint32_t>(i);
            if (mem_s16(rdram, a + mem::actor::in_use) == 0) continue;
            // Red, green and blue in three values rather than an array walked at each step.
            uint8_t red = 150, green = 0, blue = 0;
            if (i == leader_at)
                green = 150;
            else if (mem_u8(rdram, a + mem::actor::keep_code) != 0)
                red = 0, green = 150;
            const auto each = [&](auto step) {
                red = step(red);
                green = step(green);
                blue = step(blue);
            };
            const auto halve = [](uint8_t ch) { return static_cast<uint8_t>(ch >> 1); };
            if (choosing_target(mode(rdram))) {
                const uint32_t mark = abi::call(CombatRadarActorMark, rdram, ctx, a);
                const uint8_t pulse = static_cast<uint8_t>(mem_s16(rdram, self + mem::combat_radar::pulse));
                if (mark == 0)
                    each(halve);
                else
                    each([pulse](uint8_t ch) { return ch != 0 ? static_cast<uint8_t>(ch + pulse) : ch; });
            }
            const float dx = ld(rdram, a + mem::actor::position) - lx, dz = ld(rdram, a + mem::actor::position + 8) - lz;
            // The offset words, kept in hand as written: only the vector routines come between
            // here and the draw call, and when they are called their words are read back.
            float x = (c * dz - s * dx) * k, y = (c * dx + s * dz) * k;
            st(rdram, v, x);
            st(rdram, v + 4, y);
            if (dot_length(rdram, ctx, length_direct, sqrt_direct, v, x, y) > r) {
                each(halve);
                normalize_dot(rdram, ctx, normalize_direct, sqrt_direct, v, r, x, y);
            }
            mem_u8(rdram, self + mem::widget::red) = red;
            mem_u8(rdram, self + mem::widget::green) = green;
            mem_u8(rdram, self + mem::widget::blue) = blue;
            const int16_t px = static_cast<int16_t>(mem_s16(rdram, self + mem::widget::x) + recomp::trunc_w_s(x));
            const int16_t py = static_cast<int16_t>(mem_s16(rdram, self + mem::widget::y) - recomp::trunc_w_s(y));
            // The colour bytes just written, faded.
            const Faded t = faded(red, green, blue, mem_u8(rdram, self + mem::widget::alpha), ld(rdram, mem::fade_level));
            gfx = call_game(rdram, ctx, DrawTintedRect,
                            {gfx, sext(px), sext(py), sext(px + dot_size), sext(py + dot_size), t.red, t.green, t.blue,
                             t.alpha});
        }
    }
    abi::ret(ctx, hooks::combat_screens::morva_combat_edges_end(rdram, ctx, gfx));
}

}  // namespace game
