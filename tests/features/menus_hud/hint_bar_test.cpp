// The button hint bar's layout, the hint for a selected item, and the attributes page over
// the character screen's attributes panel.
#include <cmath>

#include "menu_frame_fixture.h"

namespace frametest {
namespace {

// Checks where the hint bar puts its pictures, which hint a list's highlighted entry gives, and
// what the attributes page draws. The fixtures plant art sizes and game records, a test calls the
// drawing routine, and the collected art draws and glyphs are compared in draw order. The second
// fixture builds its own panel texts and empties both collections before it draws a page, so one
// test can change a record, draw again and compare the two results.
class HintBarTest : public MenuFrameTest {
protected:
    void SetUp() override {
        MenuFrameTest::SetUp();
        fetest::g_art["hint_a"] = {1, 60.f, 12.f};
        fetest::g_art["hint_b"] = {2, 60.f, 12.f};
        for (int i = 0; i < 3; i++) fetest::g_art[std::string("mc_hint_") + "lmr"[i]] = {10 + i, 8.f, 12.f};
        fetest::g_art["hint_use"] = {20, 40.f, 12.f};
        fetest::g_art["hint_equip"] = {21, 40.f, 12.f};
        fetest::g_art["hint_unequip"] = {22, 40.f, 12.f};
        // Fixing the ink width at 52 for any picture makes the layout predictable: 52 x 0.85 =
        // 44.2, and the slot of 50.2 adds 6 to that. The art's full width of 60 plays no part in
        // it.
        morva::front_end::UiArtTable t = fetest::art_table();
        t.ink_width = [](int) { return 52u; };
        morva::front_end::set_ui_art_table(t);
    }
    std::vector<int> drawn_indices() const {
        std::vector<int> out;
        for (const auto& d : fetest::g_art_draws) out.push_back(d.index);
        return out;
    }
};

TEST_F(HintBarTest, CentredBarLaysOutSlotsByVisibleWidth) {
    EXPECT_NEAR(mh::hint_slot_width(1) * 2, 100.4f, 1e-4);
    const int32_t pictures[] = {1, -1, 2};
    const mh::HintPlacement place{0, 0, 1, 1, 200};
    mh::draw_hint_bar(rdram(), kCursor, place, pictures, 3, 160, 200, true, true);
    // Backing pieces first, then the two hints; the empty slot adds no gap.
    ASSERT_EQ(drawn_indices(), (std::vector<int>{10, 11, 12, 1, 2}));
    const auto& d = fetest::g_art_draws;
    // Two slots take 100.4, so the left edge is 160 - 50.2 + 3 = 112.8, and the left cap starts at
    // 107.8, rounded to 108.
    EXPECT_FLOAT_EQ(d[0].x, std::roundf(112.8f - 5));
    EXPECT_FLOAT_EQ(d[3].x, 113);                            // 112.8 rounded
    EXPECT_FLOAT_EQ(d[4].x, std::roundf(112.8f + 50.2f));   // one slot on
    // A picture 12 high loses 1.8 at scale 0.85; half of that, 0.9, centres it below 200, which
    // rounds to 201.
    EXPECT_FLOAT_EQ(d[3].y, std::roundf(200 + 12 * 0.15f * 0.5f));
    EXPECT_FLOAT_EQ(d[3].sx, 0.85f);
    EXPECT_FLOAT_EQ(d[2].x + d[2].sx * 8, std::roundf(112.8f + 100.4f - 1));  // the right cap ends at W - 1
}

TEST_F(HintBarTest, NoBackingWithoutHints) {
    const int32_t none[] = {-1, -1};
    const mh::HintPlacement place{};
    mh::draw_hint_bar(rdram(), kCursor, place, none, 2, 160, 200, true, true);
    EXPECT_TRUE(fetest::g_art_draws.empty());
}

// The wanted values 20, 21 and 22 are the art indices planted in SetUp, and -1 means no hint. The
// two cases of type 7 differ just in the holder pointer: set gives unequip, zero gives equip.
TEST_F(HintBarTest, SelectedItemHintByHolderAndType) {
    struct Case {
        uint8_t type;
        bool held;
        int want;
    };
    for (const Case& c : {Case{7, true, 22}, Case{7, false, 21}, Case{16, false, 20}, Case{18, false, -1}, Case{8, false, -1},
                          Case{4, false, -1}, Case{20, false, -1}, Case{19, false, 21}}) {
        const uint32_t e = item(static_cast<uint16_t>(c.type << 8 | 1), "x");
        kit::w8(e + 0x5E, c.type);
        kit::w32(e + 0x84, c.held ? game_alloc(0x80) : 0);
        const List l = list_of({e}, 0);
        EXPECT_EQ(mh::selected_item_hint(rdram(), l.widget), c.want) << int(c.type);
    }
    // Highlight 1 in a list of one entry points past its end, so there is no item to give a hint
    // for.
    const List past = list_of({item(0x0701, "s")}, 1);
    EXPECT_EQ(mh::selected_item_hint(rdram(), past.widget), -1);
    EXPECT_EQ(mh::selected_item_hint(rdram(), game_alloc(0x90)), -1);
}

class AttributesPageTest : public MenuFrameTest {
protected:
    uint32_t total_ = 0, next_ = 0;
    void SetUp() override {
        MenuFrameTest::SetUp();
        character(42);
        const uint32_t panel = kit::r32(screen_ + 0xA0);
        total_ = text_widget("1500");
        next_ = text_widget("2000");
        kit::w32(panel + 0x98, total_);
        kit::w32(panel + 0x9C, next_);
        fetest::g_art["att_title_l"] = {50, 53.f, 25.f};
        fetest::g_art["att_title_r"] = {51, 40.f, 20.f};
        fetest::g_art["mc_stat"] = {40, 22.f, 21.f};
        fetest::g_art["mc_stat_on"] = {41, 22.f, 21.f};
    }
    // A text is reached through two pointers: the widget's +0x40 leads to a record whose first
    // word leads to the characters. The character block holds 16 bytes, so keep planted texts
    // shorter than that.
    uint32_t text_widget(const std::string& s) {
        const uint32_t w = game_alloc(0x50), d = game_alloc(0x10), t = game_alloc(16);
        kit::write_string(t, s);
        kit::w32(w + 0x40, d);
        kit::w32(d, t);
        return w;
    }
    // The pen y of the glyph run that starts a text.
    int32_t y_of(const std::string& text) const {
        // The offset of the text in the joined string doubles as an index into glyphs, one glyph
        // per character. A text that was not drawn gives -1.
        const std::string d = drawn();
        const auto at = d.find(text);
        return at == std::string::npos ? -1 : glyphs[at].y;
    }
    uint32_t page() {
        glyphs.clear();
        fetest::g_art_draws.clear();
        return mh::draw_attributes_page(rdram(), ctx(), kCursor, screen_);
    }
};

TEST_F(AttributesPageTest, HighlightBannerAndExperienceRows) {
    kit::w16(attributes_ + 0x1E, 7);
    page();
    EXPECT_EQ(mh::stat_table().row, 5);
    EXPECT_FALSE(mh::stat_table().active);
    int on = -1;
    for (const auto& d : fetest::g_art_draws)
        if (d.index == 41) on = static_cast<int>(d.x);
    // Row 5 is lit at 161.25 + 112.5 = 273.75, which rounds to 274.
    EXPECT_EQ(on, static_cast<int>(std::roundf(161.25f + 22.5f * 5)));
    // The right half of the banner fills the left half's 53 x 25 box.
    bool right = false;
    for (const auto& d : fetest::g_art_draws)
        if (d.index == 51) {
            right = true;
            EXPECT_FLOAT_EQ(d.sx * 40, 53);
            EXPECT_FLOAT_EQ(d.sy * 20, 25);
        }
    EXPECT_TRUE(right);
    const int32_t first = y_of("XP to spend"), second = y_of("Total XP"), third = y_of("Next level at");
    EXPECT_LT(first, second);
    EXPECT_NE(drawn().find("42"), std::string::npos);
    // Without a total "Next level at" takes its place (149.5).
    kit::write_string(kit::r32(kit::r32(total_ + 0x40)), "");
    page();
    EXPECT_EQ(y_of("Next level at"), second);
    EXPECT_NE(third, second);
    // A member index of 4 hides "XP to spend".
    kit::w8(screen_ + 0x91, 4);
    page();
    EXPECT_EQ(y_of("XP to spend"), -1);
    // With the first row hidden and the total still empty, the remaining row moves up to the top
    // position.
    EXPECT_EQ(y_of("Next level at"), first);
    EXPECT_NE(drawn().find("Spells"), std::string::npos);
    // No attributes panel: nothing drawn.
    kit::w32(screen_ + 0xA0, 0);
    EXPECT_EQ(page(), kCursor);
}

}  // namespace
}  // namespace frametest
