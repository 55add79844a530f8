// The detail card: its tiles, title, subtitle, wrapped body, bottom rows with their marks,
// the game's label texts with their fallbacks, and the "On" mark.
#include "drawn_fixture.h"

namespace mhtest {
namespace {

TEST_F(DrawnMenusTest, CardTilesCoverTheCard) {
    const uint32_t end = mh::draw_card_panel(rdram(), kCursor);
    ASSERT_EQ(fetest::g_art_draws.size(), 9u);
    for (int k = 0; k < 9; k++) {
        const auto& d = fetest::g_art_draws[static_cast<std::size_t>(k)];
        EXPECT_EQ(d.index, 10 + k);
        EXPECT_FLOAT_EQ(d.x, 20.f + 44.f * static_cast<float>(k % 3));
        EXPECT_FLOAT_EQ(d.y, 72.f + 46.f * static_cast<float>(k / 3));
        EXPECT_FLOAT_EQ(d.sx, 1.f);
        EXPECT_FLOAT_EQ(d.sy, 1.f);
    }
    EXPECT_GT(end, kCursor);

    // A page twice as large, moved: corners rounded to whole pixels, tiles stretched.
    fetest::g_art_draws.clear();
    mh::menu_page() = {10.25f, 5.f, 2.f, 2.f, 255};
    mh::draw_card_panel(rdram(), kCursor);
    EXPECT_FLOAT_EQ(fetest::g_art_draws[0].x, 50.f);  // 10.25 + 40 = 50.25
    EXPECT_FLOAT_EQ(fetest::g_art_draws[0].sx, 2.f);

    // One tile missing: no background at all.
    fetest::g_art_draws.clear();
    fetest::g_art.erase("mc_2_1");
    EXPECT_EQ(mh::draw_card_panel(rdram(), kCursor), kCursor);
    EXPECT_TRUE(fetest::g_art_draws.empty());
}

TEST_F(DrawnMenusTest, CardTextsAndBody) {
    // Each "x" is 6 wide at scale 1: 3.6 at 0.6, so a 116-wide line holds four words of 5 x's.
    std::string body;
    for (int i = 0; i < 40; i++) body += "xxxxx ";
    mh::draw_detail_card(rdram(), ctx(), kCursor, "Title", "Sub", body, {});
    const std::vector<Drawn> r = runs();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0].text, "Title");
    EXPECT_EQ(r[0].y, 90);
    EXPECT_FLOAT_EQ(r[0].scale, 0.85f);
    EXPECT_EQ(r[0].colour, 0x40386AFFu);
    EXPECT_EQ(r[1].text, "Sub");
    EXPECT_EQ(r[1].y, 105);
    EXPECT_EQ(r[1].colour, 0x7B5560FFu);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(r[2 + static_cast<std::size_t>(k)].y, 122 + 9 * k);
        EXPECT_EQ(r[2 + static_cast<std::size_t>(k)].x, 28);
    }
}

TEST_F(DrawnMenusTest, CardRowsSitAtTheBottomWithTheirMarks) {
    mh::menu_detail_lines() = {{"XP cost", "12"}};
    mh::draw_detail_card(rdram(), ctx(), kCursor, "", "", "", {{"Gold cost", "12"}, {"xp cost", "12"}});
    std::vector<Drawn> r = runs();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].text, "Gold cost");
    EXPECT_EQ(r[0].y, 177);
    EXPECT_EQ(r[2].y, 186);
    EXPECT_EQ(r[4].text, "XP cost");
    EXPECT_EQ(r[4].y, 195);
    // Values end at 135 beside a mark, at 144 otherwise (same text, same width).
    EXPECT_EQ(r[3].x - r[1].x, 9);
    EXPECT_EQ(r[5].x, r[1].x);
    // The marks: coin and experience, nothing for the lower-case label.
    std::vector<int> marks;
    for (const auto& d : fetest::g_art_draws)
        if (d.index >= 30) marks.push_back(d.index);
    EXPECT_EQ(marks, (std::vector<int>{31, 30}));
    EXPECT_FLOAT_EQ(fetest::g_art_draws.back().y, 192.f);

    // "Maxed" ends at 144 with no mark.
    glyphs.clear();
    fetest::g_art_draws.clear();
    mh::menu_detail_lines().clear();
    mh::draw_detail_card(rdram(), ctx(), kCursor, "", "", "", {{"XP cost", "Maxed"}, {"Stamina", "Maxed"}});
    r = runs();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1].x, r[3].x);
    EXPECT_EQ(r[2].y, 195);
    for (const auto& d : fetest::g_art_draws) EXPECT_LT(d.index, 30);
}

TEST_F(DrawnMenusTest, GameLabelsAndFallbacks) {
    EXPECT_EQ(mh::game_label(rdram(), 534, "Ingredient"), "Ingredient");  // no array
    kit::w32(0x800D79E0, 0x80600002);
    EXPECT_EQ(mh::game_label(rdram(), 534, "Ingredient"), "Ingredient");  // unusable array
    labels({{533, "Rank %d needed"}, {534, ""}, {537, std::string(61, 'n')}});
    EXPECT_EQ(mh::game_label(rdram(), 533, "x"), "Rank %d needed");
    EXPECT_EQ(mh::game_label(rdram(), 534, "Ingredient"), "Ingredient");  // empty entry
    EXPECT_EQ(mh::game_label(rdram(), 537, "x"), std::string(60, 'n'));
    EXPECT_EQ(mh::game_label(rdram(), 538, "Base hit"), "Base hit");  // no pointer
    EXPECT_EQ(mh::game_label(rdram(), 0x3FFFFFFF, "far"), "far");     // past game memory
}

TEST_F(DrawnMenusTest, OnMark) {
    mh::draw_details_on_mark(rdram(), ctx(), kCursor);
    const std::vector<Drawn> r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "On");
    EXPECT_EQ(r[0].colour, 0x6B4A9AFFu);
    EXPECT_LT(r[0].x, 287);  // centred on 287
}

}  // namespace
}  // namespace mhtest
