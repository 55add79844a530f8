// The compass's draw list: the frame, then four letters placed about their centres by the
// facing's projection and faded towards the back, every letter drawn even when invisible.
#include <gtest/gtest.h>

#include "game/hud/field_hud_fixture.h"
#include "hud/hooks.h"
#include "hud/hud.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

using namespace game::hud;

// Frame colour, k, L, O, letter colour, then per letter its two centre offsets, the
// half-size taken off both, its scale and its alpha base.
const std::pair<uint32_t, float> kCompass[] = {
    {0x800CE3E4, 90}, {0x800CE3EC, 80}, {0x800CE3F4, 70}, {0x800CE3FC, 250},
    {0x800CE404, 1.0f}, {0x800CE408, 10}, {0x800CE40C, 100},
    {0x800CE410, 255}, {0x800CE418, 250}, {0x800CE420, 245},
    {0x800CE428, 150}, {0x800CE42C, 262}, {0x800CE430, 4}, {0x800CE434, 200}, {0x800CE43C, 0.5f},
    {0x800CE440, 160}, {0x800CE444, 264}, {0x800CE448, 202}, {0x800CE44C, 5}, {0x800CE454, 0.6f},
    {0x800CE458, 170}, {0x800CE45C, 266}, {0x800CE460, 204}, {0x800CE464, 6}, {0x800CE46C, 0.7f},
    {0x800CE470, 180}, {0x800CE474, 268}, {0x800CE478, 206}, {0x800CE47C, 7}, {0x800CE484, 0.8f},
};

// Holds the loaded record and a reusable facing vector, so that each test only picks a facing and
// inspects the recorded draws.
class CompassTest : public FieldHudTest {
protected:
    // The constants must be planted before DrawCompass runs, and the record word can only be read
    // after LoadCompassRecord has filled it; frame() and letter() both depend on r_.
    void SetUp() override {
        FieldHudTest::SetUp();
        for (const auto& [a, v] : kCompass) kit::wf32(a, v);
        kit::call(game::LoadCompassRecord);
        r_ = kit::r32(game::mem::hud_compass_record);
        facing_ = kit::alloc(8);
    }
    // Writes the facing as two consecutive floats, x then z, and draws once. Clearing the recorder
    // first means images() and calls_of(...)[0] describe this draw alone. Returns the advanced
    // draw list pointer.
    uint32_t draw(float x, float z) {
        kit::wf32(facing_, x);
        kit::wf32(facing_ + 4, z);
        rec().clear();
        return kit::call(game::DrawCompass, widgettest::kGfx, facing_).u32();
    }
    // The letters' words start at byte 8 of the record, so letter(3) reads offset 20; word 0
    // belongs to the frame.
    uint32_t letter(uint32_t i) const { return kit::r32(r_ + 8 + 4 * i); }
    // The frame's place and scale do not depend on the facing, so one expectation serves every
    // case; its colour and alpha are the first four planted constants.
    Want frame() const { return {kit::r32(r_), 241, 169, 1.0f, 90, 80, 70, 250}; }
    uint32_t r_ = 0, facing_ = 0;
};

// Facing x shifts letters 0 and 1 sideways and fades 2 and 3; facing z swaps the roles. For x = 1,
// letter 0 goes from 262 - 4 = 258 to 258 - 10 = 248 with its alpha kept, while letter 2 goes down
// from 204 - 6 = 198 to 208 and its alpha drops from 170 to 70.
TEST_F(CompassTest, FacingPlacesAndFadesTheLetters) {
    struct Case {
        const char* what;
        float x, z;
        Want letters[4];
    };
    // With facing (x, z): P = 10x, Q = 100x, R = 10z, S = 100z.
    const Case cases[] = {
        {"no facing: every letter at its centre",
         0, 0,
         {{letter(0), 258, 196, 0.5f, 255, 250, 245, 150},
          {letter(1), 259, 197, 0.6f, 255, 250, 245, 160},
          {letter(2), 260, 198, 0.7f, 255, 250, 245, 170},
          {letter(3), 261, 199, 0.8f, 255, 250, 245, 180}}},
        {"facing x",
         1, 0,
         {{letter(0), 248, 196, 0.5f, 255, 250, 245, 150},
          {letter(1), 269, 197, 0.6f, 255, 250, 245, 160},
          {letter(2), 260, 208, 0.7f, 255, 250, 245, 70},
          {letter(3), 261, 189, 0.8f, 255, 250, 245, 280 & 0xFF}}},  // the byte wraps
        {"facing -x mirrors it",
         -1, 0,
         {{letter(0), 268, 196, 0.5f, 255, 250, 245, 150},
          {letter(1), 249, 197, 0.6f, 255, 250, 245, 160},
          {letter(2), 260, 188, 0.7f, 255, 250, 245, 270 & 0xFF},
          {letter(3), 261, 209, 0.8f, 255, 250, 245, 80}}},
        {"facing z",
         0, 1,
         {{letter(0), 258, 206, 0.5f, 255, 250, 245, 50},
          {letter(1), 259, 187, 0.6f, 255, 250, 245, 260 & 0xFF},
          {letter(2), 270, 198, 0.7f, 255, 250, 245, 170},
          {letter(3), 251, 199, 0.8f, 255, 250, 245, 180}}},
        {"facing -z",
         0, -1,
         {{letter(0), 258, 186, 0.5f, 255, 250, 245, 250},
          {letter(1), 259, 207, 0.6f, 255, 250, 245, 60},
          {letter(2), 250, 198, 0.7f, 255, 250, 245, 170},
          {letter(3), 271, 199, 0.8f, 255, 250, 245, 180}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t end = draw(c.x, c.z);
        expect_draws(images(), {frame(), c.letters[0], c.letters[1], c.letters[2], c.letters[3]});
        // The list grows by the same 48 bytes for every facing, since faded letters are not
        // skipped.
        EXPECT_EQ(end, widgettest::kGfx + 8 * 6);
        EXPECT_EQ(rec().calls_of("BeginImageDrawing")[0].args, (std::vector<uint32_t>{widgettest::kGfx, 6, 320, 240}));
    }
}

TEST_F(CompassTest, AlphasBelowZeroWrapAsTheGameConvertsThem) {
    // Facing x = 2: letter 3's alpha 170 - 200 = -30 truncates to 0xFFFFFFE2, byte 0xE2.
    draw(2, 0);
    // Index 0 is the frame, so got[3] is letter(2) with base 170 and got[4] is letter(3), whose
    // 180 + 200 = 380 wraps to 124.
    const auto got = images();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[3].a, 0xE2u);
    EXPECT_EQ(got[4].a, (180u + 200u) & 0xFFu);
}

// A fade level of zero brings colour and alpha to zero for the frame and letters alike, but the
// picture count stays at five.
TEST_F(CompassTest, ZeroBrightnessStillDrawsFiveTransparentPictures) {
    kit::wf32(game::mem::fade_level, 0.0f);
    draw(1, 0);
    const auto got = images();
    ASSERT_EQ(got.size(), 5u);
    for (const Image& i : got) {
        EXPECT_EQ(i.a, 0u);
        EXPECT_EQ(i.r + i.g + i.b, 0u);
    }
}

TEST_F(CompassTest, TheEdgeHooksGetFlagOne) {
    game::hooks::set(game::hooks::hud::morva_hud_edges_begin, edges_begin);
    game::hooks::set(game::hooks::hud::morva_hud_edges_end, edges_end);
    // Starting from 99 shows that the 1 read below was written during the draw.
    edge_flag() = 99;
    const uint32_t end = draw(0, 0);
    EXPECT_EQ(edge_flag(), 1u);
    // The begin hook runs before BeginImageDrawing, which therefore starts 40 bytes further on.
    EXPECT_EQ(rec().calls_of("BeginImageDrawing")[0].args[0], widgettest::kGfx + 40);
    // The end hook's 24 bytes follow the compass's usual 48, giving 40 + 48 + 24 = 112 in all.
    EXPECT_EQ(end, widgettest::kGfx + 40 + 8 * 6 + 24);
}

}  // namespace
}  // namespace fieldhud
