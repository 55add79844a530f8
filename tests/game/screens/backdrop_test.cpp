// The menu backdrop: drawn tinted and scaled when a picture was taken, a black fill without one,
// the edition's hook last; the closing fade's steps (alpha untouched); back to the play screen
// by game mode with the HUD's flag; screen kind 12; the loot state with its gold added only for
// world loot; the effects of starting a game.
#include <vector>

#include "screens/hooks.h"
#include "game/screens/screens_kit_fixture.h"

namespace kittest {
namespace {

inline constexpr uint32_t kBdKind = 0x800D9550, kBdTint = 0x800D9564, kBdPicture = 0x800D9560, kBdMode = 0x800D80C8;
inline constexpr uint32_t kBdHudFlag = 0x800D955D, kBdOnePage = 0x800D9588, kBdScreen = 0x800D9558;
inline constexpr uint32_t kBdWindowList = 0x800D9690, kBdParty = 0x800D9684;

uint32_t g_cover_seen = 0;

class BackdropTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        game::hooks::reset();
        auto advance = [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; };
        rec_->at(0x80005C24, "FillScreen", 9, advance);
        rec_->at(0x8009A814, "BeginImageDrawing", 4, advance);
        rec_->at(0x8009CAF4, "DrawImage", 10, advance);
        rec_->at(0x80006960, "GetScreenWidth", 0, [](uint8_t*, recomp_context*) { return 640u; });
        rec_->at(0x8000696C, "GetScreenHeight", 0, [](uint8_t*, recomp_context*) { return 480u; });
        rec_->at(0x800208B4, "SaveGameWithPicture", 0, [](uint8_t*, recomp_context*) {
            kit::w32(kBdPicture, 0x80400000);
            return 1u;
        });
        rec_->at(0x8002E450, "ScreenSetCaption", 3, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        rec_->at(0x8002E9D0, "ScreenPlayAnimSound", 1);
        rec_->at(0x8004E150, "PlaySoundEffect", 6);
        rec_->at(0x8001DFE4, "ResetSky", 0);
        rec_->clear();
    }
    void TearDown() override {
        game::hooks::reset();
        ScreensTest::TearDown();
    }
};

// With a picture: image drawing set up at the screen's size with flags 5, the picture at (0, 0)
// with the scale word twice and the tint; without: a black fill of the 320 x 240 screen. The
// edition's hook sees the list end in v0 and may advance it.
TEST_F(BackdropTest, DrawsThePictureOrBlack) {
    game::hooks::set(game::hooks::screens::morva_dialogue_band_cover, [](uint8_t*, recomp_context* ctx) {
        g_cover_seen = static_cast<uint32_t>(ctx->gpr[reg::v0]);
        ctx->gpr[reg::v0] = g_cover_seen + 8;
    });
    kit::w32(kBdPicture, 0x80400000);
    kit::w32(0x800D11DC, 0x3F000000);  // 0.5
    for (uint32_t i = 0; i < 4; i++) kit::w8(kBdTint + i, static_cast<uint8_t>(200 + i));
    EXPECT_EQ(kit::call(game::func_800484CC, 0x80500000).u32(), 0x80500018u);
    EXPECT_EQ(g_cover_seen, 0x80500010u);
    ASSERT_EQ(rec_->calls_of("BeginImageDrawing").size(), 1u);
    EXPECT_EQ(rec_->calls_of("BeginImageDrawing")[0].args, (std::vector<uint32_t>{0x80500000, 5, 640, 480}));
    ASSERT_EQ(rec_->calls_of("DrawImage").size(), 1u);
    EXPECT_EQ(rec_->calls_of("DrawImage")[0].args,
              (std::vector<uint32_t>{0x80500008, 0x80400000, 0, 0, 0x3F000000, 0x3F000000, 200, 201, 202, 203}));
    EXPECT_TRUE(rec_->calls_of("FillScreen").empty());
    rec_->clear();
    kit::w32(kBdPicture, 0);
    EXPECT_EQ(kit::call(game::func_800484CC, 0x80500000).u32(), 0x80500010u);
    ASSERT_EQ(rec_->calls_of("FillScreen").size(), 1u);
    EXPECT_EQ(rec_->calls_of("FillScreen")[0].args, (std::vector<uint32_t>{0x80500000, 0, 0, 320, 240, 0, 0, 0, 0}));
    EXPECT_TRUE(rec_->calls_of("DrawImage").empty());
}

// The fade: from 255 it reaches 128 after 13 steps and reports done on the 14th; 139 goes to
// 129 then 128; 138 straight to 128; red, green and blue take the value, alpha never changes;
// every step sets screen kind 14.
TEST_F(BackdropTest, ClosingFadeSteps) {
    struct Case {
        uint8_t start;
        std::vector<int> reds;  // after each step that returned 0
    } cases[] = {{255, {245, 235, 225, 215, 205, 195, 185, 175, 165, 155, 145, 135, 128}},
                 {139, {129, 128}},
                 {138, {128}},
                 {128, {}},
                 {20, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.start));
        kit::w8(kBdTint, c.start);
        kit::w8(kBdTint + 1, 7);
        kit::w8(kBdTint + 2, 9);
        kit::w8(kBdTint + 3, 77);
        std::vector<int> reds;
        int frames = 0;
        kit::w8(kBdKind, 0);
        while (frames < 40 && kit::call(game::func_8004847C).u32() == 0) {
            frames++;
            reds.push_back(kit::r8(kBdTint));
            EXPECT_EQ(kit::r8(kBdTint + 1), kit::r8(kBdTint));
            EXPECT_EQ(kit::r8(kBdTint + 2), kit::r8(kBdTint));
        }
        EXPECT_EQ(reds, c.reds);
        EXPECT_EQ(kit::r8(kBdTint + 3), 77);
        EXPECT_EQ(kit::r8(kBdKind), 14);
        if (c.start == 20) { EXPECT_EQ(kit::r8(kBdTint), 20) << "at or below 128 nothing is written"; }
    }
}

// Back to the play screen: modes 3, 5, 6, 7 give kinds 3 to 6 with flag 1, any other mode kind
// 7 with the flag byte; a set 0x800D9588 makes the flag 0. The new HUD screen (132 bytes) gets
// the window list and the flag and becomes the current screen.
TEST_F(BackdropTest, BackToThePlayScreenByMode) {
    struct Case {
        uint8_t mode, hud_flag;
        uint32_t one_page;
        uint8_t kind;
        uint32_t flag;
    } cases[] = {{3, 9, 0, 3, 1}, {5, 9, 0, 4, 1}, {6, 9, 0, 5, 1}, {7, 9, 0, 6, 1},
                 {4, 9, 0, 7, 9}, {8, 2, 0, 7, 2}, {0, 5, 0, 7, 5}, {5, 9, 1, 4, 0}, {8, 2, 1, 7, 0}};
    kit::w32(kBdWindowList, 0x80300000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.one_page);
        kit::w8(kBdMode, c.mode);
        kit::w8(kBdHudFlag, c.hud_flag);
        kit::w32(kBdOnePage, c.one_page);
        rec_->clear();
        kit::call(game::func_800483B0);
        EXPECT_EQ(kit::r8(kBdKind), c.kind);
        const auto made = rec_->calls_of("ScreenSetCaption");
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].args[1], 0x80300000u);
        EXPECT_EQ(made[0].args[2], c.flag);
        EXPECT_EQ(kit::r32(kBdScreen), made[0].args[0]);
        EXPECT_NE(made[0].args[0], 0u);
    }
}

// Kind 12: the driver's two bytes, the current screen's closing sound, the argument kept.
TEST_F(BackdropTest, SwitchToKindTwelve) {
    kit::w32(kBdScreen, 0x80310000);
    kit::call(game::func_80048F40, 0x1234);
    EXPECT_EQ(kit::r8(0x800DF031), 3);
    EXPECT_EQ(kit::r8(0x800DF030), 10);
    ASSERT_EQ(rec_->calls_of("ScreenPlayAnimSound").size(), 1u);
    EXPECT_EQ(rec_->calls_of("ScreenPlayAnimSound")[0].args[0], 0x80310000u);
    EXPECT_EQ(kit::r32(0x800D9554), 0x1234u);
    EXPECT_EQ(kit::r8(kBdKind), 12);
}

// The loot state: the picture taken only when there is none; the object, amount and code kept;
// world loot (0xFFFF) adds its amount to the party's gold at once, any other code nothing.
TEST_F(BackdropTest, LootStateAndGold) {
    const uint32_t party = kit::alloc(0x20, 8);
    kit::w32(kBdParty, party);
    struct Case {
        uint32_t picture;
        uint16_t code;
        uint32_t gold_after;
        size_t taken;
    } cases[] = {{0, 0xFFFF, 150, 1}, {0x80400000, 0xFFFF, 150, 0}, {0, 0x0007, 100, 1}, {0, 0xFFFE, 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        kit::w32(party + 0x14, 100);
        kit::w32(kBdPicture, c.picture);
        rec_->clear();
        kit::call(game::OpenLootState, 0x80320000, 50, c.code);
        EXPECT_EQ(rec_->calls_of("SaveGameWithPicture").size(), c.taken);
        EXPECT_EQ(kit::r32(0x800D9578), 0x80320000u);
        EXPECT_EQ(kit::r32(0x800D9580), 50u);
        EXPECT_EQ(kit::r16(0x800D957C), c.code);
        EXPECT_EQ(kit::r32(party + 0x14), c.gold_after);
    }
}

// Starting a game: the start word set, sound 1856 at volume 1.0 with (60, 0), the sky reset.
TEST_F(BackdropTest, EffectsOfAGameStart) {
    kit::w32(0x800DF034, 0);
    kit::call(game::func_80048E18);
    EXPECT_EQ(kit::r32(0x800DF034), 1u);
    const auto sounds = rec_->calls_of("PlaySoundEffect");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].args, (std::vector<uint32_t>{0x800D9380, 1856, 0, 0x3F800000, 60, 0}));
    EXPECT_EQ(rec_->calls_of("ResetSky").size(), 1u);
    EXPECT_EQ(rec_->names().back(), "ResetSky");
}

}  // namespace
}  // namespace kittest
