// The camera of a fight. A reframe request puts it once behind the acting actor, looking away
// from the nearest other actor; a focus pair (attacker and target) is framed once and eased
// toward; otherwise the follow camera keeps the current actor in view and, when the acting
// actor changes, its goal moves behind it. A vertical ray keeps it above the ground.
//
// An acting or current actor that is missing (no combatant, no actor, a current number of
// -1) skips the steps that read it.
#include "combat/combat.h"
#include "combat_screens/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;

namespace {

// Host-side copy of a vector. The game routines called here take addresses in game memory, so a
// Vec must go through vec_put before one of them can read it.
struct Vec {
    float x, y, z;
};
Vec vec_at(uint8_t* rdram, uint32_t a) { return {ld(rdram, a), ld(rdram, a + 4), ld(rdram, a + 8)}; }
void vec_put(uint8_t* rdram, uint32_t a, Vec v) {
    st(rdram, a, v.x);
    st(rdram, a + 4, v.y);
    st(rdram, a + 8, v.z);
}

// Does no range check: the slot must lie inside the table, and a negative one would wrap to a huge
// offset, so current_actor tests the sign first.
uint32_t actor_in_slot(uint8_t* rdram, uint32_t table, int32_t slot) {
    return mem_u32(rdram, table + mem::actor_table::array) + mem::actor::size * static_cast<uint32_t>(slot);
}
// The current actor of the table, 0 when its number is -1.
uint32_t current_actor(uint8_t* rdram, uint32_t table) {
    const int16_t current = mem_s16(rdram, table + mem::actor_table::current);
    return current < 0 ? 0 : actor_in_slot(rdram, table, current);
}
// The actor of a combatant (0 for none).
uint32_t combatant_actor(uint8_t* rdram, uint32_t combatant) {
    if (combatant == 0) return 0;
    return mem_u32(rdram, mem::combat_actor_table + 4u * mem_u8(rdram, combatant + mem::combatant::actor_slot));
}
// Answers 0 when there is no fight record, which combatant_actor in turn answers with 0, so
// acting_actor needs no check of its own.
uint32_t fight_word(uint8_t* rdram, uint32_t field) {
    const uint32_t record = mem_u32(rdram, mem::combat_record);
    return record == 0 ? 0 : mem_u32(rdram, record + field);
}
uint32_t acting_actor(uint8_t* rdram) { return combatant_actor(rdram, fight_word(rdram, mem::combat_state::current)); }

float distance(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t q) { return call_f(rdram, ctx, Vec3Distance, {p, q}); }

void keep_above_ground(uint8_t* rdram, recomp_context* ctx, uint32_t camera) {
    call_game(rdram, ctx, CameraKeepAboveGround, {camera, mem_u32(rdram, mem::current_map)});
}

// Places the camera behind `actor` seen from its nearest actor, when there is one.
void behind_nearest(uint8_t* rdram, recomp_context* ctx, uint32_t table, uint32_t actor, uint32_t camera, uint32_t snap) {
    StackFrame frame(ctx, 16);
    // The point is filled only when FindNearestActor answers nonzero; without that test
    // CameraBehindActor would read an unset stack slot.
    const uint32_t point = frame.base();
    if (call_game(rdram, ctx, FindNearestActor, {table, actor, point}) != 0)
        call_game(rdram, ctx, CameraBehindActor, {table, actor, point, camera, snap});
}

}  // namespace

GAME_FUNC(CombatCameraSetPair) {
    mem_u32(rdram, mem::cam_first) = abi::arg(rdram, ctx, 0);
    mem_u32(rdram, mem::cam_second) = abi::arg(rdram, ctx, 1);
    // State 1 marks a pair not framed yet; CombatCameraFramePair moves it to 2. Either value keeps
    // CombatCameraUpdate on the pair until the clear below, and setting a pair again frames
    // afresh.
    mem_s16(rdram, mem::cam_pair_state) = 1;
    abi::ret(ctx, 1);
}

GAME_FUNC(CombatCameraClearPair) {
    mem_u32(rdram, mem::cam_first) = 0;
    mem_u32(rdram, mem::cam_second) = 0;
    mem_s16(rdram, mem::cam_pair_state) = 0;
}

// Raises P, then moves it 4 units further from Q along the line from Q through the raised P. With
// the raised P at (3, 4, 0) and Q at the origin, the unit vector is (0.6, 0.8, 0) and P ends at
// (5.4, 7.2, 0), 9 units away instead of 5.
GAME_FUNC(CameraPullBack) {
    const uint32_t p = abi::arg(rdram, ctx, 0), q = abi::arg(rdram, ctx, 1);
    // The raise is stored as a double, so the sum is made in double and rounded to float once. It
    // comes before the subtraction, so the direction includes the new height.
    st(rdram, p + 4, static_cast<float>(static_cast<double>(ld(rdram, p + 4)) + recomp::load_f64(rdram, mem::cam_pull_raise)));
    StackFrame frame(ctx, 16);
    const uint32_t d = frame.base();
    call_game(rdram, ctx, Vec3Sub, {d, p, q});
    call_game(rdram, ctx, Vec3Normalize, {d});
    call_game(rdram, ctx, Vec3Scale, {d, float_word(4.0f)});
    call_game(rdram, ctx, Vec3Add, {p, p, d});
}

// A ray that misses right after a hit still clamps to the height the hit left; the next
// miss leaves the camera alone.
GAME_FUNC(CameraKeepAboveGround) {
    const uint32_t camera = abi::arg(rdram, ctx, 0), grid = abi::arg(rdram, ctx, 1);
    StackFrame frame(ctx, 48);
    const uint32_t upper = frame.base(), lower = upper + 16, hit = upper + 32;
    const Vec at = vec_at(rdram, camera + mem::camera::eye);
    const float half = ld(rdram, mem::cam_ray_half);
    // The ray is centred on the eye, so ground slightly above the eye is met as well as ground
    // below it.
    vec_put(rdram, upper, {at.x, at.y + half, at.z});
    vec_put(rdram, lower, {at.x, at.y - half, at.z});
    // The count drops per call, not per frame, and CombatCameraUpdate can call this twice in one
    // frame. A hit leaves 10; the next miss makes it 9, uses the remembered height and stores 0,
    // so a second miss returns early.
    uint16_t count = mem_u16(rdram, mem::cam_ground_count);
    if (count != 0) mem_u16(rdram, mem::cam_ground_count) = --count;
    const bool met = (call_game(rdram, ctx, RayCastCollision, {grid, upper, lower, float_word(0.5f), hit, 0, 1}) & 0xFFFFu) != 0;
    if (!met) {
        if (count == 0) return;
        // Puts the remembered height where a hit would have left it, so the clamp below reads the
        // same word in both cases.
        st(rdram, hit + 4, ld(rdram, mem::cam_ground_height));
    }
    const float ground = ld(rdram, hit + 4), clearance = ld(rdram, mem::cam_clearance);
    // With ground at 12, clearance 3 and the eye at 14, the gap of 2 is too small and the eye goes
    // to 15. The goal gets the same height, even if it was higher, or easing toward a lower goal
    // would pull the eye down again.
    if (ld(rdram, camera + mem::camera::eye + 4) - ground < clearance) {
        st(rdram, camera + mem::camera::eye + 4, ground + clearance);
        st(rdram, camera + mem::camera::eye_goal + 4, ground + clearance);
    }
    if (met) {
        mem_u16(rdram, mem::cam_ground_count) = 10;
        st(rdram, mem::cam_ground_height, ground);
    } else {
        mem_u16(rdram, mem::cam_ground_count) = 0;
    }
}

GAME_FUNC(FindNearestActor) {
    const uint32_t table = abi::arg(rdram, ctx, 0), reference = abi::arg(rdram, ctx, 1), out = abi::arg(rdram, ctx, 2);
    // The limit starts at the search radius and shrinks to each closer distance. With a radius of
    // 50 and distances 30, 20 and 20, slots 0 and 1 are taken in turn and slot 2 fails the strict
    // comparison, so the lower slot wins a tie. With nothing in range, the out point stays
    // untouched.
    float limit = ld(rdram, mem::cam_nearest_radius);
    uint32_t found = 0;
    const int16_t slots = mem_s16(rdram, table + mem::actor_table::capacity);
    for (int32_t i = 0; i < slots; i++) {
        const uint32_t actor = actor_in_slot(rdram, table, i);
        // The reference actor is not excluded by address, only by this test: one in the table with
        // keep_code 0 would find itself at distance 0.
        if (mem_s16(rdram, actor + mem::actor::in_use) == 0 || mem_u8(rdram, actor + mem::actor::keep_code) != 0) continue;
        const float d = distance(rdram, ctx, reference + mem::actor::position, actor + mem::actor::position);
        if (d < limit) {
            call_game(rdram, ctx, Vec3Copy, {actor + mem::actor::position, out});
            limit = d;
            found = 1;
        }
    }
    abi::ret(ctx, found);
}

GAME_FUNC(CameraBehindActor) {
    const uint32_t table = abi::arg(rdram, ctx, 0), actor = abi::arg(rdram, ctx, 1), point = abi::arg(rdram, ctx, 2);
    const uint32_t camera = abi::arg(rdram, ctx, 3);
    const bool snap = (abi::arg(rdram, ctx, 4) & 0xFFFFu) != 0;
    const uint32_t current = current_actor(rdram, table);
    // On a snap the camera looks at the table's current actor, which need not be the actor it is
    // placed behind.
    if (snap && current != 0) call_game(rdram, ctx, CameraSetLookAt, {camera, current + mem::actor::position});
    StackFrame frame(ctx, 32);
    const uint32_t d = frame.base(), goal = d + 16;
    call_game(rdram, ctx, Vec3Sub, {d, actor + mem::actor::position, point});
    // Packs x and z into the first two words, so d + 4 holds z from here on. Dropping the height
    // keeps the horizontal distance the same on sloping ground.
    call_game(rdram, ctx, Vec2Set, {d, mem_u32(rdram, d), mem_u32(rdram, d + 8)});
    call_game(rdram, ctx, Vec2Normalize, {d});
    const Vec a = vec_at(rdram, actor + mem::actor::position);
    const float k = ld(rdram, mem::cam_behind);
    // The goal lies on the far side of the actor from the point. With the actor at x 10, z 0, the
    // point at x 4, z 8 and a distance of 5, the direction is (0.6, -0.8) and the goal is x 13, z
    // -4.
    vec_put(rdram, goal,
            {a.x + ld(rdram, d) * k, static_cast<float>(static_cast<double>(a.y) + recomp::load_f64(rdram, mem::cam_behind_raise)),
             a.z + ld(rdram, d + 4) * k});
    if (snap)
        call_game(rdram, ctx, CameraSetEye, {camera, goal});
    else
        call_game(rdram, ctx, Vec3Copy, {goal, camera + mem::camera::eye_goal});
}

GAME_FUNC(CombatCameraFramePair) {
    const uint32_t camera = abi::arg(rdram, ctx, 0);
    const float h = word_float(abi::arg(rdram, ctx, 1));
    // Framing is worked out once per pair; later calls only ease toward the stored goals, so
    // movement of either actor after that does not change the shot.
    if (mem_s16(rdram, mem::cam_pair_state) == 1) {
        mem_s16(rdram, mem::cam_pair_state) = 2;
        const uint32_t first = mem_u32(rdram, mem::cam_first), second = mem_u32(rdram, mem::cam_second);
        StackFrame frame(ctx, 96);
        const uint32_t p = frame.base(), q = p + 16, d = p + 32, t = p + 48, s1 = p + 64, s2 = p + 80;
        // Vec3Copy takes the source first and the destination second, while Vec3Sub, Vec3Add and
        // Vec2Set take the destination first.
        call_game(rdram, ctx, Vec3Copy, {first + mem::actor::position, p});
        call_game(rdram, ctx, Vec3Copy, {second + mem::actor::position, q});
        // When both are the same actor the two points coincide and give no direction, so the first
        // is shifted along x.
        if (mem_s16(rdram, first + mem::actor::index) == mem_s16(rdram, second + mem::actor::index))
            st(rdram, p, ld(rdram, p) - ld(rdram, mem::cam_same_shift));
        // A distant pair is seen from behind the first actor, looking at the second; a close pair
        // is seen from the side.
        if (distance(rdram, ctx, p, q) > ld(rdram, mem::cam_pair_limit)) {
            call_game(rdram, ctx, CameraPullBack, {p, q});
        } else {
            call_game(rdram, ctx, Vec3Sub, {d, p, q});
            // The length returned is the distance before normalising. With a distance of 10 and a
            // look fraction of 0.5, the look point lies 5 units from the second actor toward the
            // first, then is raised by h.
            const float len = call_f(rdram, ctx, Vec3Normalize, {d});
            call_game(rdram, ctx, Vec3Copy, {d, t});
            call_game(rdram, ctx, Vec3Scale, {t, float_word(ld(rdram, mem::cam_look_fraction) * len)});
            st(rdram, t + 4, ld(rdram, t + 4) + h);
            call_game(rdram, ctx, Vec3Add, {q, q, t});
            call_game(rdram, ctx, Vec3Scale, {d, float_word(6.0f)});
            const Vec look = vec_at(rdram, q), s = vec_at(rdram, d);
            const float raise = ld(rdram, mem::cam_side_raise);
            // Swapping x and z and negating one turns the offset a quarter turn on the ground
            // plane. For an offset of (6, 0, 0) the candidates are 6 units either side of the look
            // point along z; the one nearer the present eye wins, giving the shorter move.
            vec_put(rdram, s1, {look.x + s.z, look.y + raise, look.z - s.x});
            vec_put(rdram, s2, {look.x - s.z, look.y + raise, look.z + s.x});
            const bool nearer_first =
                distance(rdram, ctx, camera + mem::camera::eye, s1) < distance(rdram, ctx, camera + mem::camera::eye, s2);
            call_game(rdram, ctx, Vec3Copy, {nearer_first ? s1 : s2, p});
        }
        // A far move is made at once; a near one only sets the goal, and the easing below covers
        // it over several calls.
        if (distance(rdram, ctx, p, camera + mem::camera::eye) > ld(rdram, mem::cam_snap))
            call_game(rdram, ctx, CameraSetEye, {camera, p});
        else
            call_game(rdram, ctx, Vec3Copy, {p, camera + mem::camera::eye_goal});
        call_game(rdram, ctx, Vec3Copy, {q, camera + mem::camera::look_goal});
    }
    keep_above_ground(rdram, ctx, camera);
    call_game(rdram, ctx, Vec3Approach, {camera + mem::camera::eye, camera + mem::camera::eye_goal, float_word(8.0f)});
    call_game(rdram, ctx, Vec3Approach, {camera + mem::camera::look_at, camera + mem::camera::look_goal, float_word(4.0f)});
    call_game(rdram, ctx, CameraUpdateForward, {camera});
}

GAME_FUNC(CombatCameraUpdate) {
    const uint32_t table = abi::arg(rdram, ctx, 0);
    const uint32_t camera = mem_u32(rdram, table + mem::actor_table::rig);
    call_game(rdram, ctx, CameraSetMode, {camera, combat_camera_mode});
    if (mem_s16(rdram, mem::cam_reframe) != 0) {
        uint32_t a = acting_actor(rdram);
        // An acting actor with keep_code 0 is replaced by the actor of the combatant in the
        // record's combatants word.
        if (a != 0 && mem_u8(rdram, a + mem::actor::keep_code) == 0) a = combatant_actor(rdram, fight_word(rdram, mem::combat_state::combatants));
        if (a != 0) behind_nearest(rdram, ctx, table, a, camera, 1);
        // The request is cleared even when no actor was found, so it is not retried. The -1 makes
        // the follow part below place the goal again, even for the actor placed last.
        mem_s16(rdram, mem::cam_reframe) = 0;
        mem_s16(rdram, mem::cam_last_placed) = -1;
    }
    const uint32_t current = current_actor(rdram, table);
    // A pair takes over the whole frame: the follow steps below do not run while its state is
    // nonzero.
    if (mem_s16(rdram, mem::cam_pair_state) != 0) {
        if (current == 0) return;
        const float height = call_f(rdram, ctx, GetIdHeightMinus,
                                    {mem_u32(rdram, mem::entity_table), mem_u16(rdram, current + mem::actor::timing_id)}) -
                             ld(rdram, current + mem::actor::effective_size);
        call_game(rdram, ctx, CombatCameraFramePair, {camera, float_word(height)});
        return;
    }
    if (current == 0) return;
    bool hold = false;
    uint32_t follow = 1;
    const uint32_t acting = acting_actor(rdram);
    if (acting != 0) {
        if (mem_u8(rdram, acting + mem::actor::keep_code) != 0) {
            const int16_t id = mem_s16(rdram, acting + mem::actor::index), last = mem_s16(rdram, mem::cam_last_placed);
            if (id != last || last == -1) {
                mem_s16(rdram, mem::cam_last_placed) = id;
                behind_nearest(rdram, ctx, table, acting, camera, 0);
            }
        } else {
            // With keep_code 0 on the acting actor, the eye is held at its earlier goal by the
            // last steps, unless an aiming or distant-target mode cancels that.
            hold = true;
        }
    }
    StackFrame frame(ctx, 48);
    const uint32_t focus = frame.base(), goal = focus + 16, facing = focus + 32;
    uint32_t w1 = mem_u32(rdram, mem::cam_follow_w1), w2 = mem_u32(rdram, mem::cam_follow_w2);
    call_game(rdram, ctx, Vec3Copy, {current + mem::actor::position, focus});
    // Saved before CameraTrack is given the camera, because the hold step at the end puts the eye
    // back to this goal.
    call_game(rdram, ctx, Vec3Copy, {camera + mem::camera::eye_goal, goal});
    const uint8_t mode = mem_u8(rdram, mem::fight_state);
    if (mode == mode_aim_b || mode == mode_aim_a) {
        w1 = mem_u32(rdram, mem::cam_aim_w1);
        w2 = mem_u32(rdram, mem::cam_aim_w2);
        // The record's two field coordinates become x and z, copied as raw float bits; the height
        // stays that of the current actor.
        mem_u32(rdram, focus) = fight_word(rdram, mem::combat_state::look_x);
        mem_u32(rdram, focus + 8) = fight_word(rdram, mem::combat_state::look_y);
        hold = false;
    }
    // When the acting actor is too far from the current one, the eye goal starts at the acting
    // actor and is pulled back away from the current one. Clearing hold keeps the saved goal from
    // replacing it.
    if (mode == mode_target && acting != 0 && distance(rdram, ctx, focus, acting + mem::actor::position) > ld(rdram, mem::cam_mode9_distance)) {
        follow = 0;
        hold = false;
        call_game(rdram, ctx, Vec3Copy, {acting + mem::actor::position, camera + mem::camera::eye_goal});
        call_game(rdram, ctx, CameraPullBack, {camera + mem::camera::eye_goal, focus});
    }
    // The actor stores its facing as an x and z pair, widened here to a level three-part vector.
    mem_u32(rdram, facing) = mem_u32(rdram, current + mem::actor::facing);
    st(rdram, facing + 4, 0.0f);
    mem_u32(rdram, facing + 8) = mem_u32(rdram, current + mem::actor::facing + 4);
    // The tick count is a float and loses its fraction: 2.9 gives 2 steps.
    const int16_t steps = static_cast<int16_t>(recomp::trunc_w_s(ld(rdram, mem::ticks)));
    const uint32_t k12c = mem_u32(rdram, mem::cam_k_12c), k13c = mem_u32(rdram, mem::cam_k_13c);
    call_game(rdram, ctx, CameraTrack,
         {camera, focus, facing, sext(steps), w1, w2, k12c, k13c, mem_u32(rdram, mem::cam_k_140), k13c,
          mem_u32(rdram, mem::cam_k_130), mem_u32(rdram, mem::cam_k_134), mem_u32(rdram, mem::cam_k_138), k12c, 0, follow});
    keep_above_ground(rdram, ctx, camera);
    if (!hold) return;
    StackFrame gap_frame(ctx, 8);
    const uint32_t gap = gap_frame.base();
    // Only x and z are measured. With the look-at at (0, 0), the goal at (3, 4) and a least
    // distance of 10, the length is 5, the direction (0.6, 0.8), and the goal moves out to (6, 8).
    st(rdram, gap, ld(rdram, goal) - ld(rdram, camera + mem::camera::look_at));
    st(rdram, gap + 4, ld(rdram, goal + 8) - ld(rdram, camera + mem::camera::look_at + 8));
    const float len = call_f(rdram, ctx, Vec2Normalize, {gap});
    const float least = ld(rdram, mem::cam_hold_distance);
    if (len < least) {
        st(rdram, goal, ld(rdram, camera + mem::camera::look_at) + ld(rdram, gap) * least);
        st(rdram, goal + 8, ld(rdram, camera + mem::camera::look_at + 8) + ld(rdram, gap + 4) * least);
    }
    call_game(rdram, ctx, CameraSetEye, {camera, goal});
    // The eye has been set again since the first ground check, so it needs a second one before the
    // forward direction is refreshed.
    keep_above_ground(rdram, ctx, camera);
    call_game(rdram, ctx, CameraUpdateForward, {camera});
}

}  // namespace game
