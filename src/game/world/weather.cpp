// The weather following the targets of the game clock: the kind changes only once the old
// weather has faded out, the intensity ramps, the drop and splash slots are steered, the rain
// sound follows the intensity, the sky shows picture 2 while weather is on, and the haze eases
// toward its target. Under a covered sky no weather exists.
#include <algorithm>
#include <cmath>

#include "assets/assets.h"
#include "audio/audio.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "util/util.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/events.h"

namespace game {
namespace {

using namespace world;
using namespace world::weather;
namespace sr = mem::sky_record;
namespace ws = mem::weather_state;

int16_t current_sky_kind(uint8_t* rdram) { return mem_s16(rdram, mem::sky_state + sr::kind); }

// Makes the effect of the active kind; stays 0 when no slot is free (tried again next frame).
uint32_t make_effect(uint8_t* rdram, recomp_context* ctx, int16_t kind) {
    StackFrame frame(ctx, 32);
    const uint32_t offset = frame.base(), colour = frame.base() + 16;
    // This is set before the emitter exists, so UpdateWeather puts the map's own sky back later
    // even if no slot was free.
    mem_s16(rdram, mem::weather_sky_switched) = 1;
    st(rdram, offset, 0.0f);
    mem_u32(rdram, offset + 4) = mem_u32(rdram, mem::weather_spawn_y);
    st(rdram, offset + 8, 0.0f);
    uint32_t drop_image = 0, splash_image = 0, splash_spawn = 0;
    switch (kind) {
        case kind_rain:
            abi::call(SetUpSky, rdram, ctx, s16_word(current_sky_kind(rdram)), weather_picture, float_word(grid::sky_settle));
            copy_words(rdram, mem::weather_rain_colour, colour, 16);
            drop_image = drop_image_rain;
            splash_image = splash_image_rain;
            splash_spawn = fn::SpawnWeatherSplash;
            break;
        case kind_flakes:
            abi::call(SetUpSky, rdram, ctx, s16_word(current_sky_kind(rdram)), weather_picture, float_word(grid::sky_settle));
            // One value fills all four colour words, while rain has a separate value for each.
            for (uint32_t i = 0; i < 16; i += 4) mem_u32(rdram, colour + i) = mem_u32(rdram, mem::weather_flake_colour);
            break;
        // Only the two kinds above have an effect; another non-zero kind from the clock's rain
        // byte ends here as soon as an effect is to be made.
        default: crash_from(rdram, ctx, fn::UpdateWeather);
    }
    return call_game(rdram, ctx, CreateWeatherEmitter, {mem::sky_aim, offset, colour, drop_image, splash_image, splash_spawn});
}

// Where and how the slots spawn, from the intensity and the camera.
void steer(uint8_t* rdram, uint32_t e, uint32_t clock, int16_t active, float intensity) {
    mem_u32(rdram, e + mem::particle_emitter::spawn_range) = mem_u32(rdram, mem::weather_spawn_radius);
    // The spawn centre is moved from the aim point along the camera's forward direction. Its
    // height drops as the weather gets stronger: 0.5 more intensity puts it 0.5 lower.
    const float ahead = ld(rdram, mem::weather_spawn_ahead);
    st(rdram, e + mem::particle_emitter::spawn_offset, ahead * ld(rdram, mem::weather_forward_x));
    st(rdram, e + mem::particle_emitter::spawn_offset + 8, ahead * ld(rdram, mem::weather_forward_z));
    st(rdram, e + mem::particle_emitter::spawn_offset + 4, ld(rdram, mem::weather_height_top) - (intensity - ld(rdram, mem::weather_height_base)));
    const uint32_t rr = mem_u32(rdram, e + mem::particle_emitter::head);
    // The fall vector is copied afresh from the clock's drift in each call, because the branches
    // below add to its y in place. Without the copy the fall speed would pile up from frame to
    // frame.
    copy_words(rdram, clock + mem::world_clock::drift, rr + mem::particle::delta, 12);
    const uint32_t fall_y = rr + mem::particle::delta + 4;
    if (active == kind_flakes) {
        // weather_height_top serves a second time here, as the factor of the intensity, so
        // changing it moves the spawn height and also alters how often flakes appear.
        mem_s16(rdram, e + mem::particle_emitter::emit_period) =
            static_cast<int16_t>(recomp::trunc_w_s(ld(rdram, mem::weather_flake_period) - intensity * ld(rdram, mem::weather_height_top)));
        st(rdram, fall_y,
           static_cast<float>(static_cast<double>(ld(rdram, fall_y)) -
                              (ld64(rdram, mem::weather_flake_fall_k) * static_cast<double>(intensity) + ld64(rdram, mem::weather_flake_fall))));
        mem_s16(rdram, e + mem::particle_emitter::spawn_life) =
            static_cast<int16_t>(recomp::trunc_w_s(ld(rdram, mem::weather_flake_life) - ld(rdram, mem::weather_flake_life_k) * intensity));
    }
    if (active == kind_rain) {
        st(rdram, fall_y, static_cast<float>(static_cast<double>(ld(rdram, fall_y)) + ld64(rdram, mem::weather_rain_fall)));
        mem_s16(rdram, e + mem::particle_emitter::spawn_life) = rain_drop_life;
        const int16_t period =
            static_cast<int16_t>(recomp::trunc_w_s(ld(rdram, mem::weather_rain_period) - ld(rdram, mem::weather_rain_period_k) * intensity));
        mem_s16(rdram, e + mem::particle_emitter::emit_period) = period;
        // The splash slot hangs on the drop slot's user2 and follows its period, two less: a drop
        // period of 10 gives 8 for the splashes.
        const uint32_t splash = mem_u32(rdram, e + mem::particle_emitter::user2);
        if (splash != 0) mem_s16(rdram, splash + mem::particle_emitter::emit_period) = static_cast<int16_t>(period - 2);
    }
}

}  // namespace

// The whole record is zeroed, including the effect and sound words, and nothing they refer to is
// released. A sound still held has to be stopped first, because its handle is lost here.
GAME_FUNC(ClearWeather) { call_game(rdram, ctx, memset, {abi::a0(ctx), 0, mem::weather_state::size}); }

// Only the sound is stopped; the effect's slots are left to run out.
GAME_FUNC(StopWeather) { abi::call(StopWeatherSound, rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(StopWeatherSound) {
    const uint32_t w = abi::a0(ctx);
    // A non-zero item word means that a sound is held. UpdateWeather calls this in each frame
    // without weather, so the test has to come first.
    if (mem_u32(rdram, w + ws::sound_item) == 0) return;
    // The slot is stopped before its sound item goes to the free queue, so it does not play from
    // released data.
    abi::call(StopSoundSlot, rdram, ctx, mem_u8(rdram, w + ws::sound_slot), mem_u32(rdram, w + ws::sound_handle));
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, w + ws::sound_item, 8, 0);
}

GAME_FUNC(UpdateWeather) {
    const uint32_t w = abi::a0(ctx);
    const int16_t frames = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t clock = mem_u32(rdram, mem::clock_record);
    const bool covered = current_sky_kind(rdram) == sky::kind_covered;

    const int16_t requested = mem_u8(rdram, clock + mem::world_clock::rain);
    mem_s16(rdram, w + ws::requested) = requested;
    // A change of kind drops the effect; its slots run out on their own.
    if (requested != mem_s16(rdram, w + ws::active)) mem_u32(rdram, w + ws::emitter) = 0;
    // The kind changes only here, at intensity 0. When rain at 0.5 is to become flakes, the effect
    // is dropped at once, `active` stays rain while the intensity and the sound fade, and the call
    // after the one that reaches 0 makes flakes active and builds their effect.
    if (ld(rdram, w + ws::intensity) <= 0.0f) {
        mem_s16(rdram, w + ws::active) = requested;
        abi::call(StopWeatherSound, rdram, ctx, w);
    }
    // The map's picture comes back as soon as no weather is requested, while the old weather is
    // still fading. The flag limits this to one sky change.
    if (requested == 0 && mem_s16(rdram, mem::weather_sky_switched) != 0) {
        abi::call(SetUpSky, rdram, ctx, s16_word(current_sky_kind(rdram)), s16_word(mem_s16(rdram, w + ws::map_picture)),
                  float_word(grid::sky_settle));
        mem_s16(rdram, mem::weather_sky_switched) = 0;
    }
    const int16_t active = mem_s16(rdram, w + ws::active);
    // The kinds have to agree, so no new effect is made during a fade-out.
    if (active == requested && active != 0 && mem_u32(rdram, w + ws::emitter) == 0 && !covered)
        mem_u32(rdram, w + ws::emitter) = make_effect(rdram, ctx, active);

    // The emitter is read after make_effect, so a new one is steered in the same call. It is
    // steered with the intensity from before this frame's ramp.
    const uint32_t e = mem_u32(rdram, w + ws::emitter);
    if (e != 0) steer(rdram, e, clock, active, ld(rdram, w + ws::intensity));

    float intensity = ld(rdram, w + ws::intensity);
    if (active != requested) {
        // The clamp at 0 gives the next call the value it waits for before it changes the kind.
        intensity = static_cast<float>(static_cast<double>(intensity) - ld64(rdram, mem::weather_fall_rate) * frames);
        if (intensity < 0.0f) intensity = 0.0f;
    } else if (active != 0) {
        // Kept alive while the weather lasts (an effect may be missing under a covered sky or
        // while no slot was free).
        if (e != 0) {
            mem_s16(rdram, e + mem::particle_emitter::life) = keep_alive;
            const uint32_t splash = mem_u32(rdram, e + mem::particle_emitter::user2);
            if (splash != 0) mem_s16(rdram, splash + mem::particle_emitter::life) = keep_alive;
        }
        const float target = ld(rdram, clock + mem::world_clock::intensity);
        // The rise is not cut off at the target: with a target of 0.5 and a step of 0.02, 0.49
        // becomes 0.51 and the next call sets 0.5. A lowered target is likewise taken over at
        // once, without a ramp.
        if (intensity < target)
            intensity = static_cast<float>(static_cast<double>(intensity) + ld64(rdram, mem::weather_rise_rate) * frames);
        else
            intensity = target;
        intensity = std::min(intensity, ld(rdram, mem::weather_intensity_max));
    }
    st(rdram, w + ws::intensity, intensity);

    if (!covered) {
        // `active` is tested, not `requested`, so the sound belongs to the rain that is actually
        // falling. The item word keeps it from being loaded again in each frame.
        if (mem_u32(rdram, w + ws::sound_item) == 0 && active == kind_rain) {
            const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, rain_sound);
            mem_u32(rdram, w + ws::sound_item) = item;
            call_game(rdram, ctx, DcmAddSound,
                      {w + ws::sound_slot, w + ws::sound_handle, mem_u32(rdram, item + mem::sound_item::data) + 8, 0, 128, 1, 0xFFFFFFFFu, 0});
        }
        if (mem_u32(rdram, w + ws::sound_item) != 0) {
            // The volume is limited to 255 before effect_volume scales it, and the result is then
            // cut to one byte. effect_volume therefore has to stay at or below 1: at 2, 255 would
            // become 510 and the mask would leave 254.
            uint32_t v = to_unsigned(ld64(rdram, mem::weather_volume_scale) * (ld64(rdram, mem::weather_volume_k) * intensity)) & 0xFFFF;
            if (v > 255) v = 255;
            const uint32_t volume = to_unsigned(ld(rdram, mem::effect_volume) * static_cast<float>(v)) & 0xFF;
            abi::call(SetSoundVolume, rdram, ctx, mem_u8(rdram, w + ws::sound_slot), mem_u32(rdram, w + ws::sound_handle), volume);
        }
    }

    const float haze = ld(rdram, w + ws::haze), target = ld(rdram, clock + mem::world_clock::fog);
    // Rise and fall have their own rates. Close to the target the value is set exactly, since full
    // steps would otherwise carry it back and forth across the target.
    if (static_cast<double>(std::fabs(haze - target)) >= ld64(rdram, mem::weather_haze_snap)) {
        const double moved = haze < target ? static_cast<double>(haze) + frames * ld64(rdram, mem::weather_haze_rise)
                                           : static_cast<double>(haze) - frames * ld64(rdram, mem::weather_haze_fall);
        st(rdram, w + ws::haze, static_cast<float>(moved));
    } else {
        st(rdram, w + ws::haze, target);
    }

    if (covered) {
        if (e != 0) {
            // The splash slot is reached through the drop slot, so it is released first and its
            // link cleared before the drop slot goes.
            const uint32_t splash = mem_u32(rdram, e + mem::particle_emitter::user2);
            if (splash != 0) {
                abi::call(EmitterReleaseNow, rdram, ctx, mem::entry_effects, splash);
                mem_u32(rdram, e + mem::particle_emitter::user2) = 0;
            }
            abi::call(EmitterReleaseNow, rdram, ctx, mem::entry_effects, e);
            // With the word at 0, a new effect is made once the sky is no longer covered. The
            // intensity keeps ramping meanwhile, so the weather returns at its current strength.
            mem_u32(rdram, w + ws::emitter) = 0;
        }
        abi::call(StopWeatherSound, rdram, ctx, w);
        // This overrides the easing above, so after a covered sky the haze builds up again from 0.
        st(rdram, w + ws::haze, 0.0f);
    }
}

}  // namespace game
