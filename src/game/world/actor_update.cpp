// The actor update of each frame: the camera that follows the current actor or frames a set of
// points, scale changes, light and tint, fade-outs, models loaded and dropped by distance,
// movement and control, the collision body's step, the party leader's trail of safe ground and
// its ground probe, animation with root motion and sound keys, the section clamp, the leash
// and pushing actors apart.
#include "events/events.h"
#include "world/hooks.h"
#include "models/models.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
namespace ac = world::actor;

// Scratch of one update, carved from the console stack.
struct Locals {
    // Addresses inside the one 96-byte frame that UpdateActors opens, not values: the functions
    // called take pointers into console memory. The fields start at bytes 0, 12, 24, 32, 44, 56
    // and 68. frame_side has room for two words and the vectors for three, so a longer value in
    // one field would run into the next.
    uint32_t aim, frame_point, frame_side, facing, centre, probe_end, distance;
};

float f_at(uint8_t* rdram, uint32_t a, uint32_t off) { return ld(rdram, a + off); }

// Works in two of the modes and leaves the camera alone in others. In view_fight the whole job
// goes to CombatCameraUpdate. In view_walking the camera follows the current actor or, when
// current is -1, frames the points gathered before this call.
void step_camera(uint8_t* rdram, recomp_context* ctx, uint32_t table, int16_t ticks, const Locals& l) {
    const uint32_t rig = mem_u32(rdram, table + mem::actor_table::rig);
    const int16_t mode = mem_s16(rdram, mem::entry_world_kind);
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(ticks));
    if (mode == ac::view_fight) {
        abi::call_at(rdram, ctx, fn::CombatCameraUpdate, {table});
        return;
    }
    if (mode != ac::view_walking) return;
    const int16_t current = mem_s16(rdram, table + mem::actor_table::current);
    if (current == -1) {
        const uint16_t points = mem_u16(rdram, mem::actor_camera_point_count);
        // With nothing to frame, the rig keeps its last position and distance.
        if (points == 0) return;
        const float d = call_f(rdram, ctx, CameraFramePoints,
                               {l.frame_point, l.frame_side, mem::actor_camera_points, points, mem_u32(rdram, mem::actor_frame_parameter)});
        const float least = ld(rdram, mem::actor_frame_least);
        // The distance found by CameraFramePoints is held at actor_frame_least or more, so points
        // lying close together don't pull the camera in too far.
        st(rdram, rig + mem::camera::distance, d > least ? d : least);
        mem_u16(rdram, rig + mem::camera::settle) = 1;
        abi::call(PlaceSetPosition, rdram, ctx, rig, l.frame_point);
        // frame_side holds only x and z. They are spread over a three-component vector with y = 0,
        // because CameraUpdate is given a full direction.
        mem_u32(rdram, l.facing) = mem_u32(rdram, l.frame_side);
        st(rdram, l.facing + 4, 0.0f);
        mem_u32(rdram, l.facing + 8) = mem_u32(rdram, l.frame_side + 4);
        call_game(rdram, ctx, CameraUpdate, {rig, l.frame_point, l.facing, n, 0});
        // The framing distance was meant for the CameraUpdate just made. Putting the default back
        // means a later switch to following an actor doesn't inherit it.
        mem_u32(rdram, rig + mem::camera::distance) = mem_u32(rdram, rig + mem::camera::default_distance);
        return;
    }
    const uint32_t a = actor_at(rdram, static_cast<uint32_t>(current));
    // An actor's facing is two words, x and then z, so the second one goes to the third component
    // here.
    mem_u32(rdram, l.facing) = mem_u32(rdram, a + mem::actor::facing);
    st(rdram, l.facing + 4, 0.0f);
    mem_u32(rdram, l.facing + 8) = mem_u32(rdram, a + mem::actor::facing + 4);
    call_game(rdram, ctx, CameraUpdate, {rig, a + mem::actor::position, l.facing, n, 1});
}

// Moves scale towards scale_target by scale_step per tick; a step of zero means no change is
// running. With scale 1.0, step 0.25, target 1.5 and 3 ticks, the sum is 1.75, which is past the
// target, so scale becomes 1.5 and the step is cleared.
void step_scale(uint8_t* rdram, uint32_t a, float ticks) {
    const float step = f_at(rdram, a, mem::actor::scale_step);
    if (step == 0.0f) return;
    // Counts the actors whose scale is changing in this update, including one that arrives at its
    // target now. UpdateActors sets the count to zero before its loops.
    mem_u16(rdram, mem::actor_scaled_count) = static_cast<uint16_t>(mem_u16(rdram, mem::actor_scaled_count) + 1);
    float scale = f_at(rdram, a, mem::actor::scale) + ticks * step;
    const float target = f_at(rdram, a, mem::actor::scale_target);
    // The sign of the step picks the comparison. With a single test for both directions, a
    // shrinking actor would count as finished on its first tick.
    if ((step > 0.0f && scale >= target) || (step < 0.0f && scale <= target)) {
        st(rdram, a + mem::actor::scale_step, 0.0f);
        scale = target;
    }
    st(rdram, a + mem::actor::scale, scale);
    // effective_size is height times scale, as SpawnActor sets it up, so it has to be refreshed
    // whenever scale moves.
    st(rdram, a + mem::actor::effective_size, f_at(rdram, a, mem::actor::height) * scale);
}

// Starts from the sky light, scaled from bytes to floats, and mixes in the actor's tint. The mix,
// the fade_level factor and the clamp apply only while tint_blend or tint_rate is non-zero;
// otherwise the scaled sky light is stored as it is.
void step_light(uint8_t* rdram, uint32_t a, float ticks) {
    const float c255_v = ld(rdram, mem::actor_c255);
    const double factor = ld64(rdram, mem::actor_colour_factor);
    float l[3];
    for (uint32_t k = 0; k < 3; k++)
        l[k] = static_cast<float>(static_cast<double>(static_cast<float>(mem_u8(rdram, mem::actor_sky_light + k)) / c255_v) * factor);
    float blend = f_at(rdram, a, mem::actor::tint_blend), rate = f_at(rdram, a, mem::actor::tint_rate);
    if (blend != 0.0f || rate != 0.0f) {
        const float most = ld(rdram, mem::actor_tint_most);
        blend = blend + ticks * rate;
        // Reaching either end also clears the rate, so the blend stays there. At the upper end the
        // tint remains in force; at the lower end both values are zero and the next update skips
        // this branch.
        if (blend > most) {
            blend = most;
            rate = 0.0f;
        }
        if (blend < 0.0f) {
            blend = 0.0f;
            rate = 0.0f;
        }
        st(rdram, a + mem::actor::tint_blend, blend);
        st(rdram, a + mem::actor::tint_rate, rate);
        const float brightness = ld(rdram, mem::fade_level);
        for (uint32_t k = 0; k < 3; k++) {
            // Linear mix: blend 0 gives the sky light and blend 1 the tint colour. With light 0.4,
            // tint 1.0 and blend 0.5 the result is 0.7, before fade_level is applied.
            float v = l[k] + (f_at(rdram, a, mem::actor::tint_colour + 4 * k) - l[k]) * blend;
            v = v * brightness;
            if (v < 0.0f) v = 0.0f;
            if (v > most) v = most;
            l[k] = v;
        }
    }
    for (uint32_t k = 0; k < 3; k++) st(rdram, a + mem::actor::light + 4 * k, l[k]);
}

// The fade-out. A record that other code despawned while it faded only loses its flags when
// the timer runs out: its index is already back on the free stack.
void fade_out_step(uint8_t* rdram, recomp_context* ctx, uint32_t a, int16_t ticks) {
    // Both a positive timer and flag_fading are needed, so a timer left over on a record without
    // the flag does nothing.
    int16_t timer = mem_s16(rdram, a + mem::actor::fade_timer);
    if (timer <= 0 || (actor_flags(rdram, a) & mem::actor::flag_fading) == 0) return;
    timer = static_cast<int16_t>(timer - ticks);
    mem_s16(rdram, a + mem::actor::fade_timer) = timer;
    if (timer <= 0) {
        mem_u8(rdram, a + mem::actor::alpha) = 0;
        actor_flags(rdram, a) = 0;
        // DespawnActor pushes the record's index on the free stack. Calling it for a record
        // already given back would push the index twice, and two later spawns would then share one
        // record.
        if (mem_s16(rdram, a + mem::actor::in_use) != 0) abi::call(DespawnActor, rdram, ctx, a);
    }
    // Alpha is left alone until the timer drops under fade_shown. While time remains after that,
    // it is the timer over actor_fade_divisor, times actor_c255, cut to a whole number, so it
    // falls along with the timer.
    if (timer < static_cast<int16_t>(ac::fade_shown)) {
        const float v = static_cast<float>(timer) / ld(rdram, mem::actor_fade_divisor) * ld(rdram, mem::actor_c255);
        mem_u8(rdram, a + mem::actor::alpha) = static_cast<uint8_t>(recomp::trunc_w_s(v));
    }
}

// The leader's trail of safe ground and its ground probe, after the body's step.
void step_leader(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t g, float y0, const Locals& l) {
    const uint32_t position = a + mem::actor::position;
    // A point is recorded only while the body touches something and has moved more than
    // actor_trail_spacing from the newer point. Two points are kept, and animation_tick sends a
    // falling leader to the older one, which lies further back from where the fall began.
    if (mem_u16(rdram, a + mem::actor::body_contacts) != 0 &&
        call_f(rdram, ctx, Vec3Distance, {mem::actor_trail_newer, position}) > ld(rdram, mem::actor_trail_spacing)) {
        // The newer point must move to the older place before it is overwritten below.
        copy_words(rdram, mem::actor_trail_newer, mem::actor_trail_older, 12);
        // One 32-bit copy moves both halves of the pair, the x and z of the centre section. A
        // point is useless without them, since its position is relative to a section.
        mem_u32(rdram, mem::actor_trail_older_pair) = mem_u32(rdram, mem::actor_trail_newer_pair);
        copy_words(rdram, position, mem::actor_trail_newer, 12);
        mem_u16(rdram, mem::actor_trail_newer_pair) = mem_u16(rdram, mem::section_grid_centre_x);
        mem_u16(rdram, mem::actor_trail_newer_pair + 2) = mem_u16(rdram, mem::section_grid_centre_z);
    }
    const int16_t probe = mem_s16(rdram, a + mem::actor::surface);
    if (probe == 1 || probe == 2) {
        copy_words(rdram, position, l.probe_end, 12);
        st(rdram, l.probe_end + 4,
           static_cast<float>(static_cast<double>(ld(rdram, position + 4)) - ld64(rdram, mem::actor_probe_depth)));
        // On surface kinds 1 and 2 a segment is cast from the actor down by actor_probe_depth. If
        // it hits while the body's step has lowered the actor, the height from before the step is
        // restored. An actor that rose or stayed level is left alone.
        if (call_game(rdram, ctx, SegmentHitsGrid, {g, position, l.probe_end, float_word(0.5f), 0, 0}) != 0 &&
            ld(rdram, position + 4) < y0)
            st(rdram, position + 4, y0);
    }
}

// One animation tick of an actor whose model is loaded.
void animation_tick(uint8_t* rdram, recomp_context* ctx, uint32_t a) {
    const uint32_t model = mem_u32(rdram, a + mem::actor::model);
    const uint32_t instance = mem_u32(rdram, model + mem::animated_model::instance);
    abi::call(SelectAnimation, rdram, ctx, model, mem_u16(rdram, a + mem::actor::anim));
    const uint32_t header = mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, model + mem::animated_model::current) + mem::animation_slot::animation) + mem::animation_record::header);
    const uint32_t frames = mem_u32(rdram, header + mem::animation_header::length);
    const uint32_t frame = mem_u16(rdram, instance + mem::model_instance::frame);
    // Taken before the animation advances. A length of 0 wraps to the largest 32-bit value, which
    // a 16-bit frame can't equal, so at_end is then false.
    const bool at_end = frame == frames - 1;
    const uint16_t last = mem_u16(rdram, a + mem::actor::anim_done);
    const uint32_t fraction_fn = last == ac::late_key_a || last == ac::late_key_b ? fn::GetIdDefaultFloat : fn::GetIdVisualField0C;
    abi::call_at(rdram, ctx, fraction_fn, {mem_u32(rdram, mem::entity_table), mem_u16(rdram, a + mem::actor::timing_id)});
    const float fraction = recomp::fpr_float(ctx, 0);
    // The key frame is a fraction of the length, looked up by the actor's timing_id. A length of
    // 40 with a fraction of 0.5 gives frame 20.
    const uint16_t key = static_cast<uint16_t>(to_unsigned(static_cast<float>(frames) * fraction));
    const bool at_key = frame == key;
    const bool attack = last >= ac::first_attack && last <= ac::last_attack;

    const uint16_t wanted = mem_u16(rdram, a + mem::actor::anim);
    bool advance = true;
    if (wanted == ac::fallen) {
        // The fallen animation plays on until it has been recorded as finished and stands on its
        // last frame; then it holds there.
        advance = last != ac::fallen || !at_end;
    } else if (last == ac::fallen) {
        // Leaving the fallen state sets hold_last, which outlives this animation: those that
        // follow also stop on their last frame instead of running on.
        mem_u8(rdram, a + mem::actor::hold_last) = 1;
        advance = !at_end;
    } else {
        advance = !(mem_u8(rdram, a + mem::actor::hold_last) != 0 && at_end);
    }
    // In the three branches above, advance is false only when at_end is true. A held animation
    // therefore counts as done on each tick, and its number fills the history below.
    const bool done = advance ? abi::call(AnimateModelWithMotion, rdram, ctx, model) != 0 : at_end;

    const uint32_t now = mem_u16(rdram, instance + mem::model_instance::frame);
    // The hook decides from the new frame number whether the animation has just begun. anim_begun
    // is what the sound keys at the end are chosen by.
    if (hooks::world::morva_anim_frame_one(rdram, a, now) == 1) mem_u16(rdram, a + mem::actor::anim_begun) = wanted;
    if (done) {
        mem_u16(rdram, a + mem::actor::anim_done) = wanted;
        // The history shifts from back to front; the other order would lose the older entry. With
        // anim_done_1 at 3 and wanted at 7, anim_done_2 becomes 3 and anim_done_1 becomes 7.
        mem_u16(rdram, a + mem::actor::anim_done_2) = mem_u16(rdram, a + mem::actor::anim_done_1);
        mem_u16(rdram, a + mem::actor::anim_done_1) = wanted;
    } else if (at_key && attack) {
        // After an attack, the next animation is reported in anim_done as soon as its key frame is
        // reached, without waiting for the end. The two history fields stay unchanged, because it
        // hasn't really finished.
        mem_u16(rdram, a + mem::actor::anim_done) = wanted;
    }

    const uint32_t position = a + mem::actor::position;
    const float vy = ld(rdram, a + mem::actor::velocity + 4);
    const bool leader = mem_u8(rdram, a + mem::actor::no_fall_check) == 1;
    // The fall check applies only to a record with no_fall_check equal to 1, despite the field's
    // name. Others get root motion however fast they drop.
    if (static_cast<double>(vy) > ld64(rdram, mem::actor_fall_threshold) || !leader) {
        // Animation 0 adds no root motion once the last finished one is 0 too, so a standing actor
        // doesn't creep.
        if (mem_u16(rdram, a + mem::actor::anim) != 0 || mem_u16(rdram, a + mem::actor::anim_done_1) != 0) {
            // The root motion is negated and scaled with the actor. A root_motion of -0.25 at
            // scale 2 gives s = 0.5, so a facing of (0, 1) moves the actor 0.5 along z.
            const float s = ld(rdram, a + mem::actor::scale) * -ld(rdram, model + mem::animated_model::root_motion);
            st(rdram, position, ld(rdram, position) + ld(rdram, a + mem::actor::facing) * s);
            st(rdram, position + 8, ld(rdram, position + 8) + ld(rdram, a + mem::actor::facing + 4) * s);
        }
    } else {
        // A falling leader loses its sideways speed and gets no root motion, so it drops straight
        // down.
        st(rdram, a + mem::actor::velocity, 0.0f);
        st(rdram, a + mem::actor::velocity + 8, 0.0f);
        if (static_cast<double>(vy) < ld64(rdram, mem::actor_fall_reset)) {
            st(rdram, a + mem::actor::velocity + 4, 0.0f);
            // Beyond the second threshold the leader returns to the older trail point. The centre
            // section stored with that point is restored as well, because the position is only
            // right relative to it.
            copy_words(rdram, mem::actor_trail_older, position, 12);
            mem_u16(rdram, mem::section_grid_centre_x) = mem_u16(rdram, mem::actor_trail_older_pair);
            mem_u16(rdram, mem::section_grid_centre_z) = mem_u16(rdram, mem::actor_trail_older_pair + 2);
        }
    }
    // The values are read before the hook runs, so whatever the hook changes in the record doesn't
    // reach PlayAnimationSoundKeys. The frame is the one after the advance.
    const uint32_t keys[4] = {a, mem_u16(rdram, a + mem::actor::anim_begun), now, frames & 0xFFFF};
    for (int i = 0; i < 4; i++) recomp::set_gpr32(ctx, reg::a0 + i, keys[i]);  // as prepared for the call
    hooks::world::morva_anim_sound_keys(rdram, ctx, a, now);
    call_game(rdram, ctx, PlayAnimationSoundKeys, {keys[0], keys[1], keys[2], keys[3]});
}

// Keeps x and z inside the section by a margin and leaves y alone. The low side tests against the
// margin but writes actor_low_x or actor_low_z; the high side writes the limit itself. With an
// extent of 100 and a margin of 2, x = 101 becomes 98.
void clamp_to_section(uint8_t* rdram, uint32_t a) {
    const uint32_t position = a + mem::actor::position;
    const double m = ld64(rdram, mem::actor_section_margin);
    if (static_cast<double>(ld(rdram, position)) < m) mem_u32(rdram, position) = mem_u32(rdram, mem::actor_low_x);
    if (static_cast<double>(ld(rdram, position + 8)) < m) mem_u32(rdram, position + 8) = mem_u32(rdram, mem::actor_low_z);
    const double high_x = static_cast<double>(ld(rdram, mem::section_grid_extent_x)) - m;
    const double high_z = static_cast<double>(ld(rdram, mem::section_grid_extent_z)) - m;
    if (static_cast<double>(ld(rdram, position)) > high_x) st(rdram, position, static_cast<float>(high_x));
    if (static_cast<double>(ld(rdram, position + 8)) > high_z) st(rdram, position + 8, static_cast<float>(high_z));
}

// Pushes the actor out of the others of its section; pushed a second time in one update, it
// goes back to where it started the update.
void push_apart(uint8_t* rdram, recomp_context* ctx, uint32_t a, const float start[3], uint32_t distance) {
    mem_s16(rdram, a + mem::actor::nearest) = -1;
    mem_u32(rdram, a + mem::actor::nearest_distance) = mem_u32(rdram, mem::actor_nearest_start);
    const int32_t capacity = mem_s16(rdram, mem::world_actor_table + mem::actor_table::capacity);
    const float tolerance = ld(rdram, mem::actor_push_height);
    bool pushed = false;
    // A first hit restarts the scan from record 0, because the push may have moved the actor into
    // one already passed. Only one restart is possible, so the loop ends after at most two passes.
    for (int32_t j = 0; j < capacity;) {
        const uint32_t o = actor_at(rdram, static_cast<uint32_t>(j));
        const float dy = ld(rdram, a + mem::actor::position + 4) - ld(rdram, o + mem::actor::position + 4);
        // Records with another section code are left out because their positions are in another
        // frame and can't be compared directly. The height tolerance lets actors on different
        // levels pass over each other.
        const bool considered = mem_s16(rdram, o + mem::actor::in_use) != 0 && mem_s16(rdram, o + mem::actor::index) != mem_s16(rdram, a + mem::actor::index) &&
                                (actor_flags(rdram, o) & mem::actor::flag_no_push) == 0 && mem_u8(rdram, o + mem::actor::code) == mem_u8(rdram, a + mem::actor::code) &&
                                (dy < 0.0f ? -dy : dy) <= tolerance;
        bool restart = false;
        if (considered) {
            const uint32_t size_a = mem_u32(rdram, a + mem::actor::height), size_o = mem_u32(rdram, o + mem::actor::height);
            const uint32_t hit = call_game(rdram, ctx, BodyCollideBodyFlat,
                                           {a + mem::actor::body, mem_u32(rdram, a + mem::actor::scale), o + mem::actor::body, mem_u32(rdram, o + mem::actor::scale), distance});
            if (hit != 0) {
                if (pushed) {
                    // start was taken before movement, root motion and clamping, so this undoes
                    // the whole update's motion, not only the push.
                    for (uint32_t k = 0; k < 3; k++) st(rdram, a + mem::actor::position + 4 * k, start[k]);
                } else {
                    pushed = true;
                    restart = true;
                }
            }
            // Both heights are written back as they were before the collision call, so the call
            // can't leave either one changed.
            mem_u32(rdram, a + mem::actor::height) = size_a;
            mem_u32(rdram, o + mem::actor::height) = size_o;
            // The distance is compared for hits and misses alike. The test is strict, so of two
            // equally near actors the lower slot stays as nearest.
            if (ld(rdram, distance) < ld(rdram, a + mem::actor::nearest_distance)) {
                mem_u32(rdram, a + mem::actor::nearest_distance) = mem_u32(rdram, distance);
                mem_s16(rdram, a + mem::actor::nearest) = static_cast<int16_t>(j);
            }
        }
        j = restart ? 0 : j + 1;
    }
}

}  // namespace

// Gathers framing points, moves the camera, then takes each record through scale, light, fade,
// model loading, control, physics, animation and separation. The camera goes first because the
// model loading below measures distance from its new look-at point.
GAME_FUNC(UpdateActors) {
    const uint32_t table = abi::a0(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a1(ctx));
    const float fticks = static_cast<float>(ticks);
    hooks::world::morva_actor_distance(rdram, table);
    mem_u16(rdram, mem::actor_scaled_count) = 0;
    uint16_t active = 0;

    StackFrame frame(ctx, 96);
    const Locals l{frame.base(),      frame.base() + 12, frame.base() + 24, frame.base() + 32,
                   frame.base() + 44, frame.base() + 56, frame.base() + 68};
    const int32_t capacity = mem_s16(rdram, table + mem::actor_table::capacity);
    for (int32_t i = 0; i < capacity; i++) {
        const uint32_t a = actor_at(rdram, static_cast<uint32_t>(i));
        // These points must be in place before step_camera reads them; the count is cleared right
        // after it, so each update starts a fresh set.
        if (mem_s16(rdram, a + mem::actor::in_use) != 0 && (actor_flags(rdram, a) & mem::actor::flag_framed) != 0)
            abi::call_at(rdram, ctx, fn::CameraRigAddPoint, {a + mem::actor::position});
    }
    step_camera(rdram, ctx, table, ticks, l);
    mem_u16(rdram, mem::actor_camera_point_count) = 0;
    copy_words(rdram, mem_u32(rdram, table + mem::actor_table::rig) + mem::camera::look_at, l.aim, 12);

    const int16_t mode = mem_s16(rdram, mem::entry_world_kind);
    const float update_distance = ld(rdram, table + mem::actor_table::update_distance);
    for (int32_t i = 0; i < capacity; i++) {
        const uint32_t a = actor_at(rdram, static_cast<uint32_t>(i));
        const uint32_t position = a + mem::actor::position;
        // Taken before anything moves the actor; push_apart falls back to it.
        const float start[3] = {ld(rdram, position), ld(rdram, position + 4), ld(rdram, position + 8)};
        // A despawned record that still has flag_fading passes this test, so its fade can run to
        // the end. The second in_use test below stops it before the parts that need a live actor.
        if (mem_s16(rdram, a + mem::actor::in_use) == 0 && (actor_flags(rdram, a) & mem::actor::flag_fading) == 0) continue;
        step_scale(rdram, a, fticks);
        step_light(rdram, a, fticks);
        fade_out_step(rdram, ctx, a, ticks);
        if (mem_s16(rdram, a + mem::actor::in_use) == 0) continue;

        // Models by distance from the camera's aim.
        abi::call(ActorGetCentredPosition, rdram, ctx, a, l.centre);
        const uint32_t g = abi::call(GetMapTableEntry, rdram, ctx, mem_u8(rdram, a + mem::actor::code));
        // Both points are in the centre section's frame. The actor's stored position is relative
        // to its own section and would give a wrong distance here.
        const float d = call_f(rdram, ctx, Vec3Distance, {l.aim, l.centre});
        if (d <= update_distance) {
            if (mem_u32(rdram, a + mem::actor::model) == 0) abi::call(ActorSetModel, rdram, ctx, a, mem_u32(rdram, a + mem::actor::asset));
        } else {
            // In view_fight models stay loaded at any distance. While streaming_hold is set they
            // are dropped only past a wider limit: with an update distance of 100 and a keep
            // factor of 1.5, an actor at 120 keeps its model and one at 160 loses it.
            if (mode != ac::view_fight &&
                (mem_u16(rdram, mem::streaming_hold) == 0 || d > update_distance * ld(rdram, mem::actor_keep_factor))) {
                // ActorReleaseModels resets asset to no_asset. Saving and restoring it lets the
                // branch above load the same model when the actor comes near again.
                const uint32_t asset = mem_u32(rdram, a + mem::actor::asset);
                abi::call(ActorReleaseModels, rdram, ctx, a);
                mem_u32(rdram, a + mem::actor::asset) = asset;
            }
            continue;
        }
        // Loading may not have produced a model yet, and everything below follows the model
        // pointer.
        if (mem_u32(rdram, a + mem::actor::model) == 0) continue;

        if ((actor_flags(rdram, a) & mem::actor::flag_control) != 0) {
            active = static_cast<uint16_t>(active + 1);
            abi::call(ActorMovementStep, rdram, ctx, a);
            abi::call_at(rdram, ctx, fn::ControlActor, {a, a + mem::actor::control});
            // Cleared after ControlActor has run, so the same press isn't handled again in the
            // next update.
            mem_u32(rdram, a + mem::actor::pressed) = 0;
        }
        // A requested model change waits for this point and is then marked as taken by no_asset.
        // The instance is fetched further down, after the model may have been replaced.
        if (static_cast<int32_t>(mem_u32(rdram, a + mem::actor::next_asset)) != ac::no_asset) {
            abi::call(ActorSetModel, rdram, ctx, a, mem_u32(rdram, a + mem::actor::next_asset));
            mem_u32(rdram, a + mem::actor::next_asset) = static_cast<uint32_t>(ac::no_asset);
        }

        const float y0 = ld(rdram, position + 4);
        abi::call(BodyStep, rdram, ctx, g, a + mem::actor::body, s16_word(ticks));
        const bool leader = mem_u8(rdram, a + mem::actor::no_fall_check) == 1;
        if (leader) step_leader(rdram, ctx, a, g, y0, l);

        const uint32_t instance = mem_u32(rdram, mem_u32(rdram, a + mem::actor::model) + mem::animated_model::instance);
        const float size = ld(rdram, a + mem::actor::height);
        // An actor's position lies its height above the ground, as PlaceActor leaves it, so the
        // height is taken off to put the model's origin at the ground.
        abi::call(ModelSetPosition, rdram, ctx, instance, mem_u32(rdram, l.centre),
                  float_word(ld(rdram, l.centre + 4) - size), mem_u32(rdram, l.centre + 8));
        call_game(rdram, ctx, ModelSetDirection, {instance, mem_u32(rdram, a + mem::actor::facing), 0, mem_u32(rdram, a + mem::actor::facing + 4), 0});

        // Without contacts the surface kind is stale. Resetting it keeps an actor in the air from
        // getting the extra downward speed below.
        if (mem_u16(rdram, a + mem::actor::body_contacts) == 0) mem_s16(rdram, a + mem::actor::surface) = 0;
        const int16_t probe = mem_s16(rdram, a + mem::actor::surface);
        if (probe == 1 || probe == 2)
            st(rdram, a + mem::actor::velocity + 4,
               static_cast<float>(static_cast<double>(ld(rdram, a + mem::actor::velocity + 4)) - ld64(rdram, mem::actor_slow_down)));

        // Which actors animate this frame.
        const bool resting = mem_u16(rdram, a + mem::actor::anim) == 0 && mem_u16(rdram, a + mem::actor::anim_done_1) == 0 &&
                             mem_u16(rdram, a + mem::actor::anim_done_2) == 0;
        // Candidates for skipping are resting actors far off in view_fight and those
        // ActorIsIdleStatic picks out. A candidate without a listed asset isn't animated. One with
        // a listed asset still animates unless idle_static is set, and in that case the end hook
        // is skipped too.
        const bool candidate = (resting && d >= ld(rdram, mem::actor_anim_distance) && mode == ac::view_fight) ||
                               abi::call(ActorIsIdleStatic, rdram, ctx, a) != 0;
        bool animate = true, end_hook = true;
        if (candidate) {
            if (abi::call(ActorHasListedAsset, rdram, ctx, a) != 1) {
                animate = false;
            } else if (mem_u8(rdram, a + mem::actor::idle_static) != 0) {
                animate = false;
                end_hook = false;
            }
        }
        int32_t anim_ticks = ticks;
        if (animate) {
            anim_ticks = hooks::world::morva_walk_speed_begin(rdram, a, anim_ticks);
            // One call per tick, with a count the hook may have changed. The fading flag is read
            // again on each pass, so a fade begun during a tick stops the rest.
            for (int32_t t = 0; t < anim_ticks; t++)
                if ((actor_flags(rdram, a) & mem::actor::flag_fading) == 0) animation_tick(rdram, ctx, a);
        }
        if (end_hook) hooks::world::morva_walk_speed_end(rdram, a, anim_ticks);

        // Separation comes last, so it works on the position left by the clamp and the leash.
        if (mem_u8(rdram, a + mem::actor::keep_code) == 0) clamp_to_section(rdram, a);
        if ((actor_flags(rdram, a) & mem::actor::flag_leashed) != 0)
            abi::call(ActorApplyTarget, rdram, ctx, a, a + mem::actor::leash_centre, mem_u32(rdram, a + mem::actor::leash_radius));
        if ((actor_flags(rdram, a) & mem::actor::flag_no_push) == 0) push_apart(rdram, ctx, a, start, l.distance);
    }

    uint16_t& idle = mem_u16(rdram, table + mem::actor_table::idle);
    if (active == 0) {
        idle = static_cast<uint16_t>(idle + static_cast<uint16_t>(ticks));
        // The lowest bit is ignored, so a count of 7 is compared as 6. The count isn't reset here,
        // so the call is repeated in later updates until a controlled actor with a loaded model is
        // updated.
        if ((idle & 0xFFFEu) >= ac::idle_limit) abi::call_at(rdram, ctx, fn::ShowChoiceWhenReady, {});
    } else {
        idle = 0;
    }
}

}  // namespace game
