// The title achievements screen and the in-game achievements page over the built-in
// catalogue: moving over the variants and the medal list, going back, fading out and closing,
// the "playing" mark, and the page's widget fade and closing of the settings screen.
#include "achievements/achievements.h"
#include "features/front_end/front_end_fixture.h"

namespace fetest {
namespace {

namespace ach = morva::achievements;

// Only a number to recognise: the tests check that it arrives as the first argument of
// WidgetSetAlphaTree, which is stubbed here.
constexpr uint32_t kMenuWidget = 0x80420000;

// The screens are driven through their draw functions, one call a frame, with buttons taken from
// g_script on the title or passed in for the in-game page. Each call also moves the screen's state
// on, so the tests draw some frames and then read the shared state and the text drawn.
class AchievementsScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        ach::reset_achievements();
        rec->at(0x800B2928, "WidgetSetAlphaTree", 2);
    }
    void TearDown() override {
        ach::reset_achievements();
        FrontEndTest::TearDown();
    }
    void frame() {
        // Clears the text of the frame before, so drawn() shows one frame only.
        glyphs.clear();
        fe::draw_title_achievements(rdram(), ctx(), kList);
    }
    // One frame held and one released, so that two presses of the same button in a row count as
    // two.
    void press(uint16_t buttons) {
        g_script.buttons = buttons;
        frame();
        g_script.buttons = 0;
        frame();
    }
    void open() {
        fe::open_title_achievements();
        for (int i = 0; i < 5; i++) frame();
        // Five frames bring the fade to full. A failed ASSERT here leaves only this helper, and
        // the calling test goes on.
        ASSERT_EQ(fe::achievements_screen().fade, 255);
    }
    // The number of rows is taken from the catalogue, so the tests do not depend on how many
    // medals it holds.
    int32_t rows_of(uint32_t variant) const {
        std::vector<ach::AchievementRow> rows;
        ach::achievement_rows(rows, {}, variant);
        return static_cast<int32_t>(rows.size());
    }
    int count_of(const std::string& text) const {
        const std::string d = drawn();
        int n = 0;
        for (std::size_t at = d.find(text); at != std::string::npos; at = d.find(text, at + 1)) n++;
        return n;
    }
};

TEST_F(AchievementsScreensTest, VariantsWrapAndTheListMovesByScreenfuls) {
    open();
    const auto& s = fe::achievements_screen();
    EXPECT_EQ(s.variant, 0);
    press(game::mem::button::up);
    EXPECT_EQ(s.variant, 3);
    press(game::mem::button::down);
    EXPECT_EQ(s.variant, 0);
    press(game::mem::button::a);
    ASSERT_EQ(s.page, 1);
    const int32_t count = rows_of(0);
    // More than two screenfuls of seven, so that the jumps below are not cut short by the end of
    // the list.
    ASSERT_GT(count, 14);
    for (int i = 0; i < 5; i++) press(game::mem::button::down);
    EXPECT_EQ(s.selected, 5);
    press(game::mem::button::left);
    EXPECT_EQ(s.selected, 0);
    press(game::mem::button::up);  // wraps to the last row, which scrolls into view
    EXPECT_EQ(s.selected, count - 1);
    // Seven rows are shown, so with the last one selected the first one in view is count - 7.
    EXPECT_EQ(s.first, count - 7);
    press(game::mem::button::down);
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(s.first, 0);
    for (int i = 0; i < 3; i++) press(game::mem::button::left);  // stays at the first
    EXPECT_EQ(s.selected, 0);
    while (s.selected < count - 8) press(game::mem::button::down);
    press(game::mem::button::right);  // near the end: stops at the last row
    EXPECT_EQ(s.selected, count - 1);
    // Seven rows on from count - 8 was already count - 1. This press would go past the end, and
    // unlike up and down it must not wrap.
    press(game::mem::button::right);
    EXPECT_EQ(s.selected, count - 1);
}

TEST_F(AchievementsScreensTest, BackReturnsToTheVariantThenFadesAndClosesOnceReleased) {
    // Set before open(), because the screen starts on the variant that is running.
    g_script.variant = 2;
    open();
    const auto& s = fe::achievements_screen();
    EXPECT_EQ(s.variant, 2);
    press(game::mem::button::a);
    press(game::mem::button::b);
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(s.variant, 2);
    EXPECT_TRUE(s.open);
    g_script.buttons = game::mem::button::b;  // held through the whole fade
    for (int i = 0; i < 8; i++) frame();
    // The fade has reached 0, but the screen stays open while B is down. It closes and unblocks
    // the game's input only in the frame after the release.
    EXPECT_TRUE(fe::achievements_screen().open);
    EXPECT_EQ(fe::achievements_screen().fade, 0);
    g_script.buttons = 0;
    frame();
    EXPECT_FALSE(fe::achievements_screen().open);
    EXPECT_EQ(g_script.blocked, (std::vector<bool>{true, false}));
    const auto& snd = sounds();
    ASSERT_GE(snd.size(), 3u);
    EXPECT_EQ(snd.back(), (std::pair<uint32_t, uint32_t>{1857, 60}));
}

TEST_F(AchievementsScreensTest, PlayingStandsByTheRunningVariantOnly) {
    for (uint32_t running : {0u, 3u}) {
        SCOPED_TRACE(running);
        g_script.variant = running;
        // The screen's state is shared by both rounds, so it is set back by hand before opening
        // again.
        fe::achievements_screen() = {};
        open();
        frame();
        const char* names[] = {"Original", "Morva Patch", "Morva Plus", "Vantor Edition"};
        EXPECT_EQ(count_of("playing"), 1);
        // The name and the mark are drawn one after the other with no space in the collected text.
        // One match in all and one behind the running name show that no other variant has it.
        EXPECT_EQ(count_of(std::string(names[running]) + "playing"), 1) << drawn();
    }
    kit::w32(kTitleWord, 0);  // the title went away: closed at once
    frame();
    EXPECT_FALSE(fe::achievements_screen().open);
}

TEST_F(AchievementsScreensTest, InGamePageFadesTheMenuWidgetAndClosesTheSettingsScreen) {
    fe::InGameSettingsState& s = fe::ingame_settings();
    // Puts the settings screen straight onto the achievements page, without going through its
    // menu.
    s.open = 1;
    s.page = 3;
    s.menu_s2 = kMenuWidget;
    auto page = [&](uint32_t held, uint32_t pressed, uint32_t repeat) {
        glyphs.clear();
        fe::draw_achievements_page(rdram(), ctx(), kList, held, pressed, repeat);
    };
    for (int i = 0; i < 5; i++) page(0, 0, 0);
    ASSERT_EQ(s.fade, 255);
    std::vector<uint32_t> alphas;
    for (const auto& c : rec->calls_of("WidgetSetAlphaTree")) {
        EXPECT_EQ(c.args[0], kMenuWidget);
        alphas.push_back(c.args[1]);
    }
    // The menu widget fades out as the page fades in, by 60 a frame: 255 - 60 = 195, then 135, 75
    // and 15, and the fifth step stops at 0.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{195, 135, 75, 15, 0}));
    EXPECT_NE(drawn().find("Up / down: scroll   B: back"), std::string::npos);

    std::vector<ach::AchievementRow> rows;
    ach::achievement_rows(rows, {}, 0);
    const int32_t count = static_cast<int32_t>(rows.size());
    ASSERT_GT(count, 24);
    page(0, 0, game::mem::button::right);  // a screenful of 12
    EXPECT_EQ(s.achievements_selected, 12);
    EXPECT_EQ(s.achievements_scroll, 1);  // the selected row is the twelfth shown
    page(0, 0, game::mem::button::left);
    EXPECT_EQ(s.achievements_selected, 0);
    EXPECT_EQ(s.achievements_scroll, 0);
    page(0, 0, game::mem::button::up);
    // Up from the first row wraps to the last, and the view moves so that the last 12 rows are
    // shown.
    EXPECT_EQ(s.achievements_selected, count - 1);
    EXPECT_EQ(s.achievements_scroll, count - 12);

    page(game::mem::button::b, game::mem::button::b, 0);
    EXPECT_TRUE(s.closing);
    // B stays held while the page fades out. The menu widget is back at 255 by the end, but the
    // screen remains open until the frame with B released, which also sets the page back to 0.
    for (int i = 0; i < 6; i++) page(game::mem::button::b, 0, 0);
    EXPECT_EQ(s.open, 1);
    EXPECT_EQ(rec->calls_of("WidgetSetAlphaTree").back().args[1], 255u);
    page(0, 0, 0);
    EXPECT_EQ(s.open, 0);
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(g_script.blocked.back(), false);
}

}  // namespace
}  // namespace fetest
