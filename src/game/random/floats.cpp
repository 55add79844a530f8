/*
 * Float draws built on the integer step: unit_float turns one state word into a float, and the
 * scaled and ranged forms multiply that result. The scale and bias are read from game memory at
 * each draw.
 */
#include "memory/prelude.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {
namespace random {

float unit_float(uint8_t* rdram, uint32_t state) {
    const uint32_t s = step(rdram, state);
    double d = static_cast<double>(static_cast<int32_t>(s));
    // The signed conversion turns words from 0x80000000 up negative, so only those get the bias.
    if (static_cast<int32_t>(s) < 0) d = d + recomp::load_f64(rdram, mem::unsigned_bias);
    const float f = static_cast<float>(d);
    return f * recomp::load_f32(rdram, mem::unit_scale);
}

float between(uint8_t* rdram, uint32_t state, float a, float b) {
    // Equal bounds return without stepping the state.
    if (a == b) return a;
    float lo = a, hi = b;
    if (a > b) lo = b, hi = a;
    const float span = hi - lo;
    const float scaled = span * unit_float(rdram, state);
    return scaled + lo;
}

}  // namespace random

GAME_FUNC(RandomUnitFloat) { abi::ret_float(ctx, random::unit_float(rdram, abi::a0(ctx))); }

GAME_FUNC(RandomFloatScaled) {
    const float x = abi::arg_float_word(abi::a1(ctx));
    // A zero factor also draws nothing.
    if (x == 0.0f) {
        abi::ret_float(ctx, x);
        return;
    }
    abi::ret_float(ctx, x * random::unit_float(rdram, abi::a0(ctx)));
}

GAME_FUNC(RandomFloatBetween) {
    abi::ret_float(ctx, random::between(rdram, abi::a0(ctx), abi::arg_float_word(abi::a1(ctx)),
                                        abi::arg_float_word(abi::a2(ctx))));
}

}  // namespace game
