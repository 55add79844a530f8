// Moving a collision body: sub-steps of its motion parameters (two accelerations and a
// damping), then one contact pass over the cells it can touch, and the rest rule that
// freezes a slow body in contact at its previous position; and the move toward a point.
#include "crash/crash.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// True when the position lies outside the world box; a bound itself is outside, NaN inside.
bool outside_world(uint8_t* rdram, uint32_t position) {
    const float hi = ld(rdram, mem::world_high), lo = ld(rdram, mem::world_low);
    for (uint32_t i = 0; i < 12; i += 4) {
        const float c = ld(rdram, position + i);
        if (c >= hi || lo >= c) return true;
    }
    return false;
}

}  // namespace

GAME_FUNC(BodyStep) {
    const uint32_t grid = abi::arg(rdram, ctx, 0), body = abi::arg(rdram, ctx, 1);
    const int16_t steps = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const uint32_t motion = mem_u32(rdram, mem_u32(rdram, body + mem::collision_body::profile) + mem::physics_profile::motion);
    if (motion == 0) crash_from(rdram, ctx, fn::BodyStep);
    uint16_t& flags = half_u(rdram, body + mem::collision_body::flags);
    if ((flags & mem::collision_body::left_world) != 0) return;
    const uint32_t position = body + mem::collision_body::position, velocity = body + mem::collision_body::velocity;
    if (outside_world(rdram, position)) {
        flags |= mem::collision_body::left_world;
        return;
    }

    StackFrame frame(ctx, 24);
    const uint32_t old = frame.base(), bounds = old + 12;
    for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, old + i) = mem_u32(rdram, position + i);
    for (int32_t n = 0; n < steps; n++) {
        call_game(rdram, ctx, BodyAccelerate, {body, motion + mem::motion_params::accel1});
        call_game(rdram, ctx, BodyAccelerate, {body, motion + mem::motion_params::accel2});
        const float k = ld(rdram, motion + mem::motion_params::damping);
        for (uint32_t i = 0; i < 12; i += 4) st(rdram, velocity + i, ld(rdram, velocity + i) * k);
        for (uint32_t i = 0; i < 12; i += 4) st(rdram, position + i, ld(rdram, position + i) + ld(rdram, velocity + i));
    }
    if ((half_u(rdram, body + mem::collision_body::flags) & mem::collision_body::no_collision) != 0) return;

    call_game(rdram, ctx, GridCellRangeBody, {grid, body, bounds, bounds + 2, bounds + 4, bounds + 6});
    const int32_t col0 = half_s(rdram, bounds), row0 = half_s(rdram, bounds + 2);
    const int32_t col1 = half_s(rdram, bounds + 4), row1 = half_s(rdram, bounds + 6);
    half_u(rdram, body + mem::collision_body::contacts) = 0;
    const uint32_t triangles = mem_u32(rdram, grid + mem::collision_grid::triangles);
    for (int32_t col = col0; col <= col1; col++)
        for (int32_t row = row0; row <= row1; row++) {
            const uint32_t cell =
                call_game(rdram, ctx, GridGetCell, {grid, static_cast<uint32_t>(col), static_cast<uint32_t>(row)});
            call_game(rdram, ctx, BodyCollideCell, {body, cell, triangles});
        }
    if (half_u(rdram, body + mem::collision_body::contacts) == 0) return;

    // A body in contact that moved less than the threshold per sub-step comes to rest where
    // it was instead of creeping.
    const float speed = call_f(rdram, ctx, Vec3Length, {velocity});
    const double limit = ld64(rdram, mem::rest_threshold) * static_cast<double>(static_cast<float>(steps));
    if (limit > static_cast<double>(speed) &&
        limit > static_cast<double>(call_f(rdram, ctx, Vec3Distance, {old, position}))) {
        for (uint32_t i = 0; i < 12; i += 4) st(rdram, velocity + i, 0.0f);
        for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, position + i) = mem_u32(rdram, old + i);
    }
}

// One step with the whole way as its velocity; the body's accelerations and damping apply
// too, so even a free path need not end exactly on the target.
GAME_FUNC(BodyMoveTo) {
    const uint32_t grid = abi::arg(rdram, ctx, 0), body = abi::arg(rdram, ctx, 1), target = abi::arg(rdram, ctx, 2);
    const uint32_t position = body + mem::collision_body::position, velocity = body + mem::collision_body::velocity;
    for (uint32_t i = 0; i < 12; i += 4) st(rdram, velocity + i, ld(rdram, target + i) - ld(rdram, position + i));
    StackFrame frame(ctx, 16);
    const uint32_t goal = frame.base();
    for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, goal + i) = mem_u32(rdram, target + i);
    call_game(rdram, ctx, BodyStep, {grid, body, 1});
    for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, target + i) = mem_u32(rdram, position + i);
    for (uint32_t i = 0; i < 12; i += 4) st(rdram, velocity + i, 0.0f);
    abi::ret(ctx, ld(rdram, mem::move_to_threshold) < call_f(rdram, ctx, Vec3Distance, {target, goal}) ? 1 : 0);
}

}  // namespace game
