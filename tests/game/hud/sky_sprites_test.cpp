// The sky sprites: loading and freeing, the drift and its wrap, the fading, placement on the
// screen, sprites behind the camera, the sky state and the edition's edge hooks.
#include <gtest/gtest.h>

#include <cmath>

#include "hud/hooks.h"
#include "hud/hud.h"
#include "sky_fixture.h"
#include "memory/memory.h"

namespace skytest {
namespace {

// Edge hooks that record what they see: the begin writes 40 bytes and raises a flag, the end
// writes 24 while it is raised, the shift notes x (a2) and y (a3) and moves x by 384.
struct EdgeLog {
    std::vector<uint32_t> begins, ends;
    std::vector<float> xs, ys;
    bool open = false;
};
EdgeLog g_edges;
uint32_t edges_begin(uint8_t*, uint32_t cursor) {
    g_edges.begins.push_back(cursor);
    g_edges.open = true;
    return cursor + 40;
}
uint32_t edges_end(uint8_t*, uint32_t cursor) {
    g_edges.ends.push_back(cursor);
    if (!g_edges.open) return cursor;
    g_edges.open = false;
    return cursor + 24;
}
void edges_shift(uint8_t*, recomp_context* ctx) {
    const float x = as_float(static_cast<uint32_t>(ctx->gpr[reg::a2]));
    g_edges.xs.push_back(x);
    g_edges.ys.push_back(as_float(static_cast<uint32_t>(ctx->gpr[reg::a3])));
    recomp::set_gpr32(ctx, reg::a2, game::abi::float_bits(x + 384.0f));
}

class SkySpritesTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        g_edges = EdgeLog{};
        plant_sprite_constants();
    }
    void drift(float wx, float wz) {
        kit::wf32(clock_ + 0x14, wx);
        kit::wf32(clock_ + 0x1C, wz);
    }
    static void record_edges() {
        game::hooks::set(game::hooks::hud::morva_portrait_edges_begin, edges_begin);
        game::hooks::set(game::hooks::hud::morva_portrait_edges_end, edges_end);
        game::hooks::set(game::hooks::hud::morva_portrait_edges_shift, edges_shift);
    }
    uint32_t draw() { return kit::call(game::DrawSkySprites, kGfx).u32(); }
    static float x_of(uint32_t i) { return kit::rf32(sprite_at(i) + game::mem::sky_sprite::x); }
    static float z_of(uint32_t i) { return kit::rf32(sprite_at(i) + game::mem::sky_sprite::z); }
    static uint8_t vis_of(uint32_t i) { return kit::r8(sprite_at(i) + game::mem::sky_sprite::visibility); }
};

TEST_F(SkySpritesTest, LoadCountsTheSpritesAndFreeReleasesTheirImages) {
    plant_sprites({{0, 0, -20, 40, 0.0f}, {2, 5, 5, 40, 0.75f}, {1, 0, 0, 40, 0.5f}, {3, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    kit::call(game::LoadSkySprites);
    EXPECT_EQ(kit::rf32(game::mem::hud_sky_cover), 0.5f);
    EXPECT_EQ(kit::r16(game::mem::hud_sprite_count), 3u);
    EXPECT_EQ(loaded_ids(), (std::vector<uint32_t>{399, 400, 401}));
    const uint32_t array = kit::r32(game::mem::hud_sprite_images);
    ASSERT_EQ(rec().calls_of("HeapAlloc").size(), 1u);
    EXPECT_EQ(rec().calls_of("HeapAlloc")[0].args, (std::vector<uint32_t>{12, game::mem::hud_sprites_tag, 0}));
    EXPECT_EQ(id_of(kit::r32(array)), 399u);
    EXPECT_EQ(id_of(kit::r32(array + 4)), 401u);
    EXPECT_EQ(id_of(kit::r32(array + 8)), 400u);
    // Only a threshold above the cover zeroes the visibility.
    EXPECT_EQ((std::array<uint8_t, 3>{vis_of(0), vis_of(1), vis_of(2)}), (std::array<uint8_t, 3>{40, 0, 40}));

    const std::vector<uint32_t> images{kit::r32(game::mem::hud_sprite_pictures), kit::r32(game::mem::hud_sprite_pictures + 4),
                                       kit::r32(game::mem::hud_sprite_pictures + 8)};
    kit::call(game::FreeSkySprites);
    EXPECT_EQ(queued_, images);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(kit::r32(array + 4 * i), 0u);
    ASSERT_EQ(rec().calls_of("HeapFree").size(), 1u);
    EXPECT_EQ(rec().calls_of("HeapFree")[0].args, (std::vector<uint32_t>{array, game::mem::hud_sprites_tag, 0}));
    EXPECT_EQ(kit::r32(game::mem::hud_sprite_images), 0u);
}

TEST_F(SkySpritesTest, AListStartingWithKindThreeDrawsNothing) {
    plant_sprites({{3, 0, 0, 0, 0}, {0, 0, -20, 255, 0}});
    kit::call(game::LoadSkySprites);
    EXPECT_EQ(kit::r16(game::mem::hud_sprite_count), 0u);
    ASSERT_EQ(rec().calls_of("HeapAlloc").size(), 1u);
    EXPECT_EQ(rec().calls_of("HeapAlloc")[0].args, (std::vector<uint32_t>{0, game::mem::hud_sprites_tag, 0}));
    EXPECT_EQ(draw(), kGfx + 8);
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(x_of(1), 0.0f);  // the record after the end does not move
}

// x += k wx, z += k wz; above the wrap distance, to k x drift minus the position.
TEST_F(SkySpritesTest, TheDriftAndItsWrap) {
    struct Case {
        float x, z, wx, wz, want_x, want_z;
    };
    for (const Case c : {Case{30, 40, 0.5f, 0.25f, -30, -40},   // 50.5 after drifting: wrapped
                         Case{30, 40, 0, 0, 30, 40},            // exactly 50: stays
                         Case{29.5f, 39.75f, 0.5f, 0.25f, 30, 40}, Case{-10, 5, 2, -1, -8, 4}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        plant_sprites({{0, c.x, c.z, 10, 0}, {3, 0, 0, 0, 0}});
        kit::call(game::LoadSkySprites);
        drift(c.wx, c.wz);
        kit::call(game::UpdateSkySprites);
        EXPECT_EQ(x_of(0), c.want_x);
        EXPECT_EQ(z_of(0), c.want_z);
    }
}

TEST_F(SkySpritesTest, VisibilityFadesAgainstTheCover) {
    struct Case {
        uint8_t before;
        float threshold;
        uint8_t after;
    };
    for (const Case c : {Case{255, 0.5f, 255}, Case{255, 0.0f, 255}, Case{0, 1.0f, 0}, Case{10, 1.0f, 9},
                         Case{10, 0.5f, 11}}) {
        SCOPED_TRACE(testing::Message() << int(c.before) << " " << c.threshold);
        plant_sprites({{0, 0, -20, c.before, 0.0f}, {3, 0, 0, 0, 0}});
        kit::call(game::LoadSkySprites);
        kit::wf32(sprite_at(0) + game::mem::sky_sprite::threshold, c.threshold);  // set after loading
        kit::call(game::UpdateSkySprites);
        EXPECT_EQ(vis_of(0), c.after);
    }
}

// Straight ahead at distance 20: nearness D = 1 - 20/100, screen centre (160, 120), the 64 x 32
// picture at (160 - 64 D 0.5, 120 - 10 D - 32 D 0.5), scale D, alpha 255 sqrt(D); the edge hooks
// around it and the shift seeing x in a2.
TEST_F(SkySpritesTest, ASpriteAheadIsPlacedAndTheEdgeHooksSeeIt) {
    record_edges();
    plant_sprites({{0, 0, -20, 255, 0.0f}, {3, 0, 0, 0, 0}});
    kit::call(game::LoadSkySprites);
    rec().clear();
    const uint32_t end = draw();
    const float d = 1.0f - 20.0f / 100.0f;
    const float x = 160.0f - 64.0f * d * 0.5f, y = 120.0f - 10.0f * d - 32.0f * d * 0.5f;
    EXPECT_EQ(g_edges.begins, std::vector<uint32_t>{kGfx});
    ASSERT_EQ(rec().calls_of("BeginImageDrawing").size(), 1u);
    EXPECT_EQ(rec().calls_of("BeginImageDrawing")[0].args, (std::vector<uint32_t>{kGfx + 40, 6, 320, 240}));
    ASSERT_EQ(g_edges.xs.size(), 1u);
    EXPECT_FLOAT_EQ(g_edges.xs[0], x);
    EXPECT_FLOAT_EQ(g_edges.ys[0], y);
    ASSERT_EQ(draws().size(), 1u);
    const Draw dr = draws()[0];
    EXPECT_FLOAT_EQ(dr.x, x + 384.0f);
    EXPECT_FLOAT_EQ(dr.y, y);
    EXPECT_FLOAT_EQ(dr.sx, d);
    EXPECT_EQ(dr.sx, dr.sy);
    const uint32_t alpha = static_cast<uint32_t>(255.0f * std::sqrt(d));
    EXPECT_EQ((std::array<uint32_t, 4>{dr.r, dr.g, dr.b, dr.a}), (std::array<uint32_t, 4>{90, 100, 110, alpha}));
    EXPECT_EQ(g_edges.ends, std::vector<uint32_t>{kGfx + 40 + 8 + 8});
    EXPECT_EQ(end, kGfx + 40 + 8 + 8 + 24);

    // Daylight 0.8 takes 0.5 x 0.8 of the visibility off the alpha.
    rec().clear();
    kit::wf32(game::mem::hud_daylight, 0.8f);
    draw();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].a, static_cast<uint32_t>((255.0f - static_cast<float>(0.5 * double(0.8f * 255.0f))) * std::sqrt(d)));
}

// Behind the camera (F not above 0): not drawn, but it still drifts and fades.
TEST_F(SkySpritesTest, ASpriteBehindTheCameraDriftsButIsNotDrawn) {
    plant_sprites({{0, 0, 20, 10, 0.0f}, {3, 0, 0, 0, 0}});
    kit::call(game::LoadSkySprites);
    drift(1.0f, 0.0f);
    draw();
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(x_of(0), 1.0f);
    EXPECT_EQ(vis_of(0), 11u);
}

TEST_F(SkySpritesTest, InSkyStateFourNothingMovesAndTheEndHookStillRuns) {
    record_edges();
    plant_sprites({{0, 0, -20, 10, 0.0f}, {3, 0, 0, 0, 0}});
    kit::call(game::LoadSkySprites);
    drift(1.0f, 1.0f);
    kit::w16(game::mem::sky_state, 4);
    rec().clear();
    EXPECT_EQ(draw(), kGfx);
    EXPECT_EQ(x_of(0), 0.0f);
    EXPECT_EQ(z_of(0), -20.0f);
    EXPECT_EQ(vis_of(0), 10u);
    EXPECT_TRUE(g_edges.begins.empty());
    EXPECT_EQ(g_edges.ends, std::vector<uint32_t>{kGfx});
    EXPECT_TRUE(rec().calls().empty());
}

TEST_F(SkySpritesTest, WithoutTheEditionsHooksTheCursorOnlyAdvancesByTheDrawing) {
    plant_sprites({{0, 0, -20, 255, 0.0f}, {3, 0, 0, 0, 0}});
    kit::call(game::LoadSkySprites);
    EXPECT_EQ(draw(), kGfx + 16);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_FLOAT_EQ(draws()[0].x, 160.0f - 64.0f * 0.8f * 0.5f);
}

}  // namespace
}  // namespace skytest
