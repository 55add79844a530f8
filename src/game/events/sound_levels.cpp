// How loud and where a sound at a point is heard from the listener (the camera record at
// 0x800D829C): the distance gain, the pan from the listener's side, and the one-shot volume and
// pan bytes of the animation sound keys.
#include "events/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {
// The ground point (x, z) of a point (x, y, z).
void ground(uint8_t* rdram, uint32_t to, uint32_t from) {
    mem_u32(rdram, to) = mem_u32(rdram, from);
    mem_u32(rdram, to + 4) = mem_u32(rdram, from + 8);
}
}  // namespace

// base - distance(point, listener's target) / range.
GAME_FUNC(SoundDistanceGain) {
    const uint32_t point = abi::a0(ctx), l = abi::a2(ctx);
    const float range = word_float(abi::a1(ctx));
    const float d = call_f(rdram, ctx, Vec3Distance, {point, l + mem::camera::look_at});
    abi::ret_float(ctx, ld(rdram, mem::gain_base) - d / range);
}

// The side of the point seen from the listener's eye toward its target, on the ground (x, z),
// weighed by how much of the gain is left.
GAME_FUNC(SoundPanFromListener) {
    const uint32_t point = abi::a0(ctx), l = abi::a2(ctx);
    const float gain = word_float(abi::a1(ctx));
    StackFrame frame(ctx, 24);
    const uint32_t eye = frame.base(), target = eye + 8, at = eye + 16;
    ground(rdram, eye, l + mem::camera::eye);
    ground(rdram, target, l + mem::camera::look_at);
    ground(rdram, at, point);
    const float side = call_f(rdram, ctx, Vec2ComputeB, {eye, target, at});
    abi::ret_float(ctx, -side * (ld(rdram, mem::pan_gain_base) - gain));
}

GAME_FUNC(ComputeSoundVolumePan) {
    const uint32_t point = abi::arg(rdram, ctx, 0), range = abi::arg(rdram, ctx, 1), l = abi::arg(rdram, ctx, 2);
    const uint32_t volume_out = abi::arg(rdram, ctx, 3), pan_out = abi::arg(rdram, ctx, 4);
    float g = call_f(rdram, ctx, SoundDistanceGain, {point, range, l});
    recomp::set_gpr32(ctx, reg::a0, point);
    abi::ret_float(ctx, g);
    hooks::events::sound_distance_clamp(rdram, ctx);
    g = recomp::fpr_float(ctx, 0);
    const float p = call_f(rdram, ctx, SoundPanFromListener, {point, float_word(g), l});
    const float pan = (ld(rdram, mem::byte_pan_bias) + p) * ld(rdram, mem::byte_pan_scale);
    mem_u8(rdram, pan_out) = static_cast<uint8_t>(to_unsigned(static_cast<double>(pan) * ld64(rdram, mem::byte_pan_factor), unsigned_bound));
    mem_u8(rdram, volume_out) =
        static_cast<uint8_t>(to_unsigned(ld64(rdram, mem::byte_volume_factor) * static_cast<double>(g), unsigned_bound));
}

}  // namespace game
