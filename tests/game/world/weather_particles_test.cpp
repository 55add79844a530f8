// Weather drops and splashes: a drop aimed at the ground below its path becomes a splash just
// above the ground once it stops getting closer, a drop with no ground aims far below, a
// negative period spawns several drops a frame, splashes of their own land on the ground,
// and an effect that finds no second slot gives back the first.
#include "weather_fixture.h"
#include "memory/memory.h"

namespace {

using namespace weathertest;

// Drives the drop and splash routines call by call on one linked pair of emitter slots, with
// heights, periods and ground set by hand so that each branch is reached on purpose. SetUp creates
// the pair, takes the splash slot from the drop slot's link and gives the drops a known life,
// range and fall. The tests then spawn a particle before updating it, and move it by writing its
// height instead of running frames. Results are read back from the slots' particle lists and the
// recorded ray calls.
class WeatherDropTest : public WeatherTest {
protected:
    uint32_t anchor_ = 0, drop_ = 0, splash_ = 0;
    static constexpr float kColour[4] = {0.6f, 0.7f, 0.9f, 0.5f};

    void SetUp() override {
        WeatherTest::SetUp();
        // The emitter keeps this address, not the values, so writing anchor_ + 4 later moves the
        // spawn centre. With the offset below the centre is (2, 1 + 9, -3).
        anchor_ = objtest::floats({2.0f, 1.0f, -3.0f});
        const uint32_t offset = objtest::floats({0.0f, 9.0f, 0.0f});
        const uint32_t colour = objtest::floats({kColour[0], kColour[1], kColour[2], kColour[3]});
        drop_ = kit::call(game::CreateWeatherEmitter, anchor_, offset, colour, 4, 16, game::fn::SpawnWeatherSplash).u32();
        ASSERT_NE(drop_, 0u);
        splash_ = kit::r32(drop_ + game::mem::particle_emitter::user2);
        // This life also sets how far the aim ray reaches: 100 frames at -0.5 each take a drop
        // from 10 down to -40, well past the ground at 0.
        kit::w16(drop_ + game::mem::particle_emitter::spawn_life, 100);
        kit::wf32(drop_ + game::mem::particle_emitter::spawn_range, 1.0f);
        // The fall is stored in the emitter's head record, because a spawned drop's own delta
        // holds its colour fade. With x and z at 0 the impact lies straight below the spawn point.
        const uint32_t fall = kit::r32(drop_ + game::mem::particle_emitter::head) + game::mem::particle::delta;
        kit::wf32(fall, 0.0f), kit::wf32(fall + 4, -0.5f), kit::wf32(fall + 8, 0.0f);
    }
    uint32_t spawn_drop() {
        kit::call(game::SpawnWeatherDrop, system_, drop_);
        return spawned(drop_).front();
    }
    // Only y changes, so the distance to an impact straight below depends on height alone.
    void at_height(uint32_t p, float y) const { kit::wf32(p + game::mem::particle::position + 4, y); }
    void update(uint32_t p) const { kit::call(game::UpdateWeatherDrop, system_, drop_, p); }
};

TEST_F(WeatherDropTest, TheEffectIsTwoLinkedSlots) {
    EXPECT_EQ(kit::r32(splash_ + game::mem::particle_emitter::user2), drop_);
    EXPECT_EQ(kit::r32(drop_ + game::mem::particle_emitter::user), anchor_);
    EXPECT_EQ(kit::r32(drop_ + game::mem::particle_emitter::on_emit), game::fn::SpawnWeatherDrop);
    EXPECT_EQ(kit::r32(drop_ + game::mem::particle_emitter::on_particle), game::fn::UpdateWeatherDrop);
    EXPECT_EQ(kit::rs16(drop_ + game::mem::particle_emitter::life), 60);
    EXPECT_EQ(fvs(drop_ + game::mem::particle_emitter::colour, 4), std::vector<float>(kColour, kColour + 4));
    EXPECT_EQ(fvs(drop_ + game::mem::particle_emitter::spawn_offset, 3), (std::vector<float>{0.0f, 9.0f, 0.0f}));
    // The flags decide what a record's delta acts on: position for the drop slot, size for the
    // splash slot, colour for a spawned particle.
    EXPECT_NE(flags(kit::r32(drop_ + game::mem::particle_emitter::head)) & game::mem::particle::delta_position, 0);
    const uint32_t splash_record = kit::r32(splash_ + game::mem::particle_emitter::head);
    EXPECT_NE(flags(splash_record) & game::mem::particle::delta_size, 0);
    EXPECT_EQ(fvs(splash_record + game::mem::particle::delta, 4), (std::vector<float>{0.01f, 0.01f, 0.01f, 0.0f}));
}

TEST_F(WeatherDropTest, ADropOverGroundSplashesJustAboveIt) {
    const uint32_t p = spawn_drop();
    EXPECT_EQ(life(p), 100);
    EXPECT_EQ(fvs(p + game::mem::particle::quad_size, 2), (std::vector<float>{0.05f, 0.05f}));
    const float x = fv(p + game::mem::particle::position), z = fv(p + game::mem::particle::position + 8);
    EXPECT_EQ(fv(p + game::mem::particle::position + 4), 10.0f) << "anchor 1 + offset 9";
    EXPECT_LE(std::hypot(x - 2.0f, z + 3.0f), 1.0001f);
    EXPECT_EQ(fvs(p + game::mem::particle::impact, 3), (std::vector<float>{x, 0.0f, z})) << "straight down onto the ground";
    EXPECT_EQ(fv(p + game::mem::particle::closest), 1e9f);
    EXPECT_EQ(fvs(p + game::mem::particle::colour, 4), std::vector<float>(kColour, kColour + 4));
    EXPECT_NE(flags(p) & game::mem::particle::delta_colour, 0);
    // Divided as doubles and then narrowed, since the comparison is exact. A component of 0.6
    // loses 0.006 a frame and reaches 0 as the 100 frames end.
    const float k = static_cast<float>(-1.0 / 100.0);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(fv(p + game::mem::particle::delta + 4 * i), kColour[i] * k);
    const auto ray = rec_.calls_of("ray").back().args;
    EXPECT_EQ(ray[0], map_);
    EXPECT_EQ(fv(ray[2] + 4), 10.0f + -0.5f * 100.0f) << "the drop's whole path";
    EXPECT_EQ(ray[6], 1u);

    at_height(p, 0.3f);
    update(p);
    EXPECT_EQ(fv(p + game::mem::particle::closest), 0.3f * 0.3f) << "still getting closer";
    // closest holds a squared distance. At -0.2 it falls from 0.09 to 0.04, so the drop goes on
    // although it is already below the ground; at -0.4 it would rise to 0.16, and that turns it
    // into a splash.
    at_height(p, -0.2f);
    update(p);
    EXPECT_EQ(spawned(splash_).size(), 0u);
    at_height(p, -0.4f);
    update(p);
    ASSERT_EQ(spawned(splash_), std::vector<uint32_t>{p}) << "moved into the splash slot";
    EXPECT_EQ(spawned(drop_).size(), 0u);
    EXPECT_EQ(fvs(p + game::mem::particle::position, 3), (std::vector<float>{x, 0.05f, z}));
    EXPECT_EQ(fvs(p + game::mem::particle::quad_size, 2), (std::vector<float>{0.05f * 3.0f, 0.05f * 3.0f}));
    EXPECT_EQ(life(p), 120);
    EXPECT_NE(flags(p) & game::mem::particle::oriented, 0);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(fv(p + game::mem::particle::delta + 4 * i), kColour[i] * -0.008333334f);
    EXPECT_TRUE(pools_consistent());
}

TEST_F(WeatherDropTest, ADropWithoutGroundAimsFarBelowAndFallsOnUntilGroundIsUnderIt) {
    g_ground = 0.0f;
    const uint32_t p = spawn_drop();
    EXPECT_EQ(fvs(p + game::mem::particle::impact, 3), (std::vector<float>{0.0f, -1000.0f, 0.0f}));
    EXPECT_EQ(fv(p + game::mem::particle::closest), 2e9f);
    at_height(p, -0.1f);
    // No squared distance is below 0, so the next update must treat the drop as moving away from
    // its impact.
    kit::wf32(p + game::mem::particle::closest, 0.0f);  // past its closest approach
    update(p);
    EXPECT_EQ(spawned(splash_).size(), 0u) << "no ground under it yet";
    // The drop is neither moved nor respawned between the two updates, so the ground alone decides
    // the outcome.
    g_ground = 50.0f;
    update(p);
    EXPECT_EQ(spawned(splash_).size(), 1u);
}

TEST_F(WeatherDropTest, ANegativePeriodSpawnsThatManyDropsAFrame) {
    kit::w16(drop_ + game::mem::particle_emitter::emit_period, static_cast<uint16_t>(-3));
    // A long period and countdown keep the splash slot quiet in this frame; its own rays would
    // otherwise add to the three counted below.
    kit::w16(splash_ + game::mem::particle_emitter::emit_period, 1000);
    kit::w16(splash_ + game::mem::particle_emitter::emit_countdown, 1000);
    const uint32_t buffer = kit::alloc(0x8000), dlp = kit::alloc_words({buffer});
    const uint32_t view = objtest::floats({0.0f, 0.0f, 1.0f});
    kit::call(game::ParticlesUpdateDraw, dlp, system_, view, 1, 0, 1);
    EXPECT_EQ(spawned(drop_).size(), 3u);
    EXPECT_EQ(rec_.calls_of("ray").size(), 3u) << "one ray a drop as it spawns";
}

TEST_F(WeatherDropTest, RainSplashesLandOnTheGroundNearTheSpawnArea) {
    kit::call(game::SpawnWeatherSplash, system_, splash_);
    const auto ray = rec_.calls_of("ray").back().args;
    // The probe runs from 3 above the centre to 3 below: 13 to 7 misses the ground at 0, while a
    // centre at 1 gives 4 to -2 and crosses it.
    EXPECT_EQ(fv(ray[1] + 4), 10.0f + 3.0f);
    EXPECT_EQ(fv(ray[2] + 4), 10.0f - 3.0f);
    EXPECT_EQ(ray[6], 0u);
    EXPECT_EQ(spawned(splash_).size(), 0u) << "the ground is further down than the test reaches";
    kit::wf32(anchor_ + 4, -8.0f);  // centre at 1: the ground is within reach
    kit::call(game::SpawnWeatherSplash, system_, splash_);
    const auto made = spawned(splash_);
    ASSERT_EQ(made.size(), 1u);
    const uint32_t p = made[0];
    EXPECT_EQ(fv(p + game::mem::particle::position + 4), 0.05f);
    EXPECT_LE(std::hypot(fv(p + game::mem::particle::position) - 2.0f, fv(p + game::mem::particle::position + 8) + 3.0f), 0.5001f);
    EXPECT_EQ(fvs(p + game::mem::particle::quad_size, 2), (std::vector<float>{0.2f * 3.0f, 0.2f * 3.0f}));
    EXPECT_EQ(fvs(p + game::mem::particle::colour, 4), std::vector<float>(kColour, kColour + 4));
    EXPECT_EQ(life(p), 120);
}

TEST_F(WeatherTest, WithoutASecondSlotTheEffectGivesBackTheFirst) {
    // Uses the plain fixture, whose slots are still free. Fifteen of the sixteen are taken, so the
    // effect gets its first slot and fails on the second; a first slot not given back would show
    // as 16 used.
    for (int i = 0; i < 15; i++) ASSERT_NE(new_emitter(), 0u);
    const uint32_t v = objtest::floats({0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(kit::call(game::CreateWeatherEmitter, v, v, v, 4, 16, 0).u32(), 0u);
    EXPECT_EQ(emitters_used(), 15u);
    EXPECT_TRUE(pools_consistent());
    ASSERT_NE(new_emitter(), 0u);
    EXPECT_EQ(kit::call(game::CreateWeatherEmitter, v, v, v, 4, 16, 0).u32(), 0u) << "none free at all";
    EXPECT_EQ(emitters_used(), 16u);
}

}  // namespace
