// The world's frame: the party's section, the ambient sound, a pending map exit, the sections
// that arrived, the actors, the party's place remembered, the camera shots, the view set from
// the camera, then the sky, the section ring with its props and actors, the overlays, the
// effects, the positional sounds, the weather and the temporary objects, in that order.
#include "events/events.h"
#include "world/hooks.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "video/video.h"
#include "world/local.h"

namespace game {
namespace {

using namespace world;
using namespace world::view;

constexpr uint32_t kUpdateFieldView = 0x8000E784;

void stamp_step(uint8_t* rdram, recomp_context* ctx, int step) { abi::call(sprintf, rdram, ctx, debug_text, formats[step]); }

// Every two seconds the leader's place joins the ring of map points, unless one lies near.
void remember_place(uint8_t* rdram, recomp_context* ctx, uint32_t leader, int16_t ticks) {
    int16_t& countdown = shalf(rdram, entry::point_countdown);
    countdown = static_cast<int16_t>(countdown - ticks);
    if (countdown > 0) return;
    countdown = point_countdown_reset;
    const uint32_t position = leader + actor::position;
    const uint32_t near = call_game(rdram, ctx, FindMapPoint,
                                    {position, s16_word(shalf(rdram, grid::centre_x)), s16_word(shalf(rdram, grid::centre_z)),
                                     s16_word(shalf(rdram, grid::map_id)), 1});
    if (near != 0 && call_f(rdram, ctx, Vec3Distance, {position, near + entry::mp_position}) < ld(rdram, point_spacing))
        return;
    uint16_t& index = half(rdram, entry::point_index);
    abi::call(RecordMapPoint, rdram, ctx, leader, entry::points + entry::point_size * index);
    index = static_cast<uint16_t>((index + 1) % entry::point_count);
}

void take_exit(uint8_t* rdram, recomp_context* ctx, uint32_t leader) {
    const uint32_t exit = word(rdram, entry::pending_exit), argument = word(rdram, entry::pending_offset);
    if (argument == 0) {
        half(rdram, fade_state) = fade_in;
        word(rdram, fade_speed) = word(rdram, exit_fade);
    }
    const bool plain = shalf(rdram, grid::map_id) == 0 && half(rdram, exit + exits::e_map) == 0;
    stamp_step(rdram, ctx, 1);
    abi::call(func_8000A234, rdram, ctx);
    abi::call(TakeMapExit, rdram, ctx, leader, exit, argument);
    word(rdram, entry::pending_exit) = 0;
    word(rdram, entry::pending_offset) = 0;
    if (half(rdram, streaming_hold) == 0 && plain && half(rdram, exit_mark) != 0) {
        half(rdram, grid::heap_short) = 1;
        half(rdram, grid::flush_cooldown) = 3;
        half(rdram, grid::trigger_cooldown) = 0;
    }
    half(rdram, exit_mark) = 0;
}

}  // namespace

GAME_FUNC(UpdateFieldView) {
    const uint32_t cursor_word = abi::a0(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t leader = abi::a2(ctx), t = s16_word(ticks);
    const bool fights = shalf(rdram, entry::world_kind) == 2;
    StackFrame frame(ctx, 8);
    const uint32_t c = frame.base();
    word(rdram, c) = word(rdram, cursor_word);

    stamp_step(rdram, ctx, 0);
    if (leader != 0) call(rdram, ctx, leader_note, {leader});
    if (word(rdram, grid::flush_stamp) == word(rdram, grid::view_stamp)) crash_from(rdram, ctx, kUpdateFieldView);
    word(rdram, grid::view_stamp) = word(rdram, grid::frame_counter);
    if (leader != 0) abi::call(CheckLeaderLeftSection, rdram, ctx, leader, word(rdram, grid::current_map));
    if (half(rdram, fade_state) == fade_none) abi::call(UpdateAmbientSound, rdram, ctx);
    if (word(rdram, entry::pending_exit) != 0 && half(rdram, fade_state) == fade_none) take_exit(rdram, ctx, leader);
    abi::call(FinishSectionLoads, rdram, ctx);
    uint16_t& pre = half(rdram, pre_pass);
    if (pre != 0) pre = static_cast<int32_t>(pre) > ticks ? static_cast<uint16_t>(pre - ticks) : 0;
    if (!fights) abi::call(UpdateActors, rdram, ctx, actor::table, t);
    if (leader != 0 && shalf(rdram, entry::world_kind) == 0) remember_place(rdram, ctx, leader, ticks);
    if (!fights)
        abi::call(UpdateCameraDirector, rdram, ctx, camera::director, float_word(static_cast<float>(ticks)));

    const uint32_t eye = camera::rig + camera::r_eye, aim = camera::rig + camera::r_aim;
    {
        SavedRegister rig(ctx, reg::a1, camera::rig);
        hooks::world::morva_camera_lift(rdram, ctx);
    }
    if (static_cast<double>(call_f(rdram, ctx, Vec3Distance, {eye, aim})) < ld64(rdram, least_apart))
        crash_from(rdram, ctx, kUpdateFieldView);
    call_game(rdram, ctx, ModelLookAtUpright,
              {word(rdram, centre_ground), word(rdram, eye), word(rdram, eye + 4), word(rdram, eye + 8), word(rdram, aim),
               word(rdram, aim + 4), word(rdram, aim + 8)});
    if (!fights) word(rdram, c) = abi::call(UpdateSky, rdram, ctx, word(rdram, c), t);
    if (shalf(rdram, grid::sky_kind) == grid::sky_open) {
        word(rdram, c) = call(rdram, ctx, sky_overlay_a, {word(rdram, c)});
        word(rdram, c) = call(rdram, ctx, sky_overlay_b, {word(rdram, c)});
    }
    stamp_step(rdram, ctx, 2);
    call(rdram, ctx, draw_ring, {c, leader != 0 ? leader + actor::position : aim, t});
    if (!fights) word(rdram, c) = call(rdram, ctx, draw_actors, {actor::table, word(rdram, c), t, 0, 0});
    stamp_step(rdram, ctx, 3);
    call(rdram, ctx, draw_overlays, {c});
    call(rdram, ctx, draw_deferred, {c});
    byte(rdram, debug_text) = 0;
    if (!fights)
        call_game(rdram, ctx, ParticlesUpdateDraw,
                  {c, entry::effects, ring_forward, t, abi::call(GetFrameIndex, rdram, ctx), 1});
    if (leader != 0) abi::call(UpdateSoundSources, rdram, ctx, sound_manager, leader + actor::position, t);
    abi::call(UpdateWeather, rdram, ctx, grid::weather, t);
    call(rdram, ctx, temp_objects_step, {entry::map_lights, t});
    stamp_step(rdram, ctx, 4);
    word(rdram, cursor_word) = word(rdram, c);
}

}  // namespace game
