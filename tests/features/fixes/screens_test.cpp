// Notes for the native screens, the menu fixes, and the 2D screen fixes: the menu-frame mark,
// tile clipping, the title card, the portrait bar at the edges and the text palette.
#include <atomic>
#include <cstdlib>

#include "fixes_fixture.h"
#include "combat_screens/hooks.h"
#include "screens/hooks.h"
#include "world/hooks.h"
#include "hud/hooks.h"
#include "widgets/hooks.h"

namespace {

using namespace fixtest;

// The cursor the tests pass in as a display list. Expected cursors are written as offsets from it,
// so they show how many bytes of commands a hook added.
constexpr uint32_t kScreenList = 0x804C0000;

// Position is signed and goes through a cast that keeps its bits. Height, at +0x72, comes before
// width, at +0x74, so the two are easy to swap.
void widget_at(uint32_t w, int16_t x, int16_t y, uint16_t width, uint16_t height) {
    kit::w16(w + 0x60, static_cast<uint16_t>(x));
    kit::w16(w + 0x62, static_cast<uint16_t>(y));
    kit::w16(w + 0x74, width);
    kit::w16(w + 0x72, height);
}

// The hooks run against fake services that record what was asked of them. Drawing art logs a name
// and position, opening the versions panel logs the choice, and marking a frame sets a flag. The
// rest is checked in game memory, where the tests lay out small widget trees and read back
// commands. The recording fields are static because the service lambdas capture nothing.
class ScreensTest : public FixesTest {
protected:
    static inline std::vector<std::string>* s_drawn = nullptr;
    static inline std::atomic<uint8_t> s_mark{0};
    static inline bool s_c_up = false, s_panel_open = false, s_blocked = false;
    static inline std::vector<int> s_opened;
    std::vector<std::string> drawn_;
    kit::Recorder rec_;

    void SetUp() override {
        FixesTest::SetUp();
        s_drawn = &drawn_;
        // The statics outlive a test, so each one is put back here. Otherwise an open panel or a
        // held button would carry over into the next test.
        s_mark = 0;
        s_c_up = s_panel_open = s_blocked = false;
        s_opened.clear();
        morva::FixesServices s = morva::fixes_services();
        s.renderer.mark_menu_frame = [] { s_mark.store(1, std::memory_order_release); };
        s.find_ui_art = [](uint8_t*, const char* name) {
            // The index found here is later handed to draw_ui_art, which looks it up in its own
            // copy of the list. Both lists must keep the same order or the log will name the wrong
            // picture.
            static const char* const names[] = {"velmaran", "credit", "edition_patch", "edition_plus"};
            for (int i = 0; i < 4; i++)
                if (std::string(name) == names[i]) return i;
            return -1;
        };
        s.draw_ui_art = [](uint8_t*, recomp_context*, uint32_t cursor, int index, float x, float y, float, float) {
            static const char* const names[] = {"velmaran", "credit", "edition_patch", "edition_plus"};
            // Positions are cut to whole numbers, so the expected texts do not show fractions.
            s_drawn->push_back(std::string(names[index]) + " " + std::to_string(static_cast<int>(x)) + "," +
                               std::to_string(static_cast<int>(y)));
            // The fake writes no commands but moves the cursor by 8, so two pictures account for
            // 16 bytes in the expected cursors.
            return cursor + 8;
        };
        s.input.c_up_held = [] { return s_c_up; };
        s.versions_panel_open = [] { return s_panel_open; };
        s.open_versions_panel = [](int choice, int64_t) {
            s_opened.push_back(choice);
            // Opening makes the panel count as open from then on, which is what lets the tests see
            // that a further press is ignored. A test that needs it closed clears the flag itself.
            s_panel_open = true;
        };
        s.input.set_game_input_blocked = [](bool b) { s_blocked = b; };
        morva::set_fixes_services(s);
        // Width and height of the screen, the same 640 and 480 that the portrait bar's closing
        // command is checked against.
        kit::w32(0x800D8068, 640);
        kit::w32(0x800D806C, 480);
    }
    void TearDown() override {
        unsetenv("MORVA_HINT_LOG");
        FixesTest::TearDown();
    }
};

TEST_F(ScreensTest, CombatMenuBoxFromItsPiecesAndItsFallback) {
    setenv("MORVA_HINT_LOG", "1", 1);
    morva::reset_fixes();
    const uint32_t menu = game_alloc(0xB0), list = game_alloc(0x80), piece = game_alloc(0x80);
    kit::w32(menu + 0x7C, list);
    kit::w32(menu + 0x80, piece);
    widget_at(list, 10, 20, 100, 50);
    widget_at(piece, 5, 15, 20, 10);
    // The right and bottom clip edges. They do not affect the first box and only come into play
    // once the list has no width.
    kit::w16(list + 0x66, 90);
    kit::w16(list + 0x6A, 120);
    game::hooks::combat_screens::morva_note_combat_menu(kit::rdram(), 0, 1);
    kit::w32(0x800E3170, menu);
    game::hooks::combat_screens::morva_combat_menu_hint(kit::rdram(), &ctx_);
    EXPECT_FALSE(morva::combat_menu_box().known);  // the menu is not the noted one yet
    game::hooks::combat_screens::morva_note_combat_menu(kit::rdram(), menu, 1);
    testing::internal::CaptureStderr();
    // Called twice with nothing changed between. The log expected at the end has one line for the
    // pair, so a line is written only when the box changes.
    game::hooks::combat_screens::morva_combat_menu_hint(kit::rdram(), &ctx_);
    game::hooks::combat_screens::morva_combat_menu_hint(kit::rdram(), &ctx_);
    // The box is the union of both widgets. The list covers 10 to 110 by 20 to 70 and the piece 5
    // to 25 by 15 to 25, so it starts at 5, 15 and measures 105 by 55.
    EXPECT_EQ(morva::combat_menu_box(), (morva::CombatMenuBox{true, 5, 15, 105, 55}));
    EXPECT_EQ(morva::combat_menu_box_debug(), morva::combat_menu_box());
    // A list of no width, no pieces: the list's position and clip corner.
    kit::w32(menu + 0x80, 0);
    widget_at(list, 10, 20, 0, 0);
    game::hooks::combat_screens::morva_combat_menu_hint(kit::rdram(), &ctx_);
    // Size is the clip corner less the position: 90 - 10 = 80 and 120 - 20 = 100.
    EXPECT_EQ(morva::combat_menu_box(), (morva::CombatMenuBox{true, 10, 20, 80, 100}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "combat menu (items): box x 5 y 15 w 105 h 55; list x 10 y 20 to 90 120\n"
              "combat menu (items): box x 10 y 20 w 80 h 100; list x 10 y 20 to 90 120\n");
}

TEST_F(ScreensTest, FieldPromptKind) {
    const uint32_t a = game_alloc(8), b = game_alloc(0x44), t = game_alloc(0x30), u = game_alloc(0x44), v = game_alloc(0x24);
    // The prompt is reached by a chain of pointers: this word to a, a + 4 to b, b + 0x40 to t. A
    // second chain, t + 0x28 to u and u + 0x40 to v, decides between kinds 1 and 2.
    kit::w32(0x800D963C, a);
    kit::w32(a + 4, b);
    kit::w32(b + 0x40, t);
    // t points to itself here, and the prompt counts only while this word is as expected: the last
    // step puts 0x12345 in it and the kind drops to 0.
    kit::w32(t + 0x0C, t);
    kit::w8(0x800D80C8, 1);
    EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 1u);
    kit::w32(t + 0x28, u);
    kit::w32(u + 0x40, v);
    // The second chain is complete now, but the halfword at v + 0x20 is still 0, so the kind stays
    // 1 until it is set to 3.
    EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 1u);
    kit::w16(v + 0x20, 3);
    EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 2u);
    kit::w8(0x800D80C8, 12);
    EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 2u);
    kit::w8(0x800D80C8, 2);  // a fight being set up
    EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 0u);
    kit::w8(0x800D80C8, 1);
    kit::w32(0x800D9590, a);  // a window open
    EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 0u);
    kit::w32(0x800D9590, 0);
    kit::w32(t + 0x0C, 0x12345);
    EXPECT_EQ(morva::field_prompt_kind(kit::rdram()), 0u);
}

TEST_F(ScreensTest, CloseHandlerAndRowsFix) {
    rec_.at(0x800432B4, "close", 1);
    rec_.at(0x800B2928, "WidgetSetAlphaTree", 2);
    rec_.at(0x800AD61C, "WidgetSetPosition", 3);
    const uint32_t record = game_alloc(0x30), widget = game_alloc(0x90);
    // A value other than 0, so that the later check can tell that the handler cleared the word.
    kit::w32(widget + 0x84, 7);
    ctx_.gpr[reg::s0] = record;
    ctx_.gpr[reg::s2] = widget;
    // With the record's fields still 0 the handler answers 0 and calls nothing. Once both are set
    // below it answers 1 and does the closing itself.
    EXPECT_EQ(game::hooks::screens::morva_title_back(kit::rdram(), &ctx_), 0u);
    EXPECT_TRUE(rec_.calls().empty());
    kit::w8(record + 0x24, 1);
    kit::w32(record + 0x20, 1);
    EXPECT_EQ(game::hooks::screens::morva_title_back(kit::rdram(), &ctx_), 1u);
    // The order matters to this check: the close call comes first, and the widget tree is set to
    // full alpha after it.
    EXPECT_EQ(rec_.names(), (std::vector<std::string>{"close", "WidgetSetAlphaTree"}));
    EXPECT_EQ(rec_.calls()[0].args[0], widget);
    EXPECT_EQ(rec_.calls()[1].args[1], 255u);
    EXPECT_EQ(kit::r32(widget + 0x84), 0u);
    EXPECT_EQ(kit::r8(widget + 0x7F), 255);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::s0]), record);  // the handler's registers stay

    rec_.clear();
    const uint32_t menu = game_alloc(0x80), rows = game_alloc(0x20);
    uint32_t w[4];
    for (int i = 0; i < 4; i++) {
        w[i] = game_alloc(0x80);
        widget_at(w[i], static_cast<int16_t>(5 + i), static_cast<int16_t>(10 + 20 * i), 10, 10);
    }
    // The four rows do not stand in the table in screen order: going by offset it holds A, C, B,
    // D. w[] is in screen order, with y 10, 30, 50 and 70.
    kit::w32(menu + 0x40, rows);
    kit::w32(rows + 0x04, w[0]);  // A
    kit::w32(rows + 0x08, w[2]);  // C
    kit::w32(rows + 0x14, w[1]);  // B
    kit::w32(rows + 0x18, w[3]);  // D
    ctx_.gpr[reg::s4] = menu;
    morva::morva_menu_rows_fix(kit::rdram(), &ctx_);
    const auto moves = rec_.calls_of("WidgetSetPosition");
    // An ASSERT, because the loop below indexes four entries and would run past the end of a
    // shorter list.
    ASSERT_EQ(moves.size(), 4u);
    // A and B go down by 600, from 10 and 30 to 610 and 630, below a screen 480 high. C and D go
    // up by 40 into the places left free, 10 and 30. The x values stay as they were.
    const uint32_t want[4][3] = {{w[0], 5, 610}, {w[1], 6, 630}, {w[2], 7, 10}, {w[3], 8, 30}};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(moves[i].args, (std::vector<uint32_t>{want[i][0], want[i][1], want[i][2]})) << i;
}

TEST_F(ScreensTest, TheMenuFrameMarkIsTakenOnce) {
    morva::morva_mark_menu_frame(kit::rdram(), &ctx_);
    // The exchange reads and clears the mark in one step, so the second one finds 0: one mark is
    // taken for one frame only.
    EXPECT_EQ(s_mark.exchange(0), 1);
    EXPECT_EQ(s_mark.exchange(0), 0);
}

TEST_F(ScreensTest, TileClipCutsAndClearsTextureRectangles) {
    // Two rectangles: (0, 0)-(80, 80) cut on the left by 8 quarter pixels, and one wholly outside.
    const uint32_t rect[6] = {0xE4000000u | 80u << 12 | 80u, 0x07000000u | 0u << 12 | 0u, 0xE1000000, 0x01000020,
                              0xF1000000, 0x04000200};
    for (int r = 0; r < 2; r++)
        for (int i = 0; i < 6; i++) kit::w32(kScreenList + 8 + 24 * r + 4 * i, rect[i]);
    // An 8 byte command in front, so the search has to step over something else before it reaches
    // the first rectangle at +8.
    kit::w32(kScreenList, 0xE7000000);  // another command first
    // Turns the second copy into a rectangle from x 200 to 300. That is wholly to the right of the
    // clip's edge at 100.
    kit::w32(kScreenList + 32, 0xE4000000u | 300u << 12 | 80u);
    kit::w32(kScreenList + 36, 0x07000000u | 200u << 12 | 0u);
    morva::TileClip clip;
    clip.start = kScreenList;
    clip.left = 8, clip.top = 4, clip.right = 100, clip.bottom = 100;
    // The end at +56 is 8 + 24 + 24 bytes. The answer counts changed rectangles, the cut one as
    // well as the cleared one.
    EXPECT_EQ(morva::clip_texture_rectangles(kit::rdram(), kScreenList, kScreenList + 56, clip), 2u);
    EXPECT_EQ(kit::r32(kScreenList + 8), 0xE4000000u | 80u << 12 | 80u);
    // Only the upper left corner moves, from 0, 0 to the clip's 8, 4. The lower right corner at
    // 80, 80 is inside and stays, as the line before checks.
    EXPECT_EQ(kit::r32(kScreenList + 12), 0x07000000u | 8u << 12 | 4u);
    // s moves by 8 x 0x400 x 512 (+ 0x8000, to whole units): 0x40; t by (4 x 0x200 + 64) / 128 = 16.
    EXPECT_EQ(kit::r32(kScreenList + 20), 0x01000020u + (0x40u << 16) + 16u);
    // The rectangle outside is overwritten with zeros in place, all six words, so the commands
    // after it would keep their addresses.
    for (uint32_t i = 0; i < 24; i += 4) EXPECT_EQ(kit::r32(kScreenList + 32 + i), 0u);
    // A rectangle whose 24 bytes run past the end is left alone.
    for (int i = 0; i < 6; i++) kit::w32(kScreenList + 0x100 + 4 * i, rect[i]);
    EXPECT_EQ(morva::clip_texture_rectangles(kit::rdram(), kScreenList + 0x100, kScreenList + 0x110, clip), 0u);
    EXPECT_EQ(kit::r32(kScreenList + 0x104), rect[1]);
}

TEST_F(ScreensTest, TitleCardBrandingAndTheVersionsPanel) {
    kit::wf32(0x800E49A0, 2.0f);
    kit::wf32(0x800E49A4, 2.0f);
    g_settings.aspect_mode = 0;
    g_settings.redrawn_art = false;
    uint32_t end = morva::morva_title_branding(kit::rdram(), &ctx_, kScreenList, 10, 20, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(drawn_, (std::vector<std::string>{"velmaran 59,159", "credit 340,432"}));
    EXPECT_EQ(end, kScreenList + 16);
    // Wide: the credit inside the right-edge blocks.
    g_settings.aspect_mode = 1;
    drawn_.clear();
    end = morva::morva_title_branding(kit::rdram(), &ctx_, kScreenList, 10, 20, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(end, kScreenList + 16 + 40 + 16 + 24);
    // The edge block begins at +8, behind the 8 bytes of the first picture, with the same first
    // word as the portrait bar's opening block.
    EXPECT_EQ(kit::r32(kScreenList + 8), 0xE0525464u);
    // Redrawn art and Morva Plus: the badge, no "velmaran".
    g_settings.redrawn_art = true;
    g_settings.rom_patch = 2;
    drawn_.clear();
    morva::morva_title_branding(kit::rdram(), &ctx_, kScreenList, 0, 0, 1, 1, 0xFFFFFF80);
    EXPECT_EQ(drawn_[0], "edition_plus 61,143");
    // The fake draw writes nothing, so this word comes from the branding itself: the colour given
    // as last argument, with its low byte 0x80 kept.
    EXPECT_EQ(kit::r32(kScreenList + 4), 0xFFFFFF80u);

    // C-up opens the panel once per press, and only while it is closed.
    const auto press = [&](bool held) {
        // One call stands for one frame, with C-up held or not. A press is the change from not
        // held to held between two calls.
        s_c_up = held;
        morva::morva_title_branding(kit::rdram(), &ctx_, kScreenList, 0, 0, 1, 1, 0xFFFFFFFF);
    };
    s_opened.clear();
    // The first call opens the panel and the second is the same press. On the next line the button
    // is released and pressed anew, but the panel is open by then, so only one choice is logged.
    press(true), press(true);
    press(false), press(true), press(true);
    EXPECT_EQ(s_opened, (std::vector<int>{2}));
    EXPECT_TRUE(s_blocked);
    s_panel_open = false;
    press(false), press(true);
    EXPECT_EQ(s_opened, (std::vector<int>{2, 2}));
}

TEST_F(ScreensTest, HeldAtTheFirstCallOpensNothing) {
    // Held before the branding has ever seen the button up, so there is no change to count as a
    // press.
    s_c_up = true;
    morva::morva_title_branding(kit::rdram(), &ctx_, kScreenList, 0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_TRUE(s_opened.empty());
}

TEST_F(ScreensTest, PortraitBarAtTheEdgesAndTheTextPalette) {
    // The opening block is ten words, 40 bytes, and the cursor comes back just behind them.
    EXPECT_EQ(game::hooks::hud::morva_portrait_edges_begin(kit::rdram(), kScreenList), kScreenList + 40);
    const uint32_t begin[10] = {0xE0525464, 0x10000064, 0x64000005, 0x01000000, 0, 0x3C0, 0x64000006, 0x00800800,
                                0xFA000000, 0xFA000000};
    for (int i = 0; i < 10; i++) EXPECT_EQ(kit::r32(kScreenList + 4 * i), begin[i]) << i;
    // The register carries the bits of a float. Between begin and end the shift adds 384 to it, so
    // 16 becomes 400.
    ctx_.gpr[reg::a2] = bits(16.0f);
    game::hooks::hud::morva_portrait_edges_shift(kit::rdram(), &ctx_);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), bits(400.0f));
    EXPECT_EQ(game::hooks::hud::morva_portrait_edges_end(kit::rdram(), kScreenList + 40), kScreenList + 64);
    // The closing block's last word sets the right and bottom edges in quarter pixels, x 12 bits
    // above y: 640 x 4 = 0xA00 and 480 x 4 = 0x780, so 0xA00780.
    EXPECT_EQ(kit::r32(kScreenList + 60), (640u << 14 & 0xFFC000) | (480u << 2));
    // Closed: the shift and the end do nothing; a 4:3 picture opens nothing.
    ctx_.gpr[reg::a2] = bits(16.0f);
    game::hooks::hud::morva_portrait_edges_shift(kit::rdram(), &ctx_);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a2]), bits(16.0f));
    EXPECT_EQ(game::hooks::hud::morva_portrait_edges_end(kit::rdram(), kScreenList), kScreenList);
    g_settings.aspect_mode = 0;
    EXPECT_EQ(game::hooks::hud::morva_portrait_edges_begin(kit::rdram(), kScreenList), kScreenList);

    const uint32_t out = game_alloc(4);
    // The palette has three bytes a colour, red, green and blue, so colour 5 starts 15 bytes in.
    kit::w8(0x800E4B2C + 3 * 5, 10), kit::w8(0x800E4B2C + 3 * 5 + 1, 20), kit::w8(0x800E4B2C + 3 * 5 + 2, 30);
    game::hooks::widgets::morva_ui_palette_color(kit::rdram(), 5, out, out + 1, out + 2);
    EXPECT_EQ(kit::r8(out), 10);
    EXPECT_EQ(kit::r8(out + 2), 30);
    // The table still holds 10, 20, 30, so the white read below comes from the setting and not
    // from the palette.
    g_settings.hd_ui = true;
    game::hooks::widgets::morva_ui_palette_color(kit::rdram(), 5, out, out + 1, out + 2);
    EXPECT_EQ(kit::r8(out), 255);
    EXPECT_EQ(kit::r8(out + 1), 255);
    EXPECT_EQ(kit::r8(out + 2), 255);
}

TEST_F(ScreensTest, IntroSkipMarkFollowsTheSetting) {
    // A mark other than 0, so that both outcomes can be seen: kept with the setting off, set to 0
    // with it on.
    kit::w8(0x800D80A8, 3);
    g_settings.skip_intro = false;
    game::hooks::world::morva_intro_skip_mark(kit::rdram());
    EXPECT_EQ(kit::r8(0x800D80A8), 3);
    g_settings.skip_intro = true;
    game::hooks::world::morva_intro_skip_mark(kit::rdram());
    EXPECT_EQ(kit::r8(0x800D80A8), 0);
}

}  // namespace
