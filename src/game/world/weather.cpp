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

namespace game {
namespace {

using namespace world;
using namespace world::weather;

// The console's double to unsigned word.
uint32_t double_to_u32(double d) {
    constexpr double kHalf = 2147483648.0;
    if (d >= kHalf) return static_cast<uint32_t>(recomp::trunc_w_d(d - kHalf)) | 0x80000000u;
    return static_cast<uint32_t>(recomp::trunc_w_d(d));
}

int16_t current_sky_kind(uint8_t* rdram) { return shalf(rdram, sky::state + sky::s_kind); }

// Makes the effect of the active kind; stays 0 when no slot is free (tried again next frame).
uint32_t make_effect(uint8_t* rdram, recomp_context* ctx, int16_t kind) {
    StackFrame frame(ctx, 32);
    const uint32_t offset = frame.base(), colour = frame.base() + 16;
    shalf(rdram, sky_switched) = 1;
    st(rdram, offset, 0.0f);
    word(rdram, offset + 4) = word(rdram, spawn_y);
    st(rdram, offset + 8, 0.0f);
    uint32_t drop_image = 0, splash_image = 0, splash_spawn = 0;
    switch (kind) {
        case kind_rain:
            abi::call(SetUpSky, rdram, ctx, s16_word(current_sky_kind(rdram)), weather_picture, float_word(grid::sky_settle));
            copy_words(rdram, rain_colour, colour, 16);
            drop_image = drop_image_rain;
            splash_image = splash_image_rain;
            splash_spawn = spawn_splash;
            break;
        case kind_flakes:
            abi::call(SetUpSky, rdram, ctx, s16_word(current_sky_kind(rdram)), weather_picture, float_word(grid::sky_settle));
            for (uint32_t i = 0; i < 16; i += 4) word(rdram, colour + i) = word(rdram, flake_colour);
            break;
        default: crash_from(rdram, ctx, update_weather);
    }
    return call_game(rdram, ctx, CreateWeatherEmitter, {sky::aim, offset, colour, drop_image, splash_image, splash_spawn});
}

// Where and how the slots spawn, from the intensity and the camera.
void steer(uint8_t* rdram, uint32_t e, uint32_t clock, int16_t active, float intensity) {
    word(rdram, e + em_radius) = word(rdram, spawn_radius);
    const float ahead = ld(rdram, spawn_ahead);
    st(rdram, e + em_offset, ahead * ld(rdram, forward_x));
    st(rdram, e + em_offset + 8, ahead * ld(rdram, forward_z));
    st(rdram, e + em_offset + 4, ld(rdram, height_top) - (intensity - ld(rdram, height_base)));
    const uint32_t rr = word(rdram, e + objects::em_head);
    copy_words(rdram, clock + c_fall, rr + objects::pt_delta, 12);
    const uint32_t fall_y = rr + objects::pt_delta + 4;
    if (active == kind_flakes) {
        shalf(rdram, e + objects::em_period) =
            static_cast<int16_t>(recomp::trunc_w_s(ld(rdram, flake_period) - intensity * ld(rdram, height_top)));
        st(rdram, fall_y,
           static_cast<float>(static_cast<double>(ld(rdram, fall_y)) -
                              (ld64(rdram, flake_fall_k) * static_cast<double>(intensity) + ld64(rdram, flake_fall))));
        shalf(rdram, e + field_fx::em_particle_life) =
            static_cast<int16_t>(recomp::trunc_w_s(ld(rdram, flake_life) - ld(rdram, flake_life_k) * intensity));
    }
    if (active == kind_rain) {
        st(rdram, fall_y, static_cast<float>(static_cast<double>(ld(rdram, fall_y)) + ld64(rdram, rain_fall)));
        shalf(rdram, e + field_fx::em_particle_life) = rain_drop_life;
        const int16_t period =
            static_cast<int16_t>(recomp::trunc_w_s(ld(rdram, rain_period) - ld(rdram, rain_period_k) * intensity));
        shalf(rdram, e + objects::em_period) = period;
        const uint32_t splash = word(rdram, e + objects::em_user2);
        if (splash != 0) shalf(rdram, splash + objects::em_period) = static_cast<int16_t>(period - 2);
    }
}

}  // namespace

GAME_FUNC(ClearWeather) { call_game(rdram, ctx, memset, {abi::a0(ctx), 0, size}); }

GAME_FUNC(StopWeather) { abi::call(StopWeatherSound, rdram, ctx, abi::a0(ctx)); }

GAME_FUNC(StopWeatherSound) {
    const uint32_t w = abi::a0(ctx);
    if (word(rdram, w + w_sound_item) == 0) return;
    abi::call(StopSoundSlot, rdram, ctx, byte(rdram, w + w_sound_slot), word(rdram, w + w_sound_handle));
    abi::call(QueueFree, rdram, ctx, free_queue, w + w_sound_item, 8, 0);
}

GAME_FUNC(UpdateWeather) {
    const uint32_t w = abi::a0(ctx);
    const int16_t frames = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t clock = word(rdram, clock_record);
    const bool covered = current_sky_kind(rdram) == sky::kind_covered;

    const int16_t requested = byte(rdram, clock + c_kind);
    shalf(rdram, w + w_requested) = requested;
    // A change of kind drops the effect; its slots run out on their own.
    if (requested != shalf(rdram, w + w_active)) word(rdram, w + w_emitter) = 0;
    if (ld(rdram, w + w_intensity) <= 0.0f) {
        shalf(rdram, w + w_active) = requested;
        abi::call(StopWeatherSound, rdram, ctx, w);
    }
    if (requested == 0 && shalf(rdram, sky_switched) != 0) {
        abi::call(SetUpSky, rdram, ctx, s16_word(current_sky_kind(rdram)), s16_word(shalf(rdram, w + w_map_picture)),
                  float_word(grid::sky_settle));
        shalf(rdram, sky_switched) = 0;
    }
    const int16_t active = shalf(rdram, w + w_active);
    if (active == requested && active != 0 && word(rdram, w + w_emitter) == 0 && !covered)
        word(rdram, w + w_emitter) = make_effect(rdram, ctx, active);

    const uint32_t e = word(rdram, w + w_emitter);
    if (e != 0) steer(rdram, e, clock, active, ld(rdram, w + w_intensity));

    float intensity = ld(rdram, w + w_intensity);
    if (active != requested) {
        intensity = static_cast<float>(static_cast<double>(intensity) - ld64(rdram, fall_rate) * frames);
        if (intensity < 0.0f) intensity = 0.0f;
    } else if (active != 0) {
        // Kept alive while the weather lasts (an effect may be missing under a covered sky or
        // while no slot was free).
        if (e != 0) {
            shalf(rdram, e + objects::em_life) = keep_alive;
            const uint32_t splash = word(rdram, e + objects::em_user2);
            if (splash != 0) shalf(rdram, splash + objects::em_life) = keep_alive;
        }
        const float target = ld(rdram, clock + c_intensity);
        if (intensity < target)
            intensity = static_cast<float>(static_cast<double>(intensity) + ld64(rdram, rise_rate) * frames);
        else
            intensity = target;
        intensity = std::min(intensity, ld(rdram, intensity_max));
    }
    st(rdram, w + w_intensity, intensity);

    if (!covered) {
        if (word(rdram, w + w_sound_item) == 0 && active == kind_rain) {
            const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, rain_sound);
            word(rdram, w + w_sound_item) = item;
            call_game(rdram, ctx, DcmAddSound,
                      {w + w_sound_slot, w + w_sound_handle, word(rdram, item + 8) + 8, 0, 128, 1, 0xFFFFFFFFu, 0});
        }
        if (word(rdram, w + w_sound_item) != 0) {
            uint32_t v = double_to_u32(ld64(rdram, volume_scale) * (ld64(rdram, volume_k) * intensity)) & 0xFFFF;
            if (v > 255) v = 255;
            const uint32_t volume = to_u32(ld(rdram, sky::effect_volume) * static_cast<float>(v)) & 0xFF;
            abi::call(SetSoundVolume, rdram, ctx, byte(rdram, w + w_sound_slot), word(rdram, w + w_sound_handle), volume);
        }
    }

    const float haze = ld(rdram, w + w_haze), target = ld(rdram, clock + c_haze);
    if (static_cast<double>(std::fabs(haze - target)) >= ld64(rdram, haze_snap)) {
        const double moved = haze < target ? static_cast<double>(haze) + frames * ld64(rdram, haze_rise)
                                           : static_cast<double>(haze) - frames * ld64(rdram, haze_fall);
        st(rdram, w + w_haze, static_cast<float>(moved));
    } else {
        st(rdram, w + w_haze, target);
    }

    if (covered) {
        if (e != 0) {
            const uint32_t splash = word(rdram, e + objects::em_user2);
            if (splash != 0) {
                abi::call(EmitterReleaseNow, rdram, ctx, field_fx::particle_system, splash);
                word(rdram, e + objects::em_user2) = 0;
            }
            abi::call(EmitterReleaseNow, rdram, ctx, field_fx::particle_system, e);
            word(rdram, w + w_emitter) = 0;
        }
        abi::call(StopWeatherSound, rdram, ctx, w);
        st(rdram, w + w_haze, 0.0f);
    }
}

}  // namespace game
