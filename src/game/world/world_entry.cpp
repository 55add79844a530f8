// Entering and leaving the world: the world's records set up for its kind, the party's grid
// loaded, the camera placed, and all of it torn down again. While walking the party's place
// is remembered in a ring of map points, where entering can resume. The map's ambient sound
// loops at the world's ambient level and changes when another one is asked for.
#include "assets/assets.h"
#include "audio/audio.h"
#include "world/hooks.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/hud.h"

namespace game {
namespace {

using namespace world;
using namespace world::entry;
namespace am = mem::ambient_sound;

// Actor capacity, camera rig mode and effect capacity of a world kind.
struct Capacities {
    uint32_t actors, rig_mode, effects;
};
// The array is indexed by the kind argument of EnterWorld, so it must have an entry for each kind
// its range check lets through. Kind 1 trades actors for effects: 14 actors and 96 effects against
// 40 and 64 for kind 0. Kind 2 has no actors at all and is the one kind with a rig mode other than
// 0.
constexpr Capacities kKinds[3] = {{40, 0, 64}, {14, 0, 96}, {0, rig_mode_kind2, 16}};

// Copies a whole map point record. The source comes first and the destination second, as with
// copy_words.
void copy_point(uint8_t* rdram, uint32_t from, uint32_t to) { copy_words(rdram, from, to, mem::map_point::size); }

// Takes the three map ids from memory instead of from parameters, so a caller that wants other ids
// must store them before this call. The ambient check comes last and stops the running sound if a
// different one is requested by then.
void set_map_ids(uint8_t* rdram, recomp_context* ctx) {
    abi::call_at(rdram, ctx, fn::EnterArea,
         {s16_word(mem_s16(rdram, mem::section_grid_map_id)), s16_word(mem_s16(rdram, mem::map_id_2)),
          s16_word(mem_s16(rdram, mem::section_grid_map_id_3)), 0});
    abi::call(CheckAmbientChange, rdram, ctx);
}

}  // namespace

// Takes the world kind in a0 and a resume flag in a1. A fresh entry uses the map ids and grid
// centre already in memory, while a resuming one first overwrites them from the saved map point.
// The steps build on each other: ids and centre must be final before the section is loaded, and
// the leader is looked up only after that load. Each successful entry has to be paired with
// LeaveWorld, which clears the active flag tested here.
GAME_FUNC(EnterWorld) {
    const int16_t kind = static_cast<int16_t>(abi::a0(ctx));
    const bool resume = static_cast<int16_t>(abi::a1(ctx)) != 0;
    // The frame holds a copy of the effect textures followed by a 12-byte eye vector. Both are
    // handed to game functions by address, so they must lie in game memory and not in C++ locals.
    StackFrame frame(ctx, effect_textures_size + 12);
    const uint32_t textures = frame.base(), eye = frame.base() + effect_textures_size;
    copy_words(rdram, mem::entry_effect_textures, textures, effect_textures_size);
    zero_words(rdram, eye, 12);

    // These values remain for a kind outside 0 to 2, which goes on through the set-up and ends in
    // crash_from at the switch below. The effect default also remains for a valid kind while
    // streaming is held.
    Capacities c{0, 0, effects_default};
    mem_u16(rdram, mem::entry_cleared_on_entry) = 0;
    // RecordMapPoint does nothing while this flag is zero, so entering a world turns the recording
    // of map points on.
    mem_u16(rdram, mem::recording) = 1;
    mem_u32(rdram, mem::entry_stamp) = mem_u32(rdram, mem::frame_counter);
    // A second entry without LeaveWorld in between ends here, before the tables and systems below
    // are set up over those of the world that is still active.
    if (mem_u16(rdram, mem::entry_world_active) != 0) crash_from(rdram, ctx, fn::EnterWorld);
    mem_u16(rdram, mem::entry_world_active) = 1;
    mem_s16(rdram, mem::entry_world_kind) = kind;

    abi::call(AllocSurfaceTables, rdram, ctx);
    abi::call(SetGlobalContactHandler, rdram, ctx, fn::OnTouchSectionPart);
    mem_u32(rdram, mem::entry_pending_exit) = 0;
    mem_u32(rdram, mem::entry_pending_offset) = 0;
    abi::call_at(rdram, ctx, fn::ClearWeather, {mem::section_grid_weather});
    abi::call_at(rdram, ctx, fn::InitCameraDirector, {mem::camera_director});

    if (kind >= 0 && kind <= 2) {
        c.actors = kKinds[kind].actors;
        c.rig_mode = kKinds[kind].rig_mode;
        // Held streaming keeps every effect slot the system has.
        if (mem_u16(rdram, mem::streaming_hold) == 0) c.effects = kKinds[kind].effects;
    }

    const uint32_t point = mem::entry_point;
    if (!resume) {
        set_map_ids(rdram, ctx);
    } else {
        // A zero index is what ResetMapPoints leaves, and then entry_point is used as it stands.
        // Otherwise FindMapPoint is asked for a record by the x, z and map of entry_point. One
        // that is found replaces entry_point completely, so everything restored below comes from
        // it; a result of 0 leaves entry_point unchanged.
        if (mem_u16(rdram, mem::entry_point_index) != 0) {
            const uint32_t found = call_game(
                rdram, ctx, FindMapPoint,
                {point, s16_word(mem_s16(rdram, point + mem::map_point::x)), s16_word(mem_s16(rdram, point + mem::map_point::z)),
                 s16_word(mem_s16(rdram, point + mem::map_point::map)), 0});
            if (found != 0) copy_point(rdram, found, point);
        }
        // The ids must be written back before set_map_ids, which reads them from these same
        // places. The centre stored with them is what LoadMapSection receives further down.
        mem_u16(rdram, mem::section_grid_map_id) = mem_u16(rdram, point + mem::map_point::map);
        mem_u16(rdram, mem::map_id_2) = mem_u16(rdram, point + mem::map_point::map_2);
        mem_u16(rdram, mem::section_grid_map_id_3) = mem_u16(rdram, point + mem::map_point::map_3);
        mem_u16(rdram, mem::section_grid_centre_x) = mem_u16(rdram, point + mem::map_point::x);
        mem_u16(rdram, mem::section_grid_centre_z) = mem_u16(rdram, point + mem::map_point::z);
        set_map_ids(rdram, ctx);
        // Only the first and third words of the position are taken over, at offsets 0 and 8. The
        // height at offset 4 is left out.
        mem_u32(rdram, mem::entry_x) = mem_u32(rdram, point + mem::map_point::position);
        mem_u32(rdram, mem::entry_z) = mem_u32(rdram, point + mem::map_point::position + 8);
    }

    abi::call_at(rdram, ctx, fn::InitActorTable, {mem::camera_rig, c.actors, actor_table_mode});
    call_game(rdram, ctx, ParticleSystemCreate,
              {mem::entry_effects, mem_u32(rdram, mem::current_map), c.effects, effect_texture_count, textures});
    abi::call(ResetSectionSlots, rdram, ctx);
    // The flush request has to be set before LoadMapSection is called, since it is raised for that
    // load.
    mem_u16(rdram, mem::section_grid_flush_request) = 1;
    abi::call(LoadMapSection, rdram, ctx, s16_word(mem_s16(rdram, mem::section_grid_centre_x)), s16_word(mem_s16(rdram, mem::section_grid_centre_z)));

    const uint32_t leader = mem_u32(rdram, mem::field_state);
    const uint32_t record = mem_u32(rdram, mem::current_map);
    if (!resume) {
        // A fresh entry has no saved eye, so the rig starts from the zeroed vector in the stack
        // frame. If the block below runs, the order matters: the look-at point is set first, then
        // CameraComputeEye gets the same vector that is passed on to CameraSetEye.
        abi::call_at(rdram, ctx, fn::InitCameraRig, {mem::camera_rig, record, eye, c.rig_mode});
        if (leader != 0 && mem_u16(rdram, leader + mem::actor::in_use) == 0) {
            abi::call(CameraSetLookAt, rdram, ctx, mem::camera_rig, leader + mem::actor::position);
            abi::call(CameraComputeEye, rdram, ctx, mem::camera_rig, eye);
            abi::call(CameraSetEye, rdram, ctx, mem::camera_rig, eye);
        }
    } else {
        // Resuming starts the rig from the eye saved in the map point, so no eye is computed here.
        // The leader gets back its two facing words, but its position is only read, as the point
        // to look at.
        abi::call_at(rdram, ctx, fn::InitCameraRig, {mem::camera_rig, record, point + mem::map_point::eye, c.rig_mode});
        if (leader != 0) {
            mem_u32(rdram, leader + mem::actor::facing) = mem_u32(rdram, point + mem::map_point::facing);
            mem_u32(rdram, leader + mem::actor::facing + 4) = mem_u32(rdram, point + mem::map_point::facing + 4);
            abi::call(CameraSetLookAt, rdram, ctx, mem::camera_rig, leader + mem::actor::position);
        }
    }
    abi::call_at(rdram, ctx, fn::func_8004DA20, {mem::entry_map_lights});

    // Kind 0 has a separate value for each of the two settings, kind 1 uses one value for both,
    // and kind 2 sets both to zero. A new kind needs a case here as well as a row in kKinds.
    switch (kind) {
        case 0:
            mem_u32(rdram, mem::entry_effect_b) = mem_u32(rdram, mem::entry_effect_kind0_b);
            mem_u32(rdram, mem::entry_effect_a) = mem_u32(rdram, mem::entry_effect_kind0_a);
            break;
        case 1:
            mem_u32(rdram, mem::entry_effect_b) = mem_u32(rdram, mem::entry_effect_kind1);
            mem_u32(rdram, mem::entry_effect_a) = mem_u32(rdram, mem::entry_effect_kind1);
            break;
        case 2:
            st(rdram, mem::entry_effect_b, 0.0f);
            st(rdram, mem::entry_effect_a, 0.0f);
            break;
        default: crash_from(rdram, ctx, fn::EnterWorld);
    }

    // The map view is touched only when the first word of map_screen is nonzero. It gets the
    // leader's position if there is a leader, and is told the current grid centre in either case.
    if (mem_u32(rdram, mem::map_screen) != 0) {
        if (leader != 0) copy_words(rdram, leader + mem::actor::position, mem::map_screen + mem::map_view::x, 12);
        abi::call_at(rdram, ctx, fn::func_8004AF0C,
             {mem::map_screen, s16_word(mem_s16(rdram, mem::section_grid_centre_x)), s16_word(mem_s16(rdram, mem::section_grid_centre_z))});
    }
}

// A nonzero a0 leaves the ambient sound playing, so its item, slot and handle stay valid for
// UpdateAmbientSound after the world is gone. The load queue is processed before anything is
// freed. Calling this without a preceding EnterWorld ends in crash_from.
GAME_FUNC(LeaveWorld) {
    const uint16_t keep = static_cast<uint16_t>(abi::a0(ctx));
    hooks::world::morva_flush_far_props(rdram, ctx);
    abi::call(ProcessAssetLoadQueue, rdram, ctx, mem::load_queue, 1);
    if (mem_u16(rdram, mem::entry_world_active) == 0) crash_from(rdram, ctx, fn::LeaveWorld);
    mem_u16(rdram, mem::entry_world_active) = 0;
    // The argument 1 also forgets which sound was current. Without that, a later request for the
    // same sound would count as no change and would not start it again.
    if (keep == 0) abi::call(StopAmbientSound, rdram, ctx, 1);
    abi::call(ParticleSystemDestroy, rdram, ctx, mem::entry_effects);
    abi::call_at(rdram, ctx, fn::StopWeather, {mem::section_grid_weather});
    abi::call(FreeAllMapSections, rdram, ctx);
    abi::call_at(rdram, ctx, fn::FreeCameraDirector, {mem::camera_director});
    abi::call_at(rdram, ctx, fn::ClearCurrentActor, {});
    abi::call_at(rdram, ctx, fn::FreeActorTable, {});
    abi::call_at(rdram, ctx, fn::LightsClearAll, {mem::entry_map_lights});
    abi::call(FreeSurfaceTables, rdram, ctx);
    abi::call_at(rdram, ctx, fn::SetUpSky, {2, 0, 0});
}

// Fills each slot of the ring with the record at a0, so a lookup cannot meet a leftover point from
// before the reset. The zeroed index makes a resuming EnterWorld skip the lookup and use
// entry_point directly.
GAME_FUNC(ResetMapPoints) {
    const uint32_t point = abi::a0(ctx);
    mem_u16(rdram, mem::entry_point_spare) = 0;
    mem_u16(rdram, mem::entry_point_index) = 0;
    mem_u16(rdram, mem::entry_point_countdown) = 0;
    for (uint32_t i = 0; i < point_count; i++) copy_point(rdram, point, mem::entry_points + mem::map_point::size * i);
}

// Writes the current place into the record at a1, which the caller chooses; the ring index is not
// advanced here. The fields are those a resuming EnterWorld reads back, so the two must be changed
// together. With recording off the record keeps its old contents.
GAME_FUNC(RecordMapPoint) {
    const uint32_t leader = abi::a0(ctx), point = abi::a1(ctx);
    if (mem_u16(rdram, mem::recording) == 0) return;
    mem_u16(rdram, point + mem::map_point::x) = mem_u16(rdram, mem::section_grid_centre_x);
    mem_u16(rdram, point + mem::map_point::z) = mem_u16(rdram, mem::section_grid_centre_z);
    mem_u16(rdram, point + mem::map_point::map) = mem_u16(rdram, mem::section_grid_map_id);
    mem_u16(rdram, point + mem::map_point::map_2) = mem_u16(rdram, mem::map_id_2);
    mem_u16(rdram, point + mem::map_point::map_3) = mem_u16(rdram, mem::section_grid_map_id_3);
    if (leader != 0) {
        copy_words(rdram, leader + mem::actor::position, point + mem::map_point::position, 12);
        copy_words(rdram, leader + mem::actor::facing, point + mem::map_point::facing, 8);
    } else {
        // Without a leader the record still gets defined values: the origin as position, and (1,
        // 0) as facing, which is a direction of length one where two zeros would be none.
        zero_words(rdram, point + mem::map_point::position, 12);
        st(rdram, point + mem::map_point::facing, 1.0f);
        st(rdram, point + mem::map_point::facing + 4, 0.0f);
    }
    copy_words(rdram, mem::camera_rig + mem::camera::eye, point + mem::map_point::eye, 12);
}

// A nonzero item marks a loaded sound. With a0 zero only the sound is ended and the request
// survives, which lets UpdateAmbientSound start the next one; with a0 nonzero the whole record is
// cleared.
GAME_FUNC(StopAmbientSound) {
    const uint16_t forget = static_cast<uint16_t>(abi::a0(ctx));
    if (mem_u32(rdram, mem::entry_ambient + am::item) != 0) {
        // The slot is stopped before the item is released, because the sound was started on data
        // reached through that item.
        abi::call(StopSoundSlot, rdram, ctx, mem_u8(rdram, mem::entry_ambient + am::slot), mem_u32(rdram, mem::entry_ambient + am::handle));
        abi::call(ReleaseItemGroup, rdram, ctx, mem_u32(rdram, mem::entry_ambient + am::item));
        // Clearing the item keeps a second stop from releasing it twice, and keeps
        // UpdateAmbientSound from setting the volume of a stopped slot.
        mem_u32(rdram, mem::entry_ambient + am::item) = 0;
    }
    if (forget == 0) return;
    mem_u16(rdram, mem::entry_ambient + am::requested) = 0;
    mem_u16(rdram, mem::entry_ambient + am::current) = 0;
    mem_u32(rdram, mem::entry_ambient + am::handle) = 0;
    mem_u8(rdram, mem::entry_ambient + am::slot) = 0;
}

// Only stops the old sound and leaves the request in place. With 3 current and 7 requested, sound
// 3 ends here and UpdateAmbientSound later loads 7. A request of 0 means nothing was asked for,
// and held streaming puts the stop off.
GAME_FUNC(CheckAmbientChange) {
    const int16_t requested = mem_s16(rdram, mem::entry_ambient + am::requested);
    if (mem_u16(rdram, mem::streaming_hold) == 0 && requested != 0 && requested != mem_s16(rdram, mem::entry_ambient + am::current))
        abi::call(StopAmbientSound, rdram, ctx, 0);
}

// Carries out a pending request, then sets the volume of whatever is loaded on every call. A
// negative request means silence: with -1 the old sound is stopped, nothing is loaded, and -1
// becomes the current value. Asking for the sound that is already current just clears the request,
// so the loop is not restarted.
GAME_FUNC(UpdateAmbientSound) {
    const int16_t requested = mem_s16(rdram, mem::entry_ambient + am::requested);
    if (requested != 0) {
        if (requested != mem_s16(rdram, mem::entry_ambient + am::current)) {
            abi::call(StopAmbientSound, rdram, ctx, 0);
            if (requested > 0) {
                const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, s16_word(requested));
                mem_u32(rdram, mem::entry_ambient + am::item) = item;
                // The mask keeps the low eight bits and does not clamp, so a product of 300 would
                // become 44. The two factors have to keep the result within 255.
                const uint32_t volume = to_unsigned(ld(rdram, mem::entry_start_volume) * ld(rdram, mem::ambient_volume)) & 0xFF;
                // A loop without end that takes no other sound's slot.
                call_game(rdram, ctx, DcmAddSound,
                          {mem::entry_ambient + am::slot, mem::entry_ambient + am::handle, mem_u32(rdram, item + mem::sound_item::data) + 8, volume, ambient_pan, 1,
                           0xFFFFFFFFu, 0});
            }
        }
        // The request is consumed only now, after the comparison and the start. Zeroing it makes
        // the next call go straight to the volume.
        mem_s16(rdram, mem::entry_ambient + am::current) = requested;
        mem_u16(rdram, mem::entry_ambient + am::requested) = 0;
    }
    if (mem_u32(rdram, mem::entry_ambient + am::item) != 0)
        abi::call(SetSoundVolume, rdram, ctx, mem_u8(rdram, mem::entry_ambient + am::slot), mem_u32(rdram, mem::entry_ambient + am::handle),
                  to_unsigned(ld(rdram, mem::ambient_volume) * ld(rdram, mem::entry_frame_volume)) & 0xFF);
}

}  // namespace game
