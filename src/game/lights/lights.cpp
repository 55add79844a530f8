// Dynamic point lights: a table of up to 16 lights, each with a position, a radius, two
// colours and an animation (steady, ping-pong fade, sine pulse, random flicker), an optional
// delay, lifetime and line-of-sight test. Before a model is drawn, every light that reaches it
// gives it one directional light, coloured by the light's animated colour and weighted by
// distance.
#include <cmath>

#include "memory/prelude.h"
#include "crash/crash.h"
#include "libs/math/math.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "random/random.h"
#include "recomp/memory.h"
#include "lights/lights.h"
#include "memory/prelude.h"
#include "memory/memory.h"
#include "memory/records/map_objects.h"

namespace game {

namespace {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

float lf(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
void lst(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }
uint32_t fbits(float f) { return abi::float_bits(f); }
uint32_t word_arg(uint8_t* rdram, recomp_context* ctx, int i) { return arg_word(rdram, ctx, i); }

uint32_t slot_at(uint32_t first, uint32_t i) { return first + mem::light_slot::size * i; }

float call_float(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    call_game(rdram, ctx, f, words);
    return recomp::fpr_float(ctx, 0);
}

// The map screens' phase wrap: (f12 phase, f14 period) -> f0.
float wrap_phase(uint8_t* rdram, recomp_context* ctx, float phase, float period) {
    recomp::set_fpr_float(ctx, 12, phase);
    recomp::set_fpr_float(ctx, 14, period);
    recomp::get_function(fn::func_8004D150)(rdram, ctx);
    return recomp::fpr_float(ctx, 0);
}

void lerp(uint8_t* rdram, recomp_context* ctx, uint32_t slot, float t) {
    call_game(rdram, ctx, LerpRgba, {slot + mem::light_slot::colour_a, slot + mem::light_slot::working, fbits(t)});
}

// One animation step of a slot by its kind, `ticks` frames long.
void animate(uint8_t* rdram, recomp_context* ctx, uint32_t slot, int16_t ticks) {
    const float u = lf(rdram, mem::l_unit), rate = lf(rdram, slot + mem::light_slot::rate);
    const float steps = static_cast<float>(ticks);
    const uint32_t kind = mem_u16(rdram, slot + mem::light_slot::kind);
    switch (kind) {
        case 0:
            mem_u32(rdram, slot + mem::light_slot::working) = mem_u32(rdram, slot + mem::light_slot::colour_a);
            break;
        case 1: {
            float phase = lf(rdram, slot + mem::light_slot::phase) + u / (lf(rdram, mem::l_fade_k) * rate) * steps;
            if (phase > u) call_game(rdram, ctx, SwapRgba, {slot + mem::light_slot::colour_a, slot + mem::light_slot::colour_b});
            phase = wrap_phase(rdram, ctx, phase, lf(rdram, mem::l_fade_period));
            lst(rdram, slot + mem::light_slot::phase, phase);
            lerp(rdram, ctx, slot, phase);
            break;
        }
        case 2: {
            const double step = recomp::load_f64(rdram, mem::l_pulse_num) / static_cast<double>(lf(rdram, mem::l_rate_k) * rate);
            float phase = static_cast<float>(static_cast<double>(lf(rdram, slot + mem::light_slot::phase)) +
                                             step * static_cast<double>(ticks));
            phase = wrap_phase(rdram, ctx, phase, lf(rdram, mem::l_pulse_period));
            lst(rdram, slot + mem::light_slot::phase, phase);
            const float wave = call_float_fn(rdram, ctx, sinf, lf(rdram, mem::l_pulse_freq) * phase);
            lerp(rdram, ctx, slot, lf(rdram, mem::l_pulse_depth) * (wave + u));
            break;
        }
        case 3: {
            const float step = u / (rate * lf(rdram, mem::l_rate_k)) * steps;
            float phase = lf(rdram, slot + mem::light_slot::phase);
            const float target = lf(rdram, slot + mem::light_slot::target);
            if (step > std::fabs(phase - target)) {
                phase = target;
                lst(rdram, slot + mem::light_slot::target,
                    call_float(rdram, ctx, RandomFloatBetween, {mem::random_state, fbits(0.0f), fbits(1.0f)}));
            } else {
                phase = phase < target ? phase + step : phase - step;
            }
            lst(rdram, slot + mem::light_slot::phase, phase);
            lerp(rdram, ctx, slot, phase);
            break;
        }
        default:
            call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::bad_kind_format, kind});
            crash_from(rdram, ctx, fn::ApplyLights);
    }
}

// Vec3Distance (point, light): the difference formed by Vec3Sub, its length by Vec3Length. Asked
// of every light for every model, it is worked out here the same way while none of the
// routines has anything patched in its place (`in_place`, asked once a model).
bool distance_in_place() { return abi::unpatched({Vec3Distance, Vec3Sub, Vec3Length, sqrtf}); }
float light_distance(uint8_t* rdram, recomp_context* ctx, uint32_t point, uint32_t light, bool in_place) {
    if (in_place) {
        const float x = lf(rdram, point) - lf(rdram, light), y = lf(rdram, point + 4) - lf(rdram, light + 4),
                    z = lf(rdram, point + 8) - lf(rdram, light + 8);
        return __builtin_sqrtf((x * x + y * y) + z * z);
    }
    return call_float(rdram, ctx, Vec3Distance, {point, light});
}

void scale_colour(uint8_t* rdram, recomp_context* ctx, uint32_t colour, float f) {
    call_game(rdram, ctx, ScaleRgbaInPlace, {colour, fbits(f)});
}

}  // namespace

GAME_FUNC(LightAdd) {
    const uint32_t table = word_arg(rdram, ctx, 0), lifetime = word_arg(rdram, ctx, 1) & 0xFFFFu;
    const uint32_t pos = word_arg(rdram, ctx, 2), radius = word_arg(rdram, ctx, 3);
    const uint32_t kind = word_arg(rdram, ctx, 4) & 0xFFFFu, rate = word_arg(rdram, ctx, 5);
    const uint32_t a = word_arg(rdram, ctx, 6), b = word_arg(rdram, ctx, 7);
    const int16_t n = mem_s16(rdram, table + mem::light_table::used);
    if (n > 15) {
        crash_from(rdram, ctx, fn::LightAdd);
    }
    const uint32_t slot = slot_at(table, static_cast<uint32_t>(n));
    const uint32_t handle = mem_u32(rdram, slot + mem::light_slot::handle);
    mem_s16(rdram, table + mem::light_table::used) = static_cast<int16_t>(n + 1);
    mem_u16(rdram, handle + mem::light_handle::active) = 1;
    mem_u16(rdram, handle + mem::light_handle::lifetime) = static_cast<uint16_t>(lifetime);
    call_game(rdram, ctx, LightInit, {slot, pos, radius, kind, rate, a, b});
    mem_u32(rdram, slot + mem::light_slot::handle) = handle;
    abi::ret(ctx, slot);
}

GAME_FUNC(LightInit) {
    const uint32_t slot = word_arg(rdram, ctx, 0), pos = word_arg(rdram, ctx, 1);
    const uint32_t radius = word_arg(rdram, ctx, 2), kind = word_arg(rdram, ctx, 3) & 0xFFFFu;
    const uint32_t rate = word_arg(rdram, ctx, 4), a = word_arg(rdram, ctx, 5), b = word_arg(rdram, ctx, 6);
    // Everything but the handle word, which belongs to the table and outlives the light.
    for (uint32_t i = 0; i < mem::light_slot::size; i += 4)
        if (i != mem::light_slot::handle) mem_u32(rdram, slot + i) = 0;
    mem_u16(rdram, slot + mem::light_slot::state) = 2;
    mem_u16(rdram, slot + mem::light_slot::flags) = mem::light_slot::on;
    call_game(rdram, ctx, Vec3Copy, {pos, slot + mem::light_slot::position});
    mem_u16(rdram, slot + mem::light_slot::kind) = static_cast<uint16_t>(kind);
    mem_u32(rdram, slot + mem::light_slot::radius) = radius;
    mem_u32(rdram, slot + mem::light_slot::colour_a) = a;
    mem_u32(rdram, slot + mem::light_slot::colour_b) = b;
    if (kind == 0) mem_u32(rdram, slot + mem::light_slot::working) = a;
    else if (kind <= 3) mem_u32(rdram, slot + mem::light_slot::rate) = rate;
    else crash_from(rdram, ctx, fn::LightInit);
}

GAME_FUNC(LightSetFlags) {
    const uint32_t slot = abi::a0(ctx);
    mem_u16(rdram, slot + mem::light_slot::flags) = static_cast<uint16_t>(mem_u16(rdram, slot + mem::light_slot::flags) | (abi::a1(ctx) & 0xFFFFu));
}

// The line-of-sight cast is given no hit point, no hit normal and no skip flag: the cast's
// body reads those three words too, and the caller's stack beside its arguments holds nothing
// meant for it.
// A light out of reach is passed over before its cast: the cast writes nothing but its own
// stack, so whether it runs for a light that is skipped anyway changes nothing.
//
// The casts of one model share a pass of the remembered answers only while nothing run between
// two of them can write what a cast reads. As built, the routines called by name write only the
// lights' own slots, the model's light set, the random generator and this frame. A mod's
// replacement or a test double of any of them may write anything, and so may the phase wrap
// of a fade or a pulse, which is reached through the function table: after either, the next
// cast starts a pass of its own, so the routines only a fade or a pulse calls need no test here.
namespace {
bool calls_between_casts_unpatched() {
    return abi::unpatched({Vec3Distance, Vec3Sub, Vec3Length, sqrtf, Vec3Normalize, ScaleRgbaInPlace, LerpRgba, RandomFloatBetween,
                           ModelAddLight, ColourMagnitudeSq});
}
}  // namespace

GAME_FUNC(ApplyLights) {
    const uint32_t model = word_arg(rdram, ctx, 0), owner = word_arg(rdram, ctx, 1), point = word_arg(rdram, ctx, 2);
    const uint32_t first = word_arg(rdram, ctx, 3);
    const int16_t count = static_cast<int16_t>(word_arg(rdram, ctx, 4));
    const int16_t ticks = static_cast<int16_t>(word_arg(rdram, ctx, 5));
    StackFrame frame(ctx, 16);
    const uint32_t dir = frame.base();
    const bool unpatched = calls_between_casts_unpatched(), distance_native = distance_in_place();
    bool pass_open = false;  // a pass has begun and nothing since may have written a cast's input
    for (int32_t i = 0; i < count; i++) {
        const uint32_t slot = slot_at(first, static_cast<uint32_t>(i));
        const uint16_t flags = mem_u16(rdram, slot + mem::light_slot::flags);
        if (mem_u16(rdram, slot + mem::light_slot::state) != 2 || (flags & mem::light_slot::on) == 0) continue;
        if (mem_s16(rdram, mem_u32(rdram, slot + mem::light_slot::handle) + mem::light_handle::delay) > 0) continue;
        const float d = light_distance(rdram, ctx, point, slot + mem::light_slot::position, distance_native);
        const float radius = lf(rdram, slot + mem::light_slot::radius);
        if (!(d < radius)) continue;
        if ((flags & mem::light_slot::sight) != 0) {
            if (!pass_open || !unpatched) objects::begin_cast_pass();
            pass_open = true;
            if (objects::cast_blocked(rdram, ctx, owner, slot + mem::light_slot::position, point, fbits(0.25f))) continue;
        }
        const float k = (radius - d) / radius;
        const uint32_t counter = mem_u32(rdram, mem::frame_counter);
        if (mem_u32(rdram, slot + mem::light_slot::stamp) < counter) {
            mem_u32(rdram, slot + mem::light_slot::stamp) = counter;
            // The fade and the pulse reach the phase wrap through the function table.
            const uint16_t kind = mem_u16(rdram, slot + mem::light_slot::kind);
            animate(rdram, ctx, slot, ticks);
            if (kind == 1 || kind == 2) pass_open = false;
            scale_colour(rdram, ctx, slot + mem::light_slot::working, k);
        }
        const uint32_t from = (flags & mem::light_slot::from_camera) != 0 ? mem::camera_rig : slot + mem::light_slot::position;
        call_game(rdram, ctx, Vec3Sub, {dir, from, point});
        call_game(rdram, ctx, Vec3Normalize, {dir});
        scale_colour(rdram, ctx, slot + mem::light_slot::working, lf(rdram, mem::fade_level));
        const uint32_t intensity = to_unsigned(k * lf(rdram, mem::l_intensity)) & 0xFFu;
        const uint32_t c = slot + mem::light_slot::working;
        call_game(rdram, ctx, ModelAddLight,
                  {model, intensity, mem_u32(rdram, dir), mem_u32(rdram, dir + 4), mem_u32(rdram, dir + 8),
                   mem_u8(rdram, c), mem_u8(rdram, c + 1), mem_u8(rdram, c + 2), mem_u8(rdram, c + 3),
                   mem_u16(rdram, mem::drawing_light_counter)});
    }
}

GAME_FUNC(ApplyWorldLights) {
    const uint32_t first = abi::a0(ctx), model = abi::a1(ctx), point = abi::a2(ctx), ticks = abi::a3(ctx);
    call_game(rdram, ctx, ApplyLights, {model, mem_u32(rdram, mem::current_map), point, first, mem::light_table::slot_count, ticks});
}

GAME_FUNC(func_8004D9B0) {
    const uint32_t model = abi::a0(ctx), owner = abi::a1(ctx), point = abi::a2(ctx), ticks = abi::a3(ctx) & 0xFFFFu;
    // The owner is a section record: its map objects are the light slots (both 108 bytes).
    namespace sr = mem::section_record;
    const uint32_t count = static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, owner + sr::object_count)));
    call_game(rdram, ctx, ApplyLights, {model, owner, point, mem_u32(rdram, owner + sr::objects), count, ticks});
}

GAME_FUNC(LightsClearAll) {
    const uint32_t table = abi::a0(ctx);
    mem_u16(rdram, table + mem::light_table::cleared) = 0;
    for (uint32_t i = 0; i < mem::light_table::slot_count; i++) {
        const uint32_t handle = mem_u32(rdram, slot_at(table, i) + mem::light_slot::handle);
        if (handle == 0 || mem_u16(rdram, handle + mem::light_handle::active) == 0) continue;
        abi::call_at(rdram, ctx, fn::func_8004DBE0,
                     {table, static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, handle + mem::light_handle::index)))});
    }
}

GAME_FUNC(LightsTick) {
    const uint32_t table = abi::a0(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a1(ctx));
    for (uint32_t i = 0; i < mem::light_table::slot_count; i++) {
        const uint32_t handle = mem_u32(rdram, slot_at(table, i) + mem::light_slot::handle);
        if (handle == 0 || mem_u16(rdram, handle + mem::light_handle::active) == 0) continue;
        int16_t& delay = mem_s16(rdram, handle + mem::light_handle::delay);
        int16_t& lifetime = mem_s16(rdram, handle + mem::light_handle::lifetime);
        if (delay > 0) {
            const int32_t left = delay - ticks;
            delay = static_cast<int16_t>(left < 0 ? 0 : left);
        } else if (lifetime > 0) {
            const int32_t left = lifetime - ticks;
            lifetime = static_cast<int16_t>(left);
            if (left <= 0)
                abi::call_at(rdram, ctx, fn::func_8004DBE0,
                             {table, static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, handle + mem::light_handle::index)))});
        }
    }
}

GAME_FUNC(LerpRgba) {
    const uint32_t pair = abi::a0(ctx), out = abi::a1(ctx);
    float t = abi::arg_float_word(abi::a2(ctx));
    const float most = lf(rdram, mem::l_blend_most);
    if (t < 0.0f) t = 0.0f;
    if (t > most) t = most;
    for (uint32_t c = 0; c < 4; c++) {
        const int32_t a = mem_u8(rdram, pair + c), b = mem_u8(rdram, pair + 4 + c);
        const int32_t step = recomp::trunc_w_s(static_cast<float>(b - a) * t);
        mem_u8(rdram, out + c) = static_cast<uint8_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(step));
    }
}

GAME_FUNC(SwapRgba) {
    const uint32_t x = abi::a0(ctx), y = abi::a1(ctx);
    const uint32_t kept = mem_u32(rdram, x);
    mem_u32(rdram, x) = mem_u32(rdram, y);
    mem_u32(rdram, y) = kept;
}

GAME_FUNC(ScaleRgbaInPlace) {
    const uint32_t c = abi::a0(ctx);
    const float f = abi::arg_float_word(abi::a1(ctx));
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, c + i) = to_unsigned_byte(static_cast<float>(mem_u8(rdram, c + i)) * f);
}

}  // namespace game
