// The combat radar: a widget at the lower right of the screen that shows a 2 x 2 dot per
// active actor around the leader, turned by the view's direction, scaled and kept inside a
// circle, coloured by side and, while a target is being chosen, dimmed or flickering.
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

// Vec2Length of a dot's offset as a callee: worked out in place while it is unpatched (a0, and
// f12 and f0 through the square root, left as the call leaves them), else called.
float dot_length(uint8_t* rdram, recomp_context* ctx, bool direct, uint32_t v) {
    if (!direct) return call_f(rdram, ctx, Vec2Length, {v});
    recomp::set_gpr32(ctx, reg::a0, v);
    const float x = ld(rdram, v), y = ld(rdram, v + 4);
    const float length = call_sqrtf(rdram, ctx, x * x + y * y);
    abi::ret_float(ctx, length);
    return length;
}

// Vec2Normalize of a dot's offset beyond the radius as a callee: worked out in place while it
// is unpatched (its frame carved, a0, f12 through the square root and f0, the divisor, left as
// the call leaves them), else called.
void normalize_dot(uint8_t* rdram, recomp_context* ctx, bool direct, uint32_t v) {
    if (!direct) {
        call_game(rdram, ctx, Vec2Normalize, {v});
        return;
    }
    StackFrame frame(ctx, 16);
    recomp::set_gpr32(ctx, reg::a0, v);
    const float x = ld(rdram, v), y = ld(rdram, v + 4);
    const float length = call_sqrtf(rdram, ctx, y * y + x * x);
    const float floor = ld(rdram, mem::vec2_min_divisor);
    const float d = floor > length ? floor : length;
    st(rdram, v, x / d);
    st(rdram, v + 4, y / d);
    abi::ret_float(ctx, d);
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
            st(rdram, v, (c * dz - s * dx) * k);
            st(rdram, v + 4, (c * dx + s * dz) * k);
            if (dot_length(rdram, ctx, length_direct, v) > r) {
                each(halve);
                normalize_dot(rdram, ctx, normalize_direct, v);
                st(rdram, v, ld(rdram, v) * r);
                st(rdram, v + 4, ld(rdram, v + 4) * r);
            }
            mem_u8(rdram, self + mem::widget::red) = red;
            mem_u8(rdram, self + mem::widget::green) = green;
            mem_u8(rdram, self + mem::widget::blue) = blue;
            const int16_t px = static_cast<int16_t>(mem_s16(rdram, self + mem::widget::x) + recomp::trunc_w_s(ld(rdram, v)));
            const int16_t py = static_cast<int16_t>(mem_s16(rdram, self + mem::widget::y) - recomp::trunc_w_s(ld(rdram, v + 4)));
            const float f = ld(rdram, mem::fade_level);
            // The colour bytes just written, faded.
            const auto scaled = [f](uint8_t ch) { return static_cast<uint32_t>(float_byte(static_cast<float>(ch) * f)); };
            gfx = call_game(rdram, ctx, DrawTintedRect,
                            {gfx, sext(px), sext(py), sext(px + dot_size), sext(py + dot_size), scaled(red),
                             scaled(green), scaled(blue), scaled(mem_u8(rdram, self + mem::widget::alpha))});
        }
    }
    abi::ret(ctx, hooks::combat_screens::morva_combat_edges_end(rdram, ctx, gfx));
}

}  // namespace game
