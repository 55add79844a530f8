// Draw distance: the scale, character limits and fade, the memory size, the translucent list,
// the prop list and the far plane.
#include <cmath>

#include "fixes_fixture.h"
#include "world/hooks.h"
#include "video/hooks.h"
#include "memory/memory.h"

namespace {

using namespace fixtest;

constexpr uint32_t kDrawLimit = 0x800D84A4, kMoveLimit = 0x800D84A8;

class DistanceTest : public FixesTest {};

TEST_F(DistanceTest, ScaleTable) {
    // S(x) = max(x·dd, c·(80·dd − x·dd) + x·dd), c = dd − 1 within 0..1.
    const struct {
        float x, dd, s;
    } cases[] = {
        {20, 1, 20},    {100, 1, 100},  {20, 1.5f, 75},  {100, 1.5f, 150}, {20, 2, 160},
        {100, 2, 200},  {20, 3, 240},   {100, 3, 300},   {0, 2, 160},       {79, 1.5f, 119.25f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(morva::draw_distance_scale(c.x, c.dd), c.s) << c.x << " at " << c.dd;
}

TEST_F(DistanceTest, CharacterLimitsRaisedOnceFromTheGameValues) {
    const struct {
        float dd, draw, move;
        const char* line;
    } cases[] = {
        {2, 160, 170, "Characters: drawn within 160 units, moving within 170 (draw_distance 2.0)\n"},
        {1.5f, 75, 85, "Characters: drawn within 75 units, moving within 85 (draw_distance 1.5)\n"},
        {1, 20, 30, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dd);
        g_settings.draw_distance = c.dd;
        kit::wf32(kDrawLimit, 20), kit::wf32(kMoveLimit, 30);
        testing::internal::CaptureStderr();
        game::hooks::world::morva_actor_distance(kit::rdram(), 0x800D8440);
        game::hooks::world::morva_actor_distance(kit::rdram(), 0x800D8440);  // already raised: once
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_FLOAT_EQ(kit::rf32(kDrawLimit), c.draw);
        EXPECT_FLOAT_EQ(kit::rf32(kMoveLimit), c.move);
    }
    // Values the game did not set itself are left alone.
    g_settings.draw_distance = 3;
    kit::wf32(kDrawLimit, 25), kit::wf32(kMoveLimit, 30);
    game::hooks::world::morva_actor_distance(kit::rdram(), 0x800D8440);
    EXPECT_FLOAT_EQ(kit::rf32(kDrawLimit), 25);
}

TEST_F(DistanceTest, CharactersFadeInTheLastTenthOfTheLimit) {
    constexpr uint32_t kTable = 0x80320000, kActor = 0x80320100;
    const struct {
        const char* what;
        float limit, distance;
        uint32_t alpha, own, expected;
    } cases[] = {
        {"one unit inside 160: 15", 160, 159, 200, 255, 15},
        {"twenty inside 160: the game's alpha", 160, 140, 200, 255, 200},
        {"at the band's edge", 160, 144, 200, 255, 200},
        {"beyond the limit: 0", 160, 170, 200, 255, 0},
        {"a short limit keeps a band of 2", 10, 9, 255, 255, 127},
        {"never above the actor's own alpha", 160, 100, 255, 90, 90},
        {"the game's alpha's low byte", 160, 100, 0x1F0, 255, 0xF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::wf32(kTable + 0x64, c.limit);
        kit::w8(kActor + 0x70C, static_cast<uint8_t>(c.own));
        EXPECT_EQ(game::hooks::world::morva_actor_fade(kit::rdram(), kTable, kActor, c.distance, c.alpha), c.expected);
    }
}

TEST_F(DistanceTest, MemorySizeAndTranslucentList) {
    EXPECT_EQ(game::hooks::video::memory_size(0x400000), 0xF00000u);
    EXPECT_EQ(game::hooks::video::memory_size(0x800000), 0xF00000u);
    EXPECT_EQ(game::hooks::video::memory_size(0xF00000), 0xF00000u);
    EXPECT_EQ(game::hooks::video::memory_size(0x1000000), 0x1000000u);
    for (uint16_t n : {0, 31, 32, 33}) {
        kit::w16(0x800DA38E, n);
        EXPECT_EQ(game::hooks::world::morva_translucent_list_full(kit::rdram(), &ctx_), n >= 32 ? 1u : 0u) << n;
    }
}

class PropListTest : public FixesTest {
protected:
    static constexpr uint32_t kList = 0x80330000, kBlock = 0x80331000, kObjects = 0x80332000;
    void SetUp() override {
        FixesTest::SetUp();
        g_settings.draw_distance = 2;
        kit::wf32(0x800D8404, 100);
        for (uint32_t i = 0; i < 5; i++) kit::w32(kList + 4 * i, 0xA0 + i);
        kit::w32(kBlock + 0x4C, kObjects);
        kit::w16(kBlock + 0x30, 5);
        const uint16_t kinds[] = {0, 3, 0, 0, 6};
        for (uint32_t i = 0; i < 5; i++) kit::w16(kObjects + 108 * i + 0x16, kinds[i]);
    }
    uint32_t run(uint32_t list = kList, uint32_t record = kBlock + 8) {
        ctx_.gpr[reg::v0] = list;
        ctx_.gpr[reg::a1] = record;
        game::hooks::world::morva_prop_list(kit::rdram(), &ctx_);
        return static_cast<uint32_t>(ctx_.gpr[reg::v0]);
    }
};

TEST_F(PropListTest, ListsEveryPlainPropOfTheBlockInTheFrameArea) {
    EXPECT_EQ(run(), game::mem::frame_area);
    EXPECT_EQ(kit::r32(game::mem::frame_area), 0xA0u);
    EXPECT_EQ(kit::r32(game::mem::frame_area + 4), 0xA1u);
    EXPECT_EQ(kit::r32(game::mem::frame_area + 8), game::mem::frame_area + 0x14);
    EXPECT_EQ(kit::r16(game::mem::frame_area + 0x10), 3u);
    EXPECT_EQ(kit::r16(game::mem::frame_area + 0x14), 0u);
    EXPECT_EQ(kit::r16(game::mem::frame_area + 0x16), 2u);
    EXPECT_EQ(kit::r16(game::mem::frame_area + 0x18), 3u);
    EXPECT_EQ(morva::frame_area_cursor(), game::mem::frame_area + 32);  // (3 × 2 + 30) rounded down to 8
    EXPECT_EQ(run(), game::mem::frame_area + 32);
    morva::fixes_frame_end();
    EXPECT_EQ(morva::frame_area_cursor(), game::mem::frame_area);
}

TEST_F(PropListTest, TheGameListStaysWhenAnythingIsOff) {
    const struct {
        const char* what;
        float dd, cell;
        uint16_t off;
        uint32_t list, record, objects;
    } cases[] = {
        {"draw distance 1", 1, 100, 0, kList, kBlock + 8, kObjects},
        {"cells not 100 units wide", 2, 120, 0, kList, kBlock + 8, kObjects},
        {"far cells off on this map", 2, 100, 1, kList, kBlock + 8, kObjects},
        {"no game list", 2, 100, 0, 0, kBlock + 8, kObjects},
        {"a record off the grid", 2, 100, 0, kList, kBlock + 9, kObjects},
        {"no object array", 2, 100, 0, kList, kBlock + 8, 0},
        {"an object array past game memory", 2, 100, 0, kList, kBlock + 8, 0x80E69F00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_settings.draw_distance = c.dd;
        kit::wf32(0x800D8404, c.cell);
        kit::w16(0x800D8414, c.off);
        kit::w32(kBlock + 0x4C, c.objects);
        EXPECT_EQ(run(c.list, c.record), c.list);
        EXPECT_EQ(morva::frame_area_cursor(), game::mem::frame_area);
    }
}

TEST_F(PropListTest, TheFrameAreaIsNeverWrittenPastItsEnd) {
    // 0x80FA0000 .. 0x81000000 holds 12288 lists of 32 bytes.
    uint32_t last = 0;
    int listed = 0;
    for (int i = 0; i < 12300; i++) {
        const uint32_t got = run();
        if (got == kList) break;
        last = got;
        listed++;
    }
    EXPECT_EQ(listed, 12288);
    EXPECT_EQ(last, morva::frame_area_end - 32);
    EXPECT_EQ(kit::r32(0x81000000), 0u);
}

TEST_F(DistanceTest, FarPlaneFollowsTheLoadedEdgeAndWritesTheCullingValues) {
    g_settings.draw_distance = 3;
    g_settings.aspect_mode = 0;
    kit::wf32(0x800D8404, 100), kit::wf32(0x800D8408, 100);
    // Eye in the middle of the current cell looking along +x.
    kit::wf32(0x800D829C, 50), kit::wf32(0x800D82A4, 50);
    kit::wf32(0x800D82A8, 60), kit::wf32(0x800D82B0, 50);
    morva::set_far_ring(1);
    const uint32_t far_bits = bits(180.0f);
    uint32_t got = game::hooks::world::morva_far_props(kit::rdram(), &ctx_, far_bits);
    float f;
    std::memcpy(&f, &got, 4);
    // Ring 1 spans −100..200: the nearest of the nine rays leaves it at depth 150 along the
    // view (the straight one); 150 is below 180, so the game's own distance holds.
    EXPECT_FLOAT_EQ(morva::far_edge_estimate(), 150);
    EXPECT_FLOAT_EQ(f, 180);
    // Ring 4 reaches 450 along x; the side rays leave through z first.
    morva::set_far_ring(4);
    got = game::hooks::world::morva_far_props(kit::rdram(), &ctx_, far_bits);
    std::memcpy(&f, &got, 4);
    EXPECT_NEAR(morva::far_edge_estimate(), 450, 0.01);
    EXPECT_FLOAT_EQ(f, 180 + (morva::far_edge_estimate() - 180) * 0.12f);
    EXPECT_NEAR(kit::rf32(0x800CD6F4), f * 1.1111112f, 1e-3);
    const float deg = std::atan(0.5522848f) * 57.29578f;  // 28.9°
    EXPECT_NEAR(kit::rf32(0x800CD6FC), std::max(deg + 13.6f, 42.5f), 1e-4);
    EXPECT_NEAR(kit::rf32(0x800CD6A0), std::max(deg + 8.6f, 37.5f) * 0.017453292f, 1e-5);
    EXPECT_NEAR(kit::rf32(0x800CD6A4), std::max(deg + 13.6f, 42.5f) * 0.017453292f, 1e-5);
    // Never beyond draw_distance × the game's distance.
    for (int i = 0; i < 200; i++) game::hooks::world::morva_far_props(kit::rdram(), &ctx_, far_bits);
    EXPECT_LE(morva::current_far_distance(), 540.0f);
    EXPECT_GE(morva::current_far_distance(), 180.0f);
}

TEST_F(DistanceTest, PropDistanceOfPlainProps) {
    constexpr uint32_t kProp = 0x80340000;
    g_settings.draw_distance = 2;
    const auto run = [&](float d) {
        ctx_.gpr[reg::s3] = kProp;
        recomp::set_fpr_float(&ctx_, 0, d);
        game::hooks::world::morva_prop_lod_distance(kit::rdram(), &ctx_);
        return recomp::fpr_float(&ctx_, 0);
    };
    // A plain prop of two levels (far 20 and 40), culled at 50: distances are halved, with a
    // ramp over the last band below 40 (band = min(40 − 20 − 3, 8) = 8).
    kit::wf32(kProp + 0x0C, 50);
    kit::w16(kProp + 0x68, 2);
    kit::wf32(kProp + 0x28, 20), kit::wf32(kProp + 0x34, 40);
    kit::w32(kProp + 0x2C, 0x100), kit::w32(kProp + 0x38, 0x101);
    EXPECT_FLOAT_EQ(run(40), 20);
    EXPECT_FLOAT_EQ(run(72), (36 - 32) / 8.0f + 39);
    EXPECT_FLOAT_EQ(run(100), 50);
    // Invalid prop pointers leave the distance.
    ctx_.gpr[reg::s3] = 0x80E6A000;
    recomp::set_fpr_float(&ctx_, 0, 72);
    game::hooks::world::morva_prop_lod_distance(kit::rdram(), &ctx_);
    EXPECT_FLOAT_EQ(recomp::fpr_float(&ctx_, 0), 72);
}

// A listed prop (first model 0x7B1) of one level, far 20, culled at 50, at draw_distance 2
// (S(20) = 160, limit 19): within the scaled range it takes the middle of its level, and in the
// last 15 % of that range ramps toward the level's end. Its fixed-detail bit (bit 1 of +0x6B)
// sends it down the plain props' path instead: the distance halved.
TEST_F(DistanceTest, PropDistanceOfListedPropsFollowsTheFixedDetailBit) {
    constexpr uint32_t kProp = 0x80340000;
    g_settings.draw_distance = 2;
    kit::wf32(kProp + 0x0C, 50);
    kit::w16(kProp + 0x68, 1);
    kit::wf32(kProp + 0x28, 20);
    kit::w32(kProp + 0x2C, 0x7B1);
    const struct {
        uint8_t flags;
        float d, expected;
    } cases[] = {
        {0, 30, 10}, {0, 150, (150 - 136) / 24.0f + 19}, {0, 170, 170},
        {2, 30, 15}, {2, 150, 75},
    };
    for (const auto& c : cases) {
        kit::w8(kProp + 0x6B, c.flags);
        kit::w8(kProp + 0x6A, 0xFD);  // the flag word's other byte: only bit 1 of +0x6B counts
        ctx_.gpr[reg::s3] = kProp;
        recomp::set_fpr_float(&ctx_, 0, c.d);
        game::hooks::world::morva_prop_lod_distance(kit::rdram(), &ctx_);
        EXPECT_FLOAT_EQ(recomp::fpr_float(&ctx_, 0), c.expected) << int{c.flags} << " at " << c.d;
    }
}

}  // namespace
