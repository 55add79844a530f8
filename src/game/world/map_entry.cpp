// Entering and leaving a map: the party's actor built and put where it stood (or placed on
// the ground the first time), the HUD, the world and a fade-in; leaving stores the party's
// place and tears all of it down. Also the field picture the menu and save screens show, the
// party sent to a fixed map's marker, and a view's points re-expressed by map cell.
#include "assets/assets.h"
#include "characters/characters.h"
#include "events/events.h"
#include "heap/heap.h"
#include "interaction/interaction.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "save/save.h"
#include "video/video.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::field;
namespace fr = mem::field_record;
namespace vr = mem::view_record;

// Moves the party on and off a map through the shared field_state record and the entry_point
// place. LeaveMap records the actor's place in entry_point before despawning it, and EnterMap puts
// the new actor back there once the entered flag is set. The remaining routines stand apart from
// that pair: one captures the screen into a picture kept between calls, one looks up a trigger in
// a loaded map and starts its map event, and one splits a view into a cell number and positions
// relative to that cell.
uint16_t& fs_half(uint8_t* rdram, uint32_t off) { return mem_u16(rdram, mem::field_state + off); }

}  // namespace

// Builds the world before the actor, places the actor, and starts the fade last. The entered flag
// picks between restoring the stored place and a first placement, so it may only be set after both
// uses below.
GAME_FUNC(EnterMap) {
    mem_u32(rdram, mem::field_on_map) = 1;
    abi::call_at(rdram, ctx, fn::SetAnimationSlotCount, {mem_u16(rdram, mem::streaming_hold) != 0 ? 3u : 1u});
    fs_half(rdram, fr::hud) = 1;
    abi::call_at(rdram, ctx, fn::func_8004B6F0, {mem::map_screen, 1});
    for (uint32_t f : hud_set_up) abi::call_at(rdram, ctx, f, {});
    abi::call(sprintf, rdram, ctx, mem::text_buffer, mem::field_entry_format);
    abi::call_at(rdram, ctx, fn::InitRoamingGroupTable, {mem::map_object_groups, 39});
    abi::call(EnterWorld, rdram, ctx, 0, s16_word(static_cast<int16_t>(fs_half(rdram, fr::entered))));
    mem_u8(rdram, mem::field_action) = act_walk;
    // A one-time request: it replaces the walk action set just above and is cleared, so the next
    // entry walks again.
    if (mem_u32(rdram, mem::field_first_action_menu) != 0) {
        mem_u8(rdram, mem::field_action) = 7;
        mem_u32(rdram, mem::field_first_action_menu) = 0;
    }

    // The first two arguments are floats and travel in registers 12 and 14; the two zeros in the
    // list only fill their integer places. The third, 0x41200000, is the bit pattern of 10.0f.
    recomp::set_fpr_float(ctx, 12, word_float(mem_u32(rdram, mem::field_state + fr::spawn)));
    recomp::set_fpr_float(ctx, 14, ld(rdram, mem::entry_x));
    const uint32_t a = call_game(rdram, ctx, SpawnActor,
                                 {0, 0, 0x41200000u, mem_u32(rdram, mem::entry_z), mem_u32(rdram, mem::field_state + fr::asset)});
    // LeaveMap takes the actor from the first word of field_state, which fits only while leader is
    // at offset 0.
    mem_u32(rdram, mem::field_state + fr::leader) = a;
    mem_u8(rdram, a + mem::actor::keep_code) = 1;

    const uint32_t place = mem::entry_point;
    if (fs_half(rdram, fr::entered) != 0) {
        // Facing and wanted facing get the same two words, so the actor has no turn left to make
        // on arrival.
        mem_u32(rdram, a + mem::actor::facing) = mem_u32(rdram, place + mem::map_point::facing);
        mem_u32(rdram, a + mem::actor::wanted_facing) = mem_u32(rdram, place + mem::map_point::facing);
        mem_u32(rdram, a + mem::actor::facing + 4) = mem_u32(rdram, place + mem::map_point::facing + 4);
        mem_u32(rdram, a + mem::actor::wanted_facing + 4) = mem_u32(rdram, place + mem::map_point::facing + 4);
        copy_words(rdram, place + mem::map_point::position, a + mem::actor::position, 12);
        abi::call(CameraSetEye, rdram, ctx, mem::camera_rig, place + mem::map_point::eye);
        abi::call(CameraSetLookAt, rdram, ctx, mem::camera_rig, a + mem::actor::position);
    } else {
        // On a first entry the eye is set from the position before PlaceActor runs, while the
        // rig's goal and the sky's aim are copied afterwards and so follow the placed position.
        abi::call(CameraSetEye, rdram, ctx, mem_u32(rdram, mem::field_rig_pointer), a + mem::actor::position);
        abi::call(PlaceActor, rdram, ctx, a, 0, 0, 0);
        abi::call(Vec3Copy, rdram, ctx, a + mem::actor::position, mem::field_rig_goal);
        abi::call(Vec3Copy, rdram, ctx, a + mem::actor::position, mem::sky_aim);
        mem_u16(rdram, mem::exits_rig_settle) = 1;
    }
    abi::call(SetCurrentActor, rdram, ctx, a);
    mem_u16(rdram, mem::exits_rig_settle) = 1;
    // The place is recorded only now, when either branch has settled the position, and the map
    // points are reset from it afterwards.
    abi::call(RecordMapPoint, rdram, ctx, a, place);
    abi::call(ResetMapPoints, rdram, ctx, place);

    // The loop skips the first busy word and includes the last. The first survives the entry
    // unless its flag asks for clearing, and that flag works once.
    for (uint32_t off = fr::busy_first + 4; off <= fr::busy_last; off += 4) mem_u32(rdram, mem::field_state + off) = 0;
    if (mem_u32(rdram, mem::field_clear_first_busy) != 0) {
        mem_u32(rdram, mem::field_state + fr::busy_first) = 0;
        mem_u32(rdram, mem::field_clear_first_busy) = 0;
    }
    mem_u32(rdram, mem::field_state + fr::message) = 0;

    fs_half(rdram, fr::entered) = 1;
    // With from_black at zero the fade continues from its current level. The flag is set again
    // right after, so that exception holds for one entry.
    if (fs_half(rdram, fr::from_black) != 0) st(rdram, mem::fade_level, 0.0f);
    fs_half(rdram, fr::from_black) = 1;
    mem_u16(rdram, mem::fade_state) = fade_in;
    mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, mem::field_entry_speed);
}

// Takes the map down roughly in reverse: load queue, stored place, HUD, actor, world, sounds,
// groups. The entered flag is left alone, so the next EnterMap restores the place stored here.
GAME_FUNC(LeaveMap) {
    const bool keep = (abi::a0(ctx) & 0xFFFF) != 0;
    abi::call(ProcessAssetLoadQueue, rdram, ctx, mem::load_queue, 1);
    // Must come before DespawnActor, because it reads the place from the live actor.
    abi::call(RecordMapPoint, rdram, ctx, mem_u32(rdram, mem::field_state), mem::entry_point);
    for (uint32_t f : hud_tear_down) abi::call_at(rdram, ctx, f, {});
    abi::call(DespawnActor, rdram, ctx, mem_u32(rdram, mem::field_state));
    mem_u32(rdram, mem::field_state) = 0;
    // LeaveWorld gets 1 only when the field action is 11 and the caller's low 16 bits are zero; a
    // nonzero argument forces 0.
    abi::call(LeaveWorld, rdram, ctx, mem_u8(rdram, mem::field_action) == 11 && !keep ? 1 : 0);
    abi::call_at(rdram, ctx, fn::events::StopAllSounds, {mem::sound_manager, 1});
    // The groups are released while their table still exists, and the table is freed after that.
    abi::call_at(rdram, ctx, fn::ReleaseAllRoamingGroups, {mem::map_object_groups});
    abi::call_at(rdram, ctx, fn::FreeRoamingGroupTable, {mem::map_object_groups});
    abi::call(SetUpSky, rdram, ctx, 2, 0, 0);
    mem_u32(rdram, mem::field_state) = 0;
    // Cleared last, so the calls above still run with the field marked as on a map.
    mem_u32(rdram, mem::field_on_map) = 0;
}

// Returns 1 once the screen is captured and 0 when the heap lacks room. The record and its texels
// are allocated on the first success and reused after that, without checking the heap again.
GAME_FUNC(CaptureFieldPicture) {
    uint32_t record = mem_u32(rdram, mem::field_picture);
    if (record == 0) {
        if (abi::call(HeapLargestFree, rdram, ctx) < picture_least_block) {
            abi::ret(ctx, 0);
            return;
        }
        record = abi::call(HeapAlloc, rdram, ctx, mem::image_item::size, mem::world_tag, 0);
        mem_u32(rdram, mem::field_picture) = record;
        // Allocating the record may have cut into the largest block, so the room for the texels is
        // measured again. On failure the record is freed and its pointer cleared; otherwise the
        // next call would take the stale pointer for a finished picture.
        if (abi::call(HeapLargestFree, rdram, ctx) <= picture_room) {
            abi::call(HeapFree, rdram, ctx, record, mem::world_tag, 0);
            mem_u32(rdram, mem::field_picture) = 0;
            abi::ret(ctx, 0);
            return;
        }
        mem_u16(rdram, record + mem::image_item::format) = 2;
        mem_u16(rdram, record + mem::image_item::width) = 320;
        mem_u16(rdram, record + mem::image_item::height) = 240;
        mem_u16(rdram, record + mem::image_item::spare) = 0;
        mem_u32(rdram, record + mem::image_item::palette) = 0;
        // The size must cover the 320 by 240 texels that CaptureScreen writes below.
        mem_u32(rdram, record + mem::image_item::texels) = abi::call(HeapAlloc, rdram, ctx, picture_bytes, mem::world_tag, 0);
    }
    abi::call(CaptureScreen, rdram, ctx, mem_u32(rdram, record + mem::image_item::texels), 320, 240, 16);
    abi::call(TakeSavePicture, rdram, ctx);
    abi::ret(ctx, 1);
}

// A map without the marker leaves the walk state as it is (the asset is still released).
GAME_FUNC(SendPartyToMapMarker) {
    const uint32_t item = abi::call(LoadBundleResource, rdram, ctx, marker_asset);
    const uint32_t map = item + grid::record_offset;
    const uint32_t count = mem_u16(rdram, map + mem::section_record::object_count), objects = mem_u32(rdram, map + mem::section_record::objects);
    const uint32_t key = mem_u32(rdram, mem::field_marker_key);
    uint32_t marker = 0;
    // Stops at the first trigger whose target equals the key, so later duplicates are ignored.
    // With no objects or no match, marker stays 0.
    for (uint32_t i = 0; i < count && marker == 0; i++) {
        const uint32_t o = objects + mem::map_object::size * i;
        if (mem_u16(rdram, o + mem::map_object::kind) == mem::map_object::kind_trigger && mem_u16(rdram, o + mem::map_object_trigger::target) == key) marker = o;
    }
    // The healing and the change of fight state happen whether or not a marker was found. Two
    // loads lead to the member: party_record holds a pointer, and the first word there is the
    // member.
    heal_fully(rdram, ctx, mem_u32(rdram, mem_u32(rdram, mem::party_record)));
    if (mem_u8(rdram, mem::game_mode) == mode_fight) mem_u8(rdram, mem::fight_state) = 21;
    if (marker != 0) {
        // Map and section numbers are sign-extended, so a stored -1 reaches the event as -1 and
        // not as 65535. Target and entry are passed unsigned.
        const auto s16 = [&](uint32_t off) { return s16_word(mem_s16(rdram, marker + off)); };
        call_game(rdram, ctx, StartMapEvent,
                  {mem_u16(rdram, marker + mem::map_object_trigger::target), mem_u16(rdram, marker + mem::map_object_trigger::entry),
                   s16(mem::map_object_trigger::map), s16(mem::map_object_trigger::section_x), s16(mem::map_object_trigger::section_z), 0x7FFF});
    }
    // The marker points into this asset, so it can be released only after the event's arguments
    // have been read.
    abi::call(FreeBundleResource, rdram, ctx, item);
}

// Keeps both points as given, then stores them relative to the cell holding the second one, which
// becomes the camera's aim; the first becomes its eye. A changed cell also makes an edge exit,
// even without a camera.
GAME_FUNC(PlaceViewInCell) {
    const uint32_t v = abi::a0(ctx), cam = abi::a1(ctx), first = abi::a2(ctx), second = abi::a3(ctx);
    // The old cell is read before it is overwritten, as the comparison and the shift below need
    // it.
    const int16_t old_x = mem_s16(rdram, v + vr::cell_x), old_z = mem_s16(rdram, v + vr::cell_z);
    abi::call(Vec3Copy, rdram, ctx, first, v + vr::first);
    abi::call(Vec3Copy, rdram, ctx, second, v + vr::second);
    const float w = ld(rdram, mem::section_grid_extent_x), d = ld(rdram, mem::section_grid_extent_z);
    const auto cells = [](float along, float size) { return static_cast<int16_t>(recomp::trunc_w_s(along / size)); };
    // The division truncates toward zero. With an extent of 32, 70 gives cell 2 and leaves 6, -40
    // gives -1 and leaves -8, and -10 stays in cell 0 as -10.
    const int16_t dx = cells(ld(rdram, second), w), dz = cells(ld(rdram, second + 8), d);
    const float shift_x = w * static_cast<float>(dx), shift_z = d * static_cast<float>(dz);
    st(rdram, v + vr::second_cell, ld(rdram, second) - shift_x);
    mem_u32(rdram, v + vr::second_cell + 4) = mem_u32(rdram, second + 4);
    st(rdram, v + vr::second_cell + 8, ld(rdram, second + 8) - shift_z);
    // The first point takes the second's shift, not one of its own, so the vector between them is
    // kept. It may therefore fall outside the cell: 60 less 64 is -4.
    st(rdram, v + vr::first_cell, ld(rdram, first) - shift_x);
    mem_u32(rdram, v + vr::first_cell + 4) = mem_u32(rdram, first + 4);
    st(rdram, v + vr::first_cell + 8, ld(rdram, first + 8) - shift_z);
    const int16_t new_x = static_cast<int16_t>(mem_u16(rdram, v + vr::base_x) + dx);
    const int16_t new_z = static_cast<int16_t>(mem_u16(rdram, v + vr::base_z) + dz);
    mem_s16(rdram, v + vr::cell_x) = new_x;
    mem_s16(rdram, v + vr::cell_z) = new_z;
    if (new_x != old_x || new_z != old_z) {
        StackFrame frame(ctx, 16);
        const uint32_t shift = frame.base();
        // The shift runs from new to old: going from cell 3 to 5 with an extent of 32 gives -64,
        // the amount by which old positions move in the new cell's terms.
        st(rdram, shift, static_cast<float>(old_x - new_x) * w);
        st(rdram, shift + 4, 0.0f);
        st(rdram, shift + 8, static_cast<float>(old_z - new_z) * d);
        abi::call(MakeEdgeExit, rdram, ctx, s16_word(mem_s16(rdram, mem::section_grid_map_id)), s16_word(new_x), s16_word(new_z), shift);
    }
    if (cam == 0) return;
    abi::call(CameraSetLookAt, rdram, ctx, cam, v + vr::second_cell);
    abi::call(CameraSetEye, rdram, ctx, cam, v + vr::first_cell);
    const uint32_t diff = cam + mem::camera::forward;
    abi::call(Vec3Sub, rdram, ctx, diff, cam + mem::camera::look_at, cam + mem::camera::eye);
    // The x and z of the view direction are normalised apart from the full vector, so the ground
    // direction has length 1 whatever the pitch. A difference of (0, -4, 3) gives (0, -0.8, 0.6)
    // and, on the ground, (0, 1).
    abi::call(Vec2Set, rdram, ctx, cam + mem::camera::ground_forward, mem_u32(rdram, diff), mem_u32(rdram, diff + 8));
    abi::call(Vec3Normalize, rdram, ctx, diff);
    abi::call(Vec2Normalize, rdram, ctx, cam + mem::camera::ground_forward);
}

}  // namespace game
