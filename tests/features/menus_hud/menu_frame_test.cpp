// The in-game menu's frame: tabs, shop sides, settings keys, selection and scrolling, the
// pointer, the detail hand-over and the attribute raising panel, driven by scripted presses
// and pointer moves over planted lists.
#include <functional>

#include "hd_text/hd_text.h"
#include "menu_frame_fixture.h"
#include "overlay/overlay.h"

namespace frametest {
namespace {

constexpr uint32_t A = 0x8000, B = 0x4000, Up = 0x0800, Down = 0x0400, Left = 0x0200, Right = 0x0100, L = 0x0020,
                   R = 0x0010, CUp = 0x0008, CDown = 0x0004;

uint64_t wide(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }

// ---- Tabs, shop sides and settings keys ----

TEST_F(MenuFrameTest, ShouldersStepPastEmptyTabsAndWrap) {
    const List l = list_of({item(0x1001, "a"), item(0x1002, "b")});
    frame(0, l.widget, L);
    EXPECT_EQ(mh::menu_list_state(0).tab, 5);  // potions: every tab between is empty
    EXPECT_EQ(sound_ids(), std::vector<uint32_t>{1853});
    frame(0, l.widget, R);
    EXPECT_EQ(mh::menu_list_state(0).tab, 0);
    frame(0, l.widget, L | R);  // R wins
    EXPECT_EQ(mh::menu_list_state(0).tab, 5);
}

TEST_F(MenuFrameTest, TrainerTabStepPressesDRightInTheGame) {
    const List spells = list_of({item(0x0001, "a")}), skills = list_of({});
    const uint32_t trainer = game_alloc(0xB0);
    kit::w32(trainer + 0x7C, spells.widget);
    kit::w32(trainer + 0x80, skills.widget);
    frame(1, spells.widget, R, 0, trainer);
    EXPECT_EQ(g_shell.injected, (std::vector<std::pair<uint16_t, uint32_t>>{{0x0100, 90}}));
    EXPECT_EQ(sound_ids(), std::vector<uint32_t>{1853});
    EXPECT_EQ(mh::menu_list_state(1).tab, 0);  // the trainer's own list decides the tab
    kit::w8(trainer + 0x84, 1);
    frame(2, skills.widget, 0, 0, trainer);
    EXPECT_EQ(mh::menu_list_state(2).tab, 1);
}

TEST_F(MenuFrameTest, StickFlicksSwitchTheShopSide) {
    const List merchant = list_of({item(0x0701, "s")}), member = list_of({item(0x1001, "p")});
    const uint32_t shop = game_alloc(0x90);
    kit::w32(shop + 0x80, merchant.widget);
    kit::w32(shop + 0x84, member.widget);
    kit::w32(shop + 0x88, merchant.widget);
    mh::menu_list_state(0).tab = 3;
    frame(0, merchant.widget, 0x40000, shop);
    EXPECT_EQ(kit::r32(shop + 0x88), member.widget);
    EXPECT_EQ(mh::menu_list_state(0).tab, 0);
    EXPECT_EQ(sound_ids(), std::vector<uint32_t>{1853});
    // Toward a merchant without goods: nothing.
    kit::w16(merchant.data + 0x20, 0);
    rec->clear();
    frame(0, member.widget, 0x20000, shop);
    EXPECT_EQ(kit::r32(shop + 0x88), member.widget);
    EXPECT_TRUE(sound_ids().empty());
}

TEST_F(MenuFrameTest, CDownSavesDetailsAndCUpCyclesTheSortOutsideTheSkillsList) {
    const List items = list_of({item(0x0701, "s")}), skills = list_of({skill(1, 3)});
    character(0);
    frame(0, items.widget, CDown);
    EXPECT_TRUE(g_shell.details);
    frame(0, items.widget, CUp);
    frame(0, items.widget, CUp);
    EXPECT_EQ(g_shell.sort, 2);
    frame(2, skills.widget, CUp);
    frame(0, items.widget, CUp);
    EXPECT_EQ(g_shell.sort, 0);
    EXPECT_EQ(g_shell.saved, (std::vector<std::pair<std::string, double>>{
                                 {"details", 1}, {"inventory_sort", 1}, {"inventory_sort", 2}, {"inventory_sort", 0}}));
}

// ---- Selection and scrolling ----

TEST_F(MenuFrameTest, SelectionFollowsTheTabAndTheRememberedItem) {
    // A selection filtered out by the tab moves to the tab's first row.
    {
        const List l = list_of({item(0x0701, "s"), item(0x1001, "p")}, 0);
        mh::menu_list_state(0).tab = 5;
        frame(0, l.widget);
        EXPECT_EQ(kit::r16(l.data + 0x1E), 1);
    }
    mh::reset_menus_hud();
    // The remembered record is gone: the same item id nearest in list index, the first on a tie.
    {
        const List l = list_of({item(0x1001, "p"), item(0x0701, "s"), item(0x1001, "p"), item(0x0702, "t"), item(0x1001, "p")}, 1);
        mh::MenuListState& st = mh::menu_list_state(0);
        st.list = wide(l.widget);
        st.item_record = wide(0x80700000);
        st.item_id = 0x1001;
        st.list_index = 3;
        frame(0, l.widget);
        EXPECT_EQ(kit::r16(l.data + 0x1E), 2);
    }
    mh::reset_menus_hud();
    // The game reorders its list: the remembered record stays selected.
    {
        const uint32_t a = item(0x0703, "a"), b = item(0x0704, "b");
        const List l = list_of({b, a}, 1);
        frame(0, l.widget);
        kit::w32(l.array, a);
        kit::w32(l.array + 4, b);
        g_shell.sort = 2;
        frame(0, l.widget);
        EXPECT_EQ(kit::r16(l.data + 0x1E), 0);
    }
}

TEST_F(MenuFrameTest, BadListsDrawNothingOrAnEmptyMenu) {
    // No list record: the cursor comes back unchanged.
    const uint32_t widget = game_alloc(0x90);
    EXPECT_EQ(frame(0, widget, Down), kCursor);
    // 221 entries: an empty menu, no selection written.
    std::vector<uint32_t> many(221, item(0x0701, "s"));
    const List l = list_of(many, 5);
    EXPECT_NE(frame(0, l.widget, Down), kCursor);
    EXPECT_EQ(kit::r16(l.data + 0x1E), 5);
    EXPECT_NE(drawn().find("Nothing here"), std::string::npos);
    // A selected index past the count selects the first row.
    const List s = list_of({item(0x0701, "s"), item(0x0702, "t")}, 9);
    frame(0, s.widget);
    EXPECT_EQ(kit::r16(s.data + 0x1E), 0);
}

TEST_F(MenuFrameTest, DUpAndDDownMoveOverEntriesAndOpenThePanelAtTheTop) {
    character(0);
    const List skills = list_of({skill(1, 3), skill(2, 4)}, 0);
    frame(2, skills.widget, Up);
    EXPECT_TRUE(mh::stat_table().active);
    EXPECT_EQ(kit::r16(skills.data + 0x1E), 0);
    EXPECT_EQ(sound_ids(), std::vector<uint32_t>{1851});
    // While the panel is open D-down closes it and moves nothing.
    frame(2, skills.widget, Down);
    EXPECT_FALSE(mh::stat_table().active);
    EXPECT_EQ(kit::r16(skills.data + 0x1E), 0);
    frame(2, skills.widget, Down);
    EXPECT_EQ(kit::r16(skills.data + 0x1E), 1);
    frame(2, skills.widget, Down);  // nothing below
    EXPECT_EQ(kit::r16(skills.data + 0x1E), 1);
}

TEST_F(MenuFrameTest, ScrollingKeepsTheSelectionAndItsHeadingInTheWindow) {
    EXPECT_EQ(mh::menu_window_rows(false), 9);
    EXPECT_EQ(mh::menu_window_rows(true), 8);
    std::vector<uint32_t> entries;
    for (int i = 0; i < 20; i++) entries.push_back(item(static_cast<uint16_t>(0x0701 + i), std::string(1, static_cast<char>('a' + i))));
    const List l = list_of(entries, 15);
    frame(0, l.widget);
    EXPECT_EQ(mh::menu_list_state(0).first_row, 7);
    // In a shop rows go by kind with headings: 5 swords, then 15 potions.
    mh::reset_menus_hud();
    std::vector<uint32_t> shop_entries;
    for (int i = 0; i < 5; i++) shop_entries.push_back(item(static_cast<uint16_t>(0x0701 + i), std::string(1, static_cast<char>('a' + i))));
    for (int i = 0; i < 15; i++) shop_entries.push_back(item(static_cast<uint16_t>(0x1001 + i), std::string(1, static_cast<char>('a' + i))));
    const List s = list_of(shop_entries, 5);  // the first potion, row 7 under its heading at 6
    const uint32_t shop = game_alloc(0x90);
    kit::w32(shop + 0x80, s.widget);
    kit::w32(shop + 0x84, s.widget);
    kit::w32(shop + 0x88, s.widget);
    mh::menu_list_state(0).list = wide(s.widget);
    mh::menu_list_state(0).first_row = 13;
    frame(0, s.widget, 0, shop);
    EXPECT_EQ(mh::menu_list_state(0).first_row, 6);
}

// ---- Pointer ----

TEST_F(MenuFrameTest, PointerSelectsRowsOpensTheStripAndKeepsTheHoverTimer) {
    mh::menu_page() = {10, 20, 2, 2, 255};
    const List l = list_of({item(0x0701, "a"), item(0x0702, "b"), item(0x0703, "c")}, 0);
    g_script.pointer = true;
    g_script.serial = 1;
    g_script.px = 10 + 2 * 200;
    g_script.py = 20 + 2 * (125 + 8.8f + 1);
    frame(0, l.widget);
    EXPECT_EQ(kit::r16(l.data + 0x1E), 1);
    EXPECT_EQ(sound_ids(), std::vector<uint32_t>{1851});
    EXPECT_EQ(mh::menu_frame_cells().pointer[0].hover, 150);
    frame(0, l.widget);  // same serial: no move
    EXPECT_EQ(mh::menu_frame_cells().pointer[0].hover, 149);
    // Targets in design units, one per row.
    ASSERT_EQ(g_shell.target_count, 3);
    EXPECT_FLOAT_EQ(g_shell.targets[0], 10 + 2 * 160);
    EXPECT_FLOAT_EQ(g_shell.targets[2], 20 + 2 * 125);

    // Not focused: the move is recorded, never acted on.
    mh::menu_frame_cells().not_focused = true;
    g_script.serial = 2;
    g_script.py = 20 + 2 * (125 + 2 * 8.8f + 1);
    frame(0, l.widget);
    mh::menu_frame_cells().not_focused = false;
    frame(0, l.widget);
    EXPECT_EQ(kit::r16(l.data + 0x1E), 1);

    // The attribute strip of the character skills list.
    character(0);
    const List skills = list_of({skill(1, 3)});
    for (auto [x, attribute] : {std::pair<float, int>{161 + 22.5f * 2 + 1, 2}, {295.9f, 5}, {161, 0}}) {
        g_script.serial++;
        g_script.px = 10 + 2 * x;
        g_script.py = 20 + 2 * 100.0f;
        frame(2, skills.widget);
        EXPECT_TRUE(mh::stat_table().active);
        EXPECT_EQ(mh::stat_table().row, attribute) << x;
    }
    EXPECT_EQ(g_shell.target_count, 2);  // the row and the strip
}

TEST_F(MenuFrameTest, ClicksPickTabsAndShopSides) {
    const List merchant = list_of({item(0x0701, "s")}), member = list_of({item(0x1001, "p")});
    const uint32_t shop = game_alloc(0x90);
    kit::w32(shop + 0x80, merchant.widget);
    kit::w32(shop + 0x84, member.widget);
    kit::w32(shop + 0x88, member.widget);
    g_shell.click = true;
    for (auto [x, side] : {std::pair<float, uint32_t>{269, merchant.widget}, {270, member.widget}}) {
        g_shell.click_serial++;
        g_shell.cx = x;
        g_shell.cy = 118;
        frame(0, kit::r32(shop + 0x88), 0, shop);
        EXPECT_EQ(kit::r32(shop + 0x88), side) << x;
    }
    // A tab click: the potions tab of seven from x 172.
    const List l = list_of({item(0x1001, "p")});
    g_shell.click_serial++;
    g_shell.cx = 172 + 5 * 15.6f + 1;
    g_shell.cy = 105;
    frame(0, l.widget);
    EXPECT_EQ(mh::menu_list_state(0).tab, 5);
    g_shell.click_serial++;
    g_shell.cx = 172 + 2 * 15.6f + 1;  // an empty tab: nothing
    frame(0, l.widget);
    EXPECT_EQ(mh::menu_list_state(0).tab, 5);
}

// The field HUD reaches the menu through its pieces: the caller's flags for one call, the
// panel's buttons back, the list panel as the menu's page.
TEST_F(MenuFrameTest, FieldHudPieceCarriesFlagsAndClaimsThePanelButtons) {
    mh::install_menu_pieces();
    character(30);
    const List skills = list_of({skill(1, 3), skill(2, 4)}, 1);
    morva::PanelSighting& panel = morva::page_sightings().list_panel;
    panel = {1, 0, 2, 2, 10, 20, 200};
    morva::FieldHudState& h = morva::field_hud_state();
    auto call = [&](uint32_t presses) {
        return morva::hud_pieces().draw_game_menu(rdram(), ctx(), kCursor, 2, skills.widget, presses, 0, 0);
    };
    // A pop-up over the screen: a pointer over the rows does nothing.
    h.page_blocked = true;
    g_script.pointer = true;
    g_script.serial = 1;
    g_script.px = 10 + 2 * 200;
    g_script.py = 20 + 2 * (133 + 1);
    call(0);
    EXPECT_EQ(kit::r16(skills.data + 0x1E), 1);
    EXPECT_FALSE(mh::menu_frame_cells().not_focused);
    h.page_blocked = false;
    EXPECT_EQ(mh::menu_page().alpha, 200);
    EXPECT_EQ(mh::menu_page().origin_x, 10);
    EXPECT_EQ(h.page_extra_buttons, 0u);
    // Focused: the panel opens at the top and claims A, D-left and D-right, and B once armed.
    frame(2, skills.widget, Up);
    frame(2, skills.widget, Up);
    EXPECT_TRUE(mh::stat_table().active);
    call(0);
    EXPECT_EQ(h.page_extra_buttons, 0x8300u);
    call(A);
    EXPECT_EQ(h.page_extra_buttons, 0xC300u);
    morva::reset_field_hud();
    morva::page_sightings() = {};
}

// ---- Details ----

TEST_F(MenuFrameTest, ShopValueComesFromOperation29WithTheRowSelectedForTheCall) {
    serve_operations();
    static std::vector<std::pair<uint32_t, uint32_t>> seen;  // (item id, selected index at the call)
    seen.clear();
    static uint32_t data_at = 0;
    rec->at(kOp29, "ShopValue", 2, [](uint8_t*, recomp_context* c) {
        seen.emplace_back(kit::arg_u32(c, 1), kit::r16(data_at + 0x1E));
        return 40u;
    });
    const List l = list_of({item(0x0701, "s"), item(0x0702, "t")}, 7);  // index past the count
    data_at = l.data;
    const uint32_t shop = game_alloc(0x90);
    kit::w32(shop + 0x80, l.widget);
    kit::w32(shop + 0x84, game_alloc(0x90));
    kit::w32(shop + 0x88, l.widget);
    frame(0, l.widget, 0, shop);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], (std::pair<uint32_t, uint32_t>{0x0701, 0}));
    EXPECT_EQ(kit::r16(l.data + 0x1E), 0);
    EXPECT_NE(drawn().find("Price40"), std::string::npos);
    EXPECT_EQ(mh::item_shop_state().value, -2);
    // A table outside its range: the value is -1 ("nothing").
    kit::w32(l.widget + 0x78, 0x80200000);
    frame(0, l.widget, 0, shop);
    EXPECT_NE(drawn().find("Pricenothing"), std::string::npos);
}

// The rows are kept from frame to frame while everything they were built from reads the same.
// Whatever the game or a mod writes in what the rows were read from (a name's bytes, a record's
// id, a count, the entry array, the list's count, a holder, the weapon table behind a row),
// the next frame draws what a frame with no kept rows draws.
TEST_F(MenuFrameTest, KeptRowsFollowEveryWriteToWhatTheyWereBuiltFrom) {
    // The weapon table: one row, id 0x0703, damage 9.
    const uint32_t table = game_alloc(0x20), weapons = game_alloc(52);
    kit::w32(0x800E2B80, table);
    kit::w8(table, 1);
    kit::w32(table + 0x18, weapons);
    kit::w16(weapons, 0x0703);
    kit::w8(weapons + 0x1B, 9);
    const uint32_t dagger = item(0x0703, "Dagger"), apple = item(0x1001, "Apple"), ring = item(0x0C02, "Ring"),
                   spare = item(0x0501, "Shield");
    kit::w8(apple + 0x80, 3);
    const List l = list_of({dagger, apple, ring});
    const uint32_t name = kit::r32(kit::r32(dagger + 0x7C) + 4);
    const uint32_t party = game_alloc(0x10), member = game_alloc(0x50), portrait = game_alloc(0x10);
    kit::w32(kParty, party);
    kit::w32(party, member);
    kit::w32(member + 0x44, portrait);
    g_shell.sort = 2;  // by name
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a name's byte", [&] { kit::w8(name + 1, 'z'); }},
        {"a record's id", [&] { kit::w16(kit::r32(ring + 0x7C), 0x0702); }},
        {"a count", [&] { kit::w8(apple + 0x80, 7); }},
        {"an entry of the array", [&] { kit::w32(l.array + 4, spare); }},
        {"the list's count", [&] { kit::w16(l.data + 0x20, 2); }},
        {"the weapon table's damage", [&] { kit::w8(weapons + 0x1B, 4); }},
        {"the weapon table's id", [&] { kit::w16(weapons, 0x0704); }},
        {"a holder", [&] { kit::w8(dagger + 0x81, 0); }},
    };
    auto shown = [&] {
        const uint32_t end = frame(0, l.widget);
        return std::make_pair(drawn(), kit::read_bytes(kCursor, end - kCursor));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = shown();
        EXPECT_EQ(shown(), before) << "kept rows draw what they drew";
        c.write();
        const auto after = shown();
        mh::forget_menu_rows();
        EXPECT_EQ(after, shown());
        EXPECT_NE(after, before) << "the write shows";
    }
}

TEST_F(MenuFrameTest, TrainerLinesFollowCostsAndTheTrainersText) {
    serve_operations();
    static int32_t xp = 0, gold = 0;
    rec->at(kOp30, "XpCost", 2, [](uint8_t*, recomp_context*) { return static_cast<uint32_t>(xp); });
    rec->at(kOp29, "GoldCost", 2, [](uint8_t*, recomp_context*) { return static_cast<uint32_t>(gold); });
    const Member m = character(77);
    (void)m;
    const List spells = list_of({item(0x0001, "fire")}), skills = list_of({});
    const uint32_t trainer = game_alloc(0xB0), text_widget = game_alloc(0x50), text_data = game_alloc(0x10),
                   text = game_alloc(0x10);
    kit::w32(trainer + 0x7C, spells.widget);
    kit::w32(trainer + 0x80, skills.widget);
    kit::w32(trainer + 0xA4, text_widget);
    kit::w32(text_widget + 0x40, text_data);
    kit::w32(text_data, text);
    kit::w8(0x800DE9F0, 0);
    struct Case {
        int32_t xp, gold;
        const char* text;
        std::vector<std::string> labels;
    };
    for (const Case& c : {Case{20, 5, "Hi", {"XP cost", "Gold cost", "XP to spend"}}, Case{20, 5, "  ", {"XP cost", "XP to spend"}},
                          Case{-1, 5, "Hi", {"XP cost", "XP to spend"}}, Case{20, 0, "Hi", {"XP cost", "XP to spend"}}}) {
        xp = c.xp;
        gold = c.gold;
        kit::write_string(text, c.text);
        frame(1, spells.widget, 0, 0, trainer);
        const std::string d = drawn();
        for (const char* label : {"XP cost", "Gold cost", "XP to spend"}) {
            const bool want = std::find(c.labels.begin(), c.labels.end(), label) != c.labels.end();
            EXPECT_EQ(d.find(label) != std::string::npos, want) << label << " " << c.xp << " " << c.text;
        }
        EXPECT_EQ(d.find("Maxed") != std::string::npos, c.xp < 0);
        EXPECT_NE(d.find("77"), std::string::npos);
        EXPECT_TRUE(mh::menu_detail_lines().empty());
    }
    // A table out of range: the cost is -2, "Maxed".
    kit::w32(spells.widget + 0x78, 0x80200000);
    frame(1, spells.widget, 0, 0, trainer);
    EXPECT_NE(drawn().find("Maxed"), std::string::npos);
}

// ---- The attribute raising panel ----

class PanelTest : public MenuFrameTest {
protected:
    List skills_{};
    Member m_{};

    void SetUp() override {
        MenuFrameTest::SetUp();
        m_ = character(30);
        // The screen chain to the character panel.
        const uint32_t w = game_alloc(0x50), r1 = game_alloc(0x10), r2 = game_alloc(0x90);
        kit::w32(0x800D9558, w);
        kit::w32(w + 0x40, r1);
        kit::w32(r1 + 4, r2);
        kit::w32(r2 + 0x80, game_alloc(0x10));
        skills_ = list_of({skill(1, 3)});
        frame(2, skills_.widget, Up);  // open
        rec->clear();
    }
    int32_t xp() const { return static_cast<int32_t>(kit::r32(m_.experience + 8)); }
    void press(uint32_t p) { frame(2, skills_.widget, p); }
};

TEST_F(PanelTest, TwoPressesOfARaiseAnAttributeOnce) {
    press(A);
    EXPECT_EQ(mh::stat_table().confirm_row, 0);
    EXPECT_EQ(mh::menu_frame_cells().extra_buttons, 0xC300u);
    press(A);
    EXPECT_EQ(raw_, 6);
    EXPECT_EQ(xp(), 20);
    EXPECT_EQ(kit::r8(screen_ + 0x92), 4);
    EXPECT_EQ(rec->calls_of("UpdateChildPanels").size(), 1u);
    EXPECT_EQ(rec->calls_of("RefreshCharacterPanel").size(), 1u);
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1853, 30}, {1856, 60}}));
    EXPECT_EQ(mh::menu_frame_cells().extra_buttons, 0x8300u);
    // Exactly the cost leaves nothing.
    cost_ = 20;
    press(A);
    press(A);
    EXPECT_EQ(xp(), 0);
    EXPECT_EQ(rec->calls_of("RaiseStat").size(), 2u);
}

TEST_F(PanelTest, RefusalsShowTheirMessageAndCostNothing) {
    struct Case {
        int32_t xp, cost;
        bool cap;
        const char* message;
    };
    for (const Case& c : {Case{30, 10, true, "Already as high as it goes"}, Case{5, 12, false, "Needs 12 XP, you have 5"},
                          Case{-3, 2, false, "Needs 2 XP, you have -3"}}) {
        kit::w32(m_.experience + 8, static_cast<uint32_t>(c.xp));
        cost_ = c.cost;
        cap_ = c.cap;
        rec->clear();
        press(A);
        EXPECT_EQ(mh::stat_table().message, c.message);
        EXPECT_EQ(mh::stat_table().message_frames, 150);
        EXPECT_EQ(mh::stat_table().confirm_row, -1);
        EXPECT_EQ(xp(), c.xp);
        EXPECT_TRUE(rec->calls_of("RaiseStat").empty());
        EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1857, 60}}));
    }
    // The game refuses the raise.
    kit::w32(m_.experience + 8, 30);
    cost_ = 10;
    cap_ = false;
    refuses_ = true;
    press(A);
    press(A);
    EXPECT_EQ(mh::stat_table().message, "It won't go any higher");
    EXPECT_EQ(xp(), 30);
}

TEST_F(PanelTest, KeysMoveArmAndDisarm) {
    press(A);
    press(Right);
    EXPECT_EQ(mh::stat_table().row, 1);
    EXPECT_EQ(mh::stat_table().confirm_row, -1);
    press(A);  // arms the next attribute only
    EXPECT_EQ(mh::stat_table().confirm_row, 1);
    EXPECT_TRUE(rec->calls_of("RaiseStat").empty());
    rec->clear();
    press(B);
    EXPECT_EQ(mh::stat_table().confirm_row, -1);
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1857, 60}}));
    // At the ends nothing moves and nothing plays.
    for (auto [row, key] : {std::pair<int, uint32_t>{0, Left}, {5, Right}}) {
        mh::stat_table().row = row;
        rec->clear();
        press(key);
        EXPECT_EQ(mh::stat_table().row, row);
        EXPECT_TRUE(sounds().empty());
    }
    rec->clear();
    press(B);  // nothing armed
    EXPECT_TRUE(sounds().empty());
}

TEST_F(PanelTest, DetailCardShowsValueCostAndExperience) {
    g_shell.details = true;
    mh::stat_table().row = 2;
    press(0);
    const std::string d = drawn();
    for (const char* want : {"Dexterity", "Attribute", "Now", "12", "Next point", "10 XP", "Your XP", "30"})
        EXPECT_NE(d.find(want), std::string::npos) << want;
    cap_ = true;
    press(0);
    EXPECT_NE(drawn().find("at its limit"), std::string::npos);
}

}  // namespace
}  // namespace frametest
