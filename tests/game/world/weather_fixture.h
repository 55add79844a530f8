/*
 * Sets up console memory so that weather code can run against fixed constants, a fixed random seed
 * and doubles with simple answers. SetUp plants the constants first, then points the game at a
 * clock and a map record, creates the particle system and finally installs the doubles. A test
 * writes goals with targets(), runs the code under test and looks at the recorder or at the
 * particles that spawned() lists. The ground and the time come from static values that the doubles
 * read at each call, so a test can change them between steps.
 */
#pragma once
// Fixture for the weather and the field's effects: the particle system made at the field's own
// address, the sky's and the weather's game constants planted, a clock record with the
// weather's targets, a flat ground double for the ray casts (the plane y = 0 where |x| and |z|
// are within `ground_`, normal straight up), and recording doubles for the sky pictures, the
// sounds, the free queue and the temporary map objects.
#include <cmath>

#include "game/objects/particles_fixture.h"
#include "sky_fixture.h"
#include "memory/memory.h"
#include "memory/records/lights.h"

namespace weathertest {

namespace wd = game::world;
namespace sk = game::world::sky;
namespace we = game::world::weather;
namespace o = game::objects;
using skytest::bits;

inline constexpr uint32_t kRayCast = 0x800A42E8, kLoadItemPlain = 0x80096098, kAddSound = 0x800907A4,
                          kSoundVolume = 0x80090898, kStopSound = 0x80090B18, kQueueFree = 0x800CC120;

class WeatherTest : public objtest::ParticlesTest {
protected:
    kit::Recorder rec_;
    uint32_t clock_ = 0, map_ = 0;
    // Static because ground_ray is a plain function without access to the fixture. SetUp puts it
    // back to 50, so a test that shrinks the ground does not affect the next one.
    static inline float g_ground = 50.0f;  // the ground's half extent
    static inline float g_time = 6.0f;

    void SetUp() override {
        ParticlesTest::SetUp();
        game::hooks::reset();
        skytest::plant_sky_constants();
        plant_weather_constants();
        namespace r = game::random;
        kit::wf32(game::mem::dir2_low, -1.0f);
        kit::wf32(game::mem::dir2_high, 1.0f);
        kit::wf32(game::mem::dir2_nonzero, 1.0f);
        // A fixed seed makes the random spawn positions the same on each run.
        kit::w32(game::mem::random_state, 0x2468ACE1);
        g_ground = 50.0f;
        clock_ = kit::alloc(64);
        kit::w32(game::mem::clock_record, clock_);
        map_ = kit::alloc(16);
        kit::w32(game::mem::current_map, map_);
        // Has to be set before create(), so that the system is made at the address the field
        // itself uses.
        system_ = game::mem::entry_effects;
        create(64, 0, 20);

        rec_.at(kRayCast, "ray", 7, ground_ray);
        // Each call gives a new item whose first word is the requested address, so a test can tell
        // which picture it came from. Its pixel block has 12 * 37 * 4 = 1776 bytes.
        rec_.at(skytest::kLoadImage, "load image", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t item = kit::alloc(0x20);
            kit::w32(item, kit::arg_u32(ctx, 0));
            kit::w32(item + game::mem::image_item::texels, kit::alloc(12 * 37 * 4));
            return item;
        });
        rec_.at(skytest::kFreeImage, "free image", 1);
        // The time goes back in floating-point register 0, where a float result is expected; the
        // returned integer carries nothing.
        rec_.at(game::fn::GetTimeOfDay, "time", 1, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, g_time);
            return 0u;
        });
        rec_.at(kLoadItemPlain, "load sound", 1, [](uint8_t*, recomp_context*) {
            const uint32_t item = kit::alloc(0x20);
            kit::w32(item + 8, 0x80123400);
            return item;
        });
        // Fills both output pointers with recognisable values, 5 as a byte and 0x777 as a word,
        // which a test can look for in later volume and stop calls.
        rec_.at(kAddSound, "add sound", 8, [](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::arg_u32(ctx, 0), 5);
            kit::w32(kit::arg_u32(ctx, 1), 0x777);
            return 1u;
        });
        rec_.at(kSoundVolume, "volume", 3);
        rec_.at(kStopSound, "stop sound", 2);
        // Clears the pointer whose address is the second argument, so the caller sees its block as
        // gone.
        rec_.at(kQueueFree, "queue free", 4, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 1), 0);
            return 0u;
        });
        // The object comes with a separate handle record marked active, so code that follows the
        // handle finds a living object.
        rec_.at(game::fn::LightAdd, "temp object", 8, [](uint8_t*, recomp_context*) {
            const uint32_t object = kit::alloc(108), life = kit::alloc(8);
            kit::w32(object + game::mem::light_slot::handle, life);
            kit::w16(life + game::mem::light_handle::active, 1);
            return object;
        });
    }
    void TearDown() override {
        game::hooks::reset();
        ParticlesTest::TearDown();
    }

    static void plant_weather_constants() {
        kit::wf32(game::mem::weather_spawn_y, 8.0f);
        const float rain[4] = {0.6f, 0.7f, 0.9f, 0.5f};
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::weather_rain_colour + 4 * i, rain[i]);
        kit::wf32(game::mem::weather_flake_colour, 0.95f);
        kit::wf32(game::mem::weather_spawn_radius, 6.0f);
        kit::wf32(game::mem::weather_spawn_ahead, 4.0f);
        kit::wf32(game::mem::weather_height_base, 0.5f);
        kit::wf32(game::mem::weather_height_top, 10.0f);
        kit::wf64(game::mem::weather_rain_fall, -0.2);
        kit::wf32(game::mem::weather_rain_period_k, 2.0f);
        kit::wf32(game::mem::weather_rain_period, 5.0f);
        kit::wf64(game::mem::weather_flake_fall_k, 0.05);
        kit::wf64(game::mem::weather_flake_fall, 0.01);
        kit::wf32(game::mem::weather_flake_period, 12.0f);
        kit::wf32(game::mem::weather_flake_life_k, 30.0f);
        kit::wf32(game::mem::weather_flake_life, 200.0f);
        // The rates differ by direction, 0.25 down and 0.125 up, so a test can see which one was
        // used; the haze rates below differ in the same way.
        kit::wf64(game::mem::weather_fall_rate, 0.25);
        kit::wf64(game::mem::weather_rise_rate, 0.125);
        kit::wf32(game::mem::weather_intensity_max, 1.5f);
        kit::wf64(game::mem::weather_volume_k, 100.0);
        kit::wf64(game::mem::weather_volume_scale, 2.0);
        kit::wf64(game::mem::weather_haze_snap, 0.01);
        kit::wf64(game::mem::weather_haze_rise, 0.002);
        kit::wf64(game::mem::weather_haze_fall, 0.004);
        kit::wf32(game::mem::effect_volume, 0.5f);
        kit::wf32(game::mem::weather_normal_bias, 0.0f);
        kit::wf32(game::mem::weather_impact_half, 0.5f);
        kit::wf32(game::mem::weather_splash_reach, 0.5f);
        kit::wf32(game::mem::weather_splash_half, 3.0f);
        kit::wf32(game::mem::weather_splash_size, 0.2f);
        kit::wf32(game::mem::weather_drop_size, 0.05f);
        // The hit and miss values are both far beyond any distance on this ground, yet unequal, so
        // the two outcomes can be told apart.
        kit::wf32(game::mem::weather_closest_hit, 1e9f);
        kit::wf32(game::mem::weather_closest_miss, 2e9f);
        kit::wf64(game::mem::weather_drop_fade, -1.0);
        kit::wf32(game::mem::weather_splash_growth, 0.01f);
    }

    // The plane y = 0 within the ground's extent: (grid, from, to, radius; hit, normal, skip).
    static uint32_t ground_ray(uint8_t*, recomp_context* ctx) {
        const uint32_t from = kit::arg_u32(ctx, 1), to = kit::arg_u32(ctx, 2);
        const uint32_t hit = kit::arg_u32(ctx, 4), normal = kit::arg_u32(ctx, 5);
        const float y0 = kit::rf32(from + 4), y1 = kit::rf32(to + 4);
        // Only a segment that starts on or above the plane and ends on or below it can hit. Equal
        // heights, here both 0, are refused because the next line divides by their difference.
        if (!(y0 >= 0.0f && y1 <= 0.0f) || y0 == y1) return 0;
        // The share of the way at which the segment meets y = 0. From height 8 to -2 it is 8 / 10
        // = 0.8, so a ray running from x = 0 to x = 10 lands at x = 8.
        const float f = y0 / (y0 - y1);
        const float x = kit::rf32(from) + (kit::rf32(to) - kit::rf32(from)) * f;
        const float z = kit::rf32(from + 8) + (kit::rf32(to + 8) - kit::rf32(from + 8)) * f;
        // The edge itself still counts as ground: x = 50 hits with the default extent. On a miss
        // the output vectors are left untouched.
        if (std::fabs(x) > g_ground || std::fabs(z) > g_ground) return 0;
        kit::wf32(hit, x), kit::wf32(hit + 4, 0.0f), kit::wf32(hit + 8, z);
        // The normal is optional; a caller that passes 0 gets the hit point alone.
        if (normal != 0) kit::wf32(normal, 0.0f), kit::wf32(normal + 4, 1.0f), kit::wf32(normal + 8, 0.0f);
        return 1;
    }

    // The clock's weather targets.
    void targets(uint8_t kind, float intensity, float haze = 0.0f) const {
        kit::w8(clock_ + game::mem::world_clock::rain, kind);
        kit::wf32(clock_ + game::mem::world_clock::intensity, intensity);
        // Leaving out the haze argument writes 0, which also removes a haze target set earlier.
        kit::wf32(clock_ + game::mem::world_clock::fog, haze);
    }
    static float fv(uint32_t a) { return kit::rf32(a); }
    static std::vector<float> fvs(uint32_t a, uint32_t n) {
        std::vector<float> v;
        for (uint32_t i = 0; i < n; i++) v.push_back(kit::rf32(a + 4 * i));
        return v;
    }
    // The particles after an emitter's template, newest first.
    std::vector<uint32_t> spawned(uint32_t e) const {
        std::vector<uint32_t> ps;
        for (int16_t k : chain(e)) ps.push_back(particle(k));
        // The chain begins with the emitter's template, which is not a spawned particle. The
        // emitter must therefore have at least that one entry, since erasing from an empty list is
        // not allowed.
        ps.erase(ps.begin());
        return ps;
    }
};

}  // namespace weathertest
