#include "memory/prelude.h"
#include "random/random.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace game {
namespace {

struct Shape {
    int components;
    uint32_t low, high, nonzero;
    uint32_t normalize, scale;
};

// Fills v with random components between the game's two bounds (a zero first component
// takes the game's replacement value so the vector is never zero), then normalises it and
// scales it to `length` through the game's vector routines.
void direction(uint8_t* rdram, recomp_context* ctx, const Shape& shape) {
    const uint32_t state = abi::a0(ctx), v = abi::a1(ctx), length = abi::a2(ctx);
    for (int i = 0; i < shape.components; i++) {
        const float lo = recomp::load_f32(rdram, shape.low), hi = recomp::load_f32(rdram, shape.high);
        recomp::store_f32(rdram, v + 4u * static_cast<uint32_t>(i), random::between(rdram, state, lo, hi));
    }
    if (recomp::load_f32(rdram, v) == 0.0f) recomp::store_f32(rdram, v, recomp::load_f32(rdram, shape.nonzero));
    abi::call(recomp::get_function(shape.normalize), rdram, ctx, v);
    abi::call(recomp::get_function(shape.scale), rdram, ctx, v, length);
}

}  // namespace

using namespace random;

GAME_FUNC(RandomDirection) { direction(rdram, ctx, {2, mem::dir2_low, mem::dir2_high, mem::dir2_nonzero, fn::Vec2Normalize, fn::Vec2Scale}); }
GAME_FUNC(RandomDirection3) { direction(rdram, ctx, {3, mem::dir3_low, mem::dir3_high, mem::dir3_nonzero, fn::Vec3Normalize, fn::Vec3Scale}); }
GAME_FUNC(func_80093650) { direction(rdram, ctx, {4, mem::dir4_low, mem::dir4_high, mem::dir4_nonzero, fn::Vec4Normalize, fn::Vec4Scale}); }

}  // namespace game
