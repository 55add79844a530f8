// Box panels: the title's boxes drawn as framed panels, the field pop-ups' nine-piece frame,
// the boxes hidden under the tabbed lists, and the title sub-screen's nudge.
#include <cstdlib>

#include "fixes/fixes.h"
#include "features/front_end/front_end_fixture.h"
#include "overlay/overlay.h"

namespace fetest {
namespace {

// Guest addresses the tests plant values at: kKind takes a byte, the other two take words that are
// pointers to widgets or screens, or 0.
constexpr uint32_t kOpenScreen = 0x800D9558, kKind = 0x800D9550, kMenuRoot = 0x800E3170;
constexpr uint32_t kMerchantClass = 0x800D0738;
// Lists under test start here, and the reference panels are drawn 0x8000 bytes further on, so both
// can stay in memory and be compared word for word.
constexpr uint32_t kCursor = kList + 0x1000;

// The settings double reads this each time it is asked, so a test can switch the tabbed lists off
// and on without installing the services again.
bool g_tabbed = true;

// Each test plants widgets in guest memory, tells the hooks which screen is up, then calls draw().
// The answer has three forms: handled 0 leaves the widget to the game, handled 1 with v0 still at
// kCursor means the box is hidden, and handled 1 with v0 further on means a panel was written
// between the two.
class BoxesTest : public FrontEndTest {
protected:
    // The tests write the title's two box pointers at +0x80 and +0x84 from here. A widget counts
    // as a title box only while one of those words points to it.
    uint32_t title_ = 0x80500000;

    void SetUp() override {
        FrontEndTest::SetUp();
        g_tabbed = true;
        auto s = script_services();
        // Only the tabbed-lists flag can be switched; every other graphics flag answers true.
        s.settings.graphics_flag = [](const char* key) { return std::string(key) == "tabbed_lists" ? g_tabbed : true; };
        morva::set_front_end_services(s);
        morva::reset_fixes();
        // A value inherited from the shell that runs the tests would make draws print, so the
        // variable starts unset and the log test sets it itself.
        unsetenv("MORVA_BOX_LOG");
        int i = 0;
        // The index follows the order of this list, giving the six tp_ pieces 0 to 5 and the nine
        // mp_ pieces 6 to 14. The pop-up test counts on 6 for the top left corner, so new names
        // belong at the end. The 16 by 16 size is the divisor in its scale checks.
        for (const char* n : {"tp_body", "tp_rail_l", "tp_rail_r", "tp_cap_l", "tp_cap_r", "tp_bar_mid", "mp_nw", "mp_n",
                              "mp_ne", "mp_w", "mp_c", "mp_e", "mp_sw", "mp_s", "mp_se"})
            g_art[n] = {i++, 16.0f, 16.0f};
    }
    void TearDown() override {
        morva::reset_fixes();
        unsetenv("MORVA_BOX_LOG");
        FrontEndTest::TearDown();
    }

    // A widget with its rectangle, alpha and an image of iw by ih (no image for 0 by 0).
    uint32_t widget(int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t alpha = 255, uint16_t iw = 0, uint16_t ih = 0) {
        const uint32_t m = game_alloc(0x80);
        // Positions are signed halfwords in the game; the cast keeps the bit pattern, so a
        // negative x or y survives.
        kit::w16(m + 0x60, static_cast<uint16_t>(x));
        kit::w16(m + 0x62, static_cast<uint16_t>(y));
        kit::w16(m + 0x74, w);
        // The height lies before the width in the widget, at +0x72 against +0x74.
        kit::w16(m + 0x72, h);
        // Alpha is the low byte of the colour word, which is byte +0x5B in the game's big-endian
        // memory. The pop-up tests change it there.
        kit::w32(m + 0x58, 0xFFFFFF00u | alpha);
        if (iw != 0) {
            const uint32_t image = game_alloc(16);
            kit::w16(image + 0x0A, iw);
            kit::w16(image + 0x0C, ih);
            kit::w32(m + 0x6C, image);
        }
        return m;
    }
    // Passing 0 makes a list that has no box.
    uint32_t list_with_box(uint32_t box) {
        const uint32_t l = game_alloc(0x80);
        kit::w32(l + 0x7C, box);
        return l;
    }
    struct Result {
        uint32_t handled, v0;
    };
    Result draw(uint32_t m) {
        recomp::set_gpr32(ctx(), reg::a0, m);
        recomp::set_gpr32(ctx(), reg::a1, kCursor);
        // A value no draw would return, so a check on v0 cannot pass on what an earlier draw left
        // in the register.
        recomp::set_gpr32(ctx(), reg::v0, 0xDEAD);
        const uint32_t r = game::morva_image_widget_draw(rdram(), ctx());
        return {r, static_cast<uint32_t>(ctx()->gpr[reg::v0])};
    }
    // The hook takes the character screen from s3, while the shop's hook below takes its widget
    // from s0. The screen has to be noted before draw() can connect a box to its lists.
    void note_character(uint32_t c) {
        recomp::set_gpr32(ctx(), reg::s3, c);
        morva::morva_note_panel_screen(rdram(), ctx());
    }
    void note_shop(uint32_t q) {
        // The class word comes first because the hook is given nothing but the widget, and this is
        // what marks it as the shop.
        kit::w32(q, kMerchantClass);
        recomp::set_gpr32(ctx(), reg::s0, q);
        morva::morva_note_screen_widget(rdram(), ctx());
    }
    // The game draws a field pop-up over its open menu this frame.
    void note_popup() {
        const uint32_t menu = game_alloc(0x80), popup = game_alloc(0x80);
        // The menu has to be the open screen before the hook runs. The hook then sees the menu
        // itself and after it a second widget, and that leaves popup_drawn set.
        kit::w32(kOpenScreen, menu);
        for (uint32_t w : {menu, popup}) {
            recomp::set_gpr32(ctx(), reg::s0, w);
            morva::morva_field_popups(rdram(), ctx());
        }
        // A failed ASSERT in a helper returns from the helper only, so the calling test would
        // still go on.
        ASSERT_TRUE(morva::popup_flags().popup_drawn);
    }
    // Reads the range up to but not including `to`; equal ends give an empty vector.
    std::vector<uint32_t> words(uint32_t from, uint32_t to) {
        std::vector<uint32_t> out;
        for (uint32_t a = from; a < to; a += 4) out.push_back(kit::r32(a));
        return out;
    }
};

TEST_F(BoxesTest, TitleBoxAdjustments) {
    struct Case {
        float x0, y0, x1, y1, ex0, ey0, ex1, ey1;
    };
    // The first case grows by 6 at each side, 8 above and 16 below. The second grows by 4 at each
    // side and 13 below. The third and fourth only pull the bottom up, 240 to 238 and 240 to 190.
    // The last two come through unchanged, and the fifth differs from the fourth only in its
    // bottom edge of 232.
    for (const Case& c : {Case{51, 24, 270, 216, 45, 16, 276, 232}, Case{52, 43, 260, 179, 48, 43, 264, 192},
                          Case{60, 20, 192, 240, 60, 20, 192, 238}, Case{60, 50, 210, 240, 60, 50, 210, 190},
                          Case{60, 50, 210, 232, 60, 50, 210, 232}, Case{60, 100, 192, 230, 60, 100, 192, 230}}) {
        const auto r = fe::adjust_title_box(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(r.x0, c.ex0) << c.x0 << "," << c.y0;
        EXPECT_EQ(r.y0, c.ey0) << c.x0 << "," << c.y0;
        EXPECT_EQ(r.x1, c.ex1) << c.x0 << "," << c.y0;
        EXPECT_EQ(r.y1, c.ey1) << c.x0 << "," << c.y0;
    }
}

TEST_F(BoxesTest, TitleBoxIsTheFramedPanelOverTheAdjustedRectangle) {
    // The rectangle is 51,24 to 270,216 (51 + 219 and 24 + 192), the first case of the adjustment
    // test, so the panel is expected at 45,16 to 276,232.
    const uint32_t m = widget(51, 24, 219, 192, 200);
    kit::w32(title_ + 0x84, m);
    const Result r = draw(m);
    ASSERT_EQ(r.handled, 1u);
    const uint32_t expect_end = fe::draw_panel_frame(rdram(), ctx(), kCursor + 0x8000, 45, 16, 276, 232, 200);
    // Equal lengths are required first; after that the two lists are compared word by word.
    ASSERT_EQ(r.v0 - kCursor, expect_end - (kCursor + 0x8000));
    EXPECT_EQ(words(kCursor, r.v0), words(kCursor + 0x8000, expect_end));
    EXPECT_EQ(kit::r32(m + 0x58), 0xFFFFFFC8u);  // the widget itself is left as it was
}

TEST_F(BoxesTest, TitleBoxHiddenAtAlphaZeroOrUnderAFrontEndScreen) {
    const uint32_t m = widget(51, 24, 219, 192, 0);
    kit::w32(title_ + 0x80, m);
    Result r = draw(m);
    EXPECT_EQ(r.handled, 1u);
    EXPECT_EQ(r.v0, kCursor);
    // Full alpha again, so the open updates screen is the only thing left that can hide the box.
    kit::w32(m + 0x58, 0xFFFFFFFF);
    fe::updates_screen().open = true;
    r = draw(m);
    EXPECT_EQ(r.handled, 1u);
    EXPECT_EQ(r.v0, kCursor);
    fe::updates_screen().open = false;
    EXPECT_GT(draw(m).v0, kCursor);
    // A widget that is not one of the title's two boxes is the game's.
    EXPECT_EQ(draw(widget(51, 24, 219, 192)).handled, 0u);
    // An address that is not word aligned makes the title unusable, and the same box goes back to
    // the game.
    kit::w32(kTitleWord, 0x80500002);
    EXPECT_EQ(draw(m).handled, 0u);
}

TEST_F(BoxesTest, BoxLogPrintsARepeatedBoxOnce) {
    setenv("MORVA_BOX_LOG", "1", 1);
    const uint32_t a = widget(51, 24, 219, 192), b = widget(60, 50, 150, 190);
    kit::w32(title_ + 0x80, a);
    kit::w32(title_ + 0x84, b);
    testing::internal::CaptureStdout();
    // A box is compared with the last one printed, not with all earlier ones: a, a, b, a gives
    // three lines. The corners printed are the widget's own, so b shows a bottom of 240 although
    // its panel would end at 190.
    draw(a);
    draw(a);
    draw(b);
    draw(a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Title box: 51,24 to 270,216\nTitle box: 60,50 to 210,240\nTitle box: 51,24 to 270,216\n");
}

TEST_F(BoxesTest, RememberedSubScreenBoxMovesA208WideBoxLeft) {
    const uint32_t m = widget(56, 20, 208, 100), record = game_alloc(32), sub = widget(0, 0, 10, 10);
    kit::w32(title_ + 0x80, m);
    // The layout hook remembers the sub-screen, and this word at +0x78 is looked at again when the
    // box is drawn. With it in place the box 56 to 264 is drawn at 52 to 260; once the word
    // changes, the same box stays at 56.
    kit::w32(sub + 0x78, 0x800D1230);
    recomp::set_gpr32(ctx(), reg::s3, record);
    recomp::set_gpr32(ctx(), reg::s4, sub);
    game::morva_title_box_layout(rdram(), ctx());
    const Result moved = draw(m);
    const uint32_t expect = fe::draw_panel_frame(rdram(), ctx(), kCursor + 0x8000, 52, 20, 260, 120, 255);
    EXPECT_EQ(words(kCursor, moved.v0), words(kCursor + 0x8000, expect));
    kit::w32(sub + 0x78, 0x800D1240);  // the sub-screen's box is another widget now
    const Result stays = draw(m);
    const uint32_t expect2 = fe::draw_panel_frame(rdram(), ctx(), kCursor + 0x8000, 56, 20, 264, 120, 255);
    EXPECT_EQ(words(kCursor, stays.v0), words(kCursor + 0x8000, expect2));
}

TEST_F(BoxesTest, LayoutHookNudgesSixWidgetsRightAndOneDown) {
    const uint32_t record = game_alloc(32);
    std::vector<uint32_t> ws;
    for (uint32_t i = 0; i < 8; i++) {
        // Widget i stands at 10i,5i, so each expected position below can be worked out from its
        // index.
        ws.push_back(widget(static_cast<int16_t>(10 * i), static_cast<int16_t>(5 * i), 10, 10));
        kit::w32(record + 4 * i, ws.back());
    }
    kit::w32(record + 0x10, 0x80000002);  // an unusable word is passed over
    recomp::set_gpr32(ctx(), reg::s3, record);
    recomp::set_gpr32(ctx(), reg::s4, 0);
    game::morva_title_box_layout(rdram(), ctx());
    // Entries 0, 1, 3, 5 and 6 go 4 to the right. Entry 4 would be the sixth, but its word was
    // replaced above. Entry 2 stays, and entry 7 only goes down, from 35 to 36.
    for (uint32_t i : {0u, 1u, 3u, 5u, 6u}) {
        EXPECT_EQ(kit::rs16(ws[i] + 0x60), static_cast<int16_t>(10 * i + 4)) << i;
        EXPECT_EQ(kit::rs16(ws[i] + 0x62), static_cast<int16_t>(5 * i)) << i;
    }
    EXPECT_EQ(kit::rs16(ws[2] + 0x60), 20);
    EXPECT_EQ(kit::rs16(ws[4] + 0x60), 40);
    EXPECT_EQ(kit::rs16(ws[7] + 0x60), 70);
    EXPECT_EQ(kit::rs16(ws[7] + 0x62), 36);
    // Without the title nothing moves.
    kit::w32(kTitleWord, 0);
    game::morva_title_box_layout(rdram(), ctx());
    // A second nudge would have made this 8.
    EXPECT_EQ(kit::rs16(ws[0] + 0x60), 4);
}

TEST_F(BoxesTest, CharacterScreenListsHideTheirBoxesByKindAndMode) {
    const uint32_t c = game_alloc(0xB0);
    std::vector<uint32_t> boxes;
    for (uint32_t i = 0; i < 4; i++) {
        // A 64 by 64 image is not hidden by size in the shop or trainer table, so only the link
        // from a list can hide these boxes.
        boxes.push_back(widget(0, 0, 50, 50, 255, 64, 64));
        kit::w32(c + 0x94 + 4 * i, list_with_box(boxes.back()));
    }
    note_character(c);
    struct Case {
        uint8_t kind;
        uint32_t mode;
        int hidden;  // how many of the four lists hide their boxes
    };
    // Kinds 3, 7 and 12 hide the first three boxes in mode 0, and kind 5 hides all four in mode 1.
    // Kind 3 in mode 1 and kind 5 in mode 0 show that both values count.
    for (const Case& k : {Case{3, 0, 3}, Case{7, 0, 3}, Case{12, 0, 3}, Case{3, 1, 0}, Case{5, 1, 4}, Case{5, 0, 0},
                          Case{4, 0, 0}, Case{8, 0, 0}}) {
        kit::w8(kKind, k.kind);
        kit::w32(c + 0xA8, k.mode);
        for (int i = 0; i < 4; i++) {
            const Result r = draw(boxes[i]);
            EXPECT_EQ(r.handled, i < k.hidden ? 1u : 0u) << int(k.kind) << " " << k.mode << " list " << i;
            if (r.handled) {
                EXPECT_EQ(r.v0, kCursor);
            }
        }
        g_tabbed = false;
        for (int i = 0; i < 4; i++) EXPECT_EQ(draw(boxes[i]).handled, 0u);
        g_tabbed = true;
    }
}

TEST_F(BoxesTest, ShopAndTrainerHideByWidgetAndImageSize) {
    const uint32_t q = game_alloc(0xA0);
    for (uint32_t off : {0x80u, 0x84u, 0x88u}) kit::w32(q + off, list_with_box(0));
    // This box has no image, so only the pointer at +0x90 can hide it, not the size table.
    const uint32_t shop_box = widget(0, 0, 10, 10);
    kit::w32(q + 0x90, shop_box);
    note_shop(q);
    kit::w8(kKind, 6);
    struct Size {
        uint16_t w, h;
        bool in_shop, in_trainer;
    };
    // Width and height are matched as a pair and in order: 33 by 17 is hidden but 17 by 33 is not.
    // 160 by 160 is hidden at the trainer alone, 162 by 162 in both places.
    const Size sizes[] = {{162, 162, true, true}, {160, 160, false, true}, {5, 8, true, true}, {33, 17, true, true},
                          {39, 17, true, true},   {42, 17, false, true},  {51, 17, false, true}, {33, 39, false, false},
                          {17, 33, false, false}, {64, 64, false, false}};
    for (const Size& s : sizes) EXPECT_EQ(draw(widget(0, 0, 5, 5, 255, s.w, s.h)).handled, s.in_shop ? 1u : 0u) << s.w;
    EXPECT_EQ(draw(shop_box).handled, 1u);
    kit::w8(q + 0x8C, 1);  // the member's inventory only: the table no longer applies
    EXPECT_EQ(draw(widget(0, 0, 5, 5, 255, 162, 162)).handled, 0u);
    EXPECT_EQ(draw(shop_box).handled, 0u);
    // ...but the character screen's items list shown as the member's panel hides its box.
    const uint32_t c = game_alloc(0xB0), items_box = widget(0, 0, 5, 5), items = list_with_box(items_box);
    kit::w32(c + 0x94, items);
    note_character(c);
    EXPECT_EQ(draw(items_box).handled, 0u);
    // The box is hidden only once the shop's own list pointer names the same list as the character
    // screen.
    kit::w32(q + 0x84, items);
    EXPECT_EQ(draw(items_box).handled, 1u);

    // The trainer: open screen -> +0x40 -> +0x04 -> +0x8C with two usable lists.
    kit::w8(kKind, 4);
    const uint32_t screen = game_alloc(0x50), a = game_alloc(0x10), b = game_alloc(0x90), e = game_alloc(0x90);
    const uint32_t spells_box = widget(0, 0, 5, 5), skills_box = widget(0, 0, 5, 5);
    kit::w32(kOpenScreen, screen);
    kit::w32(screen + 0x40, a);
    kit::w32(a + 0x04, b);
    kit::w32(b + 0x8C, e);
    kit::w32(e + 0x7C, list_with_box(spells_box));
    kit::w32(e + 0x80, list_with_box(skills_box));
    for (const Size& s : sizes) EXPECT_EQ(draw(widget(0, 0, 5, 5, 255, s.w, s.h)).handled, s.in_trainer ? 1u : 0u) << s.w;
    EXPECT_EQ(draw(spells_box).handled, 1u);
    EXPECT_EQ(draw(skills_box).handled, 1u);
    EXPECT_EQ(draw(items_box).handled, 1u);  // the character screen's lists too
    // Each link of the chain unusable in turn: nothing of the trainer's rule applies.
    for (uint32_t* link : {&recomp::mem_u32(rdram(), kOpenScreen), &recomp::mem_u32(rdram(), screen + 0x40), &recomp::mem_u32(rdram(), a + 0x04),
                           &recomp::mem_u32(rdram(), b + 0x8C),                           &recomp::mem_u32(rdram(), e + 0x7C), &recomp::mem_u32(rdram(), e + 0x80)}) {
        // The word is put back at the end of the pass, so just one link is broken at a time.
        const uint32_t keep = *link;
        *link = 0x80000001;
        EXPECT_EQ(draw(spells_box).handled, 0u);
        EXPECT_EQ(draw(widget(0, 0, 5, 5, 255, 162, 162)).handled, 0u);
        *link = keep;
    }
    g_tabbed = false;
    EXPECT_EQ(draw(spells_box).handled, 0u);
}

TEST_F(BoxesTest, PopupBoxGetsTheNinePieceFrame) {
    note_popup();
    morva::overlay_state().frame_count = 77;
    // The box spans 100 to 120 across and 100 to 110 down. With 7 added on each side that is 34 by
    // 24, and the height is then raised to 34 about its middle.
    const uint32_t m = widget(100, 100, 20, 10, 180, 1, 1);
    g_art_draws.clear();
    const Result r = draw(m);
    ASSERT_EQ(r.handled, 1u);
    ASSERT_EQ(g_art_draws.size(), 9u);
    // 93..127 across (34 wide as it is), 88..122 down (24 widened to 34 about 105).
    const float cols[4] = {93, 109, 111, 127}, rows[4] = {88, 104, 106, 122};
    for (int i = 0; i < 9; i++) {
        const int row = i / 3, col = i % 3;
        EXPECT_EQ(g_art_draws[i].index, 6 + i);
        EXPECT_EQ(g_art_draws[i].x, cols[col]) << i;
        EXPECT_EQ(g_art_draws[i].y, rows[row]) << i;
        EXPECT_FLOAT_EQ(g_art_draws[i].sx, (cols[col + 1] - cols[col]) / 16.0f) << i;
        EXPECT_FLOAT_EQ(g_art_draws[i].sy, (rows[row + 1] - rows[row]) / 16.0f) << i;
    }
    EXPECT_EQ(kit::r32(r.v0 - 8), 0xBEBEBEBEu);  // ends in the game's image mode
    const auto& rep = fe::popup_frame_report();
    EXPECT_EQ(rep.alpha, 180);
    EXPECT_EQ(rep.frame, 77u);
    // The inner edges lie 6 inside the outer ones: 93 + 6 and 127 - 6.
    EXPECT_EQ(rep.inner_left, 99.0f);
    EXPECT_EQ(rep.inner_right, 121.0f);
    // Its children are hidden; a widget under a plain parent is the game's.
    const uint32_t child = widget(105, 102, 8, 8, 255, 8, 8);
    // The word at +0x44 is the parent, and a child is judged by it: hidden under a pop-up's box,
    // or under a parent with the word planted below at +0x78.
    kit::w32(child + 0x44, m);
    const Result hidden = draw(child);
    EXPECT_EQ(hidden.handled, 1u);
    EXPECT_EQ(hidden.v0, kCursor);
    kit::w32(child + 0x44, widget(0, 0, 4, 4, 255, 4, 4));
    EXPECT_EQ(draw(child).handled, 0u);
    kit::w32(kit::r32(child + 0x44) + 0x78, 0x800D5F54);
    EXPECT_EQ(draw(child).handled, 1u);
}

TEST_F(BoxesTest, PopupFrameConditions) {
    const uint32_t m = widget(100, 100, 20, 10, 180, 1, 1);
    EXPECT_EQ(draw(m).handled, 0u);  // no pop-up this frame
    note_popup();
    g_tabbed = false;
    EXPECT_EQ(draw(m).handled, 0u);
    g_tabbed = true;
    kit::w32(kMenuRoot, m);  // the game's own menu
    EXPECT_EQ(draw(m).handled, 0u);
    kit::w32(kMenuRoot, 0);
    // At alpha 0 the box is still taken from the game but no piece is drawn, and the report
    // carries the 0.
    kit::w8(m + 0x5B, 0);
    g_art_draws.clear();
    const Result r = draw(m);
    EXPECT_EQ(r.handled, 1u);
    EXPECT_EQ(r.v0, kCursor);
    EXPECT_TRUE(g_art_draws.empty());
    EXPECT_EQ(fe::popup_frame_report().alpha, 0);
    // A large box keeps its own extent plus 7 each side.
    kit::w8(m + 0x5B, 255);
    kit::w16(m + 0x74, 100);
    kit::w16(m + 0x72, 60);
    g_art_draws.clear();
    draw(m);
    ASSERT_EQ(g_art_draws.size(), 9u);
    EXPECT_EQ(g_art_draws[0].x, 93.0f);
    // The outer edges are 200 + 7 and 160 + 7; the last piece starts 16 before each.
    EXPECT_EQ(g_art_draws[8].x, 207.0f - 16.0f);
    EXPECT_EQ(g_art_draws[8].y, 167.0f - 16.0f);
}

TEST_F(BoxesTest, UnusableWidgetsAreTheGames) {
    for (uint32_t m : {0u, 0x80000001u, 0x80000000u, 0x80E6A000u}) EXPECT_EQ(draw(m).handled, 0u);
    // A title box whose title word points nowhere, an image pointer that is unusable.
    const uint32_t m = widget(0, 0, 5, 5);
    kit::w32(m + 0x6C, 0x7FFFFFF0);
    // Kind 6 is the one under which the shop's rules look at image sizes, so the bad image pointer
    // is tried there.
    kit::w8(kKind, 6);
    EXPECT_EQ(draw(m).handled, 0u);
}

}  // namespace
}  // namespace fetest
