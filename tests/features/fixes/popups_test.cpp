// Field pop-ups, the window tree, sparkle sight and the combat picture test.
#include "fixes_fixture.h"
#include "widgets/hooks.h"

namespace popups_test {
namespace {

using namespace fixtest;

constexpr uint32_t kMenu = 0x804B0000, kPopup = 0x804B1000, kPopup2 = 0x804B2000, kList = 0x804C0000;

// The pop-up flags build up window by window until fixes_frame_end() clears them, so the order of
// the draw() calls is part of what is tested.
class PopupsTest : public FixesTest {
protected:
    // The hook takes the window in s0 and the cursor in a1, and leaves the new cursor in a1.
    // Getting the same cursor back means that nothing was added to the list.
    uint32_t draw(uint32_t window, uint32_t cursor = kList) {
        ctx_.gpr[reg::s0] = window;
        ctx_.gpr[reg::a1] = cursor;
        game::hooks::widgets::morva_field_popups(kit::rdram(), &ctx_);
        return static_cast<uint32_t>(ctx_.gpr[reg::a1]);
    }
};

TEST_F(PopupsTest, TheMenuAloneIsNoPopupAndTheFirstWindowOverItGetsTheHud) {
    kit::w32(0x800D9558, kMenu);
    EXPECT_EQ(draw(kMenu), kList);
    EXPECT_TRUE(morva::popup_flags().menu_window_drawn);
    EXPECT_FALSE(morva::popup_flags().popup_drawn);
    EXPECT_EQ(g_hud_calls, 0u);
    EXPECT_EQ(draw(kPopup), kList + 8);  // the HUD's commands come first
    EXPECT_EQ(kit::r32(kList), 0x4855440Au);
    // The HUD goes under the first pop-up of a frame alone, so this second one gets its cursor
    // back unmoved.
    EXPECT_EQ(draw(kPopup2, kList + 0x100), kList + 0x100);
    EXPECT_EQ(g_hud_calls, 1u);
    EXPECT_TRUE(morva::popup_flags().popup_drawn);
    morva::fixes_frame_end();
    EXPECT_FALSE(morva::popup_flags().popup_drawn);
    EXPECT_FALSE(morva::popup_flags().menu_window_drawn);
    // A window before the menu in a frame is no pop-up.
    EXPECT_EQ(draw(kPopup), kList);
    EXPECT_FALSE(morva::popup_flags().popup_drawn);
}

TEST_F(PopupsTest, AFightWindowWithoutAMenuMarksAPopup) {
    const struct {
        const char* what;
        uint8_t mode;
        uint32_t window, second;
        bool no_popups, popup;
    } cases[] = {
        {"a fight under way", 3, kPopup, 0, false, true},
        {"a fight being set up", 2, kPopup, 0, false, true},
        {"switched off", 3, kPopup, 0, true, false},
        {"walking", 1, kPopup, 0, false, false},
        {"no window", 3, 0, 0, false, false},
        {"the second screen up", 3, kPopup, kMenu, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the flag left by the case before, which would otherwise count for this one.
        morva::fixes_frame_end();
        kit::ScopedEnv env("MORVA_NO_FIELD_POPUPS", c.no_popups ? "1" : nullptr);
        kit::w8(0x800D80C8, c.mode);
        kit::w32(0x800D9590, c.second);
        draw(c.window);
        EXPECT_EQ(morva::popup_flags().popup_drawn, c.popup);
        // A fight window marks the pop-up without having the HUD drawn, unlike a window over the
        // menu.
        EXPECT_EQ(g_hud_calls, 0u);
    }
}

TEST_F(PopupsTest, TheTreeReachesSixAncestors) {
    constexpr uint32_t kRoot = 0x804D0000;
    kit::w32(0x800E3170, kRoot);
    uint32_t chain[8];
    for (uint32_t i = 0; i < 8; i++) chain[i] = 0x804D1000 + 0x100 * i;
    // chain[i]'s parent is chain[i + 1]; chain[6]'s parent the root for "six", chain[7]'s for "seven".
    for (uint32_t i = 0; i < 7; i++) kit::w32(chain[i] + 0x44, chain[i + 1]);
    // Replaces the link to chain[7] with the root. From chain[1] the walk goes 2, 3, 4, 5, 6,
    // root, which is six steps; chain[0] would need seven.
    kit::w32(chain[6] + 0x44, kRoot);
    EXPECT_TRUE(morva::widget_in_tree(kit::rdram(), chain[1]));   // sixth ancestor
    EXPECT_FALSE(morva::widget_in_tree(kit::rdram(), chain[0]));  // seventh
    EXPECT_TRUE(morva::widget_in_tree(kit::rdram(), kRoot));
    // A link that leaves game memory ends the walk without a match; until now chain[2] was five
    // steps from the root.
    kit::w32(chain[3] + 0x44, 0x80E6A000);
    EXPECT_FALSE(morva::widget_in_tree(kit::rdram(), chain[2]));
    // Without a root nothing is in the tree, not even the address that was the root a moment ago.
    kit::w32(0x800E3170, 0);
    EXPECT_FALSE(morva::widget_in_tree(kit::rdram(), kRoot));
}

TEST_F(PopupsTest, SparkleSightIsCachedForSevenFrames) {
    kit::Recorder rec;
    uint32_t hit = 0;
    float hit_x = 0;
    // Writes the hit's x to the address in argument 4 and answers whether there was a hit. Both
    // variables are captured by reference, so changing them later shows whether a new ray was
    // cast.
    rec.at(0x800A42E8, "RayCastCollision", 7, [&](uint8_t* rdram, recomp_context* ctx) -> uint32_t {
        recomp::store_f32(rdram, kit::arg_u32(ctx, 4), hit_x);
        return hit;
    });
    const uint32_t x = bits(10.0f), zero = bits(0.0f);
    EXPECT_TRUE(morva::sparkle_in_sight(kit::rdram(), &ctx_, 0x80500000, 4, x, zero, zero, 100));
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].args,
              (std::vector<uint32_t>{0x80500000, 0x800D959C, 0x80F81498, 0x3D4CCCCD, 0x80F814A4, 0x80F814B0, 1}));
    hit = 1, hit_x = 5;  // a wall now
    // The age counts from the last ray, not from the last question: 107 - 100 = 7 is still cached,
    // while 108 - 100 = 8 casts again although 107 was answered just before.
    EXPECT_TRUE(morva::sparkle_in_sight(kit::rdram(), &ctx_, 0x80500000, 4, x, zero, zero, 107));  // cached
    EXPECT_EQ(rec.calls().size(), 1u);
    EXPECT_FALSE(morva::sparkle_in_sight(kit::rdram(), &ctx_, 0x80500000, 4, x, zero, zero, 108));
    EXPECT_EQ(rec.calls().size(), 2u);
    EXPECT_FALSE(morva::sparkle_in_sight(kit::rdram(), &ctx_, 0x80500000, 4, x, zero, zero, 107));  // earlier: tested
    EXPECT_EQ(rec.calls().size(), 3u);
    // With x at 5 the hit lay well short of the sparkle at 10 and hid it; at 9.5 it is half a unit
    // away and no longer does.
    hit_x = 9.5f;  // the hit lies at the sparkle itself
    EXPECT_TRUE(morva::sparkle_in_sight(kit::rdram(), &ctx_, 0x80500004, 4, x, zero, zero, 107));  // new owner
    EXPECT_EQ(rec.calls().size(), 4u);
}

TEST_F(PopupsTest, CombatPictureVariant) {
    constexpr uint32_t kRecord = 0x804E0000, kCombatant = 0x804E0100, kCharacter = 0x804E0200, kTable = 0x804E1000;
    // A table row with the character's id decides by its party word. Without such a row the
    // moved-by-game word decides: in the third case id 8 does not match the character's 7, so the
    // party word of 1 is ignored. No character gives false.
    const struct {
        const char* what;
        uint32_t character, table;
        uint8_t count;
        uint16_t entry_id;
        uint32_t party, moved;
        bool variant;
    } cases[] = {
        {"a party member in the table", kCharacter, kTable, 2, 7, 1, 0, false},
        {"a non-member in the table", kCharacter, kTable, 2, 7, 0, 0, true},
        {"not in the table, moved by the game", kCharacter, kTable, 2, 8, 1, 1, true},
        {"no table, moved by the player", kCharacter, 0, 0, 7, 1, 0, false},
        {"no character", 0, kTable, 2, 7, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w32(0x800E0BF0, kRecord);
        kit::w32(kRecord + 0x2C, kCombatant);
        kit::w32(kCombatant + 0x40, c.character);
        kit::w32(kCombatant + 0x44, c.moved);
        kit::w16(kCharacter, 7);
        kit::w32(0x800E3148, c.table);
        kit::w8(0x800E3144, c.count);
        // The entry is the second of the 24-byte rows, so it is reached with a count of 2.
        kit::w16(kTable + 24 + 0x08, c.entry_id);
        kit::w32(kTable + 24 + 0x0C, c.party);
        EXPECT_EQ(morva::combat_picture_variant(kit::rdram()), c.variant);
    }
}

}  // namespace
}  // namespace popups_test
