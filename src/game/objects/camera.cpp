// The camera record and the operations the world, dialogue, actor and combat-screen code call
// on it directly; the two point movers the camera steps ease with; framing a group of points.
#include "crash/crash.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "recomp/float_conv.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

// Puts a camera record into its starting state, with eye and eye goal on the same point and both
// forward vectors along x.
GAME_FUNC(CameraInit) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), grid = abi::arg(rdram, ctx, 1), eye = abi::arg(rdram, ctx, 2);
    const uint16_t mode = static_cast<uint16_t>(abi::arg(rdram, ctx, 3));
    // Must stay ahead of the other writes: it zeroes the whole record, so a field not set below
    // starts at zero.
    call_game(rdram, ctx, memset, {camera, 0, mem::camera::size});
    mem_u16(rdram, camera + mem::camera::far) = 1;
    mem_u16(rdram, camera + mem::camera::far_limit) = 3;
    mem_u16(rdram, camera + mem::camera::settle) = 0;
    mem_u16(rdram, camera + mem::camera::in_sight) = 1;
    mem_u16(rdram, camera + mem::camera::search) = 0;
    call_game(rdram, ctx, CameraSetEye, {camera, eye});
    mem_u32(rdram, camera + mem::camera::ground_forward) = mem_u32(rdram, mem::cam_init_forward);
    mem_u32(rdram, camera + mem::camera::forward) = mem_u32(rdram, mem::cam_init_forward);
    // ground_forward holds two floats, x and z, so offset 4 is its z, while in forward offset 4 is
    // y.
    st(rdram, camera + mem::camera::ground_forward + 4, 0.0f);
    st(rdram, camera + mem::camera::forward + 4, 0.0f);
    st(rdram, camera + mem::camera::forward + 8, 0.0f);
    // Both fields get the starting mode, so a CameraRestoreMode before the first change leaves the
    // mode as it is.
    mem_u16(rdram, camera + mem::camera::previous_mode) = mode;
    mem_u16(rdram, camera + mem::camera::mode) = mode;
    mem_u32(rdram, camera + mem::camera::grid) = grid;
    mem_u32(rdram, camera + mem::camera::distance) = mem_u32(rdram, mem::cam_init_distance);
    mem_u32(rdram, camera + mem::camera::default_distance) = mem_u32(rdram, mem::cam_init_distance);
    mem_u32(rdram, camera + mem::camera::height_offset) = mem_u32(rdram, mem::cam_init_height_offset);
    mem_u32(rdram, camera + mem::camera::least_ground_distance) = mem_u32(rdram, mem::cam_init_least_ground);
    // The working angle and its default start equal; CameraResetHeight later copies the default
    // back over the working one.
    mem_u32(rdram, camera + mem::camera::height_angle) = mem_u32(rdram, mem::cam_init_height);
    mem_u32(rdram, camera + mem::camera::default_height_angle) = mem_u32(rdram, mem::cam_init_height);
    st(rdram, camera + mem::camera::lowest_height_angle, 0.0f);
    mem_u32(rdram, camera + mem::camera::highest_height_angle) = mem_u32(rdram, mem::cam_init_highest);
    st(rdram, camera + mem::camera::yaw, 0.0f);
    call_game(rdram, ctx, MaterialInit, {camera + mem::camera::material});
    call_game(rdram, ctx, MotionParamsInit, {camera + mem::camera::motion});
}

// Moves the eye at once: the goal gets the same point, so no gap is left between them. The forward
// vectors are not refreshed here; CameraUpdateForward does that.
GAME_FUNC(CameraSetEye) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), point = abi::arg(rdram, ctx, 1);
    call_game(rdram, ctx, Vec3Copy, {point, camera + mem::camera::eye});
    call_game(rdram, ctx, Vec3Copy, {point, camera + mem::camera::eye_goal});
}

// The look-at counterpart of CameraSetEye, setting point and goal together; the forward vectors
// again keep their old values until CameraUpdateForward runs.
GAME_FUNC(CameraSetLookAt) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), point = abi::arg(rdram, ctx, 1);
    call_game(rdram, ctx, Vec3Copy, {point, camera + mem::camera::look_at});
    call_game(rdram, ctx, Vec3Copy, {point, camera + mem::camera::look_goal});
}

// Stores the point raised by the camera's height offset: with an offset of 2, a point at y = 10 is
// kept at 12. It also clears the far flag that CameraInit sets.
GAME_FUNC(PlaceSetPosition) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), point = abi::arg(rdram, ctx, 1);
    mem_u32(rdram, camera + mem::camera::place) = mem_u32(rdram, point);
    st(rdram, camera + mem::camera::place + 4, ld(rdram, camera + mem::camera::height_offset) + ld(rdram, point + 4));
    mem_u32(rdram, camera + mem::camera::place + 8) = mem_u32(rdram, point + 8);
    mem_u16(rdram, camera + mem::camera::far) = 0;
}

// Remembers the mode it replaces; setting the current mode again changes nothing, so the
// remembered one stays the mode before the last real change.
GAME_FUNC(CameraSetMode) {
    const uint32_t camera = abi::arg(rdram, ctx, 0);
    const uint16_t mode = static_cast<uint16_t>(abi::arg(rdram, ctx, 1));
    // Setting 2 twice from mode 1 must still restore 1. Without this return, the second call would
    // store 2 as the previous mode.
    if (mode == mem_u16(rdram, camera + mem::camera::mode)) return;
    mem_u16(rdram, camera + mem::camera::previous_mode) = mem_u16(rdram, camera + mem::camera::mode);
    mem_u16(rdram, camera + mem::camera::mode) = mode;
}

// Goes back one level only. The remembered mode is not changed, so a second restore in a row has
// no effect.
GAME_FUNC(CameraRestoreMode) {
    const uint32_t camera = abi::arg(rdram, ctx, 0);
    mem_u16(rdram, camera + mem::camera::mode) = mem_u16(rdram, camera + mem::camera::previous_mode);
}

// Recomputes both directions from look-at minus eye, so it has to run after either point moves.
// For a difference of (3, 12, 4) the length is 13 and forward is that vector over 13, while the
// ground direction is (3, 4) over 5, that is (0.6, 0.8).
GAME_FUNC(CameraUpdateForward) {
    const uint32_t camera = abi::arg(rdram, ctx, 0);
    const uint32_t forward = camera + mem::camera::forward, ground = camera + mem::camera::ground_forward;
    call_game(rdram, ctx, Vec3Sub, {forward, camera + mem::camera::look_at, camera + mem::camera::eye});
    // Takes x and z from the raw difference, before forward is normalised. The ground direction
    // then gets its own unit length, which CameraComputeEye relies on when it multiplies by the
    // distance.
    call_game(rdram, ctx, Vec2Set, {ground, mem_u32(rdram, forward), mem_u32(rdram, forward + 8)});
    call_game(rdram, ctx, Vec3Normalize, {forward});
    call_game(rdram, ctx, Vec2Normalize, {ground});
}

GAME_FUNC(CameraResetHeight) {
    const uint32_t camera = abi::arg(rdram, ctx, 0);
    mem_u16(rdram, camera + mem::camera::settle) = 0;
    // Without in_sight only the settle flag is cleared; yaw and height angle keep their values.
    if (mem_u16(rdram, camera + mem::camera::in_sight) == 0) return;
    st(rdram, camera + mem::camera::yaw, 0.0f);
    mem_u32(rdram, camera + mem::camera::height_angle) = mem_u32(rdram, camera + mem::camera::default_height_angle);
}

// The eye at the full distance behind the look-at in the ground plane, and distance x sine of
// the clamped height angle above it. When the limits cross, the highest wins.
GAME_FUNC(CameraComputeEye) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), out = abi::arg(rdram, ctx, 1);
    float height = ld(rdram, camera + mem::camera::height_angle);
    if (height < ld(rdram, camera + mem::camera::lowest_height_angle)) {
        height = ld(rdram, camera + mem::camera::lowest_height_angle);
        st(rdram, camera + mem::camera::height_angle, height);
    }
    // Tested second, on the value already raised: with limits 5 and 3, a height of 4 goes to 5 and
    // then down to 3.
    if (height > ld(rdram, camera + mem::camera::highest_height_angle)) {
        height = ld(rdram, camera + mem::camera::highest_height_angle);
        st(rdram, camera + mem::camera::height_angle, height);
    }
    const float distance = ld(rdram, camera + mem::camera::distance);
    const V3 look = load3(rdram, camera + mem::camera::look_at);
    st(rdram, out, look.x - distance * ld(rdram, camera + mem::camera::ground_forward));
    // The height angle is subtracted from the offset before scaling, so a height equal to the
    // offset gives a sine of 0 and an eye level with the look-at.
    const float rise =
        sin_f(rdram, ctx, ld(rdram, mem::eye_angle_factor) * (ld(rdram, mem::eye_angle_offset) - height));
    st(rdram, out + 4, look.y + distance * rise);
    st(rdram, out + 8, look.z - distance * ld(rdram, camera + mem::camera::ground_forward + 4));
}

// Closes 1/k of the gap on each axis: from 10 toward 2 with k = 4, p becomes 8. A k of 1 lands on
// q, and k must not be 0.
GAME_FUNC(Vec3Approach) {
    const uint32_t p = abi::arg(rdram, ctx, 0), q = abi::arg(rdram, ctx, 1);
    const float k = arg_f(rdram, ctx, 2);
    for (uint32_t i = 0; i < 12; i += 4) st(rdram, p + i, ld(rdram, p + i) - (ld(rdram, p + i) - ld(rdram, q + i)) / k);
}

// n passes, each moving p a share of the remaining gap toward the target, at most `largest`.
GAME_FUNC(Vec3MoveToward) {
    const uint32_t p = abi::arg(rdram, ctx, 0), target = abi::arg(rdram, ctx, 1);
    const float divisor = arg_f(rdram, ctx, 2);
    const int16_t n = static_cast<int16_t>(abi::arg(rdram, ctx, 3));
    const float largest = arg_f(rdram, ctx, 4);
    // A pass count of zero or less leaves p untouched.
    if (n <= 0) return;
    StackFrame frame(ctx, 16);
    const uint32_t d = frame.base();
    for (int16_t pass = 0; pass < n; pass++) {
        call_game(rdram, ctx, Vec3Sub, {d, p, target});
        const float share = static_cast<float>(ld64(rdram, mem::move_share) / static_cast<double>(divisor));
        call_game(rdram, ctx, Vec3Scale, {d, float_word(share)});
        // The normalisation splits the scaled gap into a unit direction, left in d, and its
        // length, so the length can be limited without bending the path. With a share of 1/4, a
        // gap of 8 and a limit of 1.5, the step of 2 is cut to 1.5 and the gap falls to 6.5; the
        // next pass leaves 5.
        const float len = call_f(rdram, ctx, Vec3Normalize, {d});
        const float step = len > largest ? largest : len;
        for (uint32_t i = 0; i < 12; i += 4) st(rdram, p + i, ld(rdram, p + i) - ld(rdram, d + i) * step);
    }
}

// The two points farthest from the centroid give the centre (their midpoint), the side
// direction across them, and the distance at which the view angle takes them in.
GAME_FUNC(CameraFramePoints) {
    const uint32_t centre = abi::arg(rdram, ctx, 0), side = abi::arg(rdram, ctx, 1), points = abi::arg(rdram, ctx, 2);
    const int16_t n = static_cast<int16_t>(abi::arg(rdram, ctx, 3));
    const float view = arg_f(rdram, ctx, 4);
    // The search below needs a pair of points, so fewer than two is treated as a crash.
    if (n < 2) crash_from(rdram, ctx, fn::CameraFramePoints);

    float angle = (view - ld(rdram, mem::frame_c1)) * ld(rdram, mem::frame_c2);
    const int32_t i = recomp::trunc_w_s(ld(rdram, mem::frame_c3) * angle);
    // Zero counts as a multiple of 9000 too. Left unshifted, an angle of 0 would make s / co zero,
    // and the return value divides by that.
    if (i % 9000 == 0) angle = angle + ld(rdram, mem::frame_c4);

    StackFrame frame(ctx, 32);
    const uint32_t c = frame.base(), v = c + 16;
    // The stack slot has no defined content, so the sum must start from an explicit zero. points
    // is a list of addresses, one per point, not the points themselves.
    call_game(rdram, ctx, Vec3Set, {c, 0, 0, 0});
    for (int16_t k = 0; k < n; k++) call_game(rdram, ctx, Vec3Add, {c, c, mem_u32(rdram, points + 4u * k)});
    const float share = static_cast<float>(ld64(rdram, mem::frame_share) / static_cast<double>(static_cast<float>(n)));
    call_game(rdram, ctx, Vec3Scale, {c, float_word(share)});

    float best = 0.0f, second = 0.0f;
    int16_t a = 0, b = 0;
    for (int16_t k = 0; k < n; k++) {
        const float d = call_f(rdram, ctx, Vec3Distance, {c, mem_u32(rdram, points + 4u * k)});
        if (d > best) {
            // The old best moves down to second before it is replaced, so the order of these
            // assignments matters. Distances 3, 5, 4 give a = 1 with b = 0, and then b = 2.
            b = a, second = best, a = k, best = d;
        } else if (d > second) {
            // A point that ties with the best still lands here, so two equally distant points are
            // both found. If every distance is 0, a and b both stay at the first point.
            b = k, second = d;
        }
    }
    const uint32_t pa = mem_u32(rdram, points + 4u * a), pb = mem_u32(rdram, points + 4u * b);
    call_game(rdram, ctx, Vec3Add, {centre, pa, pb});
    call_game(rdram, ctx, Vec3Scale, {centre, float_word(0.5f)});

    call_game(rdram, ctx, Vec3Sub, {v, centre, pa});
    // Built from z and x with the signs of v dropped, so it does not matter which of the two
    // points is pa. A v of (4, 0, 3) gives (-3, 4), normalised to (-0.6, 0.8).
    st(rdram, side, flip_sign(magnitude(ld(rdram, v + 8))));
    st(rdram, side + 4, magnitude(ld(rdram, v)));
    call_game(rdram, ctx, Vec2Normalize, {side});

    // Half the distance between the chosen pair plus a fixed allowance; the other points do not
    // enter into it.
    const float reach = ld(rdram, mem::frame_c6) + call_f(rdram, ctx, Vec3Distance, {centre, pa});
    const float half_view = ld(rdram, mem::frame_c5) * angle;
    const float s = sin_f(rdram, ctx, half_view);
    const float co = cos_f(rdram, ctx, half_view);
    // s / co is the tangent of the half angle, so this is the distance at which reach just fills
    // half the view: a reach of 5 gives 5 at 45 degrees and 10 where the tangent is 0.5.
    abi::ret_float(ctx, reach / (s / co));
}

}  // namespace game
