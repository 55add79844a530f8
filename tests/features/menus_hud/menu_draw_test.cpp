// The in-game menu's picture on a 320 by 240 page mapped one to one onto the screen: tabs,
// scroll bar, skill bars, shop and trainer columns, the empty list, holder marks, and the
// guarded calls of the game's virtual operations.
#include <cmath>

#include "features/front_end/front_end_fixture.h"
#include "menus_hud/menus_hud.h"

namespace fetest {
namespace menu_draw {

namespace mh = morva::menus_hud;

// The start address passed to draw_menu, 0x1000 past kList.
constexpr uint32_t kCursor = kList + 0x1000;
// kTable lies inside the 0x800C0000 to 0x80100000 range that object_with checks, so entries can be
// written there. The other three are only call addresses: a call to one is answered when a test
// has put a double there with rec->at.
constexpr uint32_t kTable = 0x800C4000, kMarkerDraw = 0x80071230, kValue = 0x80071240, kCost = 0x80071250;

class MenuDrawTest : public FrontEndTest {
protected:
    // Turns an art index back into its name, because g_art_draws records indices only. SetUp fills
    // it beside g_art.
    std::map<int, std::string> names_;

    void SetUp() override {
        FrontEndTest::SetUp();
        mh::reset_menus_hud();
        // Indices run up from 100 in list order, so "mt_on" is 100 and "mt_off" is 101. Every
        // picture measures 10 by 10, which drawn_art relies on when it turns a scale into a size.
        int i = 100;
        for (const char* n : {"mt_on", "mt_off", "mc_tabw_on", "mc_tabw_off", "mt_rule", "mc_chip", "mc_chip_on", "mc_hl",
                              "mc_heading", "mc_track", "mc_thumb_t", "mc_thumb_m", "mc_thumb_b", "mc_empty",
                              "mc_bar_track", "bf_l", "bf_m", "mc_bar_ticks", "mk_coin", "mk_xp", "mk_use"}) {
            g_art[n] = {i, 10.0f, 10.0f};
            names_[i++] = n;
        }
        // Origin 0,0 with scale 1,1, so expected positions can be written directly in page units.
        // The last number ends up in the low byte of a marker's colour word.
        mh::menu_page() = {0, 0, 1, 1, 255};
        kit::w32(kTitleWord, 0);
        rec->at(0x80044F10, "GetItemImage", 2);  // no item has a picture here
    }
    void TearDown() override {
        mh::reset_menus_hud();
        FrontEndTest::TearDown();
    }
    // The drawn pictures of one name: (x, y, right, bottom) in pixels.
    std::vector<std::array<float, 4>> drawn_art(const std::string& name) const {
        std::vector<std::array<float, 4>> out;
        // Results keep the order of drawing, so [0] is the first one drawn. The right edge is x
        // plus scale times 10: x 20 with scale 1.5 gives 35. Draws whose index is not in names_
        // are skipped.
        for (const auto& d : g_art_draws) {
            const auto it = names_.find(d.index);
            if (it != names_.end() && it->second == name) out.push_back({d.x, d.y, d.x + d.sx * 10, d.y + d.sy * 10});
        }
        return out;
    }
    mh::MenuRow row(const std::string& name, int value = 0) {
        mh::MenuRow r;
        r.name = name;
        r.value = value;
        r.list_index = 3;
        return r;
    }
    // Draws one frame and clears the art and glyph records first, so the checks see that frame
    // alone. Calls held by rec are kept, and a test that counts them clears rec itself.
    uint32_t draw(const mh::MenuDrawState& s) {
        g_art_draws.clear();
        glyphs.clear();
        uint32_t extra = 0xFFFF;
        return mh::draw_menu(rdram(), ctx(), kCursor, s, extra);
    }
    // A game object whose table has `fn` at operation `op`.
    uint32_t object_with(uint32_t op, uint32_t fn, uint32_t table = kTable) {
        const uint32_t o = game_alloc(0x80);
        kit::w32(o + 0x78, table);
        // Tables outside this range are left unwritten; the object still points at them.
        if (table >= 0x800C0000 && table < 0x80100000) {
            kit::w16(table + 8 * op, 0);
            kit::w32(table + 8 * op + 4, fn);
        }
        return o;
    }
};

// The strip stays centred as tabs drop out: six tabs start half a pitch later than seven, 172 +
// 15.6 / 2 = 179.8. The trainer's two tabs have their own wider pictures and pitch.
TEST_F(MenuDrawTest, TabStripsStartWhereTheirCountPutsThem) {
    struct Case {
        bool trainer;
        int tabs;
        float first, pitch;
        const char* on;
    };
    for (const Case& c : {Case{false, 7, 172, 15.6f, "mt_on"}, Case{false, 6, 179.8f, 15.6f, "mt_on"},
                          Case{true, 2, 199.5f, 29, "mc_tabw_on"}}) {
        mh::MenuDrawState s;
        s.trainer = c.trainer;
        s.tab_count = c.tabs;
        // With the second tab current, the first "off" picture is tab 0, which gives the strip's
        // start, and the "on" picture lies one pitch further. For seven tabs that is 172 and
        // 187.6, drawn at 188.
        s.tab = 1;
        s.rows.push_back(row("ab"));
        draw(s);
        const auto on = drawn_art(c.on);
        const auto off = drawn_art(c.trainer ? "mc_tabw_off" : "mt_off");
        ASSERT_EQ(on.size(), 1u);
        ASSERT_EQ(off.size(), static_cast<std::size_t>(c.tabs - 1));
        EXPECT_EQ(off[0][0], std::round(c.first));
        EXPECT_EQ(on[0][0], std::round(c.first + c.pitch));
        EXPECT_EQ(on[0][3], 113.0f);  // the current tab reaches one lower
        EXPECT_EQ(off[0][3], 112.0f);
    }
}

TEST_F(MenuDrawTest, ScrollBarOnlyPastTheWindow) {
    const int window = mh::menu_window_rows(false);
    EXPECT_EQ(window, 9);  // (205.5 - 125) / 8.8
    EXPECT_EQ(mh::menu_window_rows(true), 8);
    mh::MenuDrawState s;
    // Exactly nine rows fill the window, so no track may appear. The tenth row added below brings
    // it.
    for (int i = 0; i < window; i++) s.rows.push_back(row("ab"));
    draw(s);
    EXPECT_TRUE(drawn_art("mc_track").empty());
    s.rows.push_back(row("ab"));
    // Ten rows less a window of nine leave 1 as the last scroll position.
    s.first_row = 1;  // scrolled to the end
    draw(s);
    ASSERT_EQ(drawn_art("mc_track").size(), 1u);
    const auto t = drawn_art("mc_thumb_t"), b = drawn_art("mc_thumb_b");
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // The thumb is drawn in pieces, so its length runs from the top piece's upper edge to the
    // bottom piece's lower edge.
    EXPECT_GE(b[0][3] - t[0][1], 8.0f);
    EXPECT_NEAR(b[0][3], 205.5f, 0.6f);  // at the end of the track
    // Many rows: the thumb keeps its least length of 8.
    for (int i = 0; i < 200; i++) s.rows.push_back(row("ab"));
    s.first_row = 0;
    draw(s);
    const auto t2 = drawn_art("mc_thumb_t"), b2 = drawn_art("mc_thumb_b");
    EXPECT_NEAR(b2[0][3] - t2[0][1], 8.0f, 1.0f);
    EXPECT_NEAR(t2[0][1], 125.0f, 0.6f);
}

TEST_F(MenuDrawTest, SkillBarsFillByValue) {
    // Each point adds 2.1 to the fill, and 10 points reach the full 21. A value of 14 still gives
    // 21, so the fill cannot run past the track.
    for (auto [value, fill] : {std::pair<int, float>{0, 0}, {1, 2.1f}, {5, 10.5f}, {10, 21}, {14, 21}}) {
        mh::MenuDrawState s;
        s.mode = mh::mode_skills;
        s.tab_count = 1;
        s.rows.push_back(row("ab", value));
        draw(s);
        ASSERT_EQ(drawn_art("mc_bar_track").size(), 1u) << value;
        EXPECT_EQ(drawn_art("mc_bar_ticks").size(), 1u);
        const auto caps = drawn_art("bf_l"), mid = drawn_art("bf_m");
        // Only the value 0 comes here: the track and ticks are drawn, but no fill piece. A value
        // of 1 gives 2.1, just enough for both end caps.
        if (fill < 2) {
            EXPECT_TRUE(caps.empty()) << value;
            EXPECT_TRUE(mid.empty()) << value;
            continue;
        }
        // The same cap picture is used at both ends. The second one's right edge marks the end of
        // the fill: for value 5, 273 + 10.5 is drawn at 284.
        ASSERT_EQ(caps.size(), 2u);
        EXPECT_EQ(caps[0][0], 273.0f);
        EXPECT_EQ(caps[1][2], std::round(273 + fill)) << value;
    }
}

TEST_F(MenuDrawTest, ShopValuesAndTheCoin) {
    uint32_t answer = 0;
    // The double reads answer by reference, so each case sets its own value without a new
    // registration.
    rec->at(kValue, "ItemValue", 2, [&](uint8_t*, recomp_context*) { return answer; });
    const uint32_t data = game_alloc(0x40);
    // An arbitrary selection, different from the row's list_index of 3, so the check in the loop
    // would notice a value left behind.
    kit::w16(data + 0x1E, 7);
    mh::MenuDrawState s;
    s.shop = true;
    s.tab_count = 3;
    s.list_widget = object_with(29, kValue);
    s.list_data = data;
    s.rows.push_back(row("ab"));
    s.rows[0].item_id = 0x1234;
    struct Case {
        uint32_t value;
        int tab;
        bool member;
        std::string shown;
        bool coin;
    };
    // A value of 0 shows a dash, and so does 0xFFFFFFFE, which is -2 as a signed number. A value
    // of 1 shows as a price on tab 0 but as a dash on tabs 1 and 2, on either side of the shop.
    // The coin appears only beside a number.
    for (const Case& c : {Case{0, 0, false, "-", false}, Case{1, 0, false, "1", true}, Case{1, 1, false, "-", false},
                          Case{1, 0, true, "1", true}, Case{1, 2, true, "-", false}, Case{25, 2, false, "25", true},
                          Case{0xFFFFFFFE, 0, false, "-", false}}) {
        answer = c.value;
        s.tab = c.tab;
        s.shop_member_side = c.member;
        rec->clear();
        draw(s);
        EXPECT_EQ(drawn_art("mk_coin").size(), c.coin ? 1u : 0u) << c.value << " tab " << c.tab;
        // The value's glyphs follow the name's directly, so name and value can be sought as one
        // string, such as "ab25".
        EXPECT_NE(drawn().find("ab" + c.shown), std::string::npos) << drawn();
        const auto calls = rec->calls_of("ItemValue");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[1], 0x1234u);
        EXPECT_EQ(kit::r16(data + 0x1E), 7);  // the game's selection is put back
    }
}

TEST_F(MenuDrawTest, TableNamingNoFunctionDrawsNoValue) {
    // A table in range whose operation names an address no function is at; one out of range.
    mh::MenuDrawState s;
    s.shop = true;
    s.tab_count = 1;
    s.list_data = game_alloc(0x40);
    s.rows.push_back(row("ab"));
    // In turn: a good table whose function has no double, a table above the range, one 8 bytes
    // below it, one that starts inside but whose entry 29 lies 232 bytes on and past the end, and
    // one that is not word aligned.
    for (uint32_t table : {kTable, 0x80200000u, 0x800BFFF8u, 0x800FFFFCu, 0x800C0002u}) {
        s.list_widget = object_with(29, 0x80071FF0, table);
        draw(s);
        EXPECT_NE(drawn().find("ab-"), std::string::npos) << std::hex << table;
        EXPECT_TRUE(drawn_art("mk_coin").empty());
    }
    s.shop = false;
    s.trainer = true;
    s.mode = mh::mode_skills;
    const uint32_t entry = game_alloc(0x80);
    s.rows[0].entry = entry;
    // A trainer's cost comes from operation 30. With no function to answer it, the row reads
    // "Max", as it does for a negative cost.
    s.list_widget = object_with(30, 0x80071FF0);
    draw(s);
    EXPECT_NE(drawn().find("Max"), std::string::npos) << drawn();
    EXPECT_FALSE(mh::call_game_virtual(rdram(), ctx(), 0x80000002, 8, {}).has_value());
}

TEST_F(MenuDrawTest, TrainerCostsAndMax) {
    int32_t cost = 0;
    rec->at(kCost, "Cost", 2, [&](uint8_t*, recomp_context*) { return static_cast<uint32_t>(cost); });
    mh::MenuDrawState s;
    s.trainer = true;
    s.mode = mh::mode_skills;
    s.tab_count = 2;
    const uint32_t entry = game_alloc(0x80);
    // The halfword at 0x5E of the entry is what the cost operation receives as its second
    // argument.
    kit::w16(entry + 0x5E, 9);
    s.list_widget = object_with(30, kCost);
    s.rows.push_back(row("ab", 3));
    s.rows[0].entry = entry;
    cost = 40;
    draw(s);
    EXPECT_NE(drawn().find("40"), std::string::npos) << drawn();
    EXPECT_EQ(drawn_art("mk_xp").size(), 1u);
    EXPECT_EQ(rec->calls_of("Cost").at(0).args[1], 9u);
    EXPECT_TRUE(drawn_art("mc_bar_track").empty());  // no bars at a trainer
    // A negative cost means there is nothing left to buy, so the word replaces the number and its
    // mark goes too.
    cost = -1;
    draw(s);
    EXPECT_NE(drawn().find("Max"), std::string::npos);
    EXPECT_TRUE(drawn_art("mk_xp").empty());
}

TEST_F(MenuDrawTest, EmptyListsSayNothingHere) {
    mh::MenuDrawState s;
    s.tab_count = 2;
    draw(s);
    EXPECT_NE(drawn().find("Nothing here"), std::string::npos);
    ASSERT_EQ(drawn_art("mc_empty").size(), 1u);
    // The card begins 10 below the first row's top at 125.
    EXPECT_EQ(drawn_art("mc_empty")[0][1], 135.0f);
    s.trainer = true;
    s.tab = 1;
    draw(s);
    EXPECT_NE(drawn().find("No skills"), std::string::npos);
    EXPECT_NE(drawn().find("nothing to"), std::string::npos) << drawn();  // the card wraps its text
    EXPECT_NE(drawn().find("Nothing here"), std::string::npos);
}

TEST_F(MenuDrawTest, MarkerWidgetIsPlacedAndDrawnThroughItsOperation) {
    std::vector<uint32_t> stack;
    // Returns its second argument plus 16, as a routine that appended two 8-byte commands would.
    rec->at(kMarkerDraw, "MarkerDraw", 6, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 1) + 16; });
    const uint32_t marker = object_with(8, kMarkerDraw);
    // Entry 8 starts at 8 * 8 = 0x40. This must follow object_with, which writes 0 there. The call
    // then receives marker + 0x10 as its object.
    kit::w16(kTable + 0x40, 0x10);  // this-adjustment
    mh::menu_page() = {10, 4, 0.5f, 0.5f, 200};
    mh::MenuDrawState s;
    s.tab_count = 1;
    s.rows.push_back(row("ab"));
    s.rows[0].marker_widget = marker;
    draw(s);
    const auto calls = rec->calls_of("MarkerDraw");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], marker + 0x10);
    EXPECT_EQ(calls[0].args[4], 320u);
    EXPECT_EQ(calls[0].args[5], 240u);
    // 161.5 * 0.5 + 10 = 90.75, stored as 91.
    EXPECT_EQ(kit::r16(marker + 0x60), static_cast<uint16_t>(std::round(161.5f * 0.5f + 10)));
    const float v = std::round((125 * 0.5f + 4)) ;  // the first row's top, on a whole unit
    // The row top, 66.5, rounds to 67. Taken back to page units it is (67 - 4) / 0.5 = 126, and
    // the 0.1 offset gives 67.05 on screen, stored as 67.
    EXPECT_EQ(kit::r16(marker + 0x62), static_cast<uint16_t>(std::round(((v - 4) / 0.5f + 0.1f) * 0.5f + 4)));
    EXPECT_EQ(kit::r16(marker + 0x66), 320);
    EXPECT_EQ(kit::r16(marker + 0x6A), 240);
    EXPECT_EQ(kit::r16(marker + 0x72), 4);  // 7.8 x 0.5, rounded
    // The low byte 0xC8 is the page's 200; the other three bytes are full.
    EXPECT_EQ(kit::r32(marker + 0x58), 0xFFFFFFC8u);
    // A marker without a usable table is left out; the rest of the row is drawn.
    kit::w32(marker + 0x78, 0x80000003);
    rec->clear();
    draw(s);
    EXPECT_TRUE(rec->calls_of("MarkerDraw").empty());
    EXPECT_NE(drawn().find("ab"), std::string::npos);
}

TEST_F(MenuDrawTest, FootersAndChipTexts) {
    mh::MenuDrawState s;
    s.tab_count = 1;
    // The letter q occurs in none of the texts sought below, so the row cannot satisfy a check by
    // itself.
    s.rows.push_back(row("q"));
    s.sort = mh::sort_name;
    s.details_on = true;
    draw(s);
    const std::string d = drawn();
    for (const char* t : {"Spells", "Character", "Name", "Details On"}) EXPECT_NE(d.find(t), std::string::npos) << t;
    s.embedded = true;
    s.mode = mh::mode_skills;
    draw(s);
    EXPECT_NE(drawn().find("Attributes"), std::string::npos);
    EXPECT_EQ(drawn().find("Details"), std::string::npos);  // no right chip in the training form
    // The state is reused, so the mode is still mode_skills here; the shop's footers must replace
    // the training form's texts regardless.
    s.embedded = false;
    s.shop = true;
    s.in_shop = true;
    s.list_data = 0;
    draw(s);
    EXPECT_NE(drawn().find("Appraise"), std::string::npos);
    EXPECT_NE(drawn().find("Buy"), std::string::npos);
    EXPECT_NE(drawn().find("Sell"), std::string::npos);
    EXPECT_EQ(drawn().find("Inventory"), std::string::npos);
}

}  // namespace menu_draw
}  // namespace fetest
