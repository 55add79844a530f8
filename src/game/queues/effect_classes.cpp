// The timed-effect classes: ramps move a byte or a 16-bit value along a straight line, curves
// along (c3 + c0 sin(c1 (u - c2))) with u running from c4 to c5; a destroyed curve leaves its
// target at the end value.
#include "memory/prelude.h"
#include "heap/heap.h"
#include "libs/math/math.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace queues;
using recomp::load_f32;
using recomp::load_f64;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;
using recomp::store_f64;

// Sets up, evaluates, applies and ends effects that change one number in memory over time. Setup
// captures the target's current value as the start and reads the end value through a second
// pointer. The apply functions call the class table's value entry through value_of, which works
// out a ramp or curve from the progress fraction, and then store the result in the target.
// Progress travels as raw float bits in the second argument, so it is reinterpreted here rather
// than converted.
float progress(recomp_context* ctx) { return abi::arg_float_word(abi::a1(ctx)); }

// Destroy entries: the class table left behind, and the effect freed when flags bit 0 asks.
void destroy(uint8_t* rdram, recomp_context* ctx, uint32_t class_table) {
    const uint32_t e = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, e + fx::class_table) = class_table;
    if (flags & 1u) abi::call(operator_delete, rdram, ctx, e);
}

// The fields every effect starts with; the duration is a whole number of ticks.
void init_common(uint8_t* rdram, recomp_context* ctx, uint32_t class_table) {
    const uint32_t e = abi::a0(ctx);
    store_f32(rdram, e + fx::elapsed, 0.0f);
    store_f32(rdram, e + fx::duration, static_cast<float>(static_cast<int32_t>(abi::a3(ctx))));
    mem_u32(rdram, e + fx::target) = abi::a1(ctx);
    mem_u32(rdram, e + fx::class_table) = class_table;
    abi::ret(ctx, e);
}

template <typename Read>
void init_ramp(uint8_t* rdram, recomp_context* ctx, uint32_t class_table, Read read) {
    init_common(rdram, ctx, class_table);
    const uint32_t e = abi::a0(ctx);
    store_f32(rdram, e + fx::ramp_start, read(abi::a1(ctx)));
    store_f32(rdram, e + fx::ramp_end, read(abi::a2(ctx)));
}

template <typename Read>
void init_curve(uint8_t* rdram, recomp_context* ctx, uint32_t class_table, Read read) {
    init_common(rdram, ctx, class_table);
    const uint32_t e = abi::a0(ctx), curve = abi::arg(rdram, ctx, 4);
    // The coefficients are copied into the effect, so evaluating it doesn't depend on the caller's
    // block.
    for (uint32_t off = 0; off < fx::curve_size; off += 4) mem_u32(rdram, e + fx::curve + off) = mem_u32(rdram, curve + off);
    store_f64(rdram, e + fx::curve_start, read(abi::a1(ctx)));
    store_f64(rdram, e + fx::curve_end, read(abi::a2(ctx)));
}

float ramp_value(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t e = abi::a0(ctx);
    const float start = load_f32(rdram, e + fx::ramp_start);
    // With start 10, end 30 and progress 0.25 this gives 15.
    return progress(ctx) * (load_f32(rdram, e + fx::ramp_end) - start) + start;
}

double curve_value(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t e = abi::a0(ctx);
    auto c = [&](uint32_t i) { return load_f64(rdram, e + fx::curve + 8 * i); };
    // Progress is read before the sinf call, which uses the argument registers itself.
    const double p = progress(ctx);
    const double u = (c(5) - c(4)) * p + c(4);
    const float s = call_float_fn(rdram, ctx, sinf, static_cast<float>((u - c(2)) * c(1)));
    const double start = load_f64(rdram, e + fx::curve_start);
    // The sine term weights the distance from start to end: a weight of 0.5 between 20 and 60
    // gives 40. Nothing limits the weight to 0..1, so a curve can overshoot or finish away from
    // its end value.
    return (c(3) + c(0) * static_cast<double>(s)) * (load_f64(rdram, e + fx::curve_end) - start) + start;
}

double curve_end(uint8_t* rdram, uint32_t e) { return load_f64(rdram, e + fx::curve_end); }

// Goes through the class table, so one apply function can serve ramps and curves of the same
// width; the progress bits are passed on untouched.
uint32_t value_of(uint8_t* rdram, recomp_context* ctx) {
    return class_call(rdram, ctx, abi::a0(ctx), fx::class_table, fx_class::value, abi::a1(ctx));
}

}  // namespace

// Leaves the target at whatever was last stored there, unlike the curve destructors further down
// that write the end value.
GAME_FUNC(DestroyTimedEffect) { destroy(rdram, ctx, mem::class_base); }
GAME_FUNC(DestroyCurveEffect) { destroy(rdram, ctx, mem::class_curve_base); }

GAME_FUNC(InitByteRampEffect) {
    init_ramp(rdram, ctx, mem::class_byte_ramp, [&](uint32_t a) { return static_cast<float>(mem_u8(rdram, a)); });
}
GAME_FUNC(func_800CC744) {
    init_ramp(rdram, ctx, mem::class_short_ramp, [&](uint32_t a) { return static_cast<float>(mem_s16(rdram, a)); });
}

GAME_FUNC(func_800CC5EC) {
    abi::ret(ctx, to_unsigned(ramp_value(rdram, ctx), load_f32(rdram, mem::byte_ramp_threshold)) & 0xFFu);
}
GAME_FUNC(func_800CC5C0) {
    // Truncates toward zero and then sign-extends the low 16 bits, so -2.7 becomes -2 and is
    // returned as 0xFFFFFFFE.
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(recomp::trunc_w_s(ramp_value(rdram, ctx))))));
}

GAME_FUNC(ApplyByteEffect) {
    // The target address is fetched before value_of, whose call reuses the registers holding the
    // effect.
    const uint32_t target = mem_u32(rdram, abi::a0(ctx) + fx::target);
    mem_u8(rdram, target) = static_cast<uint8_t>(value_of(rdram, ctx));
}
GAME_FUNC(func_800CC810) {
    const uint32_t target = mem_u32(rdram, abi::a0(ctx) + fx::target);
    mem_u16(rdram, target) = static_cast<uint16_t>(value_of(rdram, ctx));
}

GAME_FUNC(InitTimedEffectA) {
    init_curve(rdram, ctx, mem::class_short_curve, [&](uint32_t a) { return static_cast<double>(mem_s16(rdram, a)); });
}
// Differs from the signed version above in how the endpoints are read: 0xFFFF is 65535 here and -1
// there.
GAME_FUNC(func_800CC9D0) {
    init_curve(rdram, ctx, mem::class_ushort_curve, [&](uint32_t a) { return static_cast<double>(mem_u16(rdram, a)); });
}
GAME_FUNC(InitTimedEffectB) {
    init_curve(rdram, ctx, mem::class_byte_curve, [&](uint32_t a) { return static_cast<double>(mem_u8(rdram, a)); });
}

GAME_FUNC(ShortCurveValue) {
    const int16_t v = static_cast<int16_t>(recomp::trunc_w_d(curve_value(rdram, ctx)));
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int32_t>(v)));
}
GAME_FUNC(func_800CCAD0) {
    abi::ret(ctx, to_unsigned(curve_value(rdram, ctx), load_f64(rdram, mem::ushort_curve_threshold)) & 0xFFFFu);
}
GAME_FUNC(ByteCurveValue) {
    // Only the low byte is kept, so an overshoot to 300 wraps to 44.
    abi::ret(ctx, to_unsigned(curve_value(rdram, ctx), load_f64(rdram, mem::byte_curve_threshold)) & 0xFFu);
}

GAME_FUNC(DestroyShortCurveEffect) {
    const uint32_t e = abi::a0(ctx);
    mem_u32(rdram, e + fx::class_table) = mem::class_curve_base;
    // Written before destroy, which may free the effect that holds the target pointer and the end
    // value. The target must therefore still be valid memory when the effect ends.
    mem_s16(rdram, mem_u32(rdram, e + fx::target)) = static_cast<int16_t>(recomp::trunc_w_d(curve_end(rdram, e)));
    destroy(rdram, ctx, mem::class_curve_base);
}
GAME_FUNC(func_800CCA50) {
    const uint32_t e = abi::a0(ctx);
    mem_u16(rdram, mem_u32(rdram, e + fx::target)) =
        static_cast<uint16_t>(to_unsigned(curve_end(rdram, e), load_f64(rdram, mem::ushort_curve_threshold)));
    destroy(rdram, ctx, mem::class_curve_base);
}
GAME_FUNC(DestroyByteCurveEffect) {
    const uint32_t e = abi::a0(ctx);
    mem_u32(rdram, e + fx::class_table) = mem::class_byte_curve;
    mem_u8(rdram, mem_u32(rdram, e + fx::target)) =
        static_cast<uint8_t>(to_unsigned(curve_end(rdram, e), load_f64(rdram, mem::byte_curve_end_threshold)));
    destroy(rdram, ctx, mem::class_curve_base);
}

}  // namespace game
