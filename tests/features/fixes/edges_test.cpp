// HUD pieces at the screen edges, the display-list room, and the wide-picture view cones.
#include <cmath>

#include "fixes_fixture.h"
#include "frame/hooks.h"
#include "video/hooks.h"
#include "combat_screens/hooks.h"
#include "hud/hooks.h"
#include "world/hooks.h"

namespace {

using namespace fixtest;

// Calls the hooks directly on planted game memory and checks the returned cursor, the words
// written and the registers left behind. The edge hooks work in pairs: a begin writes a 40-byte
// align block at the display-list cursor and returns the cursor past it, and its end writes a
// 24-byte reset only if that begin wrote something. That open state lives in the hooks between
// calls, so a test has to close what it opens before it counts on a fresh begin. The remaining
// tests check sizes, angles and ranges that depend on the settings or on the game's own values.
constexpr uint32_t kEdgeList = 0x804C0000, kEdgePanel = 0x804A0000, kEdgeWidgets = 0x804A1000;
// The two align blocks share their first seven words; only the last three choose the side.
constexpr uint32_t kAlignLeft[10] = {0xE0525464, 0x10000064, 0x64000005, 0x01000000, 0, 0x3C0, 0x64000006, 0, 0, 0};
constexpr uint32_t kAlignRight[10] = {0xE0525464, 0x10000064, 0x64000005, 0x01000000, 0,
                                      0x3C0,      0x64000006, 0x00400400, 0xFB000000, 0xFB000000};

// Starts every test on a 16:9 picture over a 640 x 480 screen; tests that need another shape
// change g_settings afterwards, since the hooks read it through the service the base installs.
class EdgesTest : public FixesTest {
protected:
    void SetUp() override {
        FixesTest::SetUp();
        // The high half is filled with junk so that a hook letting it through into the scissor
        // would fail expect_reset.
        kit::w32(0x800D8068, 0xABCD0280);  // 640 in the low half
        kit::w32(0x800D806C, 0x000001E0);  // 480
        g_settings.aspect_mode = 1;
        g_settings.aspect_ratio = 16.0 / 9.0;
    }
    void expect_words(uint32_t at, const uint32_t* words, int n) {
        for (int i = 0; i < n; i++) EXPECT_EQ(kit::r32(at + 4 * i), words[i]) << "word " << i;
    }
    // The reset must end with a scissor over the whole screen, or later drawing would stay clipped
    // to the block's area.
    void expect_reset(uint32_t at) {
        // The scissor corner is in quarter pixels, x from bit 12 and y from bit 0: 640 x 4 = 0xA00
        // and 480 x 4 = 0x780 give 0x00A00780. Shifting by 14 does the multiplication by 4 and the
        // move to bit 12 at once.
        const uint32_t words[6] = {0x64000006, 0x00800800, 0, 0, 0xED000000, (640u << 14 & 0xFFC000) | (480u << 2)};
        expect_words(at, words, 6);
    }
    bool zero(uint32_t at, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; i += 4)
            if (kit::r32(at + i) != 0) return false;
        return true;
    }
};

TEST_F(EdgesTest, ShiftFollowsTheAspectAndMovesTheCombatPanels) {
    // With d = (240 x 16/9 - 320) / 2 = 53.33, the expected shift is 104 - d = 50.67.
    EXPECT_NEAR(morva::hud_edge_shift(), 50.6667f, 1e-3f);
    kit::w32(0x800E3160, kEdgePanel);
    for (uint32_t i = 0; i < 3; i++) {
        // The three widget pointers are not evenly spaced: they sit at 0x7C, 0x98 and 0x9C of the
        // panel.
        kit::w32(kEdgePanel + (i == 0 ? 0x7C : 0x94 + 4 * i), kEdgeWidgets + 0x100 * i);
        kit::w16(kEdgeWidgets + 0x100 * i + 0x60, static_cast<uint16_t>(10 + i));
    }
    game::hooks::combat_screens::morva_combat_panels_shift(kit::rdram(), &ctx_);
    // The stored x is a whole number, so 10 + 50.67 = 60.67 must be rounded to 61, not cut to 60.
    // The unshift then has to give back exactly 10, or the panels would creep a little with each
    // pair of calls.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(kit::r16(kEdgeWidgets + 0x100 * i + 0x60), 61 + i);
    game::hooks::combat_screens::morva_combat_panels_unshift(kit::rdram(), &ctx_);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(kit::r16(kEdgeWidgets + 0x100 * i + 0x60), 10 + i);

    // Wide enough that d reaches 104: nothing moves.
    g_settings.aspect_ratio = (2 * 104.0 + 320.0) / 240.0;
    EXPECT_EQ(morva::hud_edge_shift(), 0.0f);
    game::hooks::combat_screens::morva_combat_panels_shift(kit::rdram(), &ctx_);
    EXPECT_EQ(kit::r16(kEdgeWidgets + 0x60), 10);
    // The window's shape, and 2.4 while it is not known.
    g_settings.aspect_mode = 2;
    g_settings.window_aspect = 0;
    EXPECT_DOUBLE_EQ(morva::picture_aspect(g_settings), 2.4);
    g_settings.window_aspect = 1.5f;
    EXPECT_DOUBLE_EQ(morva::picture_aspect(g_settings), 1.5);
}

TEST_F(EdgesTest, NoBlockAnywhereOnA43PictureOrWithEdgesOff) {
    for (int c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        // Drops the wide settings from SetUp, so each case differs from the defaults by one
        // switch.
        g_settings = {};
        if (c == 0) g_settings.aspect_mode = 0;
        else g_settings.hud_at_edges = false;
        EXPECT_EQ(morva::hud_edge_shift(), 0.0f);
        // One cursor is threaded through all the pairs, so a single stray block from any of them
        // would leave it past kEdgeList at the end.
        uint32_t at = kEdgeList;
        at = game::hooks::hud::morva_hud_edges_begin(kit::rdram(), &ctx_, at, 1);
        at = game::hooks::hud::morva_hud_edges_end(kit::rdram(), &ctx_, at);
        at = game::hooks::combat_screens::morva_combat_edges_begin(kit::rdram(), &ctx_, at);
        at = game::hooks::combat_screens::morva_combat_edges_end(kit::rdram(), &ctx_, at);
        at = game::hooks::combat_screens::morva_bar_edges_begin(kit::rdram(), &ctx_, at, 200);
        at = game::hooks::combat_screens::morva_bar_edges_end(kit::rdram(), &ctx_, at);
        at = game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, kEdgeWidgets, at);
        at = game::hooks::combat_screens::morva_combat_frames(kit::rdram(), &ctx_, at);
        ctx_.gpr[reg::a0] = kEdgePanel;
        ctx_.gpr[reg::a1] = at;
        kit::w32(kEdgePanel, 1);
        // An x of 300 is right of the middle and would get a block on a wide picture.
        kit::wf32(kEdgePanel + 0x78, 300.0f);
        morva::morva_map_edges_begin(kit::rdram(), &ctx_);
        // The map's begin takes the piece in a0 and the cursor in a1, and hands the cursor back in
        // a1 instead of returning it.
        EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a1]), kEdgeList);
        at = morva::morva_map_edges_end(kit::rdram(), &ctx_, at);
        EXPECT_EQ(at, kEdgeList);
        EXPECT_TRUE(zero(kEdgeList, 0x100));
    }
}

TEST_F(EdgesTest, TheAlignAndResetBlocksWordForWord) {
    // Side 0 is left. The combat begin further down takes no side and aligns right.
    EXPECT_EQ(game::hooks::hud::morva_hud_edges_begin(kit::rdram(), &ctx_, kEdgeList, 0), kEdgeList + 40);
    expect_words(kEdgeList, kAlignLeft, 10);
    EXPECT_EQ(game::hooks::hud::morva_hud_edges_end(kit::rdram(), &ctx_, kEdgeList + 40), kEdgeList + 64);
    expect_reset(kEdgeList + 40);
    EXPECT_EQ(game::hooks::combat_screens::morva_combat_edges_begin(kit::rdram(), &ctx_, kEdgeList + 0x100), kEdgeList + 0x128);
    expect_words(kEdgeList + 0x100, kAlignRight, 10);
    EXPECT_EQ(game::hooks::combat_screens::morva_combat_edges_end(kit::rdram(), &ctx_, kEdgeList + 0x128), kEdgeList + 0x140);
    expect_reset(kEdgeList + 0x128);
    // An end with no begin writes nothing.
    EXPECT_EQ(game::hooks::combat_screens::morva_combat_edges_end(kit::rdram(), &ctx_, kEdgeList + 0x200), kEdgeList + 0x200);
}

// A map piece gets a block only when its x is past 160, and a piece at or left of the middle gets
// none at all. A bar gets a block either way, and 160 itself already counts as right.
TEST_F(EdgesTest, MapPiecesAndBarsChooseTheirSideAtTheMiddle) {
    const struct {
        float x;
        bool block;
    } map[] = {{160.0f, false}, {160.5f, true}};
    for (const auto& c : map) {
        SCOPED_TRACE(c.x);
        kit::w32(kEdgePanel, 1);
        kit::wf32(kEdgePanel + 0x78, c.x);
        ctx_.gpr[reg::a0] = kEdgePanel;
        ctx_.gpr[reg::a1] = kEdgeList;
        morva::morva_map_edges_begin(kit::rdram(), &ctx_);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.gpr[reg::a1]), c.block ? kEdgeList + 40 : kEdgeList);
        if (c.block) expect_words(kEdgeList, kAlignRight, 10);
        // The end is given the same cursor in both cases, so only the state kept from the begin
        // decides whether it advances.
        EXPECT_EQ(morva::morva_map_edges_end(kit::rdram(), &ctx_, kEdgeList + 40), c.block ? kEdgeList + 64 : kEdgeList + 40);
    }
    const struct {
        int32_t x;
        const uint32_t* block;
    } bars[] = {{159, kAlignLeft}, {160, kAlignRight}};
    for (const auto& c : bars) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(game::hooks::combat_screens::morva_bar_edges_begin(kit::rdram(), &ctx_, kEdgeList, c.x), kEdgeList + 40);
        expect_words(kEdgeList, c.block, 10);
        EXPECT_EQ(game::hooks::combat_screens::morva_bar_edges_end(kit::rdram(), &ctx_, kEdgeList + 40), kEdgeList + 64);
    }
}

TEST_F(EdgesTest, NestedFramesWriteTheBlocksOnlyForTheOutermost) {
    const uint32_t outer = kEdgeWidgets, inner = kEdgeWidgets + 0x100;
    kit::w16(outer + 0x60, 200);  // right side by its own x (no screen table)
    uint32_t at = game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, outer, kEdgeList);
    EXPECT_EQ(at, kEdgeList + 40);
    expect_words(kEdgeList, kAlignRight, 10);
    // The inner frame's own x is 0, which alone would mean the left side; inside an open frame it
    // must not write a second block.
    EXPECT_EQ(game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, inner, at), at);
    EXPECT_EQ(game::hooks::combat_screens::morva_combat_frames(kit::rdram(), &ctx_, at), at);  // the inner end: nothing
    EXPECT_EQ(game::hooks::combat_screens::morva_combat_frames(kit::rdram(), &ctx_, at), at + 24);
    expect_reset(at);
    // The stack is back at the bottom: the next frame is outermost again, its side from the
    // screen table's second table (x 20 there: left).
    const uint32_t table = game_alloc(48), second = game_alloc(48);
    kit::w32(0x800E3148, table);
    kit::w8(0x800E3144, 2);
    kit::w32(0x800E314C, second);
    // Record 1 of each table starts 24 bytes in. The widget's own x is still 200, so a left block
    // proves that the table's x of 20 wins over it.
    kit::w32(table + 24, outer);
    kit::w8(table + 24 + 0x10, 1);
    kit::w16(second + 24 + 4, 20);
    EXPECT_EQ(game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, outer, kEdgeList + 0x200), kEdgeList + 0x228);
    expect_words(kEdgeList + 0x200, kAlignLeft, 10);
    // More than 64 levels deep: the deeper calls do nothing and the ends keep the counter sane.
    for (int i = 0; i < 70; i++) game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, inner, kEdgeList);
    // The frame begun above is still open, so 71 begins meet 80 ends. The nine spare ends must not
    // take the depth below zero, or the next begin would not count as outermost and would write no
    // block.
    for (int i = 0; i < 80; i++) game::hooks::combat_screens::morva_combat_frames(kit::rdram(), &ctx_, kEdgeList + 0x300);
    EXPECT_EQ(game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, outer, kEdgeList + 0x400), kEdgeList + 0x428);
}

TEST_F(EdgesTest, DisplayListRoomIsFixedWhateverTheGameChose) {
    for (uint32_t own : {102400u, 204800u}) {
        testing::internal::CaptureStderr();
        // The size must not depend on the game's choice, and each call logs its line, so stderr is
        // captured anew on each pass.
        EXPECT_EQ(game::hooks::video::display_list_size(own), 409600u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Display lists: 2 x 409600 bytes (the game's own: " + std::to_string(own) + ")\n");
        // The limit is counted in 8-byte commands and has to match the room: 409600 / 8 = 51200.
        EXPECT_EQ(game::hooks::frame::command_limit(0, own / 8), 51200u);
    }
}

TEST_F(EdgesTest, ViewConesKeepTheGamesValuesOn43AndWidenOn169) {
    const auto run = [&] {
        game::hooks::world::morva_view_cone_a(kit::rdram(), &ctx_);
        game::hooks::world::morva_view_cone_b(kit::rdram(), &ctx_);
        // Cones a and b are read before c runs, because c puts its own result in the same register
        // as a.
        const float a = ctx_.fpr[24].fl, b = ctx_.fpr[20].fl;
        game::hooks::world::morva_view_cone_c(kit::rdram(), &ctx_);
        return std::array<float, 4>{a, b, ctx_.fpr[24].fl, ctx_.fpr[22].fl};
    };
    g_settings.aspect_mode = 0;
    auto v = run();
    EXPECT_NEAR(v[0], std::cos(42.5 * M_PI / 180), 1e-5);
    // Cone b is an angle in degrees, while the others are cosines.
    EXPECT_NEAR(v[1], 42.5f, 1e-3f);
    EXPECT_NEAR(v[2], std::cos(37.5 * M_PI / 180), 1e-5);
    EXPECT_NEAR(v[3], std::cos(42.5 * M_PI / 180), 1e-5);
    g_settings.aspect_mode = 1;
    v = run();
    // The tangent of the half angle is scaled by (16/9) / (4/3) = 4/3: atan(4/3 x tan 42.5°) =
    // 50.70°. Scaling the angle itself would give 56.67°.
    EXPECT_NEAR(v[1], 50.70f, 0.01f);
    EXPECT_NEAR(v[0], std::cos(v[1] * M_PI / 180), 1e-5);
    // 0.76730955 is tan 37.5°, so this cone widens by the same rule.
    EXPECT_NEAR(v[2], std::cos(std::atan(4.0 / 3.0 * 0.76730955)), 1e-5);
}

TEST_F(EdgesTest, MenuViewRangeBoundsAPanelWhenMenusAre43) {
    const uint32_t widget = game_alloc(0x80), record = game_alloc(0x40);
    kit::w32(widget + 0x40, record);
    kit::wf32(record + 0x2C, 27.0f);
    const uint32_t sp = static_cast<uint32_t>(ctx_.gpr[reg::sp]);
    const auto run = [&] {
        ctx_.gpr[reg::s0] = widget;
        ctx_.gpr[reg::a2] = 0;
        // The hook changes a2 and the stack word at sp + 0x10 in place; both are set again before
        // each run, so 0 and 1000 coming back means it left them alone.
        kit::w32(sp + 0x10, 1000);
        morva::morva_menu_view_range(kit::rdram(), &ctx_);
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(ctx_.gpr[reg::a2]), kit::r32(sp + 0x10));
    };
    EXPECT_EQ(run(), (std::pair<int32_t, int32_t>(43, 875)));  // 42.9, and 53 x 11 + 292.3 rounded
    g_settings.menus_4_3 = false;
    EXPECT_EQ(run(), (std::pair<int32_t, int32_t>(0, 1000)));
}

}  // namespace
