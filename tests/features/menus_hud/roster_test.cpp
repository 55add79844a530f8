// The party roster plates: the slide, the slot windows, empty places and the fade.
#include <bit>
#include "menus_hud_fixture.h"
#include "overlay/overlay.h"

namespace mhtest {
namespace {

// Calls the roster hook directly with a display list pointer and a direction, then checks the bar
// position left in game memory, the commands written to the list and the image calls made.
// Direction 1 slides the bar in, 0 slides it out and 2 holds it still. A return of 1 means the
// hook has dealt with the bar, and 0 leaves it to the game. This flag answers whether the redrawn
// art is available; it outlives a single test, so SetUp puts it back to true.
bool g_available = true;

class RosterTest : public MenusHudTest {
protected:
    uint32_t gfx = 0, party = 0;
    void SetUp() override {
        MenusHudTest::SetUp();
        g_available = true;
        services_.packs.redrawn_art_available = [] { return g_available; };
        // The base SetUp installed the services before the art answer was filled in, so they are
        // installed again here.
        morva::set_menus_hud_services(services_);
        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        kit::wf32(0x800DA0C8, 1.0f);
        gfx = game_alloc(0x4000);
        party = game_alloc(16);
        kit::w32(0x800D9684, party);
        // Both doubles return the list pointer moved on, by 8 and 16 bytes, in place of the
        // commands the real routines would write.
        rec->at(0x8009A814, "BeginImageDrawing", 4,
                [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec->at(0x8009CAF4, "DrawImage", 10, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 16; });
    }
    uint32_t run(uint32_t direction) {
        recomp::set_gpr32(ctx(), reg::a0, gfx);
        recomp::set_gpr32(ctx(), reg::a1, direction);
        return mh::morva_party_roster(rdram(), ctx());
    }
    // The portrait hangs off the character at +0x44, with its width at +0xA and its height at
    // +0xC.
    uint32_t member_with_portrait(uint16_t w, uint16_t h) {
        const uint32_t ch = game_alloc(0x60), image = game_alloc(0x20);
        kit::w32(ch + 0x44, image);
        kit::w16(image + 0xA, w);
        kit::w16(image + 0xC, h);
        return ch;
    }
    float arg_f(const kit::Call& call, std::size_t i) { return std::bit_cast<float>(call.args[i]); }
};

TEST_F(RosterTest, SlidesInByFourToRestThenOutAndDrawsNothingOutOfSight) {
    kit::w16(0x800DB180, 240);
    std::vector<uint32_t> seen;
    for (int k = 0; k < 16; k++) {
        ASSERT_EQ(run(1), 1u);
        seen.push_back(kit::r16(0x800DB180));
    }
    std::vector<uint32_t> expected;
    // Steps of 4 from 240 give 236, 232 and so on to 184, which is 14 values; the last two of the
    // 16 calls must stay at 184.
    for (uint32_t y = 236; y >= 184; y -= 4) expected.push_back(y);
    while (expected.size() < 16) expected.push_back(184);
    EXPECT_EQ(seen, expected);
    // Out again: 188 ... 240, then the hook keeps the bar and draws nothing.
    for (int k = 0; k < 14; k++) run(0);
    EXPECT_EQ(kit::r16(0x800DB180), 240u);
    rec->clear();
    // The hook still returns 1 with the bar out of sight, so the game does not draw its own
    // instead, and v0 hands back the list pointer unmoved.
    ASSERT_EQ(run(0), 1u);
    EXPECT_EQ(recomp::gpr32(ctx(), reg::v0), gfx);
    EXPECT_EQ(rec->calls().size(), 0u);
    // Without the redrawn art the game draws its own bar and the position is left to it.
    g_available = false;
    // The 7 is a marker: a hook that declines must leave v0 as it found it.
    recomp::set_gpr32(ctx(), reg::v0, 7);
    EXPECT_EQ(run(1), 0u);
    EXPECT_EQ(kit::r16(0x800DB180), 240u);
    EXPECT_EQ(recomp::gpr32(ctx(), reg::v0), 7u);
}

TEST_F(RosterTest, AtRestTheWindowsAreCentredOnTheSlotsAndEmptyPlacesKeepTheirBoxes) {
    // One step short of rest, so a single call both moves the bar to 184 and draws it there.
    kit::w16(0x800DB180, 188);
    kit::w32(party + 0, member_with_portrait(32, 16));
    kit::w32(party + 4, member_with_portrait(64, 64));
    kit::w32(party + 8, member_with_portrait(0, 64));  // no size: an empty box
    ASSERT_EQ(run(1), 1u);
    ASSERT_EQ(kit::r16(0x800DB180), 184u);
    // Four dark boxes whatever the party: (window centre ± (15.5 + 1, 15.625 + 1)).
    const float cx = (3.5f + 34.5f) / 2, cy = (7 + 38.25f) / 2, top = 205 - cy;
    // Each box takes 16 bytes, a colour command and then a fill rectangle with its corners in
    // quarter pixels, fractions cut off. For box 0, left is 86 and top 182.375, so ulx is 88.5 * 4
    // = 354 and uly is 188.375 * 4 = 753.5, cut to 753.
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t a = gfx + 32 + 16 * i;
        EXPECT_EQ(kit::r32(a + 4), 0x141414FFu) << i;
        const float left = 105 + 38.0f * static_cast<float>(i) - cx;
        const uint32_t ulx = static_cast<uint32_t>((left + 2.5f) * 4), uly = static_cast<uint32_t>((top + 6) * 4);
        const uint32_t lrx = static_cast<uint32_t>((left + 35.5f) * 4), lry = static_cast<uint32_t>((top + 39.25f) * 4);
        EXPECT_EQ(kit::r32(a + 8), 0xF6000000u | lrx << 12 | lry) << i;
        EXPECT_EQ(kit::r32(a + 12), ulx << 12 | uly) << i;
    }
    // Two portraits, each a square of max(31, 31.25) + 1 centred on (105 + 38 i, 205).
    const auto draws = rec->calls_of("DrawImage");
    ASSERT_EQ(draws.size(), 2u);
    for (std::size_t i = 0; i < 2; i++) {
        EXPECT_FLOAT_EQ(arg_f(draws[i], 2), 105 + 38.0f * static_cast<float>(i) - 16.125f) << i;
        EXPECT_FLOAT_EQ(arg_f(draws[i], 3), 205 - 16.125f) << i;
    }
    // Width and height have their own scales, so the 32 by 16 portrait is stretched to fill the
    // 32.25 square.
    EXPECT_FLOAT_EQ(arg_f(draws[0], 4), 32.25f / 32);
    EXPECT_FLOAT_EQ(arg_f(draws[0], 5), 32.25f / 16);
    EXPECT_EQ(draws[0].args[6], 255u);
}

TEST_F(RosterTest, TheFadeLevelIsClampedAndDarkensBoxesAndPortraits) {
    kit::w32(party, member_with_portrait(32, 32));
    struct Case {
        float level;
        uint32_t byte;
    };
    // Half of 255 is 127.5 and the byte expected is 128, so cutting off the fraction would fail
    // here.
    for (const Case c : {Case{1.5f, 255}, Case{-1.0f, 0}, Case{0.5f, 128}}) {
        kit::w16(0x800DB180, 200);
        kit::wf32(0x800DA0C8, c.level);
        rec->clear();
        ASSERT_EQ(run(2), 1u);
        EXPECT_EQ(kit::r16(0x800DB180), 200u) << "direction 2 stays";
        // The first box starts at gfx + 32, which puts its colour word at gfx + 36; the fade goes
        // in the low byte, the alpha.
        EXPECT_EQ(kit::r32(gfx + 36), 0x14141400u | c.byte) << c.level;
        const auto draws = rec->calls_of("DrawImage");
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args[6], c.byte) << c.level;
        // This argument stays at 255 whatever the level, so the fade is not applied a second time
        // through it.
        EXPECT_EQ(draws[0].args[9], 255u);
    }
}

}  // namespace
}  // namespace mhtest
