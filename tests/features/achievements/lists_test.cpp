// The screens' rows and counts, the hidden rule, the description panel and its wrap, the bar.
#include "ach_fixture.h"

namespace {

using namespace achtest;

// The cases start from 72 entries shown in variant 0, 71 in variant 2 and 70 in variant 3. An
// entry left out of a variant's count returns once it is earned: with fair_shops unlocked, variant
// 2 goes from 71 to 72. The id "xyz" adds to neither count, so the last case stays at 1 earned and
// 71 shown.
TEST(AchLists, CountsByVariant) {
    const struct {
        uint32_t variant;
        ach::UnlockedMap map;
        uint32_t earned, shown;
    } cases[] = {{0, {}, 0, 72}, {2, {}, 0, 71}, {3, {}, 0, 70}, {2, {{"fair_shops", ""}}, 1, 72},
                 {3, {{"fair_trade", ""}, {"xyz", ""}}, 1, 71}};
    for (const auto& c : cases) {
        // Both counts come packed in one 64-bit value: earned in the low half, shown in the high
        // half.
        const uint64_t n = ach::count_achievements(c.map, c.variant);
        EXPECT_EQ(static_cast<uint32_t>(n), c.earned) << c.variant;
        EXPECT_EQ(static_cast<uint32_t>(n >> 32), c.shown) << c.variant;
    }
}

TEST(AchLists, RowsGroupedByClassWithHeadings) {
    // The vector starts with three stale rows and is reused below, so the sizes hold only if each
    // call replaces the old content: 72 entries plus 8 headings give 80, and variant 3's 70 plus 8
    // give 78.
    std::vector<ach::AchievementRow> rows(3);
    ach::achievement_rows(rows, {{"side_tomb", "2026-01-01 00:00"}}, 0);
    ASSERT_EQ(rows.size(), 80u);
    int headings = 0;
    for (const auto& r : rows) headings += r.def == nullptr;
    EXPECT_EQ(headings, 8);
    EXPECT_EQ(rows[0].def, nullptr);
    EXPECT_EQ(rows[0].shown, 21);  // 23 story rows, two of them side quests
    // A row with a null def is a heading and carries the earned and shown counts of its class; its
    // entries follow directly, so side + 1 is the first of them.
    const auto side = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return !r.def && r.achievement_class == 1; });
    ASSERT_NE(side, rows.end());
    EXPECT_EQ(side->earned, 1);
    EXPECT_EQ(side->shown, 5);
    EXPECT_EQ((side + 1)->def->id, "story_sword");
    ach::achievement_rows(rows, {}, 3);
    EXPECT_EQ(rows.size(), 78u);
}

TEST(AchLists, DescriptionPanelText) {
    std::vector<ach::AchievementRow> rows;
    const ach::UnlockedMap none;
    ach::achievement_rows(rows, none, 0);
    // A missing id gives -1, for which the panel text is empty, so the comparisons with real text
    // below would fail.
    auto index_of = [&](const std::string& id) {
        for (std::size_t i = 0; i < rows.size(); i++)
            if (rows[i].def && rows[i].def->id == id) return static_cast<int32_t>(i);
        return -1;
    };
    auto heading_of = [&](int c) {
        for (std::size_t i = 0; i < rows.size(); i++)
            if (!rows[i].def && rows[i].achievement_class == c) return static_cast<int32_t>(i);
        return -1;
    };
    EXPECT_EQ(ach::achievement_row_text(rows, none, heading_of(5)), "");
    EXPECT_EQ(ach::achievement_row_text(rows, none, heading_of(0)), ach::hidden_heading_text);
    EXPECT_EQ(ach::achievement_row_text(rows, none, index_of("boss_oblund")), "Defeat Oblund, the goblin king.");
    // A hidden entry gives up its description only when its id is in the map; the next line shows
    // that an empty date still counts as earned.
    EXPECT_EQ(ach::achievement_row_text(rows, none, index_of("boss_inthemor")), ach::not_earned_text);
    EXPECT_EQ(ach::achievement_row_text(rows, {{"boss_inthemor", ""}}, index_of("boss_inthemor")), "Defeat Inthemor.");
    EXPECT_EQ(ach::achievement_row_text(rows, none, -1), "");
    // With 80 rows the last index is 79, so 80 is the first one past the end.
    EXPECT_EQ(ach::achievement_row_text(rows, none, 80), "");
}

float ten_wide(unsigned char, void*) { return 10.0f; }  // each character 5 wide after rounding

TEST(AchLists, WrapsIntoTwoLinesTheSecondTakingTheRest) {
    // width 100: a line holds up to 86 / 5 = 17 characters
    const auto lines = ach::wrap_description("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj", 100, ten_wide, nullptr);
    // "aaaa bbbb cccc" has 14 characters; with " dddd" it would have 19, more than 17, so dddd
    // opens the second line. That line keeps all 34 remaining characters, as there is no third.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "aaaa bbbb cccc");
    EXPECT_EQ(lines[1], "dddd eeee ffff gggg hhhh iiii jjjj");
    EXPECT_EQ(ach::wrap_description("  one  ", 100, ten_wide, nullptr), std::vector<std::string>{"one"});
}

// The fraction is limited to the full width, and any progress above zero shows at least one pixel:
// 210 * 0.001 is 0.21, yet the fill is 1.
TEST(AchLists, BarFill) {
    EXPECT_EQ(ach::achievement_bar_fill(210, 0), 0);
    EXPECT_EQ(ach::achievement_bar_fill(210, 1.5f), 210);
    EXPECT_EQ(ach::achievement_bar_fill(210, 0.001f), 1);
    EXPECT_EQ(ach::achievement_bar_fill(210, 0.5f), 105);
}

// A patch value outside the known variants, such as 7, falls back to variant 0.
TEST_F(AchTest, CurrentVariant) {
    for (const auto& [patch, v] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {3, 3}, {7, 0}}) {
        g_patch = patch;
        EXPECT_EQ(ach::current_variant(), v) << patch;
    }
}

}  // namespace

namespace {

using namespace achtest;

class AchDraw : public AchTest {
protected:
    static constexpr uint32_t kList = 0x80300000;
    void SetUp() override {
        // The base set-up goes first, so nothing it prepares can overwrite the two words planted
        // here.
        AchTest::SetUp();
        kit::w32(0x800D8068, 640);
        kit::w32(0x800D806C, 480);
    }
};

TEST_F(AchDraw, BarDrawsTheTrackAndAFillOnlyAboveZero) {
    constexpr uint32_t piece = 72 + 88;  // render state and one picture
    const struct {
        float fraction;
        uint32_t bytes;
    } cases[] = {{0.0f, piece}, {-1.0f, piece}, {0.001f, 2 * piece}, {1.5f, 2 * piece}};
    // The returned cursor minus the start is the number of bytes written: 160 for the track alone,
    // 320 once a fill is added.
    for (const auto& c : cases)
        EXPECT_EQ(ach::draw_achievement_bar(rdram_, kList, 10, 20, 210, 4, c.fraction, 0x40C040, 0x202020, 255) - kList,
                  c.bytes)
            << c.fraction;
}

TEST_F(AchDraw, DescriptionPanelDrawsNothingWithoutText) {
    std::vector<ach::AchievementRow> rows;
    ach::achievement_rows(rows, {}, 0);
    int32_t explore = -1;
    for (std::size_t i = 0; i < rows.size(); i++)
        if (!rows[i].def && rows[i].achievement_class == 5) explore = static_cast<int32_t>(i);
    recomp_context ctx{};
    // None of these selections has a text: no row, a heading without a description, and the index
    // just past the end. The cursor must come back unmoved.
    for (int32_t selected : {-1, explore, static_cast<int32_t>(rows.size())})
        EXPECT_EQ(ach::draw_achievement_list(rdram_, &ctx, kList, rows, {}, selected, 160, 200, 200, 0xFFFFFF, 255), kList);
}

}  // namespace
