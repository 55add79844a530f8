// The stick applied to an actor: its walking state and heading relative to the camera, and for
// the current actor the camera's turn, tilt and focus, with the look mode in which the stick
// pans the camera instead. Also the camera-relative directions the movement code steers by,
// and the camera rig's set-up, its tracked points and its shift when the world recentres.
#include "world/hooks.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/models.h"

namespace game {
namespace {

using namespace world;
using namespace world::camera;

uint32_t the_rig(uint8_t* rdram) { return mem_u32(rdram, mem::field_rig_pointer); }

void add_f(uint8_t* rdram, uint32_t a, float d) { st(rdram, a, ld(rdram, a) + d); }
// A float field plus a double constant times a float, in double as the console computes it.
void add_d(uint8_t* rdram, uint32_t a, double k, float x) {
    st(rdram, a, static_cast<float>(static_cast<double>(ld(rdram, a)) + k * static_cast<double>(x)));
}

// The stick turned into a ground direction seen from the camera, written to `out` (x, z).
void stick_to_camera(uint8_t* rdram, recomp_context* ctx, float u, float v, uint32_t forward, uint32_t out) {
    // Under the calling convention the first two floats travel in f12 and f14 and the next two
    // arguments in a2 and a3. The function is called directly, so its registers are filled by
    // hand.
    recomp::set_fpr_float(ctx, 12, u);
    recomp::set_fpr_float(ctx, 14, v);
    recomp::set_gpr32(ctx, reg::a2, forward);
    recomp::set_gpr32(ctx, reg::a3, out);
    StickToCameraDirection(rdram, ctx);
}

// Stores the toggle and passes the same value to the map screen's call, so the two stay in
// agreement; changes to the toggle in this file go through here.
void map_screen_shown(uint8_t* rdram, recomp_context* ctx, uint16_t shown) {
    mem_u16(rdram, mem::field_map_screen_toggle) = shown;
    abi::call_at(rdram, ctx, fn::func_8004B6F0, {mem::map_screen, shown});
}

// The stick of the look mode: pans the look point, or with R held turns and tilts.
void look_step(uint8_t* rdram, recomp_context* ctx, uint32_t rig, uint32_t input, float x, float y) {
    // Runs on the first step after the mode is entered: the tilt is loaded once from
    // camera_look_angle, and later steps add to it. Loading it every time would undo the player's
    // tilting.
    if (mem_u16(rdram, mem::camera_look_mode) == look_entering) {
        mem_u16(rdram, mem::camera_look_mode) = look_on;
        mem_u32(rdram, rig + mem::camera::height_angle) = mem_u32(rdram, mem::camera_look_angle);
    }
    if ((mem_u32(rdram, input + mem::input_event::held) & mem::button::r) == 0) {
        StackFrame frame(ctx, 8);
        // Both signs are the reverse of those in walk_step, so the same push of the stick moves
        // the look point opposite to the way it would walk the actor. The result is two floats, x
        // and z, which is why the second one goes to offset 8 of the goal; its height is
        // untouched.
        stick_to_camera(rdram, ctx, x, -y, rig + mem::camera::ground_forward, frame.base());
        const double pan = ld64(rdram, mem::camera_look_pan);
        add_d(rdram, rig + mem::camera::look_goal, pan, ld(rdram, frame.base()));
        add_d(rdram, rig + mem::camera::look_goal + 8, pan, ld(rdram, frame.base() + 4));
        // Yaw is set anew on each step rather than added to, and has to be cleared here or the
        // turn from the last step with R held would remain.
        st(rdram, rig + mem::camera::yaw, 0.0f);
    } else {
        st(rdram, rig + mem::camera::yaw, ld(rdram, mem::camera_look_turn) * -x);
        add_d(rdram, rig + mem::camera::height_angle, ld64(rdram, mem::camera_look_tilt), y);
    }
}

// The stick out of the dead zone: the walking state, the wanted direction and the facing
// turned toward it, never left pointing straight along z.
void walk_step(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t rig, uint32_t input, float x, float y, float m) {
    // Walking takes the map screen away for an actor with a nonzero keep_code, even when the B
    // button has shown it earlier in the same ControlActor call.
    if (mem_u8(rdram, a + mem::actor::keep_code) != 0) map_screen_shown(rdram, ctx, 0);
    int16_t state = st_walk;
    // The alternative movement wins over the stick's strength: with its button held, a full push
    // still gives st_alt. Otherwise the length m chooses between running and walking, and a value
    // exactly at the threshold runs.
    if ((mem_u8(rdram, input + mem::input_event::held_high) & alt_move) != 0)
        state = st_alt;
    else if (static_cast<double>(m) >= ld64(rdram, mem::camera_run_threshold))
        state = st_run;
    // Replaces any state, including the st_kept that ControlActor otherwise preserves, so moving
    // the stick ends it.
    mem_s16(rdram, a + mem::actor::anim) = state;
    stick_to_camera(rdram, ctx, -x, y, rig + mem::camera::ground_forward, a + mem::actor::wanted_facing);
    abi::call(Vec2ComputeA, rdram, ctx, a + mem::actor::facing, a + mem::actor::wanted_facing,
              mem_u8(rdram, a + mem::actor::keep_code) != 0 ? turn_slow : turn_normal);
    const float fx = ld(rdram, a + mem::actor::facing);
    // Keeps the x part of the facing away from zero. A small positive x is raised to the least
    // value; a small negative one, and zero itself, take the negative replacement. The sign is
    // kept, so the actor does not flip to the other side.
    if (fx > 0.0f) {
        if (fx < ld(rdram, mem::camera_facing_least)) mem_u32(rdram, a + mem::actor::facing) = mem_u32(rdram, mem::camera_facing_least);
    } else if (-fx < ld(rdram, mem::camera_facing_least_neg)) {
        mem_u32(rdram, a + mem::actor::facing) = mem_u32(rdram, mem::camera_facing_neg);
    }
    // Replacing x changes the length of the vector, so it is brought back to unit length;
    // ControlActor scales the facing for its nudge.
    abi::call(Vec2Normalize, rdram, ctx, a + mem::actor::facing);
}

}  // namespace

// Applies one input record to one actor. The early returns are ordered: an actor with no asset, a
// fade, the look mode and a held R each end the call before walking is considered, and whatever
// was set above the return stays.
GAME_FUNC(ControlActor) {
    const uint32_t a = abi::a0(ctx), input = abi::a1(ctx);
    const uint32_t rig = the_rig(rdram);
    if (mem_u32(rdram, a + mem::actor::asset) == 0xFFFFFFFFu) return;
    // A reference into the actor's record, so the test near the end sees the state that walk_step
    // has written there.
    int16_t& state = mem_s16(rdram, a + mem::actor::anim);
    if (mem_u16(rdram, mem::fade_state) != fade_none) {
        if (state != st_kept) state = st_idle;
        return;
    }
    if (mem_u16(rdram, mem::shots_running) != 0) {
        // R is cleared in the input record itself, so the look mode and the camera turn below,
        // which read the same word, both see it as released.
        mem_u32(rdram, input + mem::input_event::held) &= ~mem::button::r;
        if (mem_u16(rdram, rig + mem::camera::orbit) != 0) mem_u16(rdram, rig + mem::camera::orbit) = follow_taken;
    }
    const uint32_t buttons = mem_u32(rdram, input + mem::input_event::pressed);
    if (mem_u32(rdram, mem::camera_nudge_switch) != 0 && mem_u8(rdram, a + mem::actor::no_fall_check) != 0 && (buttons & mem::button::a) != 0 &&
        mem_u16(rdram, a + mem::actor::body_contacts) != 0) {
        StackFrame frame(ctx, 8);
        const uint32_t v = frame.base();
        // The facing is copied to the frame so that scaling does not change the actor's own
        // direction. It holds x and z, so its second float goes to offset 8 of the velocity, while
        // the upward part comes from the separate lift.
        copy_words(rdram, a + mem::actor::facing, v, 8);
        abi::call(Vec2Scale, rdram, ctx, v, float_word(nudge_scale));
        add_f(rdram, a + mem::actor::velocity, ld(rdram, v));
        st(rdram, a + mem::actor::velocity + 4, static_cast<float>(static_cast<double>(ld(rdram, a + mem::actor::velocity + 4)) + ld64(rdram, mem::camera_nudge_lift)));
        add_f(rdram, a + mem::actor::velocity + 8, ld(rdram, v + 4));
    }
    if ((buttons & mem::button::b) != 0) map_screen_shown(rdram, ctx, mem_u16(rdram, mem::field_map_screen_toggle) == 0 ? 1 : 0);
    // Idle is the starting point on every path from here; walk_step replaces it if the stick is
    // pushed far enough.
    if (state != st_kept) state = st_idle;

    const float x = ld(rdram, input + mem::input_event::stick_x), y = ld(rdram, input + mem::input_event::stick_y);
    if (mem_u16(rdram, mem::camera_look_mode) != 0) {
        look_step(rdram, ctx, rig, input, x, y);
        return;
    }
    const bool current = (actor_flags(rdram, a) & mem::actor::flag_current) != 0;
    // With R held the stick belongs to the camera and the actor stands still. Other actors than
    // the current one just stop here, so they cannot move the shared rig.
    if ((mem_u32(rdram, input + mem::input_event::held) & mem::button::r) != 0) {
        if (!current) return;
        if (mem_u16(rdram, rig + mem::camera::orbit) == 0) mem_u16(rdram, rig + mem::camera::orbit) = follow_turn;
        abi::call(PlaceSetPosition, rdram, ctx, rig, a + mem::actor::position);
        // Unlike in the look mode, yaw accumulates here, and the stick's y is added to the height
        // angle unscaled. Both are overwritten further down on the first call without R.
        st(rdram, rig + mem::camera::yaw, ld(rdram, rig + mem::camera::yaw) - ld(rdram, mem::camera_modifier_turn) * x);
        add_f(rdram, rig + mem::camera::height_angle, y);
        return;
    }
    if (current) {
        // A turn begun with R moves on to follow_taken once R is released; an orbit of 0 stays 0.
        if (mem_u16(rdram, rig + mem::camera::orbit) != 0) mem_u16(rdram, rig + mem::camera::orbit) = follow_taken;
        st(rdram, rig + mem::camera::yaw, 0.0f);
        if (mem_u16(rdram, rig + mem::camera::mode) == 0)
            mem_u32(rdram, rig + mem::camera::height_angle) = mem_u32(rdram, rig + mem::camera::default_height_angle);
        else
            st(rdram, rig + mem::camera::height_angle, 0.0f);
    }
    {
        // The hook takes its arguments from a0 and a1. The braces end both register objects right
        // after the call. It runs before the dead zone and the run threshold are read.
        SavedRegister table(ctx, reg::a0, mem::world_actor_table);
        SavedRegister self(ctx, reg::a1, a);
        hooks::world::morva_camera_limits(rdram, ctx);
    }
    // The length of the stick's push, so diagonals count in full: 3 and 4 give 5. The same number
    // is used for the dead zone and for running.
    const float m = call_sqrtf(rdram, ctx, x * x + y * y);
    if (static_cast<double>(m) <= ld64(rdram, mem::camera_dead_zone)) {
        if (current) abi::call(PlaceSetPosition, rdram, ctx, rig, a + mem::actor::position);
    } else {
        walk_step(rdram, ctx, a, rig, input, x, y, m);
    }
    const uint32_t model = mem_u32(rdram, a + mem::actor::model);
    // st_kept also passes this test, even with the stick at rest, since it differs from idle.
    if (state != st_idle && model != 0 && mem_u16(rdram, model + mem::animated_model::request) == 0) {
        StackFrame frame(ctx, 16);
        const uint32_t p = frame.base();
        // Works on a copy, so lowering the point does not move the actor.
        copy_words(rdram, a + mem::actor::position, p, 12);
        st(rdram, p + 4, static_cast<float>(static_cast<double>(ld(rdram, p + 4)) - ld64(rdram, mem::camera_step_drop)));
        abi::call(func_8001790C, rdram, ctx, p, mem_u16(rdram, a + mem::actor::surface));
    }
}

// Rotates the stick by the camera's ground direction and scales it; the result is not normalised,
// so its length follows the push. With a scale of 1 and a forward of (0, 1), u = 1 gives (-1, 0)
// and v = 1 gives (0, -1), that is, v runs against the forward vector.
GAME_FUNC(StickToCameraDirection) {
    const float u = recomp::fpr_float(ctx, 12), v = recomp::fpr_float(ctx, 14);
    const uint32_t f = abi::a2(ctx), out = abi::a3(ctx);
    const float k = ld(rdram, mem::camera_direction_scale);
    const float dz = k * ld(rdram, f + 4), dx = k * ld(rdram, f);
    st(rdram, out, -(dx * v + dz * u));
    st(rdram, out + 4, -(dz * v - dx * u));
}

GAME_FUNC(CameraRelativeDirection) {
    const uint32_t out = abi::a0(ctx), in = abi::a1(ctx);
    const uint32_t f = the_rig(rdram) + mem::camera::ground_forward;
    // All four inputs are read before anything is stored, so `out` may be the same address as
    // `in`. The rotation is that of StickToCameraDirection without the scale, and the normalising
    // after it discards the input's length.
    const float u = ld(rdram, in), v = ld(rdram, in + 4), fx = ld(rdram, f), fz = ld(rdram, f + 4);
    st(rdram, out, -(fx * v + fz * u));
    st(rdram, out + 4, -(fz * v - fx * u));
    abi::call(Vec2Normalize, rdram, ctx, out);
}

namespace {
// Takes the caller's a0 and a1 as they stand, so it has to run before anything else changes them.
// `speed` is the address of a double, not the speed: the unit direction is multiplied by it, which
// makes it the length of the result.
void relative_velocity(uint8_t* rdram, recomp_context* ctx, uint32_t speed) {
    const uint32_t out = abi::a0(ctx);
    abi::call(CameraRelativeDirection, rdram, ctx, out, abi::a1(ctx));
    const double k = ld64(rdram, speed);
    st(rdram, out, static_cast<float>(static_cast<double>(ld(rdram, out)) * k));
    st(rdram, out + 4, static_cast<float>(static_cast<double>(ld(rdram, out + 4)) * k));
}
}  // namespace

GAME_FUNC(CameraRelativeVelocityA) { relative_velocity(rdram, ctx, mem::camera_speed_a); }
GAME_FUNC(CameraRelativeVelocityB) { relative_velocity(rdram, ctx, mem::camera_speed_b); }

GAME_FUNC(GetCameraLookMode) { abi::ret(ctx, mem_u16(rdram, mem::camera_look_mode)); }
// The setter of the look mode. Any nonzero value makes ControlActor send the stick to look_step,
// and look_entering also reloads the tilt; 0 gives the stick back to the actor.
GAME_FUNC(StoreHalfAtDA4B0) { mem_u16(rdram, mem::camera_look_mode) = static_cast<uint16_t>(abi::a0(ctx)); }

GAME_FUNC(InitCameraRig) {
    const uint32_t rig = abi::a0(ctx);
    abi::call(CameraInit, rdram, ctx, rig, abi::a1(ctx), abi::a2(ctx), abi::a3(ctx));
    // Cleared after CameraInit, so the rig starts with no tracked points whatever that call leaves
    // in the field.
    mem_u16(rdram, rig + mem::camera_rig_record::tracked_count) = 0;
}

// The list holds 16 points; a framed actor past them is left out of the framing.
GAME_FUNC(CameraRigAddPoint) {
    uint16_t& n = mem_u16(rdram, mem::actor_camera_point_count);
    if (n >= mem::camera_rig_record::tracked_most) return;
    // Stores the address and not the coordinates, so the point must stay in place for as long as
    // the list is in use. With 15 entries the new one goes to byte offset 60 and the count becomes
    // 16, after which calls do nothing.
    mem_u32(rdram, mem::actor_camera_points + 4u * n) = abi::a0(ctx);
    n = static_cast<uint16_t>(n + 1);
}

GAME_FUNC(ShiftCameraRig) {
    const uint32_t rig = abi::a0(ctx), delta = abi::a1(ctx);
    // Eye and look-at move by the same delta as their goals, so the distance still to be covered
    // is unchanged. Shifting one without the other would make the camera glide across the world
    // after a recentring.
    for (uint32_t off : {mem::camera_rig_record::sixth_point, mem::camera::eye, mem::camera::look_at, mem::camera::eye_goal, mem::camera::look_goal, mem::camera::place})
        abi::call(Vec3Add, rdram, ctx, rig + off, rig + off, delta);
}

GAME_FUNC(ClearMoveRecord) { zero_words(rdram, abi::a0(ctx), 52); }

GAME_FUNC(ActorStopMotion) {
    const uint32_t a = abi::a0(ctx);
    // Actors with flag_control set keep their motion; for them the call does nothing.
    if ((actor_flags(rdram, a) & mem::actor::flag_control) != 0) return;
    zero_words(rdram, a + mem::actor::control, 16);
    mem_u32(rdram, a + mem::actor::held_before) = 0;
}

}  // namespace game
