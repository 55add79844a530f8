// The game list hooks: lists left to the native menu, the character screen's panel count,
// the pointer moving a list's highlight, pop-up texts in the edition's style, list portraits.
#include <cstdlib>

#include "features/front_end/front_end_fixture.h"
#include "fixes/fixes.h"
#include "menus_hud/menus_hud.h"
#include "overlay/overlay.h"

namespace fetest {
namespace list_hooks {

namespace mh = morva::menus_hud;

// Checks the hooks that step in while the game draws its lists and texts or moves a highlight.
// Helpers plant character, shop and pop-up records and hand them to the noting hooks in the
// registers those read; the hooks under test then decide from what was noted, the screen kind and
// the tabbed_lists setting. For the two drawing hooks, a result of 1 means the game must skip its
// own drawing and take its cursor from v0, and 0 leaves the work to the game. The noted state
// outlives a call, so the fixture resets it before and after a test.
constexpr uint32_t kOpenScreen = 0x800D9558, kKind = 0x800D9550, kMenuRoot = 0x800E3170;
constexpr uint32_t kCursor = kList + 0x1000;

// The settings lambda reads this on every query, so a test can switch tabbed lists on and off
// without installing the services again.
bool g_tabbed = true;

class ListHooksTest : public FrontEndTest {
protected:
    uint32_t p_ = 0, q_ = 0;
    std::vector<uint32_t> p_lists_, q_lists_;

    void SetUp() override {
        FrontEndTest::SetUp();
        g_tabbed = true;
        set_services();
        morva::reset_fixes();
        mh::reset_menus_hud();
        unsetenv("MORVA_LIST_LOG");
        g_art["mc_hl"] = {40, 8.0f, 4.0f};
        g_art["mp_c"] = {41, 16.0f, 16.0f};
        // The title word is cleared so that the hooks start with no title screen record in place.
        kit::w32(kTitleWord, 0);
    }
    void TearDown() override {
        morva::reset_fixes();
        mh::reset_menus_hud();
        FrontEndTest::TearDown();
    }
    void set_services() {
        auto s = script_services();
        // Just "tabbed_lists" follows g_tabbed; any other flag reads as true, so a test changes
        // one setting at a time.
        s.settings.graphics_flag = [](const char* key) { return std::string(key) == "tabbed_lists" ? g_tabbed : true; };
        morva::set_front_end_services(s);
        morva::set_menus_hud_services({s.input, s.settings, {}});
        morva::set_overlay_services({s.input, s.controls, s.settings, s.renderer, s.session});
    }
    // A panel drawing a fresh list widget: the panel.
    uint32_t panel() {
        // The panel's +0x80 points at its list widget. The hooks are called with the widget while
        // the screens hold panels, which is why list_of is needed to get from one to the other.
        const uint32_t pn = game_alloc(0x90), list = game_alloc(0x80);
        kit::w32(pn + 0x80, list);
        return pn;
    }
    uint32_t list_of(uint32_t pn) { return kit::r32(pn + 0x80); }
    void plant_character() {
        p_ = game_alloc(0xB0);
        p_lists_.clear();
        // The four panels go to +0x94, +0x98, +0x9C and +0xA0. The last is the attributes panel,
        // bit 3 in hidden_mask.
        for (uint32_t i = 0; i < 4; i++) {
            p_lists_.push_back(panel());
            kit::w32(p_ + 0x94 + 4 * i, p_lists_.back());
        }
        // The noting hook takes the screen from s3, so p_ must be complete in memory and in the
        // register before the call.
        recomp::set_gpr32(ctx(), reg::s3, p_);
        morva::morva_note_panel_screen(rdram(), ctx());
        kit::w32(kOpenScreen, game_alloc(0x50));
    }
    void plant_shop() {
        q_ = game_alloc(0xA0);
        kit::w32(q_, 0x800D0738);
        q_lists_.clear();
        // Three panels at +0x80, +0x84 and +0x88; the noting hook for this screen takes its
        // address from s0.
        for (uint32_t i = 0; i < 3; i++) {
            q_lists_.push_back(panel());
            kit::w32(q_ + 0x80 + 4 * i, q_lists_.back());
        }
        recomp::set_gpr32(ctx(), reg::s0, q_);
        morva::morva_note_screen_widget(rdram(), ctx());
    }
    uint32_t in_tab(uint32_t w) {
        recomp::set_gpr32(ctx(), reg::a0, w);
        recomp::set_gpr32(ctx(), reg::a1, kCursor);
        // v0 starts as a marker value, so the check below proves that the hook itself stored the
        // cursor. It must be the same cursor, because a hidden list adds nothing to the display
        // list.
        recomp::set_gpr32(ctx(), reg::v0, 0xDEAD);
        const uint32_t r = game::morva_list_entry_in_tab(rdram(), ctx());
        if (r == 1) {
            EXPECT_EQ(static_cast<uint32_t>(ctx()->gpr[reg::v0]), kCursor);
        }
        return r;
    }
    // Which of P's four lists the hook leaves undrawn, as a bit mask.
    int hidden_mask() {
        // Bit i stands for list i: 7 means the first three are hidden and the attributes panel is
        // left, 15 means all four are hidden.
        int m = 0;
        for (int i = 0; i < 4; i++)
            if (in_tab(list_of(p_lists_[i]))) m |= 1 << i;
        return m;
    }
};

TEST_F(ListHooksTest, EntryInTabForTheCharacterScreenForms) {
    plant_character();
    struct Case {
        uint8_t kind;
        uint32_t mode;
        int on, off;  // hidden lists with tabbed lists on and off
    };
    // Kinds 3, 7 and 12 hide three lists in mode 0. Kind 5 works the other way round: it hides all
    // four, and just in mode 1. With the setting off nothing is hidden.
    for (const Case& c : {Case{3, 0, 7, 0}, Case{7, 0, 7, 0}, Case{12, 0, 7, 0}, Case{3, 1, 0, 0}, Case{5, 1, 15, 0},
                          Case{5, 0, 0, 0}, Case{6, 0, 0, 0}, Case{9, 0, 0, 0}}) {
        kit::w8(kKind, c.kind);
        kit::w32(p_ + 0xA8, c.mode);
        g_tabbed = true;
        EXPECT_EQ(hidden_mask(), c.on) << int(c.kind) << " mode " << c.mode;
        g_tabbed = false;
        EXPECT_EQ(hidden_mask(), c.off) << int(c.kind) << " mode " << c.mode;
    }
    g_tabbed = true;
    kit::w8(kKind, 3);
    kit::w32(p_ + 0xA8, 0);
    EXPECT_EQ(in_tab(game_alloc(0x80)), 0u);  // another list is the game's
    // An odd address cannot be a screen record, so the hook must give the lists back to the game
    // although the character screen was noted.
    kit::w32(kOpenScreen, 0x80000002);       // no current screen
    EXPECT_EQ(hidden_mask(), 0);
}

TEST_F(ListHooksTest, EntryInTabForShopsAndTrainers) {
    plant_character();
    plant_shop();
    kit::w8(kKind, 6);
    // In a shop the first two lists are hidden and the third is left to the game.
    EXPECT_EQ(in_tab(list_of(q_lists_[0])), 1u);
    EXPECT_EQ(in_tab(list_of(q_lists_[1])), 1u);
    EXPECT_EQ(in_tab(list_of(q_lists_[2])), 0u);
    kit::w8(q_ + 0x8C, 1);  // the member's inventory only
    EXPECT_EQ(in_tab(list_of(q_lists_[0])), 0u);
    EXPECT_EQ(in_tab(list_of(q_lists_[1])), 0u);
    // The second slot now holds one of the character screen's panels. With the byte at +0x8C still
    // set, that list is hidden, while the character's other lists are not.
    kit::w32(q_ + 0x84, p_lists_[0]);
    EXPECT_EQ(in_tab(list_of(p_lists_[0])), 1u);
    EXPECT_EQ(in_tab(list_of(p_lists_[1])), 0u);

    kit::w8(kKind, 4);
    const uint32_t a = game_alloc(0x10), b = game_alloc(0x90), t = game_alloc(0x90);
    const uint32_t screen = kit::r32(kOpenScreen);
    // On this screen the two panels are found through a chain: screen +0x40, then +0x04, then
    // +0x8C, and from there +0x7C and +0x80.
    kit::w32(screen + 0x40, a);
    kit::w32(a + 0x04, b);
    kit::w32(b + 0x8C, t);
    const uint32_t spells = panel(), skills = panel();
    kit::w32(t + 0x7C, spells);
    kit::w32(t + 0x80, skills);
    EXPECT_EQ(in_tab(list_of(spells)), 1u);
    EXPECT_EQ(in_tab(list_of(skills)), 1u);
    EXPECT_EQ(hidden_mask(), 15);
    // 0x80E6A000 is the first address past game memory. Even a bad skills pointer at +0x80 brings
    // the spells list back, so the whole chain has to be usable before either list is hidden.
    for (uint32_t at : {kOpenScreen, screen + 0x40, a + 0x04, b + 0x8C, t + 0x7C, t + 0x80}) {
        const uint32_t keep = kit::r32(at);
        kit::w32(at, 0x80E6A000);
        EXPECT_EQ(in_tab(list_of(spells)), 0u) << std::hex << at;
        kit::w32(at, keep);
    }
    g_tabbed = false;
    EXPECT_EQ(in_tab(list_of(spells)), 0u);
}

TEST_F(ListHooksTest, PanelCountRaisedAndPutBack) {
    const uint32_t s = game_alloc(0xB0), attributes = game_alloc(0x90);
    // The panel count is the byte at +0x92; the lambda runs one hook on the screen and returns the
    // count it left.
    auto run = [&](void (*hook)(uint8_t*, recomp_context*)) {
        recomp::set_gpr32(ctx(), reg::a0, s);
        hook(rdram(), ctx());
        return kit::r8(s + 0x92);
    };
    kit::w32(s + 0xA0, attributes);
    kit::w32(s + 0x88, attributes);
    kit::w8(kKind, 3);
    for (bool tabbed : {true, false}) {
        g_tabbed = tabbed;
        kit::w8(s + 0x92, 3);
        EXPECT_EQ(run(game::morva_list_fix_entry_state), 4) << tabbed;
        EXPECT_EQ(run(game::morva_list_fix_entry_state), 4) << tabbed;  // only 3 is raised
        // Raising happens with either setting, but the count goes back to 3 just with tabbed lists
        // on.
        EXPECT_EQ(run(game::morva_list_restore_entry_state), tabbed ? 3 : 4) << tabbed;
    }
    g_tabbed = true;
    for (uint8_t kind : {7, 5, 12, 6}) {
        kit::w8(kKind, kind);
        kit::w8(s + 0x92, 4);
        // Besides kind 3 above, kind 7 is the one tried here that gets its count of 3 back; the
        // others stay at 4.
        EXPECT_EQ(run(game::morva_list_restore_entry_state), kind == 7 ? 3 : 4) << int(kind);
    }
    kit::w8(s + 0x92, 3);
    kit::w32(s + 0x88, game_alloc(0x10));  // the fourth slot holds something else
    EXPECT_EQ(run(game::morva_list_fix_entry_state), 3);
    // The two slots agree again, but on an address that is no record. Equality alone must not
    // raise the count.
    kit::w32(s + 0x88, 0x80000001);
    kit::w32(s + 0xA0, 0x80000001);
    EXPECT_EQ(run(game::morva_list_fix_entry_state), 3);
}

class ListHoverTest : public ListHooksTest {
protected:
    uint32_t list_ = 0, data_ = 0;
    std::vector<uint32_t> entries_;

    // A list of entries at (x, y) with (w, h).
    void plant(const std::vector<std::array<int, 4>>& rects, uint16_t highlight = 0) {
        // Entries keep x, y, height and width as 16-bit values at +0x60, +0x62, +0x72 and +0x74,
        // so the rectangle's width and height are written in swapped offset order. The highlight
        // is at +0x1E of the data and the count at +0x20.
        list_ = game_alloc(0x80);
        data_ = game_alloc(0x40);
        const uint32_t array = game_alloc(4 * static_cast<uint32_t>(rects.size()) + 4);
        entries_.clear();
        for (std::size_t i = 0; i < rects.size(); i++) {
            const uint32_t e = game_alloc(0x80);
            kit::w16(e + 0x60, static_cast<uint16_t>(rects[i][0]));
            kit::w16(e + 0x62, static_cast<uint16_t>(rects[i][1]));
            kit::w16(e + 0x74, static_cast<uint16_t>(rects[i][2]));
            kit::w16(e + 0x72, static_cast<uint16_t>(rects[i][3]));
            kit::w32(array + 4 * static_cast<uint32_t>(i), e);
            entries_.push_back(e);
        }
        // The last byte of this word, at +0x5B, is the alpha; it must not be 0 or the hook takes
        // the list as hidden.
        kit::w32(list_ + 0x58, 0xFFFFFFFF);
        kit::w32(list_ + 0x40, data_);
        kit::w32(data_ + 0x18, array);
        kit::w16(data_ + 0x1E, highlight);
        kit::w16(data_ + 0x20, static_cast<uint16_t>(rects.size()));
    }
    uint16_t hover(float x, float y, int serial) {
        g_script.pointer = true;
        g_script.px = x;
        g_script.py = y;
        g_script.serial = serial;
        recomp::set_gpr32(ctx(), reg::a0, list_);
        game::morva_list_hover(rdram(), ctx());
        return kit::r16(data_ + 0x1E);
    }
};

TEST_F(ListHoverTest, PointerBandsAroundEntries) {
    plant({{50, 40, 100, 10}, {50, 60, 100, 10}, {50, 80, 0, 10}});
    struct Case {
        float x, y;
        uint16_t highlight;
    };
    int serial = 1;
    // An entry reaches 4 above and below itself and 16 to each side. For the second one that is y
    // from 56 up to but not including 74, and x from 34 to 166. Between 74 and 76 no entry matches
    // and the highlight stays. Width 0 accepts any x, so 300 and 0 both hit the third entry.
    for (const Case& c : {Case{60, 56, 1}, Case{60, 73.9f, 1}, Case{60, 36, 0}, Case{60, 74, 0}, Case{34, 62, 1},
                          Case{33.9f, 62, 0}, Case{166, 62, 1}, Case{300, 82, 2}, Case{0, 76, 2}}) {
        // Going back to entry 0 makes each hit on another entry a real move, which the sound count
        // below depends on. The serial changes every time so that the pointer counts as moved.
        kit::w16(data_ + 0x1E, 0);
        EXPECT_EQ(hover(c.x, c.y, serial++), c.highlight) << c.x << "," << c.y;
    }
    EXPECT_EQ(sounds().size(), 6u);  // each move off entry 0
    EXPECT_EQ(sounds().back(), (std::pair<uint32_t, uint32_t>{1851, 30}));
}

TEST_F(ListHoverTest, SameSerialMovesNothingAndBadListsAreLeft) {
    plant({{50, 40, 100, 10}, {50, 60, 100, 10}});
    EXPECT_EQ(hover(60, 62, 7), 1);
    kit::w16(data_ + 0x1E, 0);  // the player moved with the buttons
    // An unchanged serial means the pointer rested, so a highlight chosen with the buttons is kept
    // until serial 8.
    EXPECT_EQ(hover(60, 62, 7), 0);
    EXPECT_EQ(hover(60, 62, 8), 1);
    // Hidden list, unusable entry array, count 0, an unusable entry among them.
    kit::w8(list_ + 0x5B, 0);
    kit::w16(data_ + 0x1E, 0);
    EXPECT_EQ(hover(60, 62, 9), 0);
    kit::w8(list_ + 0x5B, 255);
    // Apart from 0, the counts exceed the two planted entries, and the first of those is spoiled.
    // The hook has to pass over unusable entries and still find the second one under the pointer.
    for (uint16_t count : {0, 220, 221, 9}) {
        kit::w16(data_ + 0x20, count);
        kit::w32(kit::r32(data_ + 0x18), 0x80000003);  // the first entry unusable
        kit::w16(data_ + 0x1E, 0);
        const uint16_t h = hover(60, 62, 100 + count);
        EXPECT_EQ(h, count == 0 ? 0 : 1) << count;
    }
    kit::w32(data_ + 0x18, 0x80E69FFC);  // an array at the very end of game memory
    kit::w16(data_ + 0x20, 221);
    // Just one word of this array lies inside game memory, so the hook must not read on for 221
    // entries. The 1 is the highlight left by the last round of the loop.
    EXPECT_EQ(hover(60, 62, 400), 1);
    kit::w32(list_ + 0x40, 0x80000001);
    EXPECT_EQ(kit::r16(data_ + 0x1E), 1);
    g_script.pointer = false;
    kit::w32(list_ + 0x40, data_);
    recomp::set_gpr32(ctx(), reg::a0, list_);
    game::morva_list_hover(rdram(), ctx());
    for (uint32_t bad : {0u, 0x80000001u, 0x80E6A000u}) {
        recomp::set_gpr32(ctx(), reg::a0, bad);
        game::morva_list_hover(rdram(), ctx());
    }
}

class PopupTextTest : public ListHooksTest {
protected:
    uint32_t box_ = 0;

    void SetUp() override {
        ListHooksTest::SetUp();
        begin_frame();
    }
    // A new overlay frame in which the game draws a pop-up and the box replacement draws its box
    // (a 200 by 60 box at (60, 100): inner edges 59 and 261).
    void begin_frame(uint8_t alpha = 200) {
        // Closing the frame first drops the pop-up noted before, and the higher frame count makes
        // the earlier box old. Without both steps a test would still be using the last frame's
        // box.
        morva::fixes_frame_end();
        morva::overlay_state().frame_count++;
        const uint32_t menu = game_alloc(0x80), popup = game_alloc(0x80);
        kit::w32(kOpenScreen, menu);
        // The open screen and then a second widget go through the pop-up hook. The second one,
        // which is not the open screen, is what makes a pop-up.
        for (uint32_t w : {menu, popup}) {
            recomp::set_gpr32(ctx(), reg::s0, w);
            morva::morva_field_popups(rdram(), ctx());
        }
        box_ = game_alloc(0x80);
        const uint32_t image = game_alloc(16);
        kit::w16(image + 0x0A, 1);
        kit::w16(image + 0x0C, 1);
        kit::w32(box_ + 0x6C, image);
        kit::w16(box_ + 0x60, 60);
        kit::w16(box_ + 0x62, 100);
        kit::w16(box_ + 0x74, 200);
        kit::w16(box_ + 0x72, 60);
        // The low byte of the colour word is the box's alpha. Its texts take it over: 200 is the
        // C8 that ends the expected glyph colours.
        kit::w32(box_ + 0x58, 0xFFFFFF00u | alpha);
        recomp::set_gpr32(ctx(), reg::a0, box_);
        recomp::set_gpr32(ctx(), reg::a1, kCursor);
        // The box must have been taken over by the replacement, since the text hook relies on the
        // edges recorded there.
        ASSERT_EQ(game::morva_image_widget_draw(rdram(), ctx()), 1u);
    }
    uint32_t text_widget(const std::string& text, uint32_t colour, int16_t x = 70, int16_t y = 110) {
        // Widget +0x40 leads to a record and its first word to the characters, with 4 spare bytes
        // after the text. The default place (70, 110) lies inside the planted box.
        const uint32_t w = game_alloc(0x80), data = game_alloc(16), chars = game_alloc(static_cast<uint32_t>(text.size()) + 4);
        kit::write_string(chars, text);
        kit::w32(data, chars);
        kit::w32(w + 0x40, data);
        kit::w32(w + 0x58, colour);
        kit::w16(w + 0x60, static_cast<uint16_t>(x));
        kit::w16(w + 0x62, static_cast<uint16_t>(y));
        return w;
    }
    struct Drawn {
        uint32_t result, v0;
    };
    Drawn highlight(uint32_t w, uint32_t flag) {
        glyphs.clear();
        g_art_draws.clear();
        recomp::set_gpr32(ctx(), reg::a0, w);
        recomp::set_gpr32(ctx(), reg::a1, kCursor);
        recomp::set_gpr32(ctx(), reg::a2, flag);
        // The marker in v0 shows whether the hook stored a cursor of its own; both results are
        // returned for the test to compare.
        recomp::set_gpr32(ctx(), reg::v0, 0xDEAD);
        const uint32_t r = game::morva_list_highlight(rdram(), ctx());
        return {r, static_cast<uint32_t>(ctx()->gpr[reg::v0])};
    }
    bool bar_drawn() const {
        for (const auto& d : g_art_draws)
            if (d.index == 40) return true;
        return false;
    }
};

TEST_F(PopupTextTest, LabelColourGivesTheHighlightBar) {
    const uint32_t lit = text_widget("ab", 0x80808080), plain = text_widget("ab", 0xFFFFFFFF);
    Drawn d = highlight(lit, 0);
    ASSERT_EQ(d.result, 1u);
    EXPECT_TRUE(bar_drawn());
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs[0].colour, 0x4B3174C8u);
    // The bar over ((59 - 2), 109) to (261, 121) in screen pixels of a 320 by 240 screen.
    ASSERT_EQ(g_art_draws.size(), 1u);
    // The bar runs from 57 to 261, so it is 204 wide and 12 high; with the 8 by 4 art that means
    // scales of 25.5 and 3.
    EXPECT_EQ(g_art_draws[0].x, 57.0f);
    EXPECT_EQ(g_art_draws[0].y, 109.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].sx, 204.0f / 8.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].sy, 12.0f / 4.0f);
    // A short label right after the highlighted one is drawn in the recent colour.
    d = highlight(plain, 0);
    EXPECT_FALSE(bar_drawn());
    EXPECT_EQ(glyphs[0].colour, 0x7B5560C8u);
    // After three more frames without a highlighted label, the same text falls back to the
    // ordinary colour.
    for (int i = 0; i < 3; i++) begin_frame();
    d = highlight(plain, 0);
    EXPECT_EQ(glyphs[0].colour, 0x40386AC8u);
    const uint32_t long_text = text_widget("abababababababab", 0xFFFFFFFF);
    begin_frame();
    highlight(lit, 0);
    // Long text keeps the ordinary colour even right after a highlighted label, so the recent
    // colour is for short labels.
    highlight(long_text, 0);
    EXPECT_EQ(glyphs[0].colour, 0x40386AC8u);
}

TEST_F(PopupTextTest, WrappedTextLinesAreElevenApart) {
    // 'x' is 6 wide: 10 of them take about 54 units at 0.9; a 40-unit line holds 7.
    const uint32_t w = text_widget("xxxxxx xxxxxx xxxxxx", 0xFFFFFFFF, 221, 120);
    // The text starts at 221 and the box's inner edge is 261, which leaves the 40 units. A word of
    // six x takes 32.4 and a second one does not fit beside it, so three lines result.
    const Drawn d = highlight(w, 0);
    ASSERT_EQ(d.result, 1u);
    std::vector<int32_t> ys;
    // Glyphs of one line share their y, so adding a value just when it changes gives one entry per
    // line.
    for (const auto& g : glyphs)
        if (ys.empty() || ys.back() != g.y) ys.push_back(g.y);
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_EQ(ys[1] - ys[0], ys[2] - ys[1]);
    // Compare with the kit's own drawing at ty, ty + 11, ty + 22.
    std::vector<int32_t> expect;
    for (float y : {120.0f, 131.0f, 142.0f}) {
        glyphs.clear();
        // Drawing at a cursor 0x4000 further on keeps these commands apart from the hook's output.
        // Comparing the glyphs' y avoids repeating the kit's own offset and rounding here.
        fe::draw_game_text(rdram(), ctx(), kCursor + 0x4000, "x", 221, y, 0.9f, 0, 255, false, false);
        expect.push_back(glyphs[0].y);
    }
    EXPECT_EQ(ys, expect);
}

TEST_F(PopupTextTest, NewTextBoxIsLitForThreeFrames) {
    const uint32_t w = text_widget("ab", 0x11223344);
    // With flag 1 an unchanged text is lit in frames 0, 1 and 2 and has the recent colour in frame
    // 3. begin_frame() at the end of each round supplies the box for the next one.
    for (int frame = 0; frame < 4; frame++) {
        highlight(w, 1);
        EXPECT_EQ(bar_drawn(), frame < 3) << frame;
        EXPECT_EQ(glyphs.at(0).colour, frame < 3 ? 0x4B3174C8u : 0x7B5560C8u) << frame;
        begin_frame();
    }
    kit::w32(w + 0x58, 0x11223345);  // the game's pulse changed the colour
    highlight(w, 1);
    EXPECT_TRUE(bar_drawn());
}

TEST_F(PopupTextTest, WhenTheHookLeavesTheTextToTheGame) {
    const uint32_t w = text_widget("ab", 0xFFFFFFFF);
    EXPECT_EQ(highlight(w, 0).result, 1u);
    // Empty text; an unusable text record or characters; a text at the end of memory
    // without a zero stop is read up to 240 characters.
    EXPECT_EQ(highlight(text_widget("", 0xFFFFFFFF), 0).result, 0u);
    const uint32_t bad = text_widget("ab", 0xFFFFFFFF);
    // First the pointer to the characters is spoiled, then the widget's pointer to the record;
    // either one hands the text back to the game.
    kit::w32(kit::r32(bad + 0x40), 0x80000002);
    EXPECT_EQ(highlight(bad, 0).result, 0u);
    kit::w32(bad + 0x40, 0x80E6A000);
    EXPECT_EQ(highlight(bad, 0).result, 0u);
    const uint32_t long_w = text_widget("", 0xFFFFFFFF), chars = game_alloc(400);
    // All 400 bytes are filled and none is zero, so the glyph count shows where reading stops.
    for (uint32_t i = 0; i < 400; i++) kit::w8(chars + i, 'a');
    kit::w32(kit::r32(long_w + 0x40), chars);
    EXPECT_EQ(highlight(long_w, 0).result, 1u);
    EXPECT_EQ(glyphs.size(), 240u);
    // The game's own menu.
    kit::w32(kMenuRoot, w);
    // The widget is the same one that was taken over above; being the menu root is enough to leave
    // it alone.
    EXPECT_EQ(highlight(w, 0).result, 0u);
    kit::w32(kMenuRoot, 0);
    // Tabbed lists off; a later overlay frame without a box; no pop-up.
    g_tabbed = false;
    EXPECT_EQ(highlight(w, 0).result, 0u);
    g_tabbed = true;
    morva::overlay_state().frame_count++;
    // The pop-up is still noted here, but its box belongs to the frame before, so the text goes
    // back to the game.
    EXPECT_EQ(highlight(w, 0).result, 0u);
    morva::fixes_frame_end();
    EXPECT_EQ(highlight(w, 0).result, 0u);
    // A box at alpha 0 hides its texts.
    begin_frame(0);
    const Drawn d = highlight(w, 0);
    // The hook still answers 1, with the cursor unchanged. Answering 0 would let the game draw the
    // text of a box that cannot be seen.
    EXPECT_EQ(d.result, 1u);
    EXPECT_EQ(d.v0, kCursor);
    EXPECT_TRUE(glyphs.empty());
}

TEST_F(PopupTextTest, AttributeValuesHiddenOnTheTrainingForm) {
    plant_character();
    const uint32_t attributes = p_lists_[3], value = text_widget("12", 0xFFFFFFFF);
    kit::w32(attributes + 0x84 + 4 * 10, value);
    kit::w8(kKind, 5);
    // Kind 5 in mode 1 is the form on which the four lists are hidden, and the attribute values go
    // with them. In mode 0 the same widget is the game's again.
    kit::w32(p_ + 0xA8, 1);
    morva::fixes_frame_end();  // no pop-up: the rule holds on its own
    Drawn d = highlight(value, 0);
    EXPECT_EQ(d.result, 1u);
    EXPECT_EQ(d.v0, kCursor);
    kit::w32(p_ + 0xA8, 0);
    EXPECT_EQ(highlight(value, 0).result, 0u);
}

TEST_F(ListHooksTest, PortraitSourceRectangles) {
    rec->at(0x8009AA80, "DrawImageRegion", 14, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0) + 8; });
    struct Case {
        uint16_t w, h;
        bool square;
        uint32_t x0, y0, x1, y1;
        float sx, sy;
    };
    // A square crop of a wide picture is centred: 64 by 32 uses x 16 to 48. A tall one keeps its
    // top, y 0 to 32. The scale is 32 over the source size, and the height is also multiplied by
    // 1.5: for 40 by 40 that gives 0.8 and 1.2.
    for (const Case& c : {Case{64, 32, true, 16, 0, 48, 32, 1.0f, 1.5f}, Case{32, 64, true, 0, 0, 32, 32, 1.0f, 1.5f},
                          Case{64, 32, false, 0, 0, 64, 32, 0.5f, 1.5f}, Case{40, 40, true, 0, 0, 40, 40, 0.8f, 1.2f}}) {
        rec->clear();
        const uint32_t image = game_alloc(16);
        kit::w16(image + 0x0A, c.w);
        kit::w16(image + 0x0C, c.h);
        const uint32_t end = mh::draw_list_portrait(rdram(), ctx(), kCursor, image, 10, 20, 32, 128, c.square, 1.5f);
        EXPECT_EQ(end, kCursor + 8);
        const auto calls = rec->calls_of("DrawImageRegion");
        ASSERT_EQ(calls.size(), 1u);
        const auto& a = calls[0].args;
        EXPECT_EQ(a[1], image);
        EXPECT_EQ((std::vector<uint32_t>{a[4], a[5], a[6], a[7]}), (std::vector<uint32_t>{c.x0, c.y0, c.x1, c.y1}))
            << c.w << "x" << c.h;
        float sx, sy;
        // The scales arrive as raw 32-bit words, so their bits are copied into floats; a cast
        // would convert the number instead.
        std::memcpy(&sx, &a[8], 4);
        std::memcpy(&sy, &a[9], 4);
        EXPECT_FLOAT_EQ(sx, c.sx);
        EXPECT_FLOAT_EQ(sy, c.sy);
        EXPECT_EQ((std::vector<uint32_t>{a[10], a[11], a[12], a[13]}), (std::vector<uint32_t>{255, 255, 255, 128}));
    }
    rec->clear();
    // A side of 0 or of 1025 is refused before anything is drawn: the cursor comes back unchanged
    // and no call is recorded. Refusing 0 also keeps it out of the division for the scale.
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{1025, 32}, {32, 1025}, {0, 32}, {32, 0}}) {
        const uint32_t image = game_alloc(16);
        kit::w16(image + 0x0A, w);
        kit::w16(image + 0x0C, h);
        EXPECT_EQ(mh::draw_list_portrait(rdram(), ctx(), kCursor, image, 0, 0, 32, 255, true, 1), kCursor);
    }
    EXPECT_EQ(mh::draw_list_portrait(rdram(), ctx(), kCursor, 0x80000002, 0, 0, 32, 255, true, 1), kCursor);
    EXPECT_TRUE(rec->calls().empty());
}

}  // namespace list_hooks
}  // namespace fetest
