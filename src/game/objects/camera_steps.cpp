// The camera's per-frame steps. CameraUpdate hands the camera, by its mode, to CameraFollow
// (the field camera, with the edition's two hook points) or CameraTrack (ten tuning values);
// both hand over to CameraOrbit while an orbit is on. Each step repeats its easing n times
// (n the s16 tick count) and counts its timers down by n.
#include "crash/crash.h"
#include "objects/hooks.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// Returns a reference into console memory, so assigning to `timer`, `settle` or `search` below
// changes the camera itself.
int16_t& s16_at(uint8_t* rdram, uint32_t a) { return recomp::mem_s16(rdram, a); }

// The radius travels as the bits of a float in an integer argument. Callers take a non-zero answer
// as something in the way, and pass 0 for `hit` or `normal` when they don't read them.
uint32_t ray_cast(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t from, uint32_t to, float radius,
                  uint32_t hit, uint32_t normal, uint32_t skip) {
    return call_game(rdram, ctx, RayCastCollision, {grid, from, to, float_word(radius), hit, normal, skip});
}

// `n` is sign-extended to a full word on the way, so a negative count keeps its sign.
void move_toward(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t target, float divisor, int16_t n,
                 float largest) {
    call_game(rdram, ctx, Vec3MoveToward,
              {p, target, float_word(divisor), static_cast<uint32_t>(n), float_word(largest)});
}

// Look-at goal = target raised by the camera's height offset.
void set_look_goal(uint8_t* rdram, recomp_context* ctx, uint32_t camera, uint32_t target) {
    const uint32_t goal = camera + mem::camera::look_goal;
    // Vec3Copy takes its source first, while Vec3Sub takes its destination first. The copy has to
    // come before the height is added, or it would overwrite the raised y.
    call_game(rdram, ctx, Vec3Copy, {target, goal});
    st(rdram, goal + 4, ld(rdram, goal + 4) + ld(rdram, camera + mem::camera::height_offset));
}

// Puts the (x, z) of `point` `reach` along the unit ground direction (dx, dz) from `from`.
void place_ground(uint8_t* rdram, uint32_t point, V3 from, float dx, float dz, float reach) {
    // The y of `point`, at offset 4, is left alone; callers that need another height set it
    // themselves.
    st(rdram, point, from.x + dx * reach);
    st(rdram, point + 8, from.z + dz * reach);
}

// Pushes the eye out to at least `least` from the look-at in the ground plane (eye.y kept).
void keep_ground_distance(uint8_t* rdram, recomp_context* ctx, uint32_t camera, float least) {
    StackFrame frame(ctx, 16);
    const uint32_t v = frame.base();
    call_game(rdram, ctx, Vec3Sub, {v, camera + mem::camera::eye, camera + mem::camera::look_at});
    // With y cleared before normalizing, `g` is the distance along the ground and `v` the ground
    // direction, whatever the height difference.
    st(rdram, v + 4, 0.0f);
    const float g = call_f(rdram, ctx, Vec3Normalize, {v});
    // An eye 3 to the side of the look-at with `least` 5 is placed at 5 in the same direction; one
    // at 7 stays where it is.
    if (g < least)
        place_ground(rdram, camera + mem::camera::eye, load3(rdram, camera + mem::camera::look_at), ld(rdram, v), ld(rdram, v + 8),
                     least);
}

// Eye = (look-at.x + dir.x, eye goal.y, look-at.z + dir.y).
void eye_from_ground(uint8_t* rdram, uint32_t camera, uint32_t dir) {
    const V3 look = load3(rdram, camera + mem::camera::look_at);
    st(rdram, camera + mem::camera::eye, look.x + ld(rdram, dir));
    // The height is copied as a raw word from the eye goal, so an earlier eye.y is lost;
    // CameraOrbit adds its height offset after this.
    mem_u32(rdram, camera + mem::camera::eye + 4) = mem_u32(rdram, camera + mem::camera::eye_goal + 4);
    st(rdram, camera + mem::camera::eye + 8, look.z + ld(rdram, dir + 4));
}

// Moves `hd` the given share of the way to `toward`: from 10 toward 4 with share 0.25 gives 8.5.
// The difference is taken in float and the rest in double, rounded once at the end; another order
// can change the last bits.
float shrink(float hd, float toward, double share) {
    return static_cast<float>(static_cast<double>(hd) - static_cast<double>(hd - toward) * share);
}

}  // namespace

GAME_FUNC(CameraUpdate) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), target = abi::arg(rdram, ctx, 1), facing = abi::arg(rdram, ctx, 2),
                   n = abi::arg(rdram, ctx, 3);
    switch (mem_u16(rdram, camera + mem::camera::mode)) {
        case 0: call_game(rdram, ctx, CameraFollow, {camera, target, facing, n, abi::arg(rdram, ctx, 4)}); break;
        case 1: {
            // The tuning values are carried as raw words, and CameraTrack reads them back as
            // floats from arguments 4 to 13. The two ones after them switch on its `turn` and
            // `keep` behaviour.
            uint32_t k[10];
            for (uint32_t i = 0; i < 10; i++) k[i] = mem_u32(rdram, mem::track_tuning + 4 * i);
            call_game(rdram, ctx, CameraTrack,
                      {camera, target, facing, n, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], 1, 1});
            break;
        }
        case 2:
            // The body of this function is empty here, so the work of mode 2 is left to
            // CameraRestoreMode.
            call_game(rdram, ctx, func_800A765C, {camera});
            call_game(rdram, ctx, CameraRestoreMode, {camera});
            break;
        case 3: break;
        default: crash_from(rdram, ctx, fn::CameraUpdate);
    }
}

GAME_FUNC(func_800A765C) {}

GAME_FUNC(CameraFollow) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), target = abi::arg(rdram, ctx, 1), facing = abi::arg(rdram, ctx, 2);
    const int16_t n = static_cast<int16_t>(abi::arg(rdram, ctx, 3));
    // The flag is a halfword: the upper bits of the argument are masked off, so 0x10000 counts as
    // false.
    const bool sight = (abi::arg(rdram, ctx, 4) & 0xFFFFu) != 0;
    // The camera stays in s0 and s3 for the whole step: the wall hook reads it from there.
    SavedRegister keep_s0(ctx, reg::s0, camera), keep_s3(ctx, reg::s3, camera);
    StackFrame frame(ctx, 48);
    const uint32_t old_eye = frame.base(), candidate = old_eye + 16, gap = candidate + 16;
    // Saved before anything moves the eye, so that the cast near the end can test the path
    // travelled in this step.
    call_game(rdram, ctx, Vec3Copy, {camera + mem::camera::eye, old_eye});

    int16_t& timer = s16_at(rdram, camera + mem::camera::distance_timer);
    // Zero means no countdown is running, and the distance is then left alone. A timer of 3 with n
    // = 2 goes to 1, then to -1, which is stored as 0 and brings back the default distance.
    if (timer != 0) {
        timer = static_cast<int16_t>(timer - n);
        if (timer <= 0) {
            timer = 0;
            mem_u32(rdram, camera + mem::camera::distance) = mem_u32(rdram, camera + mem::camera::default_distance);
        }
    }

    const uint16_t orbit = mem_u16(rdram, camera + mem::camera::orbit);
    if (orbit != 0) {
        // State 2 is an orbit already under way and keeps its height; the other non-zero states
        // start this step from height 0. CameraOrbit changes the state itself, so the test must
        // come before that call.
        if (orbit != 2) st(rdram, camera + mem::camera::height_angle, 0.0f);
        set_look_goal(rdram, ctx, camera, target);
        move_toward(rdram, ctx, camera + mem::camera::look_at, camera + mem::camera::look_goal, 16.0f, n,
                    ld(rdram, mem::follow_orbit_look_step));
        call_game(rdram, ctx, CameraOrbit,
                  {camera, facing, static_cast<uint32_t>(n), mem_u32(rdram, camera + mem::camera::distance), float_word(0.0f),
                   mem_u32(rdram, mem::follow_orbit_high)});
        // The far, settle and sight logic below is skipped during an orbit. CameraOrbit updates
        // the forward vector before it returns, so that isn't missed.
        return;
    }

    set_look_goal(rdram, ctx, camera, target);
    move_toward(rdram, ctx, camera + mem::camera::look_at, camera + mem::camera::look_goal, 12.0f, n, ld(rdram, mem::follow_look_step));

    call_game(rdram, ctx, Vec3Sub, {gap, camera + mem::camera::look_goal, camera + mem::camera::place});
    const float d = call_f(rdram, ctx, Vec3Length, {gap});
    const float far_limit = static_cast<float>(s16_at(rdram, camera + mem::camera::far_limit));
    // The flag is raised past the far limit, and this step lowers it again only past the reset
    // distance tested next. That test must come second so that its 0 wins when both hold.
    if (d > far_limit) mem_u16(rdram, camera + mem::camera::far) = 1;
    if (static_cast<double>(d) > ld64(rdram, mem::follow_far_reset)) {
        call_game(rdram, ctx, CameraResetHeight, {camera});
        mem_u16(rdram, camera + mem::camera::far) = 0;
    }

    call_game(rdram, ctx, CameraUpdateForward, {camera});
    call_game(rdram, ctx, CameraComputeEye, {camera, camera + mem::camera::eye_goal});
    // The hook takes its arguments straight from the registers, so they are loaded after the last
    // game call, which could overwrite them. `candidate` is read below as the place the eye goal
    // moves to.
    recomp::set_gpr32(ctx, reg::a0, camera);
    recomp::set_gpr32(ctx, reg::a1, candidate);
    recomp::set_gpr32(ctx, reg::a2, facing);
    hooks::objects::morva_camera_position(rdram, ctx);

    float k;
    if (mem_u16(rdram, camera + mem::camera::far) != 0) {
        k = ld(rdram, mem::follow_far_divisor);
    } else {
        const float base = ld(rdram, mem::follow_divisor_base);
        // The divisor grows as the target gets nearer: base 8, slope 4, limit 100 and d = 25 give
        // 8 + 4 * 0.75 = 11. The clamp matters when the reset above cleared the flag while d is
        // past the limit: d = 150 would give 6 and is held at 8.
        k = base + ld(rdram, mem::follow_divisor_slope) * (far_limit - d) / far_limit;
        if (k < base) k = base;
    }
    int16_t& settle = s16_at(rdram, camera + mem::camera::settle);
    // While settling, a divisor of its own replaces the one just worked out. The counter drops by
    // one per step whatever n is, and only when the goal is already near the candidate; the height
    // is reset as it runs out.
    if (settle != 0) {
        k = ld(rdram, mem::follow_settle_divisor);
        const float near = call_f(rdram, ctx, Vec3Distance, {camera + mem::camera::eye_goal, candidate});
        if (static_cast<double>(near) < ld64(rdram, mem::follow_settle_near)) {
            settle = static_cast<int16_t>(settle - 1);
            if (settle <= 0) call_game(rdram, ctx, CameraResetHeight, {camera});
        }
    }
    const float eye_step = ld(rdram, mem::follow_eye_step);
    // The goal follows the candidate first and the eye follows the goal last, so the eye is eased
    // twice. The ground distance is enforced between the two, on the eye before its own move.
    move_toward(rdram, ctx, camera + mem::camera::eye_goal, candidate, k, n, eye_step);
    keep_ground_distance(rdram, ctx, camera, ld(rdram, camera + mem::camera::least_ground_distance));
    move_toward(rdram, ctx, camera + mem::camera::eye, camera + mem::camera::eye_goal, 16.0f, n, eye_step);

    const uint32_t grid = mem_u32(rdram, camera + mem::camera::grid);
    // When this test fails, `in_sight` keeps its earlier value, which the next condition may still
    // read. `settle` is a reference, so the countdown above already counts here.
    if (settle < 2 && sight)
        mem_u16(rdram, camera + mem::camera::in_sight) =
            ray_cast(rdram, ctx, grid, camera + mem::camera::eye, camera + mem::camera::look_at, 0.25f, 0, 0, 0) == 0 ? 1 : 0;
    // This cast runs from the old eye to the new one, to see whether the step crossed something.
    // It comes first in the condition, so it runs whatever the other two tests say.
    if (ray_cast(rdram, ctx, grid, old_eye, camera + mem::camera::eye, 0.25f, 0, 0, 1) != 0 && settle == 1 &&
        s16_at(rdram, camera + mem::camera::in_sight) != 0)
        call_game(rdram, ctx, CameraResetHeight, {camera});

    hooks::objects::morva_camera_wall(rdram, ctx);
    // The eye has moved since the forward vector was last updated, so it is updated again after
    // the wall hook.
    call_game(rdram, ctx, CameraUpdateForward, {camera});
}

GAME_FUNC(CameraTrack) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), target = abi::arg(rdram, ctx, 1), facing = abi::arg(rdram, ctx, 2);
    const int16_t n = static_cast<int16_t>(abi::arg(rdram, ctx, 3));
    float k[10];
    // By use below: k0 and k1 are the least and largest ground distance, k2 and k3 the orbit's
    // height limits, k4 the goal's height above the look goal, k5 the orbit and search distance,
    // k6 and k7 the divisors for look-at and eye, k8 and k9 their largest steps.
    for (int i = 0; i < 10; i++) k[i] = arg_f(rdram, ctx, 4 + i);
    const bool turn = (abi::arg(rdram, ctx, 14) & 0xFFFFu) != 0, keep = (abi::arg(rdram, ctx, 15) & 0xFFFFu) != 0;
    const uint32_t eye = camera + mem::camera::eye, eye_goal = camera + mem::camera::eye_goal, look = camera + mem::camera::look_at,
                   look_goal = camera + mem::camera::look_goal;
    StackFrame frame(ctx, 64);
    const uint32_t old_eye = frame.base(), hit = old_eye + 16, normal = hit + 16, dir = normal + 16;

    call_game(rdram, ctx, Vec3Copy, {eye, old_eye});
    set_look_goal(rdram, ctx, camera, target);
    move_toward(rdram, ctx, look, look_goal, k[6], n, k[8]);
    if (mem_u16(rdram, camera + mem::camera::orbit) != 0) {
        call_game(rdram, ctx, CameraOrbit,
                  {camera, facing, static_cast<uint32_t>(n), float_word(k[5]), float_word(k[2]), float_word(k[3])});
        return;
    }
    // The height is set afresh from the look goal before the eye moves, so the goal rises and
    // falls with the target.
    if (keep) st(rdram, eye_goal + 4, k[4] + ld(rdram, look_goal + 4));
    move_toward(rdram, ctx, eye, eye_goal, k[7], n, k[9]);

    // `dir` packs the ground offset as two floats, x then z, measured between the two goals and
    // not between the eased points.
    st(rdram, dir, ld(rdram, eye_goal) - ld(rdram, look_goal));
    st(rdram, dir + 4, ld(rdram, eye_goal + 8) - ld(rdram, look_goal + 8));
    const float hd = call_f(rdram, ctx, Vec2Normalize, {dir});
    if (keep) {
        // Both limits are tried against the distance from before: with k0 > k1 the second wins.
        const V3 goal = load3(rdram, look_goal);
        if (hd < k[0]) place_ground(rdram, eye_goal, goal, ld(rdram, dir), ld(rdram, dir + 4), k[0]);
        if (hd > k[1]) place_ground(rdram, eye_goal, goal, ld(rdram, dir), ld(rdram, dir + 4), k[1]);
    }
    keep_ground_distance(rdram, ctx, camera, k[0]);

    const uint32_t grid = mem_u32(rdram, camera + mem::camera::grid);
    const float margin = ld(rdram, mem::track_wall_margin);
    if (ray_cast(rdram, ctx, grid, old_eye, eye, margin, hit, normal, 1) != 0) {
        const V3 h = load3(rdram, hit), nv = load3(rdram, normal);
        // The contact point is moved out along the normal by the cast's own radius: a hit at x =
        // 10 with normal x = -1 and margin 0.5 puts the eye at 9.5.
        store3(rdram, eye, {h.x + nv.x * margin, h.y + nv.y * margin, h.z + nv.z * margin});
    }

    if (turn) {
        // Both points become offsets from the look-at so that the turn goes around it. Both must
        // be added back afterwards, or they would stay offsets instead of positions.
        call_game(rdram, ctx, Vec3Sub, {eye, eye, look});
        call_game(rdram, ctx, Vec3Sub, {eye_goal, eye_goal, look});
        const float angle = ld(rdram, mem::track_turn_rate) * static_cast<float>(n);
        call_game(rdram, ctx, Vec3TurnTowardXZ, {eye, eye_goal, float_word(angle)});
        call_game(rdram, ctx, Vec3Add, {eye, eye, look});
        call_game(rdram, ctx, Vec3Add, {eye_goal, eye_goal, look});
    }

    int16_t& search = s16_at(rdram, camera + mem::camera::search);
    if (search != 0) {
        search = static_cast<int16_t>(search - n);
        // Stopping at 0 matters because the search below tests for exactly 0: 1 with n = 2 would
        // otherwise end at -1 and not match.
        if (search < 0) search = 0;
    }

    // A blocked view of the eye goal looks for a free one along the facing, then waits.
    const float sight_radius = ld(rdram, mem::track_sight_radius);
    if (keep && search == 0 && call_f(rdram, ctx, Vec3Distance, {eye, eye_goal}) < ld(rdram, mem::track_search_near) &&
        ray_cast(rdram, ctx, grid, look, eye_goal, sight_radius, 0, 0, 1) != 0) {
        // The wait starts whether or not a free view is found; at n = 2 it lasts 150 steps.
        search = 300;
        // The slots of `dir` and `normal` have been read for the last time, so they are used again
        // here.
        const uint32_t f = dir, candidate = normal;
        mem_u32(rdram, f) = mem_u32(rdram, facing);
        mem_u32(rdram, f + 4) = mem_u32(rdram, facing + 8);
        call_game(rdram, ctx, Vec2Normalize, {f});
        const V3 goal = load3(rdram, look_goal);
        mem_u32(rdram, candidate + 4) = mem_u32(rdram, eye_goal + 4);
        place_ground(rdram, candidate, goal, ld(rdram, f), ld(rdram, f + 4), k[5]);
        // No normal is asked for, as its slot now holds the candidate. When the view is blocked,
        // the contact point in `hit` becomes the eye goal instead.
        const bool blocked = ray_cast(rdram, ctx, grid, look, candidate, sight_radius, hit, 0, 1) != 0;
        call_game(rdram, ctx, Vec3Copy, {blocked ? hit : candidate, eye_goal});
    }
    call_game(rdram, ctx, CameraUpdateForward, {camera});
}

GAME_FUNC(CameraOrbit) {
    const uint32_t camera = abi::arg(rdram, ctx, 0);
    const int16_t n = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const float wanted = arg_f(rdram, ctx, 3), low = arg_f(rdram, ctx, 4), high = arg_f(rdram, ctx, 5);
    const uint32_t eye = camera + mem::camera::eye, eye_goal = camera + mem::camera::eye_goal, look = camera + mem::camera::look_at;
    StackFrame frame(ctx, 48);
    const uint32_t v = frame.base(), hit = v + 16, normal = hit + 16;  // v doubles as the 2D dir

    uint16_t& orbit = mem_u16(rdram, camera + mem::camera::orbit);
    // State 1 enters the orbit and becomes 2; state 3 leaves it and becomes 0, though the rest of
    // this step still runs. Both take the present eye as the eye goal, which then gives the
    // direction and height the orbit is measured from.
    if (orbit == 1 || orbit == 3) {
        orbit = orbit == 1 ? 2 : 0;
        call_game(rdram, ctx, Vec3Copy, {eye, eye_goal});
    }

    call_game(rdram, ctx, Vec3Sub, {v, eye, look});
    st(rdram, v + 4, 0.0f);
    float hd = call_f(rdram, ctx, Vec3Normalize, {v});
    // The easing compounds: from 10 toward 4 with share 0.5, two ticks give 7 and then 5.5. A
    // count of 0 or less leaves the distance as it is.
    for (int16_t i = 0; i < n; i++) hd = shrink(hd, wanted, ld64(rdram, mem::orbit_distance_share));

    const uint32_t dir = v;
    st(rdram, dir, ld(rdram, eye_goal) - ld(rdram, look));
    st(rdram, dir + 4, ld(rdram, eye_goal + 8) - ld(rdram, look + 8));
    call_game(rdram, ctx, Vec2Normalize, {dir});
    // The direction comes from the eye goal, which stays put in state 2, so `yaw` is the whole
    // angle from there and not a step added to the last one.
    call_game(rdram, ctx, Vec2Rotate, {dir, mem_u32(rdram, camera + mem::camera::yaw)});
    call_game(rdram, ctx, Vec2Scale, {dir, float_word(hd)});
    eye_from_ground(rdram, camera, dir);

    const uint32_t grid = mem_u32(rdram, camera + mem::camera::grid);
    if (ray_cast(rdram, ctx, grid, look, eye, 0.25f, hit, normal, 1) != 0) {
        const V3 h = load3(rdram, hit), nv = load3(rdram, normal), l = load3(rdram, look);
        const float px = h.x + nv.x * -0.25f, pz = h.z + nv.z * -0.25f;
        const uint32_t ground = normal;  // the normal is read: its room takes the 2D offset
        st(rdram, ground, px - l.x);
        st(rdram, ground + 4, pz - l.z);
        const float reach = call_f(rdram, ctx, Vec2Length, {ground});
        // The distance goes only a share of the way to the obstacle: hd = 10, reach 6 and share
        // 0.5 give 8. The next step measures its distance from the eye placed here.
        hd = static_cast<float>(static_cast<double>(hd) -
                                ld64(rdram, mem::orbit_wall_share) * static_cast<double>(hd - reach));
        // `dir` still has the length of the earlier distance, so it is brought back to unit length
        // before the new one is applied.
        call_game(rdram, ctx, Vec2Normalize, {dir});
        call_game(rdram, ctx, Vec2Scale, {dir, float_word(hd)});
        eye_from_ground(rdram, camera, dir);
    }

    // The contact point has been read, so its slot takes the final ground offset, used to keep the
    // eye from coming too close to the look-at.
    const uint32_t e = hit;
    st(rdram, e, ld(rdram, eye) - ld(rdram, look));
    st(rdram, e + 4, ld(rdram, eye + 8) - ld(rdram, look + 8));
    const float g = call_f(rdram, ctx, Vec2Normalize, {e});
    const double least = ld64(rdram, mem::orbit_least_ground);
    if (static_cast<double>(g) < least) {
        st(rdram, eye, static_cast<float>(static_cast<double>(ld(rdram, look)) + static_cast<double>(ld(rdram, e)) * least));
        st(rdram, eye + 8,
           static_cast<float>(static_cast<double>(ld(rdram, look + 8)) + static_cast<double>(ld(rdram, e + 4)) * least));
    }

    const float divisor = ld(rdram, mem::orbit_height_divisor);
    const uint32_t eye_y = eye + 4, height = camera + mem::camera::height_angle;
    // The eye's y was set to the goal's y above, so this is an offset from the goal and doesn't
    // build up from step to step.
    st(rdram, eye_y, ld(rdram, eye_y) + ld(rdram, height) / divisor);
    const float ly = ld(rdram, look + 4);
    if (ld(rdram, eye_y) < ly + low) {
        st(rdram, eye_y, ly + low);
        // The stored height is worked back from the clamped eye. With divisor 10, goal y 5, floor
        // 3 and height -40, the eye would be at 1, is raised to 3, and the height becomes -20.
        // Otherwise the height could run on past the limit and have to come back before the eye
        // moved again.
        st(rdram, height, (ld(rdram, eye_y) - ld(rdram, eye_goal + 4)) * divisor);
    }
    // Tested after the lower limit, so the upper one wins if the two cross.
    if (ld(rdram, eye_y) > ly + high) {
        st(rdram, eye_y, ly + high);
        st(rdram, height, (ld(rdram, eye_y) - ld(rdram, eye_goal + 4)) * divisor);
    }
    call_game(rdram, ctx, CameraUpdateForward, {camera});
}

}  // namespace game
