// The lens flare: the sky state, the fade's steps, the visible box's open bounds, the size
// bound, the glare value, and the slots of element kinds without an image.
#include <gtest/gtest.h>

#include "hud/hud.h"
#include "sky_fixture.h"
#include "memory/memory.h"

namespace skytest {
namespace {

class LensFlareTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        plant_flare_constants();
        for (uint32_t e = 0; e < 8; e++) element(e, e % 2 == 0 ? 0 : 1, 0.125f * static_cast<float>(e), 1.0f);
    }
    static void element(uint32_t e, uint8_t kind, float pos, float size) {
        plant_flare_element(e, kind, pos, size, static_cast<uint8_t>(10 + e), static_cast<uint8_t>(20 + e),
                            static_cast<uint8_t>(30 + e));
    }
    // The sun at (x, y), in view or not.
    static void sun(float x, float y, bool in_view = true) {
        kit::wf32(game::mem::hud_sun_screen_x, x);
        kit::wf32(game::mem::hud_sun_screen_y, y);
        kit::w32(game::mem::hud_sun_in_view, in_view ? 1 : 0);
    }
    uint32_t draw() { return kit::call(game::DrawLensFlare, kGfx).u32(); }
};

TEST_F(LensFlareTest, LoadMakesTheImagesByKindAndStartsFaded) {
    element(3, 3, 0.5f, 1.0f);
    element(6, 7, 0.5f, 1.0f);
    kit::w8(game::mem::hud_flare_fade, 40);
    kit::w32(game::mem::hud_sun_in_view, 1);
    kit::call(game::LoadLensFlare);
    EXPECT_EQ(loaded_ids(), (std::vector<uint32_t>{402, 403, 402, 402, 403, 403}));
    const uint32_t array = kit::r32(game::mem::hud_flare_images);
    EXPECT_EQ(kit::r32(array + 12), 0u);  // kind 3: an empty slot, not the heap block's bytes
    EXPECT_EQ(kit::r32(array + 24), 0u);
    EXPECT_EQ(id_of(kit::r32(array + 4)), 403u);
    EXPECT_EQ(kit::r8(game::mem::hud_flare_fade), 0u);
    EXPECT_EQ(kit::r32(game::mem::hud_sun_in_view), 0u);
    EXPECT_EQ(kit::rf32(game::mem::hud_sun_screen_x), -1000.0f);
    EXPECT_EQ(kit::rf32(game::mem::hud_sun_screen_y), -1000.0f);

    // Empty slots are neither drawn nor queued.
    sun(200.0f, 150.0f);
    draw();
    EXPECT_EQ(draws().size(), 6u);
    for (const Draw& d : draws()) EXPECT_NE(d.image, 0u);
    kit::call(game::FreeLensFlare);
    EXPECT_EQ(queued_.size(), 6u);
    for (uint32_t q : queued_) EXPECT_NE(q, 0u);
    for (uint32_t e = 0; e < 8; e++) EXPECT_EQ(kit::r32(array + 4 * e), 0u);
    ASSERT_EQ(rec().calls_of("HeapFree").size(), 1u);
    EXPECT_EQ(rec().calls_of("HeapFree")[0].args, (std::vector<uint32_t>{array, game::mem::hud_flare_tag, 0}));
}

TEST_F(LensFlareTest, OutsideSkyStateThreeTheGlareIsZeroAndTheFadeKept) {
    kit::call(game::LoadLensFlare);
    sun(160.0f, 120.0f);
    kit::w8(game::mem::hud_flare_fade, 30);
    kit::wf32(game::mem::hud_glare, 7.0f);
    kit::w16(game::mem::sky_state, 4);
    rec().clear();
    EXPECT_EQ(draw(), kGfx);
    EXPECT_EQ(kit::rf32(game::mem::hud_glare), 0.0f);
    EXPECT_EQ(kit::r8(game::mem::hud_flare_fade), 30u);
    EXPECT_TRUE(rec().calls().empty());
}

// The fade rises by 10 up to 50 while the sun is visible and falls by 10 (to 0 below 11)
// after; at 0 nothing is drawn and the cursor comes back.
TEST_F(LensFlareTest, TheFadeSteps) {
    kit::call(game::LoadLensFlare);
    struct Case {
        bool visible;
        uint8_t before, after;
    };
    for (const Case c : {Case{true, 45, 50}, Case{true, 50, 50}, Case{true, 0, 10}, Case{false, 5, 0},
                         Case{false, 1, 0}, Case{false, 10, 0}, Case{false, 11, 1}, Case{false, 50, 40},
                         Case{false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.visible << " " << int(c.before));
        rec().clear();
        sun(170.0f, 130.0f, c.visible);
        kit::w8(game::mem::hud_flare_fade, c.before);
        const uint32_t end = draw();
        EXPECT_EQ(kit::r8(game::mem::hud_flare_fade), c.after);
        if (c.after == 0) {
            EXPECT_EQ(end, kGfx);
            EXPECT_TRUE(rec().calls_of("BeginImageDrawing").empty());
        } else {
            ASSERT_EQ(draws().size(), 8u);
            EXPECT_EQ(draws()[0].a, c.after);  // sky 255: full strength, alpha = fade
            EXPECT_EQ(end, kGfx + 8 + 8 * 8);
        }
    }
}

// The visible box is open: a sun on any bound, or with the view word clear, is not visible.
TEST_F(LensFlareTest, ASunOnABoundIsNotVisible) {
    kit::call(game::LoadLensFlare);
    struct Case {
        float x, y;
        bool in_view;
        uint8_t after;  // from 20
    };
    for (const Case c : {Case{0.0f, 120.0f, true, 10}, Case{320.0f, 120.0f, true, 10}, Case{160.0f, 0.0f, true, 10},
                         Case{160.0f, 240.0f, true, 10}, Case{160.0f, 120.0f, false, 10},
                         Case{0.5f, 239.5f, true, 30}, Case{319.5f, 0.5f, true, 30}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        sun(c.x, c.y, c.in_view);
        kit::w8(game::mem::hud_flare_fade, 20);
        draw();
        EXPECT_EQ(kit::r8(game::mem::hud_flare_fade), c.after);
    }
}

// Along the line from the fixed point through the sun: centre = F + d x position, drawn
// at centre - half size x s with s = size x distance / 100; elements not above 0.1 are left
// out (0.125 here); alpha = fade x (1 - (255 - sky) / 255).
TEST_F(LensFlareTest, ElementsAlongTheLineAndTheSizeBound) {
    element(0, 0, 0.5f, 0.125f);  // s = 0.125: not above the bound
    element(1, 0, 0.5f, 0.5f);
    element(2, 1, 2.0f, 0.25f);
    for (uint32_t e = 3; e < 8; e++) element(e, 0, 0.0f, 0.05f);
    kit::call(game::LoadLensFlare);
    sun(220.0f, 200.0f);  // d = (60, 80), length 100
    kit::w8(game::mem::hud_flare_fade, 40);
    kit::w8(game::mem::drawing_light_a, 51);  // strength 1 - 204/255 = 0.2
    draw();
    ASSERT_EQ(draws().size(), 2u);
    const Draw a = draws()[0], b = draws()[1];
    EXPECT_EQ(id_of(a.image), 402u);  // 32 x 32
    EXPECT_FLOAT_EQ(a.x, 190.0f - 16.0f * 0.5f);
    EXPECT_FLOAT_EQ(a.y, 160.0f - 16.0f * 0.5f);
    EXPECT_EQ(a.sx, 0.5f);
    EXPECT_EQ(a.sy, 0.5f);
    EXPECT_EQ((std::array<uint32_t, 4>{a.r, a.g, a.b, a.a}), (std::array<uint32_t, 4>{11, 21, 31, 10}));
    EXPECT_EQ(id_of(b.image), 403u);  // 16 x 16, centre (280, 280)
    EXPECT_FLOAT_EQ(b.x, 280.0f - 8.0f * 0.25f);
    EXPECT_FLOAT_EQ(b.y, 280.0f - 8.0f * 0.25f);
    EXPECT_EQ(kit::rf32(game::mem::hud_glare), 0.0f);  // distance 100: 1 - 100/100 = 0
}

// Within the near distance: glare = (1 - distance / 100) x strength x 1 x fade / 50; the sizes'
// growth stops at x2.
TEST_F(LensFlareTest, TheGlareNearTheFixedPointAndTheGrowthCap) {
    kit::call(game::LoadLensFlare);
    sun(190.0f, 160.0f);  // distance 50
    kit::w8(game::mem::hud_flare_fade, 50);
    draw();
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::hud_glare), 0.5f);
    kit::w8(game::mem::drawing_light_a, 0);  // no strength: alpha 0, no glare
    draw();
    EXPECT_EQ(kit::rf32(game::mem::hud_glare), 0.0f);
    EXPECT_EQ(draws().back().a, 0u);
    // The fixed point moved aside so that the sun, still in the box, lies 300 from it.
    kit::wf32(game::mem::hud_f_fixed_x, -200.0f);
    sun(100.0f, 120.0f);  // distance 300: growth 3, capped to 2
    rec().clear();
    draw();
    ASSERT_FALSE(draws().empty());
    EXPECT_EQ(draws()[0].sx, 2.0f);
}

}  // namespace
}  // namespace skytest
