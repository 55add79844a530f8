// Map exits and walking over a section's edge. Both end in TakeMapExit: the grid re-centred on
// the destination, every grid code re-based, the party moved (by the crossing's offset, or to
// the arrival point) and turned, the camera placed, the HUD switched when the sky kind
// changes. An exit is first made pending; the field view takes it.
#include "events/events.h"
#include "objects/objects.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::exits;
namespace ac = world::actor;
namespace gr = world::grid;

// Fills a temporary exit to (map, x, z) and makes it pending with `offset` (0 for none).
void make_exit(uint8_t* rdram, uint32_t exit, uint32_t offset, uint32_t map, uint32_t x, uint32_t z) {
    mem_u32(rdram, mem::entry_pending_exit) = exit;
    mem_u32(rdram, mem::entry_pending_offset) = offset;
    // Clearing the record wipes everything a caller might have set, so the fields below, and the
    // arrival and position MakeLoadExit adds, have to be written after it. It also leaves `look`
    // at 0, which TakeMapExit reads as no look point.
    zero_words(rdram, exit, mem::map_object::size);
    mem_u16(rdram, exit + mem::map_object_exit::map) = static_cast<uint16_t>(map);
    mem_u16(rdram, exit + mem::map_object_exit::x) = static_cast<uint16_t>(x);
    mem_u16(rdram, exit + mem::map_object_exit::z) = static_cast<uint16_t>(z);
    mem_u16(rdram, exit + mem::map_object::kind) = mem::map_object::kind_exit;
}

// The camera behind a party that arrived by a real exit, by the sky kind it arrived under.
void place_camera_behind(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t a, uint32_t b) {
    const float x = ld(rdram, actor + mem::actor::position), y = ld(rdram, actor + mem::actor::position + 4),
                z = ld(rdram, actor + mem::actor::position + 8);
    const float fx = ld(rdram, actor + mem::actor::facing), fz = ld(rdram, actor + mem::actor::facing + 4);
    // b starts as the look-at point: the party's position raised by the rig height.
    st(rdram, b, x);
    st(rdram, b + 4, y + ld(rdram, mem::exits_rig_height));
    st(rdram, b + 8, z);
    // Outside, the look-at point is set first because b is then reused for the eye. The rig's
    // ground direction becomes the party's facing times -1, and the eye is computed from that.
    if (mem_s16(rdram, mem::sky_state) != gr::sky_inside) {
        abi::call(CameraSetLookAt, rdram, ctx, mem::camera_rig, b);
        mem_u32(rdram, mem::camera_rig + mem::camera::ground_forward) = mem_u32(rdram, actor + mem::actor::facing);
        mem_u32(rdram, mem::camera_rig + mem::camera::ground_forward + 4) = mem_u32(rdram, actor + mem::actor::facing + 4);
        abi::call(Vec2Scale, rdram, ctx, mem::camera_rig + mem::camera::ground_forward, abi::float_bits(-1.0f));
        abi::call(CameraComputeEye, rdram, ctx, mem::camera_rig, b);
        abi::call(CameraSetEye, rdram, ctx, mem::camera_rig, b);
        return;
    }
    // Inside, the eye is placed directly, without CameraComputeEye. With a facing of (0, 1), z 100
    // and a back distance of 40, it stands at z 60, looking along the party's facing.
    const float back = ld(rdram, mem::exits_camera_back), rise = ld(rdram, mem::exits_camera_rise);
    st(rdram, a, x - fx * back);
    st(rdram, a + 4, y + rise);
    st(rdram, a + 8, z - fz * back);
    abi::call(CameraSetEye, rdram, ctx, mem::camera_rig, a);
    abi::call(CameraSetLookAt, rdram, ctx, mem::camera_rig, b);
}

}  // namespace

// A grid code holds the column in its high four bits and the row in its low four, each 0 to 2. The
// result is the same section seen from the new centre (x, z). With the centre going from x 5 to 6
// and z unchanged, code 0x21 gives 5 - 6 + 2 = 1 and becomes 0x11. Code 0x01 gives -1, which the
// 16-bit cast turns into 65535, so the one test against 2 catches both sides and centre_code is
// returned.
GAME_FUNC(RebaseGridCode) {
    const int32_t x = static_cast<int16_t>(abi::a0(ctx)), z = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t code = abi::a2(ctx) & 0xFF;
    const uint16_t xs = static_cast<uint16_t>(mem_s16(rdram, mem::section_grid_centre_x) - x + static_cast<int32_t>(code >> 4));
    const uint16_t zs = static_cast<uint16_t>(mem_s16(rdram, mem::section_grid_centre_z) - z + static_cast<int32_t>(code & 0xF));
    abi::ret(ctx, xs > 2 || zs > 2 ? gr::centre_code : static_cast<uint32_t>(xs << 4 | zs));
}

// Has to run while section_grid_centre_x and section_grid_centre_z still hold the old centre,
// since RebaseGridCode takes the difference from them. After the move the difference would be 0
// and codes in the 0 to 2 range would stay as they were.
GAME_FUNC(RebaseActorGridCodes) {
    const uint32_t x = abi::a0(ctx), z = abi::a1(ctx);
    const int32_t n = mem_s16(rdram, mem::world_actor_table);
    for (int32_t i = 0; i < n; i++) {
        const uint32_t a = mem_u32(rdram, mem::cell_table) + mem::actor::size * static_cast<uint32_t>(i);
        // Free slots are passed over, and so are actors whose keep_code is set: their code is left
        // as it stands.
        if (mem_s16(rdram, a + mem::actor::in_use) == 0 || mem_u8(rdram, a + mem::actor::keep_code) != 0) continue;
        mem_u8(rdram, a + mem::actor::code) = static_cast<uint8_t>(abi::call(RebaseGridCode, rdram, ctx, x, z, mem_u8(rdram, a + mem::actor::code)));
    }
}

GAME_FUNC(MakeEdgeExit) {
    const uint32_t map = abi::a0(ctx), x = abi::a1(ctx), z = abi::a2(ctx), offset = abi::a3(ctx);
    // The offset is copied to fixed memory because the exit is taken later. CheckLeaderLeftSection
    // passes a pointer into its own stack frame, which is gone by then.
    copy_words(rdram, offset, mem::exits_edge_offset, 12);
    make_exit(rdram, mem::exits_edge_exit, mem::exits_edge_offset, map, x, z);
}

// An exit to an exact position. The pending offset is 0, so TakeMapExit treats it as a real exit,
// and no_arrival makes it use the position stored here as its target.
GAME_FUNC(MakeLoadExit) {
    const uint32_t map = abi::a0(ctx), x = abi::a1(ctx), z = abi::a2(ctx), position = abi::a3(ctx);
    make_exit(rdram, mem::exits_load_exit, 0, map, x, z);
    mem_u16(rdram, mem::exits_load_exit + mem::map_object_exit::arrive) = no_arrival;
    copy_words(rdram, position, mem::exits_load_exit + mem::map_object::position, 12);
}

// Keeps the address of the exit, not a copy, so the record must stay in place until the exit is
// taken. The zero offset clears one left by an earlier edge crossing.
GAME_FUNC(RequestMapExit) {
    mem_u32(rdram, mem::entry_pending_exit) = abi::a0(ctx);
    mem_u32(rdram, mem::entry_pending_offset) = 0;
    // The fade-out starts unless one runs already, or the screen is black, past the first
    // frames of the world.
    const bool fresh = mem_u32(rdram, mem::frame_counter) - mem_u32(rdram, mem::entry_stamp) < recent_frames;
    // The frame difference is unsigned, so it stays right when the counter wraps past zero.
    if ((mem_u16(rdram, mem::fade_state) == fade_none && ld(rdram, mem::fade_level) > 0.0f) || fresh) {
        mem_u16(rdram, mem::fade_state) = fade_out;
        mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, mem::exits_fade_speed_word);
    }
}

// Adds one offset to the actor, the camera rig and the effect particles. They have to move
// together, or the view would jump against the party when the grid is re-centred.
GAME_FUNC(ShiftActorAndView) {
    const uint32_t offset = abi::a0(ctx), actor = abi::a1(ctx);
    for (uint32_t k = 0; k < 12; k += 4)
        st(rdram, actor + mem::actor::position + k, ld(rdram, actor + mem::actor::position + k) + ld(rdram, offset + k));
    if (mem_u16(rdram, actor + mem::actor::flags) & 1) abi::call_at(rdram, ctx, fn::SetCurrentActor, {actor});
    abi::call_at(rdram, ctx, fn::ShiftCameraRig, {mem::camera_rig, offset});
    abi::call_at(rdram, ctx, fn::ShiftEffectParticles, {mem::entry_effects, offset});
}

// Positions are measured from the corner of the centre section, so leaving it means x or z below 0
// or above the section's extent. A fall is handled first and returns, so no exit is made in that
// call.
GAME_FUNC(CheckLeaderLeftSection) {
    const uint32_t actor = abi::a0(ctx);
    const float y = ld(rdram, actor + mem::actor::position + 4);
    const bool fell = y < ld(rdram, mem::exits_lowest_height) ||
                      static_cast<double>(ld(rdram, actor + mem::actor::velocity + 4)) < ld64(rdram, mem::exits_lowest_speed);
    if (mem_u8(rdram, actor + mem::actor::no_fall_check) == 0 && fell) {
        // Out of the world: put back above the ground and placed again.
        st(rdram, actor + mem::actor::position + 4, ld(rdram, mem::exits_put_back_height));
        zero_words(rdram, actor + mem::actor::velocity, 12);
        // A result of 0 from PlaceActor gives the actor the put-back speed as its vertical
        // velocity, in place of the zero written above.
        if (abi::call_at(rdram, ctx, fn::PlaceActor, {actor, abi::float_bits(0.0f), 0, 0}) == 0)
            mem_u32(rdram, actor + mem::actor::velocity + 4) = mem_u32(rdram, mem::exits_put_back_speed);
        return;
    }
    const float w = ld(rdram, mem::section_grid_extent_x), d = ld(rdram, mem::section_grid_extent_z);
    const float x = ld(rdram, actor + mem::actor::position), z = ld(rdram, actor + mem::actor::position + 8);
    // Both borders count as inside: an actor exactly at 0 or at the full extent makes no exit.
    if (0.0f <= x && x <= w && 0.0f <= z && z <= d) return;
    int32_t sx = mem_s16(rdram, mem::section_grid_centre_x), sz = mem_s16(rdram, mem::section_grid_centre_z);
    StackFrame frame(ctx, 12);
    const uint32_t offset = frame.base();
    // Height and an axis that is not crossed keep an offset of 0.
    zero_words(rdram, offset, 12);
    // The offset carries the party to the matching place in the neighbour. With a width of 100, x
    // = -3 steps the section back by one and adds 100, giving 97 there; x = 104 steps forward and
    // gives 4. The z test is separate, so a corner can change both at once.
    if (x < 0.0f) {
        sx -= 1;
        st(rdram, offset, w);
    } else if (x > w) {
        sx += 1;
        st(rdram, offset, -w);
    }
    if (z < 0.0f) {
        sz -= 1;
        st(rdram, offset + 8, d);
    } else if (z > d) {
        sz += 1;
        st(rdram, offset + 8, -d);
    }
    abi::call(MakeEdgeExit, rdram, ctx, s16_word(mem_s16(rdram, mem::section_grid_map_id)), static_cast<uint32_t>(sx),
              static_cast<uint32_t>(sz), offset);
}

// An `offset` of 0 means a real exit, with arrival point, turn, new placement and camera.
// Otherwise it points to the edge crossing's shift, and those steps are skipped. `actor` may be 0,
// in which case the section is loaded but nobody is moved.
GAME_FUNC(TakeMapExit) {
    const uint32_t actor = abi::a0(ctx), exit = abi::a1(ctx), offset = abi::a2(ctx);
    const uint16_t arrive = mem_u16(rdram, exit + mem::map_object_exit::arrive), look = mem_u16(rdram, exit + mem::map_object_exit::look);
    // Read before the section is loaded, to be compared with the state afterwards.
    const int16_t sky_before = mem_s16(rdram, mem::sky_state);
    StackFrame frame(ctx, 48);
    const uint32_t delta = frame.base(), a = frame.base() + 16, b = frame.base() + 32;

    abi::call(AgeChartEntries, rdram, ctx);
    abi::call_at(rdram, ctx, fn::ClearContactCamera, {});
    const int16_t x = mem_s16(rdram, exit + mem::map_object_exit::x), z = mem_s16(rdram, exit + mem::map_object_exit::z);
    // Re-based on the old centre, before it moves.
    abi::call(RebaseActorGridCodes, rdram, ctx, s16_word(x), s16_word(z));
    abi::call(ShiftSoundSourceAreas, rdram, ctx, mem::sound_manager, s16_word(x), s16_word(z));
    mem_u16(rdram, mem::section_grid_map_id) = mem_u16(rdram, exit + mem::map_object_exit::map);
    mem_s16(rdram, mem::section_grid_centre_x) = x;
    mem_s16(rdram, mem::map_id_2) = -1;
    mem_s16(rdram, mem::section_grid_map_id_3) = -1;
    mem_s16(rdram, mem::section_grid_centre_z) = z;
    abi::call_at(rdram, ctx, fn::EnterArea, {s16_word(mem_s16(rdram, mem::section_grid_map_id)), 0xFFFFFFFFu, 0xFFFFFFFFu, 0});
    abi::call(CheckAmbientChange, rdram, ctx);
    // Set before LoadMapSection runs, and for real exits only; an edge crossing does not ask for
    // the flush.
    if (offset == 0) mem_u16(rdram, mem::section_grid_flush_request) = 1;
    abi::call(LoadMapSection, rdram, ctx, s16_word(x), s16_word(z));

    uint32_t ref = 0, look_ref = 0;
    bool explicit_offset = false;
    if (offset == 0) {
        // The sky state is read again here, after the load. A state that is neither inside nor
        // open leaves the camera mode alone.
        if (mem_s16(rdram, mem::sky_state) == gr::sky_inside) abi::call(CameraSetMode, rdram, ctx, mem::camera_rig, 1);
        if (mem_s16(rdram, mem::sky_state) == gr::sky_open) abi::call(CameraSetMode, rdram, ctx, mem::camera_rig, 0);
        const uint32_t record = mem_u32(rdram, mem::current_map);
        // An arrival point the section does not hold: the party arrives at the exit itself.
        uint32_t target = exit + mem::map_object::position;
        if (arrive != no_arrival) {
            ref = abi::call(FindRefPoint, rdram, ctx, record, arrive);
            if (ref != 0) target = ref + mem::map_object::position;
        }
        if (look != 0) look_ref = abi::call(FindRefPoint, rdram, ctx, record, look);
        if (actor != 0) {
            // The shift that brings the actor to the target, on the ground plane only. Target (50,
            // 8, 20) and actor (10, 3, 60) give (40, 0, -40); the height is settled by PlaceActor
            // further down.
            abi::call(Vec3Sub, rdram, ctx, delta, target, actor + mem::actor::position);
            st(rdram, delta + 4, 0.0f);
            if (ref != 0) {
                const uint32_t facing = ref + mem::map_object_ref_point::facing;
                // The point's facing is flattened and normalized in its own record. The actor is
                // then turned the opposite way, but a facing that is too short has no usable
                // direction and leaves the actor as it was.
                st(rdram, facing + 4, 0.0f);
                abi::call(Vec3Normalize, rdram, ctx, facing);
                if (static_cast<double>(call_f(rdram, ctx, Vec3Length, {facing})) > ld64(rdram, mem::exits_shortest_facing))
                    abi::call(Vec2Set, rdram, ctx, actor + mem::actor::facing, abi::float_bits(-ld(rdram, facing)),
                              abi::float_bits(-ld(rdram, facing + 8)));
            }
        }
    } else {
        copy_words(rdram, offset, delta, 12);
        explicit_offset = true;
    }

    if (actor != 0) {
        abi::call(ShiftActorAndView, rdram, ctx, delta, actor);
        const float height = ref != 0 ? ld(rdram, ref + mem::map_object::position + 4) : ld(rdram, actor + mem::actor::position + 4);
        if (!explicit_offset) {
            // PlaceActor is given the wanted height relative to the actor's current one. If that
            // returns 0, it is called again with no lift and its third argument 0.
            const float lift = height - ld(rdram, actor + mem::actor::height);
            if (abi::call_at(rdram, ctx, fn::PlaceActor, {actor, abi::float_bits(lift), 1, 0}) == 0)
                abi::call_at(rdram, ctx, fn::PlaceActor, {actor, abi::float_bits(0.0f), 0, 0});
            mem_u32(rdram, mem::exits_place_word) = 0;
            abi::call(EmittersReleaseLive, rdram, ctx, mem::entry_effects);
        }
        abi::call(PlaceSetPosition, rdram, ctx, mem::camera_rig, actor + mem::actor::position);
    }

    if (look_ref != 0)
        abi::call(CameraSetEye, rdram, ctx, mem::camera_rig, look_ref + mem::map_object::position);
    else if (actor != 0 && offset == 0)
        place_camera_behind(rdram, ctx, actor, a, b);
    mem_u16(rdram, mem::exits_rig_settle) = settle_after_exit;
    // After a real exit the slots are shown at once; an edge crossing leaves their fade as it is.
    if (offset == 0)
        for (uint32_t k = 0; k < mem::map_section_slot::count; k++) mem_u8(rdram, mem::section_grid_slots + mem::map_section_slot::size * k + mem::map_section_slot::fade) = gr::fully_shown;

    const int16_t sky_after = mem_s16(rdram, mem::sky_state);
    if (sky_after != sky_before) {
        abi::call_at(rdram, ctx, fn::SetHudShownB, {sky_after != gr::sky_inside ? 1u : 0u});
        abi::call_at(rdram, ctx, fn::SetHudShownA, {sky_after != gr::sky_inside ? 1u : 0u});
    }
    if (mem_u32(rdram, mem::map_screen) != 0) {
        const uint32_t leader = mem_u32(rdram, mem::field_state);
        if (leader != 0) copy_words(rdram, leader + mem::actor::position, mem::exits_map_screen_position, 12);
        abi::call_at(rdram, ctx, fn::func_8004AF0C,
             {mem::map_screen, s16_word(mem_s16(rdram, mem::section_grid_centre_x)), s16_word(mem_s16(rdram, mem::section_grid_centre_z))});
    }
}

}  // namespace game
