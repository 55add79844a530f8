// The sun, the moon and the stars: the sun's angle and light direction against a reference in
// the same order, the moon's picture by phase and week, tables without bodies or with two
// suns, the sky state, the stars by day, the alphas by kind and the sun's centre for the flare.
#include <gtest/gtest.h>

#include <cmath>

#include "hud/hud.h"
#include "sky_fixture.h"
#include "memory/memory.h"

namespace skytest {
namespace {

uint32_t body_at(uint32_t i) { return game::mem::hud_sky_bodies + game::mem::sky_body::size * i; }
std::array<float, 3> light(uint32_t at) { return objtest::get<3>(at); }

class SkyBodiesTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        plant_body_constants();
        look_ahead();
        kit::w8(game::mem::hud_sun_colour, 250);
        kit::w8(game::mem::hud_sun_colour + 1, 240);
        kit::w8(game::mem::hud_sun_colour + 2, 200);
    }
    uint32_t draw() { return kit::call(game::DrawSkyBodies, kGfx).u32(); }
    uint32_t pictures() const { return kit::r32(game::mem::hud_body_pictures); }
    std::vector<Draw> draws_of(uint32_t id) const {
        std::vector<Draw> out;
        for (const Draw& d : draws())
            if (id_of(d.image) == id) out.push_back(d);
        return out;
    }
};

// The sun's angle: time x rate - offset, brought down by the rate while above it; its light
// the unit z vector turned by -angle about x, then by the tilt about y.
TEST_F(SkyBodiesTest, SunDirectionMatchesTheSameOrderReference) {
    for (float tilt : {-30.0f, 0.0f, 12.5f, 45.0f}) {
        plant_bodies({{0, 1.0f, 0.0f, tilt, 0, 0, 0, 255}, {3, 0, 0, 0, 0, 0, 0, 0}});
        kit::call(game::SkyBodiesInit);
        for (int step = 0; step <= 40; step++) {
            time_ = 0.04f * static_cast<float>(step);
            kit::call(game::UpdateSun);
            float angle = time_ * 360.0f - 85.0f;
            while (angle > 360.0f) angle -= 360.0f;
            const float a = kDeg * tilt, b = -kDeg * angle;
            const std::array<float, 3> want{std::cos(b) * std::sin(a), -std::sin(b), std::cos(b) * std::cos(a)};
            SCOPED_TRACE(testing::Message() << "tilt " << tilt << " time " << time_);
            EXPECT_TRUE(objtest::same_bits(kit::rf32(body_at(0) + game::mem::sky_body::angle), angle));
            EXPECT_TRUE(objtest::same_bits(light(game::mem::hud_sun_light), want));
        }
    }
    // 1.5 x 360 - 85 = 455, once above a full turn: 95.
    time_ = 1.5f;
    kit::call(game::UpdateSun);
    EXPECT_EQ(kit::rf32(body_at(0) + game::mem::sky_body::angle), 95.0f);
}

// A phase change queues the old moon and loads the new one: 404, 405 or 14239 and 406 or 14240
// by bit 1 of the week, 408; the array's moon entry and the shown picture follow.
TEST_F(SkyBodiesTest, ANewMoonPhaseQueuesTheOldPictureAndLoadsTheNewOne) {
    struct Case {
        uint8_t from, to, week;
        uint32_t id;
    };
    for (const Case c : {Case{3, 0, 0, 404}, Case{0, 1, 2, 405}, Case{0, 1, 1, 14239}, Case{0, 2, 6, 406},
                         Case{0, 2, 4, 14240}, Case{0, 3, 0, 408}}) {
        SCOPED_TRACE(testing::Message() << "phase " << int(c.to) << " week " << int(c.week));
        plant_bodies({{0, 1, 0, 0, 0, 0, 0, 255}, {1, 1, 0, 0, 9, 9, 9, 255}, {3, 0, 0, 0, 0, 0, 0, 0}});
        set_moon_phase(c.from);
        kit::call(game::SkyBodiesInit);
        const uint32_t old = kit::r32(game::mem::hud_moon_picture);
        ASSERT_NE(old, 0u);
        rec().clear();
        queued_.clear();
        set_moon_phase(c.to);
        week_ = c.week;
        kit::call(game::UpdateMoon);
        ASSERT_EQ(rec().calls_of("QueueFree").size(), 1u);
        EXPECT_EQ(rec().calls_of("QueueFree")[0].args, (std::vector<uint32_t>{game::mem::far_cells_free_queue, game::mem::hud_moon_picture, 4, 0}));
        EXPECT_EQ(queued_, std::vector<uint32_t>{old});
        EXPECT_EQ(loaded_ids(), std::vector<uint32_t>{c.id});
        const uint32_t moon = kit::r32(game::mem::hud_moon_picture);
        EXPECT_EQ(id_of(moon), c.id);
        EXPECT_EQ(kit::r32(game::mem::hud_moon_picture_shown), moon);
        EXPECT_EQ(kit::r32(pictures() + 4), moon);
        EXPECT_EQ(kit::r8(game::mem::hud_moon_phase_shown), c.to);
        // The same phase on the next frame loads nothing.
        rec().clear();
        kit::call(game::UpdateMoon);
        EXPECT_TRUE(loaded_ids().empty());
    }
}

// A phase above 3 has no picture: the old one is queued and both moon words and the moon's
// array entry are cleared, so the moon is not drawn (never a queued picture).
TEST_F(SkyBodiesTest, AMoonPhaseAboveThreeDrawsNoMoon) {
    plant_bodies({{0, 1, 0, 0, 0, 0, 0, 255}, {1, 1, 0, 0, 9, 9, 9, 255}, {3, 0, 0, 0, 0, 0, 0, 0}});
    set_moon_phase(1);
    week_ = 2;
    kit::call(game::SkyBodiesInit);
    time_ = 0.25f;
    draw();
    ASSERT_EQ(draws().size(), 2u);  // the sun and the moon
    const uint32_t old = kit::r32(game::mem::hud_moon_picture);
    rec().clear();
    set_moon_phase(5);
    draw();
    EXPECT_EQ(queued_, std::vector<uint32_t>{old});
    EXPECT_TRUE(loaded_ids().empty());
    EXPECT_EQ(kit::r32(game::mem::hud_moon_picture), 0u);
    EXPECT_EQ(kit::r32(game::mem::hud_moon_picture_shown), 0u);
    EXPECT_EQ(kit::r32(pictures() + 4), 0u);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(id_of(draws()[0].image), 418u);

    // At start-up with such a phase, stale words from before are cleared too.
    kit::w32(game::mem::hud_moon_picture, 0x80123450);
    kit::w32(game::mem::hud_moon_picture_shown, 0x80123450);
    rec().clear();
    set_moon_phase(4);
    kit::call(game::SkyBodiesInit);
    EXPECT_EQ(loaded_ids(), (std::vector<uint32_t>{418, 417}));
    EXPECT_EQ(kit::r32(game::mem::hud_moon_picture), 0u);
    EXPECT_EQ(kit::r32(game::mem::hud_moon_picture_shown), 0u);
    EXPECT_EQ(kit::r32(pictures() + 4), 0u);
}

TEST_F(SkyBodiesTest, ATableStartingAtItsEndDrawsNothingAndLeavesTheDirectionsZero) {
    plant_bodies({{3, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 255}});
    for (uint32_t k = 0; k < 3; k++) kit::wf32(game::mem::hud_sun_light + 4 * k, 7.0f), kit::wf32(game::mem::hud_moon_light + 4 * k, 7.0f);
    kit::call(game::SkyBodiesInit);
    EXPECT_EQ(kit::r16(game::mem::hud_body_count), 0u);
    time_ = 0.25f;
    EXPECT_EQ(draw(), kGfx + 8);  // the drawing set-up alone
    EXPECT_TRUE(draws().empty());
    EXPECT_TRUE(rec().calls_of("GetTimeOfDay").empty());
    EXPECT_EQ(light(game::mem::hud_sun_light), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(light(game::mem::hud_moon_light), (std::array<float, 3>{0, 0, 0}));
}

// Both kind-0 records take picture 418; the later one is the sun, updated once per record.
TEST_F(SkyBodiesTest, TwoSunRecordsBothTake418AndTheLaterIsTheSun) {
    plant_bodies({{0, 1, 0, 0, 0, 0, 0, 255}, {2, 1, 30, 0, 0, 0, 0, 255}, {0, 1, 0, 20.0f, 0, 0, 0, 255},
                  {3, 0, 0, 0, 0, 0, 0, 0}});
    kit::call(game::SkyBodiesInit);
    EXPECT_EQ(kit::r16(game::mem::hud_body_count), 3u);
    EXPECT_EQ(id_of(kit::r32(pictures())), 418u);
    EXPECT_EQ(kit::r32(pictures()), kit::r32(pictures() + 8));
    EXPECT_EQ(id_of(kit::r32(pictures() + 4)), 417u);
    EXPECT_EQ(kit::rf32(body_at(1) + game::mem::sky_body::scale), 0.5f);  // a star takes the star scale
    EXPECT_EQ(kit::r32(game::mem::hud_sun_record), body_at(2));
    rec().clear();
    time_ = 0.25f;
    kit::call(game::UpdateSkyBodies);
    EXPECT_EQ(rec().calls_of("GetTimeOfDay").size(), 2u);
    EXPECT_EQ(kit::rf32(body_at(2) + game::mem::sky_body::angle), 5.0f);
    EXPECT_EQ(kit::rf32(body_at(0) + game::mem::sky_body::angle), 0.0f);
    const float b = -kDeg * 5.0f;
    EXPECT_TRUE(objtest::same_bits(kit::rf32(game::mem::hud_sun_light), std::cos(b) * std::sin(kDeg * 20.0f)));
}

TEST_F(SkyBodiesTest, OutsideSkyStateThreeTheArgumentComesBackAndTheDirectionsStay) {
    plant_bodies({{0, 1, 0, 0, 0, 0, 0, 255}, {1, 1, 0, 0, 0, 0, 0, 255}, {3, 0, 0, 0, 0, 0, 0, 0}});
    kit::call(game::SkyBodiesInit);
    for (uint32_t k = 0; k < 3; k++) kit::wf32(game::mem::hud_sun_light + 4 * k, 7.0f), kit::wf32(game::mem::hud_moon_light + 4 * k, 7.0f);
    rec().clear();
    for (uint16_t state : {0, 2, 4}) {
        kit::w16(game::mem::sky_state, state);
        EXPECT_EQ(draw(), kGfx);
    }
    EXPECT_TRUE(rec().calls().empty());
    EXPECT_EQ(light(game::mem::hud_sun_light), (std::array<float, 3>{7, 7, 7}));
    EXPECT_EQ(light(game::mem::hud_moon_light), (std::array<float, 3>{7, 7, 7}));
}

// Stars are left out while the sun's angle lies strictly between 0 and 180 (Cday).
TEST_F(SkyBodiesTest, StarsAreHiddenWhileTheSunIsUp) {
    kit::wf32(game::mem::hud_c_sun_offset, 0.0f);
    plant_bodies({{0, 1, 0, 0, 0, 0, 0, 255}, {2, 1, 30.0f, 0, 0, 0, 0, 200}, {3, 0, 0, 0, 0, 0, 0, 0}});
    kit::call(game::SkyBodiesInit);
    struct Case {
        float time;  // the sun's angle is 360 x time
        bool star;
    };
    for (const Case c : {Case{0.0f, true}, Case{0.125f, false}, Case{0.375f, false}, Case{0.5f, true},
                         Case{0.75f, true}}) {
        SCOPED_TRACE(c.time);
        rec().clear();
        time_ = c.time;
        draw();
        EXPECT_EQ(draws_of(417).size(), c.star ? 1u : 0u);
    }
    // With the sun at 0 the star's alpha is multiplied by sin(0).
    rec().clear();
    time_ = 0.0f;
    draw();
    ASSERT_EQ(draws_of(417).size(), 1u);
    EXPECT_EQ(draws_of(417)[0].a, 0u);
    EXPECT_EQ(draws_of(417)[0].r, 200u);  // one random grey for all three
    EXPECT_EQ(draws_of(417)[0].b, 200u);
}

// Alpha = greatest alpha - the daylight share (x1 sun, x1.5 moon), kept to 0 .. greatest;
// a brightness below Cdim scales colour and alpha.
TEST_F(SkyBodiesTest, AlphasByKindAndTheDimming) {
    plant_bodies({{0, 1, 0, 0, 0, 0, 0, 200}, {1, 1, 0, 0, 90, 80, 70, 200}, {3, 0, 0, 0, 0, 0, 0, 0}});
    kit::call(game::SkyBodiesInit);
    time_ = 0.25f;
    struct Case {
        float daylight, brightness;
        uint32_t sun_rgba[4], moon_rgba[4];
    };
    for (const Case& c : {Case{0.25f, 1.0f, {250, 240, 200, 150}, {90, 80, 70, 125}},
                          Case{2.0f, 1.0f, {250, 240, 200, 0}, {90, 80, 70, 0}},
                          Case{-1.0f, 1.0f, {250, 240, 200, 200}, {90, 80, 70, 200}},
                          Case{0.25f, 0.5f, {125, 120, 100, 75}, {45, 40, 35, 62}}}) {
        SCOPED_TRACE(testing::Message() << c.daylight << " " << c.brightness);
        rec().clear();
        kit::wf32(game::mem::hud_daylight, c.daylight);
        kit::wf32(game::mem::fade_level, c.brightness);
        draw();
        const auto sun = draws_of(418), moon = draws_of(404);
        ASSERT_EQ(sun.size(), 1u);
        ASSERT_EQ(moon.size(), 1u);
        EXPECT_EQ((std::array<uint32_t, 4>{sun[0].r, sun[0].g, sun[0].b, sun[0].a}),
                  (std::array<uint32_t, 4>{c.sun_rgba[0], c.sun_rgba[1], c.sun_rgba[2], c.sun_rgba[3]}));
        EXPECT_EQ((std::array<uint32_t, 4>{moon[0].r, moon[0].g, moon[0].b, moon[0].a}),
                  (std::array<uint32_t, 4>{c.moon_rgba[0], c.moon_rgba[1], c.moon_rgba[2], c.moon_rgba[3]}));
    }
}

// The sun drawn straight ahead at angle 5: x = 160, y from the pitch rule; its centre (x plus
// half its 32 x 16 picture times its scale) is stored for the lens flare.
TEST_F(SkyBodiesTest, TheSunsCentreIsStoredForTheFlare) {
    plant_bodies({{0, 1.5f, 0, 0, 0, 0, 0, 255}, {3, 0, 0, 0, 0, 0, 0, 0}});
    kit::call(game::SkyBodiesInit);
    time_ = 0.25f;
    const uint32_t end = draw();
    ASSERT_EQ(draws().size(), 1u);
    const Draw d = draws()[0];
    EXPECT_EQ(end, kGfx + 16);
    const float b = -60.0f * std::sin(kDeg * 5.0f) * kDeg;
    const float y = 120.0f + 100.0f * (1.0f * std::sin(b) + 0.0f * std::cos(b));
    EXPECT_EQ(d.x, 160.0f);
    EXPECT_TRUE(objtest::same_bits(d.y, y));
    EXPECT_EQ(d.sx, 1.5f);
    EXPECT_EQ(d.sy, 1.5f);
    EXPECT_EQ((std::array<uint32_t, 4>{d.r, d.g, d.b, d.a}), (std::array<uint32_t, 4>{250, 240, 200, 255}));
    EXPECT_EQ(kit::rf32(game::mem::hud_sun_screen_x), 184.0f);
    EXPECT_TRUE(objtest::same_bits(kit::rf32(game::mem::hud_sun_screen_y), y + 12.0f));
}

TEST_F(SkyBodiesTest, FreeQueuesThePicturesAndFreesTheArray) {
    plant_bodies({{0, 1, 0, 0, 0, 0, 0, 255}, {1, 1, 0, 0, 0, 0, 0, 255}, {2, 1, 0, 0, 0, 0, 0, 255},
                  {3, 0, 0, 0, 0, 0, 0, 0}});
    kit::call(game::SkyBodiesInit);
    const uint32_t array = pictures();
    const uint32_t sun = kit::r32(game::mem::hud_sun_picture), moon = kit::r32(game::mem::hud_moon_picture), star = kit::r32(game::mem::hud_star_picture);
    kit::call(game::SkyBodiesFree);
    EXPECT_EQ(queued_, (std::vector<uint32_t>{sun, moon, star}));
    ASSERT_EQ(rec().calls_of("HeapFree").size(), 1u);
    EXPECT_EQ(rec().calls_of("HeapFree")[0].args, (std::vector<uint32_t>{array, game::mem::hud_sky_bodies_tag, 0}));
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(kit::r32(array + 4 * i), 0u);
    EXPECT_EQ(kit::r32(game::mem::hud_body_pictures), 0u);
    EXPECT_EQ(kit::r32(game::mem::hud_moon_picture_shown), 0u);
}

}  // namespace
}  // namespace skytest
