// Damaged sky data: the sky's records and constants come from the cartridge, so NaN and the
// infinities reach its alphas, colours and positions. Every float that becomes a byte goes
// through the shared conversions (NaN and the infinities give the indefinite word, of which
// the low byte is 0), comparisons with NaN fail, and the angle wraps end when the rate cannot
// bring the angle down.
#include <gtest/gtest.h>

#include <limits>

#include "sky_fixture.h"
#include "memory/memory.h"

namespace skytest {
namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t record_at(uint32_t i) { return game::mem::hud_sky_bodies + game::mem::sky_body::size * i; }

class SkyBadInputTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        plant_body_constants();
        plant_flare_constants();
        plant_sprite_constants();
        look_ahead();
    }
    // A sun and a moon in view at 95 and 60 degrees, a star.
    void sky() {
        plant_bodies({{0, 1.0f, 0, -20.0f, 0, 0, 0, 255},
                      {1, 1.0f, 0, 30.0f, 220, 210, 180, 200},
                      {2, 1.0f, 40.0f, 10.0f, 0, 0, 0, 255},
                      {3, 0, 0, 0, 0, 0, 0, 0}});
        kit::w8(game::mem::hud_sun_colour, 250);
        kit::w8(game::mem::hud_sun_colour + 1, 240);
        kit::w8(game::mem::hud_sun_colour + 2, 200);
        time_ = 0.5f;
        kit::call(game::SkyBodiesInit);
    }
    std::vector<Draw> draw_bodies() {
        rec().clear();
        kit::call(game::DrawSkyBodies, kGfx);
        return draws();
    }
};

// The alpha takes D = daylight x M (the moon 1.5 x): a NaN daylight passes the clamps and
// converts to the indefinite word, whose low byte leaves M - 0 = M; +inf is clamped to M (alpha
// 0); -inf to 0 (alpha M).
TEST_F(SkyBadInputTest, DaylightOutsideTheNumbersGivesTheClampedOrIndefiniteAlpha) {
    struct Case {
        float daylight;
        uint32_t sun, moon;
    };
    sky();
    for (const Case c : {Case{kNaN, 255, 200}, Case{kInf, 0, 0}, Case{-kInf, 255, 200}}) {
        SCOPED_TRACE(c.daylight);
        kit::wf32(game::mem::hud_daylight, c.daylight);
        const std::vector<Draw> d = draw_bodies();
        ASSERT_EQ(d.size(), 2u);  // the star is hidden while the sun is up
        EXPECT_EQ(d[0].a, c.sun);
        EXPECT_EQ(d[1].a, c.moon);
    }
}

// A brightness below the dimming bound multiplies every byte: -inf makes each product -inf
// (or NaN for a byte of 0), all converting to the indefinite word: bytes 0. A NaN brightness
// is not below the bound: the colours stay.
TEST_F(SkyBadInputTest, ABrightnessOutsideTheNumbersDimsThroughTheSharedConversion) {
    sky();
    kit::wf32(game::mem::fade_level, -kInf);
    std::vector<Draw> d = draw_bodies();
    ASSERT_EQ(d.size(), 2u);
    for (const Draw& x : d) EXPECT_EQ((std::array<uint32_t, 4>{x.r, x.g, x.b, x.a}), (std::array<uint32_t, 4>{0, 0, 0, 0}));
    kit::wf32(game::mem::fade_level, kNaN);
    d = draw_bodies();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ((std::array<uint32_t, 4>{d[0].r, d[0].g, d[0].b, d[0].a}), (std::array<uint32_t, 4>{250, 240, 200, 255}));
    EXPECT_EQ((std::array<uint32_t, 4>{d[1].r, d[1].g, d[1].b, d[1].a}), (std::array<uint32_t, 4>{220, 210, 180, 200}));
}

// Positions that are not numbers fail the facing tests: nothing is drawn. A NaN sun position
// is not in view for the flare, which fades; along its NaN line every size is NaN, not above
// the size bound, so no element is drawn.
TEST_F(SkyBadInputTest, PositionsThatAreNotNumbersDrawNothing) {
    sky();
    for (float v : {kNaN, kInf}) {
        SCOPED_TRACE(v);
        kit::wf32(game::mem::hud_camera_view, v);
        EXPECT_TRUE(draw_bodies().empty());
    }
    kit::call(game::LoadLensFlare);
    kit::wf32(game::mem::hud_sun_screen_x, kNaN);
    kit::wf32(game::mem::hud_sun_screen_y, 100.0f);
    kit::w32(game::mem::hud_sun_in_view, 1);
    kit::w8(game::mem::hud_flare_fade, 20);
    rec().clear();
    EXPECT_EQ(kit::call(game::DrawLensFlare, kGfx).u32(), kGfx + 8);  // the drawing set-up alone
    EXPECT_EQ(kit::r8(game::mem::hud_flare_fade), 10u);
    EXPECT_TRUE(draws().empty());
}

// The flare's strength from a NaN sky bound, and a sprite's alpha from a NaN daylight share,
// convert to the indefinite word: alpha bytes 0. Infinite sprite positions drift and wrap
// without end and are not drawn.
TEST_F(SkyBadInputTest, NaNStrengthsGiveAlphaZeroAndInfiniteSpritesAreNotDrawn) {
    for (uint32_t e = 0; e < 8; e++) plant_flare_element(e, 0, 0.5f, 1.0f, 100, 100, 100);
    kit::call(game::LoadLensFlare);
    kit::wf64(game::mem::hud_f_sky_full, std::numeric_limits<double>::quiet_NaN());
    kit::wf32(game::mem::hud_sun_screen_x, 200.0f);
    kit::wf32(game::mem::hud_sun_screen_y, 100.0f);
    kit::w32(game::mem::hud_sun_in_view, 1);
    rec().clear();
    kit::call(game::DrawLensFlare, kGfx);
    ASSERT_EQ(draws().size(), 8u);
    for (const Draw& d : draws()) EXPECT_EQ(d.a, 0u);

    plant_sprites({{0, 0.0f, -20.0f, 255, 0.0f}, {1, kInf, -20.0f, 255, 0.0f}, {2, 0.0f, -kInf, 255, 0.0f},
                   {3, 0, 0, 0, 0}});
    kit::call(game::LoadSkySprites);
    kit::wf64(game::mem::hud_s_daylight, std::numeric_limits<double>::quiet_NaN());
    rec().clear();
    kit::call(game::DrawSkySprites, kGfx);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].a, 0u);
}

// The sun's and the moon's angles are brought down by the rate while above it. A rate that
// cannot lower the angle (0, below 0, or lost against an infinite or huge angle) leaves it as
// computed, and the update ends.
TEST_F(SkyBadInputTest, TheAngleWrapEndsWhenTheRateCannotBringTheAngleDown) {
    struct Case {
        float rate, offset, time, sun, moon;
    };
    sky();
    for (const Case c : {
             Case{0.0f, -30.0f, 0.5f, 30.0f, 2.0f * -30.0f},          // 0 x t + 30; the moon's 2(0 - 30) is below 0
             Case{0.0f, 20.0f, 0.5f, -20.0f, 40.0f},                  // the moon's 2(0 + 20) = 40 above rate 0
             Case{-360.0f, 0.0f, 0.5f, -180.0f, -360.0f},             // above -360: subtracting raises it
             Case{360.0f, 0.0f, kInf, kInf, kInf},                    // an infinite angle
             Case{360.0f, 0.0f, 1e30f, 1e30f * 360.0f, 2.0f * (1e30f * 360.0f)},  // too large to lose 360
         }) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " offset " << c.offset << " time " << c.time);
        for (uint32_t a : {game::mem::hud_c_sun_rate, game::mem::hud_c_moon_rate}) kit::wf32(a, c.rate);
        for (uint32_t a : {game::mem::hud_c_sun_offset, game::mem::hud_c_moon_offset}) kit::wf32(a, c.offset);
        time_ = c.time;
        kit::call(game::UpdateSkyBodies);
        EXPECT_EQ(kit::rf32(record_at(0) + game::mem::sky_body::angle), c.sun);
        EXPECT_EQ(kit::rf32(record_at(1) + game::mem::sky_body::angle), c.moon);
    }
    // A NaN time is not above the rate: stored as it is.
    time_ = kNaN;
    kit::call(game::UpdateSkyBodies);
    EXPECT_TRUE(std::isnan(kit::rf32(record_at(0) + game::mem::sky_body::angle)));
    EXPECT_TRUE(std::isnan(kit::rf32(record_at(1) + game::mem::sky_body::angle)));
}

}  // namespace
}  // namespace skytest
