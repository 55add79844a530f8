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
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::view;

// Advances the world by the given ticks and draws it through a local copy of the caller's cursor,
// which is written back at the very end. World kind 2 skips the actors, camera director, sky
// update and particles, but still draws the sections, overlays and weather. A leader of 0 is
// allowed: the steps that need one are skipped or use the camera's aim. State must move before the
// camera is read, since the view matrix and all drawing after it depend on the final eye and aim.
// Along the way the shared text buffer is given a text for the stage reached.
void stamp_step(uint8_t* rdram, recomp_context* ctx, int step) { abi::call(sprintf, rdram, ctx, mem::text_buffer, formats[step]); }

// Every two seconds the leader's place joins the ring of map points, unless one lies near.
void remember_place(uint8_t* rdram, recomp_context* ctx, uint32_t leader, int16_t ticks) {
    int16_t& countdown = mem_s16(rdram, mem::entry_point_countdown);
    countdown = static_cast<int16_t>(countdown - ticks);
    if (countdown > 0) return;
    // Reset before the nearness test, so a rejected place also waits a full period. Ticks that
    // overshot zero are dropped, not carried over.
    countdown = point_countdown_reset;
    const uint32_t position = leader + mem::actor::position;
    const uint32_t near = call_game(rdram, ctx, FindMapPoint,
                                    {position, s16_word(mem_s16(rdram, mem::section_grid_centre_x)), s16_word(mem_s16(rdram, mem::section_grid_centre_z)),
                                     s16_word(mem_s16(rdram, mem::section_grid_map_id)), 1});
    // A known point closer than the spacing makes a new one needless; with no point found, the
    // place is recorded.
    if (near != 0 && call_f(rdram, ctx, Vec3Distance, {position, near + mem::map_point::position}) < ld(rdram, mem::field_view_point_spacing))
        return;
    uint16_t& index = mem_u16(rdram, mem::entry_point_index);
    abi::call(RecordMapPoint, rdram, ctx, leader, mem::entry_points + mem::map_point::size * index);
    // The index wraps at the point count, so once the ring is full the next record overwrites the
    // oldest.
    index = static_cast<uint16_t>((index + 1) % entry::point_count);
}

void take_exit(uint8_t* rdram, recomp_context* ctx, uint32_t leader) {
    const uint32_t exit = mem_u32(rdram, mem::entry_pending_exit), argument = mem_u32(rdram, mem::entry_pending_offset);
    // Only an exit with a zero argument starts the fade in here, at the exit's own speed.
    if (argument == 0) {
        mem_u16(rdram, mem::fade_state) = fade_in;
        mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, mem::field_view_exit_fade);
    }
    // True only for an exit from map 0 to map 0. It is worked out before TakeMapExit, while the
    // grid still holds the map being left.
    const bool plain = mem_s16(rdram, mem::section_grid_map_id) == 0 && mem_u16(rdram, exit + mem::map_object_exit::map) == 0;
    stamp_step(rdram, ctx, 1);
    abi::call(func_8000A234, rdram, ctx);
    abi::call(TakeMapExit, rdram, ctx, leader, exit, argument);
    // Both words are cleared once the exit is taken; otherwise UpdateFieldView would take it again
    // on the next frame without a fade.
    mem_u32(rdram, mem::entry_pending_exit) = 0;
    mem_u32(rdram, mem::entry_pending_offset) = 0;
    // All three must hold: streaming is not held, the exit stays within map 0, and chose_kind7 was
    // set. That last word is cleared below in either case, so it counts for one exit only.
    if (mem_u16(rdram, mem::streaming_hold) == 0 && plain && mem_u16(rdram, mem::chose_kind7) != 0) {
        mem_u16(rdram, mem::section_grid_heap_short) = 1;
        mem_u16(rdram, mem::section_grid_flush_cooldown) = 3;
        mem_u16(rdram, mem::section_grid_trigger_cooldown) = 0;
    }
    mem_u16(rdram, mem::chose_kind7) = 0;
}

}  // namespace

GAME_FUNC(UpdateFieldView) {
    const uint32_t cursor_word = abi::a0(ctx);
    const int16_t ticks = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t leader = abi::a2(ctx), t = s16_word(ticks);
    const bool fights = mem_s16(rdram, mem::entry_world_kind) == 2;
    StackFrame frame(ctx, 8);
    const uint32_t c = frame.base();
    mem_u32(rdram, c) = mem_u32(rdram, cursor_word);

    stamp_step(rdram, ctx, 0);
    if (leader != 0) abi::call_at(rdram, ctx, fn::func_80083838, {leader});
    // The view stamp still holds the frame counter of the previous view here, so this stops the
    // game if a flush carries that same stamp. The stamp must not be renewed before the test.
    if (mem_u32(rdram, mem::section_grid_flush_stamp) == mem_u32(rdram, mem::section_grid_view_stamp)) crash_from(rdram, ctx, fn::UpdateFieldView);
    mem_u32(rdram, mem::section_grid_view_stamp) = mem_u32(rdram, mem::frame_counter);
    if (leader != 0) abi::call(CheckLeaderLeftSection, rdram, ctx, leader, mem_u32(rdram, mem::current_map));
    if (mem_u16(rdram, mem::fade_state) == fade_none) abi::call(UpdateAmbientSound, rdram, ctx);
    // A pending exit is kept until no fade is running.
    if (mem_u32(rdram, mem::entry_pending_exit) != 0 && mem_u16(rdram, mem::fade_state) == fade_none) take_exit(rdram, ctx, leader);
    abi::call(FinishSectionLoads, rdram, ctx);
    uint16_t& pre = mem_u16(rdram, mem::field_view_pre_pass);
    // Stops at zero, as an unsigned subtraction would wrap: 5 less 2 ticks gives 3, but 2 less 3
    // ticks gives 0, not 65535.
    if (pre != 0) pre = static_cast<int32_t>(pre) > ticks ? static_cast<uint16_t>(pre - ticks) : 0;
    if (!fights) abi::call(UpdateActors, rdram, ctx, mem::world_actor_table, t);
    if (leader != 0 && mem_s16(rdram, mem::entry_world_kind) == 0) remember_place(rdram, ctx, leader, ticks);
    if (!fights)
        abi::call(UpdateCameraDirector, rdram, ctx, mem::camera_director, float_word(static_cast<float>(ticks)));

    const uint32_t eye = mem::camera_rig + mem::camera::eye, aim = mem::camera_rig + mem::camera::look_at;
    {
        // The hook gets the camera rig through register a1. It runs before the distance test and
        // the view setup, so both see any change it makes to the rig.
        SavedRegister rig(ctx, reg::a1, mem::camera_rig);
        hooks::world::morva_camera_lift(rdram, ctx);
    }
    // An eye almost on top of its aim gives no usable view direction, so the game stops here
    // before a matrix is built from it.
    if (static_cast<double>(call_f(rdram, ctx, Vec3Distance, {eye, aim})) < ld64(rdram, mem::field_view_least_apart))
        crash_from(rdram, ctx, fn::UpdateFieldView);
    call_game(rdram, ctx, ModelLookAtUpright,
              {mem_u32(rdram, mem::field_view_centre_ground), mem_u32(rdram, eye), mem_u32(rdram, eye + 4), mem_u32(rdram, eye + 8), mem_u32(rdram, aim),
               mem_u32(rdram, aim + 4), mem_u32(rdram, aim + 8)});
    if (!fights) mem_u32(rdram, c) = abi::call(UpdateSky, rdram, ctx, mem_u32(rdram, c), t);
    if (mem_s16(rdram, mem::sky_state) == grid::sky_open) {
        mem_u32(rdram, c) = abi::call_at(rdram, ctx, fn::DrawSkyBodies, {mem_u32(rdram, c)});
        mem_u32(rdram, c) = abi::call_at(rdram, ctx, fn::DrawSkySprites, {mem_u32(rdram, c)});
    }
    stamp_step(rdram, ctx, 2);
    // Without a leader the ring is placed around the point the camera looks at. The cursor goes by
    // address here and is advanced in place.
    abi::call_at(rdram, ctx, fn::DrawSectionRing, {c, leader != 0 ? leader + mem::actor::position : aim, t});
    if (!fights) mem_u32(rdram, c) = abi::call_at(rdram, ctx, fn::DrawActors, {mem::world_actor_table, mem_u32(rdram, c), t, 0, 0});
    stamp_step(rdram, ctx, 3);
    abi::call_at(rdram, ctx, fn::DrawSectionOverlays, {c});
    abi::call_at(rdram, ctx, fn::DrawDeferredProps, {c});
    // A zero first byte empties the text, so the stage text set before the overlays does not
    // linger.
    mem_u8(rdram, mem::text_buffer) = 0;
    if (!fights)
        call_game(rdram, ctx, ParticlesUpdateDraw,
                  {c, mem::entry_effects, mem::hud_camera_view, t, abi::call(GetFrameIndex, rdram, ctx), 1});
    if (leader != 0) abi::call(UpdateSoundSources, rdram, ctx, mem::sound_manager, leader + mem::actor::position, t);
    abi::call(UpdateWeather, rdram, ctx, mem::section_grid_weather, t);
    abi::call_at(rdram, ctx, fn::LightsTick, {mem::entry_map_lights, t});
    stamp_step(rdram, ctx, 4);
    // The caller's cursor changes only here; until then all drawing went through the local word.
    mem_u32(rdram, cursor_word) = mem_u32(rdram, c);
}

}  // namespace game
