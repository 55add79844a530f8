// The front end inside the overlay: the kit draws the overlay's built-in pictures, and the
// frame's overlay pass runs the title's screens, hiding the game's title list under them.
#include "features/front_end/front_end_fixture.h"
#include "video/video.h"
#include "overlay/overlay.h"
#include "saves/saves.h"
#include "frame/hooks.h"
#include "memory/memory.h"

namespace fetest {
namespace {

class OverlayWiringTest : public FrontEndTest {
protected:
    static constexpr uint32_t kTitleList = 0x80460000;
    std::vector<uint32_t> list_alphas;  // every WidgetSetAlphaTree on the title list

    void SetUp() override {
        FrontEndTest::SetUp();
        morva::reset_overlay();
        morva::reset_ui_art_upload();
        morva::install_overlay_hooks();
        // The game's list buffers: this frame's list starts at kList.
        kit::w32(game::mem::gfx_dl_buffer, kList);
        kit::w32(game::mem::gfx_dl_buffer + 4, kList + 0x80000);
        kit::w8(game::mem::gfx_frame_index, 0);
        kit::w32(game::mem::gfx_dl_size, 409600);
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        rec->at(0x800B2928, "WidgetSetAlphaTree", 2, [this](uint8_t*, recomp_context* c) {
            if (kit::arg_u32(c, 0) == kTitleList) list_alphas.push_back(kit::arg_u32(c, 1));
            return 0u;
        });
        rec->at(0x80043C44, "TitleMenuChoose", 4);
    }
    void TearDown() override {
        game::hooks::reset();
        morva::reset_overlay();
        morva::reset_ui_art_upload();
        FrontEndTest::TearDown();
    }
    // The title box hook records the title list as the title builds its menu.
    void note_title_list() {
        recomp::set_gpr32(ctx(), reg::v1, kTitleList);
        game::morva_title_menu_box(rdram(), ctx());
        ASSERT_EQ(morva::title_menu(), kTitleList);
    }
    // One game frame: the pass at the end of the game's own drawing; the bytes it appended.
    uint32_t frame() { return game::hooks::frame::frame_overlay(rdram(), ctx(), kList + 0x100) - (kList + 0x100); }
};

TEST_F(OverlayWiringTest, TheKitFindsSizesAndDrawsTheOverlaysPictures) {
    const fe::UiArtTable& t = fe::ui_art_table();
    ASSERT_TRUE(t.find && t.size && t.draw);
    EXPECT_EQ(t.find("fast_forward"), 7);
    EXPECT_EQ(t.find("no such picture"), -1);
    EXPECT_EQ(t.find("hint_take"), morva::ui_art_index("hint_take"));
    g_script.keyboard = true;
    EXPECT_EQ(t.find("hint_take"), morva::ui_art_index("hint_take_k"));
    float w = 0, h = 0;
    ASSERT_TRUE(t.size(7, &w, &h));
    EXPECT_EQ(w, morva::ui_art(7).width);
    EXPECT_EQ(h, morva::ui_art(7).height);
    EXPECT_FALSE(t.size(-1, &w, &h));
    EXPECT_FALSE(t.size(morva::ui_art_count, &w, &h));

    // Drawn through the kit by name, stretched to twice its size: the pictures are put in game
    // memory by the first draw, and the rectangle loads the picture from its place there.
    EXPECT_EQ(morva::ui_art_address(7), 0u);
    const uint32_t end = fe::draw_ui_art_sized(rdram(), kList, "fast_forward", 10, 20, 2 * w, 2 * h, 1, 1);
    EXPECT_EQ(end, kList + 88);
    ASSERT_NE(morva::ui_art_address(7), 0u);
    EXPECT_EQ(kit::r32(kList + 8), 0xFD100000u | (morva::ui_art(7).width - 1u));
    EXPECT_EQ(kit::r32(kList + 12), morva::ui_art_address(7));
    EXPECT_EQ(kit::r32(kList + 80), 0xF1000000u);
    EXPECT_EQ(kit::r32(kList + 84), 512u << 16 | 512u);  // half a texel a pixel: twice the size
    EXPECT_EQ(fe::draw_ui_art_sized(rdram(), kList, "no such picture", 10, 20, 8, 8, 1, 1), kList);
}

TEST_F(OverlayWiringTest, ThePassDrawsTheRulesScreenOnlyWhileItIsOpen) {
    EXPECT_EQ(frame(), 16u);  // nothing open: the close alone
    EXPECT_TRUE(glyphs.empty());

    recomp::set_gpr32(ctx(), reg::a0, 0x80440000);
    recomp::set_gpr32(ctx(), reg::a1, 0x80450000);
    ASSERT_EQ(fe::open_new_game_rules(ctx()), 1u);
    const uint32_t appended = frame();
    EXPECT_GT(appended, 16u);
    EXPECT_EQ(fe::fair_play_screen().alpha, 60);  // one frame of its fade
    EXPECT_NE(drawn().find("Fair Play"), std::string::npos);
    EXPECT_FALSE(rec->calls_of("BeginImageDrawing").empty());
    // The list ends with the pass's close after the screen's drawing.
    EXPECT_EQ(kit::r32(kList + 0x100 + appended - 16), 0xE9000000u);
    EXPECT_EQ(kit::r32(kList + 0x100 + appended - 8), 0xDF000000u);
    EXPECT_TRUE(list_alphas.empty());  // the rules screen leaves the title list as it is

    // B on a full screen: it fades out and closes, and the pass draws nothing again.
    for (int i = 0; i < 4; i++) frame();
    g_script.buttons = game::mem::button::b;
    frame();
    g_script.buttons = 0;
    for (int i = 0; i < 8 && fe::fair_play_screen().open; i++) frame();
    ASSERT_EQ(fe::fair_play_screen().open, 0);
    glyphs.clear();
    EXPECT_EQ(frame(), 16u);
    EXPECT_TRUE(glyphs.empty());
}

TEST_F(OverlayWiringTest, TheTitleControlsScreenRunsEachFrameWithTheTitleListHidden) {
    note_title_list();
    static int s_frames = 0;
    s_frames = 0;
    fe::set_controls_page([](uint8_t*, recomp_context*, uint32_t& cursor, fe::ControlsPageHost& host, const fe::MenuInput&) {
        EXPECT_EQ(host.from_title, 1);
        kit::w32(cursor, 0xC0C0C0C0u);
        kit::w32(cursor + 4, static_cast<uint32_t>(s_frames));
        cursor += 8;
        return ++s_frames == 3;  // closes on its third frame
    });
    // "Controls" chosen on the title: the game's handler is answered by the edition.
    const uint32_t entry = game_alloc(0x80), data = game_alloc(16), text = game_alloc(16);
    kit::w32(entry + 0x40, data);
    kit::w32(data, text);
    recomp::copy_to_rdram(rdram(), text, reinterpret_cast<const uint8_t*>("Controls"), 9);
    recomp::set_gpr32(ctx(), reg::a1, entry);
    ASSERT_EQ(game::morva_title_choose(rdram(), ctx()), 1u);
    ASSERT_TRUE(fe::title_controls().open);

    EXPECT_EQ(frame(), 24u);
    EXPECT_EQ(kit::r32(kList + 0x100), 0xC0C0C0C0u);
    EXPECT_EQ(list_alphas, std::vector<uint32_t>{0});
    EXPECT_EQ(frame(), 24u);
    EXPECT_EQ(list_alphas, (std::vector<uint32_t>{0, 0}));
    // The page closes on its third frame: the list is shown again once, the input given back.
    EXPECT_EQ(frame(), 24u);
    EXPECT_FALSE(fe::title_controls().open);
    EXPECT_EQ(list_alphas, (std::vector<uint32_t>{0, 0, 255}));
    ASSERT_FALSE(g_script.blocked.empty());
    EXPECT_FALSE(g_script.blocked.back());
    EXPECT_EQ(frame(), 16u);
    EXPECT_EQ(list_alphas.size(), 3u);
    fe::set_controls_page(nullptr);
}

// The updates and achievements screens are drawn by the pass too: each stays open with the
// title's list hidden until B has faded it out.
TEST_F(OverlayWiringTest, UpdatesAndAchievementsStayOpenUntilClosed) {
    note_title_list();
    struct Case {
        const char* name;
        bool (*open)();
    };
    const Case cases[] = {
        {"Updates", [] { return fe::updates_screen().open; }},
        {"Achievements", [] { return fe::achievements_screen().open; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_script.blocked.clear();
        list_alphas.clear();
        const uint32_t entry = game_alloc(0x80), data = game_alloc(16), text = game_alloc(16);
        kit::w32(entry + 0x40, data);
        kit::w32(data, text);
        recomp::copy_to_rdram(rdram(), text, reinterpret_cast<const uint8_t*>(c.name), std::strlen(c.name) + 1);
        recomp::set_gpr32(ctx(), reg::a1, entry);
        ASSERT_EQ(game::morva_title_choose(rdram(), ctx()), 1u);
        for (int i = 0; i < 6; i++) frame();
        EXPECT_TRUE(c.open());
        ASSERT_FALSE(list_alphas.empty());
        EXPECT_EQ(list_alphas.front(), 0u);
        g_script.buttons = game::mem::button::b;
        frame();
        g_script.buttons = 0;
        for (int i = 0; i < 6; i++) frame();
        EXPECT_FALSE(c.open());
        EXPECT_EQ(list_alphas.back(), 255u);
        EXPECT_EQ(g_script.blocked, (std::vector<bool>{true, false}));
    }
}

// The Display screen is drawn by the pass: it stays open, with the title's list hidden,
// until B has faded it out.
TEST_F(OverlayWiringTest, DisplayScreenStaysOpenUntilClosed) {
    note_title_list();
    const char name[] = "Display";
    const uint32_t entry = game_alloc(0x80), data = game_alloc(16), text = game_alloc(16);
    kit::w32(entry + 0x40, data);
    kit::w32(data, text);
    recomp::copy_to_rdram(rdram(), text, reinterpret_cast<const uint8_t*>(name), sizeof name);
    recomp::set_gpr32(ctx(), reg::a1, entry);
    ASSERT_EQ(game::morva_title_choose(rdram(), ctx()), 1u);
    for (int i = 0; i < 6; i++) frame();
    EXPECT_TRUE(fe::display_screen().open);
    EXPECT_EQ(fe::display_screen().fade, 255);
    ASSERT_FALSE(list_alphas.empty());
    EXPECT_EQ(list_alphas.front(), 0u);
    g_script.buttons = game::mem::button::b;
    frame();
    g_script.buttons = 0;
    for (int i = 0; i < 6; i++) frame();
    EXPECT_FALSE(fe::display_screen().open);
    EXPECT_EQ(list_alphas.back(), 255u);
    EXPECT_EQ(g_script.blocked, (std::vector<bool>{true, false}));
}

TEST_F(OverlayWiringTest, ATitleGoneOrNeverRecordedLeavesItsListAlone) {
    static int s_frames = 0;
    s_frames = 0;
    fe::set_controls_page([](uint8_t*, recomp_context*, uint32_t&, fe::ControlsPageHost&, const fe::MenuInput&) {
        return ++s_frames == 2;
    });
    fe::title_controls().open = true;
    frame();  // no title list recorded
    EXPECT_TRUE(list_alphas.empty());
    note_title_list();
    kit::w32(kTitleWord, 0);  // the title screen went away: the screen closes at once
    frame();
    EXPECT_FALSE(fe::title_controls().open);
    EXPECT_TRUE(list_alphas.empty());
    fe::set_controls_page(nullptr);
}

}  // namespace
}  // namespace fetest
