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

namespace game {
namespace {

using namespace world;
using namespace world::entry;

constexpr uint32_t kEnterWorld = 0x8000DF84, kLeaveWorld = 0x8000E6C8;
constexpr uint32_t kOnTouchSectionPart = 0x8000A3EC;  // the collision code's touch callback

// Actor capacity, camera rig mode and effect capacity of a world kind.
struct Capacities {
    uint32_t actors, rig_mode, effects;
};
constexpr Capacities kKinds[3] = {{40, 0, 64}, {14, 0, 96}, {0, rig_mode_kind2, 16}};

void copy_point(uint8_t* rdram, uint32_t from, uint32_t to) { copy_words(rdram, from, to, point_size); }

void set_map_ids(uint8_t* rdram, recomp_context* ctx) {
    call(rdram, ctx, calls::enter_area,
         {s16_word(shalf(rdram, grid::map_id)), s16_word(shalf(rdram, grid::map_id_2)),
          s16_word(shalf(rdram, grid::map_id_3)), 0});
    abi::call(CheckAmbientChange, rdram, ctx);
}

}  // namespace

GAME_FUNC(EnterWorld) {
    const int16_t kind = static_cast<int16_t>(abi::a0(ctx));
    const bool resume = static_cast<int16_t>(abi::a1(ctx)) != 0;
    StackFrame frame(ctx, effect_textures_size + 12);
    const uint32_t textures = frame.base(), eye = frame.base() + effect_textures_size;
    copy_words(rdram, effect_textures, textures, effect_textures_size);
    zero_words(rdram, eye, 12);

    Capacities c{0, 0, effects_default};
    half(rdram, cleared_on_entry) = 0;
    half(rdram, recording) = 1;
    word(rdram, entry_stamp) = word(rdram, grid::frame_counter);
    if (half(rdram, world_active) != 0) crash_from(rdram, ctx, kEnterWorld);
    half(rdram, world_active) = 1;
    shalf(rdram, world_kind) = kind;

    abi::call(AllocSurfaceTables, rdram, ctx);
    abi::call(SetGlobalContactHandler, rdram, ctx, kOnTouchSectionPart);
    word(rdram, pending_exit) = 0;
    word(rdram, pending_offset) = 0;
    call(rdram, ctx, calls::clear_weather, {grid::weather});
    call(rdram, ctx, calls::init_camera_director, {camera_director});

    if (kind >= 0 && kind <= 2) {
        c.actors = kKinds[kind].actors;
        c.rig_mode = kKinds[kind].rig_mode;
        // Held streaming keeps every effect slot the system has.
        if (half(rdram, streaming_hold) == 0) c.effects = kKinds[kind].effects;
    }

    const uint32_t point = entry_point;
    if (!resume) {
        set_map_ids(rdram, ctx);
    } else {
        if (half(rdram, point_index) != 0) {
            const uint32_t found = call_game(
                rdram, ctx, FindMapPoint,
                {point, s16_word(shalf(rdram, point + mp_x)), s16_word(shalf(rdram, point + mp_z)),
                 s16_word(shalf(rdram, point + mp_map)), 0});
            if (found != 0) copy_point(rdram, found, point);
        }
        half(rdram, grid::map_id) = half(rdram, point + mp_map);
        half(rdram, grid::map_id_2) = half(rdram, point + mp_map_2);
        half(rdram, grid::map_id_3) = half(rdram, point + mp_map_3);
        half(rdram, grid::centre_x) = half(rdram, point + mp_x);
        half(rdram, grid::centre_z) = half(rdram, point + mp_z);
        set_map_ids(rdram, ctx);
        word(rdram, entry_x) = word(rdram, point + mp_position);
        word(rdram, entry_z) = word(rdram, point + mp_position + 8);
    }

    call(rdram, ctx, calls::init_actor_table, {camera_rig, c.actors, actor_table_mode});
    call_game(rdram, ctx, ParticleSystemCreate,
              {effects, word(rdram, grid::current_map), c.effects, effect_texture_count, textures});
    abi::call(ResetSectionSlots, rdram, ctx);
    half(rdram, grid::flush_request) = 1;
    abi::call(LoadMapSection, rdram, ctx, s16_word(shalf(rdram, grid::centre_x)), s16_word(shalf(rdram, grid::centre_z)));

    const uint32_t leader = word(rdram, field_state);
    const uint32_t record = word(rdram, grid::current_map);
    if (!resume) {
        call(rdram, ctx, calls::init_camera_rig, {camera_rig, record, eye, c.rig_mode});
        if (leader != 0 && half(rdram, leader + world::actor::in_use) == 0) {
            abi::call(CameraSetLookAt, rdram, ctx, camera_rig, leader + world::actor::position);
            abi::call(CameraComputeEye, rdram, ctx, camera_rig, eye);
            abi::call(CameraSetEye, rdram, ctx, camera_rig, eye);
        }
    } else {
        call(rdram, ctx, calls::init_camera_rig, {camera_rig, record, point + mp_eye, c.rig_mode});
        if (leader != 0) {
            word(rdram, leader + world::actor::facing) = word(rdram, point + mp_facing);
            word(rdram, leader + world::actor::facing + 4) = word(rdram, point + mp_facing + 4);
            abi::call(CameraSetLookAt, rdram, ctx, camera_rig, leader + world::actor::position);
        }
    }
    call(rdram, ctx, calls::map_lights_init, {map_lights});

    switch (kind) {
        case 0:
            word(rdram, effect_b) = word(rdram, effect_kind0_b);
            word(rdram, effect_a) = word(rdram, effect_kind0_a);
            break;
        case 1:
            word(rdram, effect_b) = word(rdram, effect_kind1);
            word(rdram, effect_a) = word(rdram, effect_kind1);
            break;
        case 2:
            st(rdram, effect_b, 0.0f);
            st(rdram, effect_a, 0.0f);
            break;
        default: crash_from(rdram, ctx, kEnterWorld);
    }

    if (word(rdram, map_screen) != 0) {
        if (leader != 0) copy_words(rdram, leader + world::actor::position, map_screen + 0x0C, 12);
        call(rdram, ctx, calls::map_screen_place,
             {map_screen, s16_word(shalf(rdram, grid::centre_x)), s16_word(shalf(rdram, grid::centre_z))});
    }
}

GAME_FUNC(LeaveWorld) {
    const uint16_t keep = static_cast<uint16_t>(abi::a0(ctx));
    hooks::world::morva_flush_far_props(rdram, ctx);
    abi::call(ProcessAssetLoadQueue, rdram, ctx, grid::load_queue, 1);
    if (half(rdram, world_active) == 0) crash_from(rdram, ctx, kLeaveWorld);
    half(rdram, world_active) = 0;
    if (keep == 0) abi::call(StopAmbientSound, rdram, ctx, 1);
    abi::call(ParticleSystemDestroy, rdram, ctx, effects);
    call(rdram, ctx, calls::stop_weather, {grid::weather});
    abi::call(FreeAllMapSections, rdram, ctx);
    call(rdram, ctx, calls::free_camera_director, {camera_director});
    call(rdram, ctx, calls::clear_current_actor, {});
    call(rdram, ctx, calls::free_actor_table, {});
    call(rdram, ctx, calls::map_lights_free, {map_lights});
    abi::call(FreeSurfaceTables, rdram, ctx);
    call(rdram, ctx, calls::set_up_sky, {2, 0, 0});
}

GAME_FUNC(ResetMapPoints) {
    const uint32_t point = abi::a0(ctx);
    half(rdram, point_spare) = 0;
    half(rdram, point_index) = 0;
    half(rdram, point_countdown) = 0;
    for (uint32_t i = 0; i < point_count; i++) copy_point(rdram, point, points + point_size * i);
}

GAME_FUNC(RecordMapPoint) {
    const uint32_t leader = abi::a0(ctx), point = abi::a1(ctx);
    if (half(rdram, recording) == 0) return;
    half(rdram, point + mp_x) = half(rdram, grid::centre_x);
    half(rdram, point + mp_z) = half(rdram, grid::centre_z);
    half(rdram, point + mp_map) = half(rdram, grid::map_id);
    half(rdram, point + mp_map_2) = half(rdram, grid::map_id_2);
    half(rdram, point + mp_map_3) = half(rdram, grid::map_id_3);
    if (leader != 0) {
        copy_words(rdram, leader + world::actor::position, point + mp_position, 12);
        copy_words(rdram, leader + world::actor::facing, point + mp_facing, 8);
    } else {
        zero_words(rdram, point + mp_position, 12);
        st(rdram, point + mp_facing, 1.0f);
        st(rdram, point + mp_facing + 4, 0.0f);
    }
    copy_words(rdram, camera_rig + objects::cam_eye, point + mp_eye, 12);
}

GAME_FUNC(StopAmbientSound) {
    const uint16_t forget = static_cast<uint16_t>(abi::a0(ctx));
    if (word(rdram, ambient + am_item) != 0) {
        abi::call(StopSoundSlot, rdram, ctx, byte(rdram, ambient + am_slot), word(rdram, ambient + am_handle));
        abi::call(ReleaseItemGroup, rdram, ctx, word(rdram, ambient + am_item));
        word(rdram, ambient + am_item) = 0;
    }
    if (forget == 0) return;
    half(rdram, ambient + am_requested) = 0;
    half(rdram, ambient + am_current) = 0;
    word(rdram, ambient + am_handle) = 0;
    byte(rdram, ambient + am_slot) = 0;
}

GAME_FUNC(CheckAmbientChange) {
    const int16_t requested = shalf(rdram, ambient + am_requested);
    if (half(rdram, streaming_hold) == 0 && requested != 0 && requested != shalf(rdram, ambient + am_current))
        abi::call(StopAmbientSound, rdram, ctx, 0);
}

GAME_FUNC(UpdateAmbientSound) {
    const int16_t requested = shalf(rdram, ambient + am_requested);
    if (requested != 0) {
        if (requested != shalf(rdram, ambient + am_current)) {
            abi::call(StopAmbientSound, rdram, ctx, 0);
            if (requested > 0) {
                const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, s16_word(requested));
                word(rdram, ambient + am_item) = item;
                const uint32_t volume = to_u32(ld(rdram, start_volume) * ld(rdram, ambient_level)) & 0xFF;
                // A loop without end that takes no other sound's slot.
                call_game(rdram, ctx, DcmAddSound,
                          {ambient + am_slot, ambient + am_handle, word(rdram, item + 8) + 8, volume, ambient_pan, 1,
                           0xFFFFFFFFu, 0});
            }
        }
        shalf(rdram, ambient + am_current) = requested;
        half(rdram, ambient + am_requested) = 0;
    }
    if (word(rdram, ambient + am_item) != 0)
        abi::call(SetSoundVolume, rdram, ctx, byte(rdram, ambient + am_slot), word(rdram, ambient + am_handle),
                  to_u32(ld(rdram, ambient_level) * ld(rdram, frame_volume)) & 0xFF);
}

}  // namespace game
