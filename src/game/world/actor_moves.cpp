// Scripted movement: a destination or a ring of up to 16 waypoints turned, step by step, into
// a synthetic stick in the actor's control record (the same control step that reads the
// player's controller then walks the actor), turning toward a facing, the leash that holds an
// actor within a radius of a point, and finishing moves at once.
#include "world/hooks.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
namespace ac = world::actor;

uint32_t ring_entry(uint8_t* rdram, uint32_t a, uint32_t index_field) {
    // The mask keeps the index within 0 to 15, so a stored 17 would pick entry 1 and not memory
    // past the ring.
    return a + mem::actor::ring + mem::actor_waypoint::size * (mem_u16(rdram, a + index_field) & 15u);
}

}  // namespace

GAME_FUNC(ActorStop) {
    const uint32_t a = abi::a0(ctx);
    abi::call_at(rdram, ctx, fn::ActorStopMotion, {a});
    // Leaves flag_control set but clears the moving and turning flags, so a caller starting a move
    // or turn must set its own flag after this call. The waypoint ring is not touched.
    actor_flags(rdram, a) = static_cast<uint16_t>((actor_flags(rdram, a) | mem::actor::flag_control) &
                                                  ~(mem::actor::flag_speed_a | mem::actor::flag_moving | mem::actor::flag_turning));
}

GAME_FUNC(ActorMoveTo) {
    const uint32_t a = abi::a0(ctx), x = abi::a1(ctx), z = abi::a2(ctx), radius = abi::a3(ctx);
    const uint16_t speed = static_cast<uint16_t>(arg_word(rdram, ctx, 4));
    // A move ordered during another one also discards the waiting waypoints. ActorNextWaypoint
    // calls here only with flag_moving clear, so the rest of the ring survives when the next
    // waypoint is taken from it.
    if ((actor_flags(rdram, a) & mem::actor::flag_moving) != 0) abi::call(ActorClearWaypoints, rdram, ctx, a);
    abi::call(ActorStop, rdram, ctx, a);
    actor_flags(rdram, a) |= mem::actor::flag_moving;
    if (speed != 0) actor_flags(rdram, a) |= mem::actor::flag_speed_a;
    mem_u32(rdram, a + mem::actor::destination) = x;
    mem_u32(rdram, a + mem::actor::destination + 4) = z;
    mem_u32(rdram, a + mem::actor::arrival_radius) = radius;
    // The stuck count and last distance belong to one move; carried over, they would measure
    // progress against the previous destination.
    mem_u16(rdram, a + mem::actor::stuck_ticks) = 0;
    mem_u32(rdram, a + mem::actor::last_distance) = mem_u32(rdram, mem::actor_move_start);
}

GAME_FUNC(ActorQueueWaypoint) {
    const uint32_t a = abi::a0(ctx), x = abi::a1(ctx), z = abi::a2(ctx), radius = abi::a3(ctx);
    const uint16_t speed = static_cast<uint16_t>(arg_word(rdram, ctx, 4));
    const uint32_t e = ring_entry(rdram, a, mem::actor::ring_write);
    // The write entry is still waiting only when all 16 are, so the new waypoint is dropped and
    // the ring stays unchanged.
    if (mem_u16(rdram, e + mem::actor_waypoint::queued) != 0) {
        abi::call(func_8000A234, rdram, ctx);  // the ring is full: the game's empty debug stub
        return;
    }
    // Wraps from 15 to 0. The entry address was worked out before this, so the writes below still
    // go to the old position.
    mem_u16(rdram, a + mem::actor::ring_write) = static_cast<uint16_t>((mem_u16(rdram, a + mem::actor::ring_write) + 1) & 15);
    mem_u32(rdram, e + mem::actor_waypoint::x) = x;
    mem_u32(rdram, e + mem::actor_waypoint::z) = z;
    mem_u32(rdram, e + mem::actor_waypoint::radius) = radius;
    mem_u16(rdram, e + mem::actor_waypoint::queued) = 1;
    mem_u16(rdram, e + mem::actor_waypoint::speed) = speed;
    // Starts the waypoint at once if the actor is not moving; otherwise it waits until
    // ActorMovementStep reports an arrival.
    abi::call(ActorNextWaypoint, rdram, ctx, a);
}

GAME_FUNC(ActorClearWaypoints) {
    const uint32_t a = abi::a0(ctx);
    actor_flags(rdram, a) &= static_cast<uint16_t>(~mem::actor::flag_moving);
    // The entries and both indices are reset together. With the indices apart, the reader would
    // look at an empty entry while new waypoints were written elsewhere.
    zero_words(rdram, a + mem::actor::ring, mem::actor::ring_entries * mem::actor_waypoint::size);
    mem_u16(rdram, a + mem::actor::ring_write) = 0;
    mem_u16(rdram, a + mem::actor::ring_read) = 0;
}

GAME_FUNC(ActorNextWaypoint) {
    const uint32_t a = abi::a0(ctx);
    const uint32_t e = ring_entry(rdram, a, mem::actor::ring_read);
    if (mem_u16(rdram, e + mem::actor_waypoint::queued) == 0 || (actor_flags(rdram, a) & mem::actor::flag_moving) != 0) return;
    // Only the mark is cleared, so the coordinates can still be read for the call below.
    // ActorFinishMove relies on the cleared mark to tell that this entry is already under way.
    mem_u16(rdram, e + mem::actor_waypoint::queued) = 0;
    mem_u16(rdram, a + mem::actor::ring_read) = static_cast<uint16_t>((mem_u16(rdram, a + mem::actor::ring_read) + 1) & 15);
    call_game(rdram, ctx, ActorMoveTo,
              {a, mem_u32(rdram, e + mem::actor_waypoint::x), mem_u32(rdram, e + mem::actor_waypoint::z), mem_u32(rdram, e + mem::actor_waypoint::radius),
               mem_u16(rdram, e + mem::actor_waypoint::speed)});
}

GAME_FUNC(ActorSetFacing) {
    const uint32_t a = abi::a0(ctx), dx = abi::a1(ctx), dz = abi::a2(ctx);
    // The flag works once: it is used up here, and the facing is stored exactly as given, with no
    // stop and no normalizing.
    if ((actor_flags(rdram, a) & mem::actor::flag_instant_facing) != 0) {
        actor_flags(rdram, a) &= static_cast<uint16_t>(~mem::actor::flag_instant_facing);
        mem_u32(rdram, a + mem::actor::facing) = dx;
        mem_u32(rdram, a + mem::actor::facing + 4) = dz;
        return;
    }
    // Has to come before flag_turning is set, because ActorStop clears that flag. It also ends a
    // walk in progress.
    abi::call(ActorStop, rdram, ctx, a);
    actor_flags(rdram, a) |= mem::actor::flag_turning;
    mem_u32(rdram, a + mem::actor::turn_target) = dx;
    mem_u32(rdram, a + mem::actor::turn_target + 4) = dz;
    abi::call(Vec2Normalize, rdram, ctx, a + mem::actor::turn_target);
}

GAME_FUNC(ActorFacePoint) {
    const uint32_t a = abi::a0(ctx), point = abi::a1(ctx);
    StackFrame frame(ctx, 8);
    const uint32_t v = frame.base();
    // Position minus point, so the direction runs from the point to the actor: an actor at x 10
    // and a point at x 4 with equal z give (1, 0). Height is ignored.
    st(rdram, v, ld(rdram, a + mem::actor::position) - ld(rdram, point));
    st(rdram, v + 4, ld(rdram, a + mem::actor::position + 8) - ld(rdram, point + 8));
    abi::call(Vec2Normalize, rdram, ctx, v);
    abi::call(ActorSetFacing, rdram, ctx, a, mem_u32(rdram, v), mem_u32(rdram, v + 4));
    actor_flags(rdram, a) |= mem::actor::flag_faced;
}

GAME_FUNC(ActorClearFacePoint) { actor_flags(rdram, abi::a0(ctx)) &= static_cast<uint16_t>(~mem::actor::flag_faced); }

GAME_FUNC(ActorInjectButtons) {
    const uint32_t a = abi::a0(ctx), bits = abi::a1(ctx);
    abi::call_at(rdram, ctx, fn::ActorStopMotion, {a});
    // The bits are added to those already held. ActorMovementStep later works out which of them
    // are newly pressed.
    mem_u32(rdram, a + mem::actor::held) |= bits;
}

GAME_FUNC(ActorMovementStep) {
    const uint32_t a = abi::a0(ctx);
    // Counts what is at work in this step: a move, a turn or held buttons. If it is still 0 at the
    // end, the actor gives up scripted control.
    uint32_t active = 0;
    if ((actor_flags(rdram, a) & mem::actor::flag_moving) == 0) {
        st(rdram, a + mem::actor::stick_x, 0.0f);
        st(rdram, a + mem::actor::stick_y, 0.0f);
    } else {
        StackFrame frame(ctx, 8);
        const uint32_t way = frame.base();
        st(rdram, way, ld(rdram, a + mem::actor::destination) - ld(rdram, a + mem::actor::position));
        // The second axis runs against world z, so a destination 20 further along z gives -20. The
        // length is the same either way.
        st(rdram, way + 4, -(ld(rdram, a + mem::actor::destination + 4) - ld(rdram, a + mem::actor::position + 8)));
        float dist = call_f(rdram, ctx, Vec2Length, {way});
        // Measured from the last distance that counted as progress, not from the previous step, so
        // slow gains add up until they pass the threshold: 100 before and 97 now give 3.
        const double progress = static_cast<double>(ld(rdram, a + mem::actor::last_distance)) - static_cast<double>(dist);
        double least = ld64(rdram, mem::actor_least_progress);
        hooks::world::morva_combat_move(rdram, ctx, a, way, least);
        active = 1;
        // Progress does not reset the stuck count, so patience covers the whole move and not one
        // unbroken halt. ActorMoveTo starts the count again.
        if (progress <= least) {
            if (mem_u8(rdram, mem::field_action) != ac::field_walking) {
                // Fractions are cut off, so 1.9 ticks add 1 and anything below 1 adds nothing.
                const int32_t ticks_now = recomp::trunc_w_s(ld(rdram, mem::ticks));
                mem_u16(rdram, a + mem::actor::stuck_ticks) =
                    static_cast<uint16_t>(mem_u16(rdram, a + mem::actor::stuck_ticks) + static_cast<uint32_t>(ticks_now));
            }
            const uint32_t patience = mem_u32(rdram, mem::scene_running) != 0 ? ac::scene_patience : ac::patience;
            if (mem_u16(rdram, a + mem::actor::stuck_ticks) >= patience) {
                const uint32_t combat = mem_u32(rdram, mem::combat_record);
                if (combat == 0) {
                    // Outside combat a stuck actor is put at the end of its route. The distance of
                    // 0 then lets the arrival test below pass for any radius above zero, even if
                    // ActorFinishMove returned early.
                    abi::call(ActorFinishMove, rdram, ctx, a);
                    dist = 0.0f;
                } else {
                    // In combat the walk is abandoned where the actor stands, and the wait on it
                    // is cleared along with the waypoints.
                    mem_u32(rdram, combat + mem::combat_state::walk_wait) = 0;
                    abi::call(ActorClearWaypoints, rdram, ctx, a);
                }
            }
        } else {
            st(rdram, a + mem::actor::last_distance, dist);
            const bool first = (actor_flags(rdram, a) & mem::actor::flag_speed_a) != 0;
            abi::call_at(rdram, ctx, first ? fn::CameraRelativeVelocityA : fn::CameraRelativeVelocityB, {a + mem::actor::control, way});
        }
        if (dist < ld(rdram, a + mem::actor::arrival_radius)) {
            // Cleared before the call, because ActorNextWaypoint does nothing while flag_moving is
            // set.
            actor_flags(rdram, a) &= static_cast<uint16_t>(~mem::actor::flag_moving);
            abi::call(ActorNextWaypoint, rdram, ctx, a);
        }
    }
    if ((actor_flags(rdram, a) & mem::actor::flag_turning) != 0) {
        active += 1;
        if (abi::call(Vec2ComputeA, rdram, ctx, a + mem::actor::facing, a + mem::actor::turn_target, float_word(ac::turn_step)) != 0)
            actor_flags(rdram, a) &= static_cast<uint16_t>(~mem::actor::flag_turning);
    }
    const uint32_t held = mem_u32(rdram, a + mem::actor::held);
    // Keeps only buttons that were up in the step before: 3 held now with 1 held before gives 2.
    mem_u32(rdram, a + mem::actor::pressed) = held & ~mem_u32(rdram, a + mem::actor::held_before);
    if (held != 0) {
        mem_u32(rdram, a + mem::actor::held_before) = held;
        active += 1;
    } else {
        mem_u32(rdram, a + mem::actor::held_before) = 0;
    }
    if (active == 0) {
        abi::call(ActorStop, rdram, ctx, a);
        // Must follow ActorStop, which sets flag_control itself.
        actor_flags(rdram, a) &= static_cast<uint16_t>(~mem::actor::flag_control);
    }
}

GAME_FUNC(ActorSetTarget) {
    const uint32_t a = abi::a0(ctx), centre = abi::a1(ctx);
    // The centre is copied, so the leash stays put if the caller's vector changes later.
    copy_words(rdram, centre, a + mem::actor::leash_centre, 12);
    mem_u32(rdram, a + mem::actor::leash_radius) = abi::a2(ctx);
    actor_flags(rdram, a) |= mem::actor::flag_leashed;
}

GAME_FUNC(ActorClearTarget) { actor_flags(rdram, abi::a0(ctx)) &= static_cast<uint16_t>(~mem::actor::flag_leashed); }

GAME_FUNC(ActorApplyTarget) {
    const uint32_t a = abi::a0(ctx), centre = abi::a1(ctx);
    StackFrame frame(ctx, 16);
    const uint32_t v = frame.base();
    // Uses the centre passed in, not the stored one; only the radius comes from the actor.
    abi::call(Vec3Sub, rdram, ctx, v, a + mem::actor::position, centre);
    const float radius = ld(rdram, a + mem::actor::leash_radius);
    if (call_f(rdram, ctx, Vec3Length, {v}) < radius) return;
    abi::call(Vec3Normalize, rdram, ctx, v);
    // Puts the actor on the edge of the circle: centre x 0, radius 10 and position x 20 give x 10.
    // The distance test includes height, but only x and z are moved.
    st(rdram, a + mem::actor::position, ld(rdram, centre) + ld(rdram, v) * radius);
    st(rdram, a + mem::actor::position + 8, ld(rdram, centre + 8) + ld(rdram, v + 8) * radius);
}

GAME_FUNC(ActorFinishMove) {
    const uint32_t a = abi::a0(ctx);
    if ((actor_flags(rdram, a) & mem::actor::flag_control) == 0) return;
    if ((actor_flags(rdram, a) & mem::actor::flag_moving) != 0) {
        // Adding 15 and masking steps back one entry, so a write index of 0 gives 15, the waypoint
        // queued last.
        const uint32_t last = a + mem::actor::ring + mem::actor_waypoint::size * ((mem_u16(rdram, a + mem::actor::ring_write) + 15u) & 15u);
        // If the last entry is still waiting, it is the end of the route; if it was already taken,
        // the current destination is. Both keep z in the word after x, which the copy below
        // depends on.
        const uint32_t from = mem_u16(rdram, last + mem::actor_waypoint::queued) == 0 ? a + mem::actor::destination : last + mem::actor_waypoint::x;
        mem_u32(rdram, a + mem::actor::position) = mem_u32(rdram, from);
        mem_u32(rdram, a + mem::actor::position + 8) = mem_u32(rdram, from + 4);
        abi::call(PlaceActor, rdram, ctx, a, 0, 0, 0);
    }
    if ((actor_flags(rdram, a) & mem::actor::flag_turning) != 0) abi::call(Vec2Copy, rdram, ctx, a + mem::actor::wanted_facing, a + mem::actor::facing);
    abi::call(ActorClearWaypoints, rdram, ctx, a);
}

GAME_FUNC(FinishAllActorMoves) {
    const int32_t capacity = mem_s16(rdram, mem::world_actor_table + mem::actor_table::capacity);
    for (int32_t i = 0; i < capacity; i++) {
        const uint32_t a = actor_at(rdram, static_cast<uint32_t>(i));
        // Free entries can lie between used ones, so the whole table is walked and each entry is
        // tested.
        if (mem_s16(rdram, a + mem::actor::in_use) != 0) abi::call(ActorFinishMove, rdram, ctx, a);
    }
    mem_u16(rdram, mem::world_actor_table + mem::actor_table::idle) = ac::idle_limit;
}

}  // namespace game
