// The overlay pass: its close, the overscan borders, the order of the pieces, the flags it
// reads and clears, the size watch and the room check against the game's buffer.
#include "features/overlay/overlay_fixture.h"
#include "frame/hooks.h"
#include "memory/memory.h"

namespace {
using namespace overlaytest;

// Replaces the overlay's pieces with markers and checks what one pass appends to the display list
// and which flags it leaves behind. A marker leaves its number both in g_order and in the list, so
// the order of calls and the order of commands are checked separately. Each pass() starts at a
// given place in a buffer and returns the end after the closing commands, which lets a test choose
// how full the buffer is. SetUp empties g_order, and tests that compare a second frame clear it
// themselves.
std::vector<std::string> g_order;
// A piece that notes its name and appends one command naming its step.
template <uint32_t Step>
uint32_t marker(uint8_t* rdram, recomp_context*, uint32_t c) {
    g_order.push_back("draw " + std::to_string(Step));
    recomp::mem_u32(rdram, c) = 0xDE000000u | Step;
    recomp::mem_u32(rdram, c + 4) = 0;
    return c + 8;
}
// Stands for a piece that only updates state. It appends nothing, so g_order is the only trace of
// it.
template <uint32_t Step>
void step(uint8_t*, recomp_context*) {
    g_order.push_back("step " + std::to_string(Step));
}
float g_card_top = 0;
bool g_measured = false;
// This piece gets two more arguments than the others. They are kept so the test can see what the
// pass handed over, and then it acts as marker 11.
uint32_t combat_log(uint8_t* rdram, recomp_context* ctx, uint32_t c, float card_top, bool measured) {
    g_card_top = card_top;
    g_measured = measured;
    return marker<11>(rdram, ctx, c);
}

class PassTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        g_order.clear();
    }
    // The numbers rise in the order the pass must call the pieces. 2, 4 and 5 are left out because
    // nothing is planted for them here.
    void plant_every_piece() {
        morva::OverlayPieces& p = morva::overlay_pieces();
        p.fit_button_glyphs = step<1>;
        p.draw_fast_forward_mark = marker<3>;
        p.draw_treasure_sparkle = marker<6>;
        p.update_portrait_states = step<7>;
        p.draw_field_hud = marker<8>;
        p.draw_conversation_prompts = marker<9>;
        p.log_combat_moves = step<10>;
        p.draw_combat_log_lines = combat_log;
        p.draw_combat_hud = marker<12>;
        p.draw_options_overlay = marker<13>;
        p.draw_fps_counter = marker<14>;
        p.draw_notices = marker<15>;
    }
};

TEST_F(PassTest, EmptyPiecesCloseTheListInSixteenBytesAndHandBackItsEnd) {
    const uint32_t start = kDl0 + 1000;
    // The close is two commands of 8 bytes, the full sync and the end of the list.
    EXPECT_EQ(pass(start), start + 16);
    EXPECT_EQ(commands(start, 2), (Commands{{0xE9000000, 0}, {0xDF000000, 0}}));
}

TEST_F(PassTest, OverscanBordersAreFourBlackBandsSixteenWideOnlyAtWidth320) {
    struct Case {
        uint16_t width, height;
        uint32_t band;
    };
    // 321 shows that the narrow band depends on a width of exactly 320 and not on small widths in
    // general.
    for (const Case c : {Case{320, 240, 16}, Case{640, 480, 20}, Case{321, 240, 20}}) {
        SCOPED_TRACE(c.width);
        morva::reset_overlay();
        g_borders = true;
        kit::w16(game::mem::gfx_width, c.width);
        kit::w16(game::mem::gfx_height, c.height);
        const uint32_t w = c.width, h = c.height, b = c.band;
        // Packs a fill rectangle: coordinates have two fraction bits, x starting at bit 12 and y
        // at bit 0, with the lower right corner in the first word. That corner is inclusive, so a
        // band of 16 ends at 15, and at 320 by 240 the right band runs from 304 to 319.
        auto fill = [](uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
            return std::make_pair(0xF6000000u | lrx << 14 | lry << 2, ulx << 14 | uly << 2);
        };
        // Eight commands for the borders take 64 bytes and the close 16.
        EXPECT_EQ(pass(kDl0), kDl0 + 80);
        EXPECT_EQ(commands(kDl0, 10), (Commands{{0xE7000000, 0},
                                               {0xE3000A01, 0x00300000},
                                               {0xE200001C, 0},
                                               {0xF7000000, 0},
                                               fill(0, 0, b - 1, h - 1),
                                               fill(0, 0, w - 1, 11),
                                               fill(w - b, 0, w - 1, h - 1),
                                               fill(0, h - 12, w - 1, h - 1),
                                               {0xE9000000, 0},
                                               {0xDF000000, 0}}));
    }
}

TEST_F(PassTest, PiecesRunInTheirOrderAndTheFlagsAreReadAndCleared) {
    plant_every_piece();
    morva::OverlayState& s = morva::overlay_state();
    s.combat_overlay_on = true;
    s.card_top = 123.5f;
    s.combat_menu_measured = true;
    s.sky_fill_row = 77;
    s.frame_string_cursor = 0x80FA0123;
    s.popup_drawn = s.menu_root_drawn = true;
    const uint32_t end = pass(kDl0);
    EXPECT_EQ(g_order, (std::vector<std::string>{"step 1", "draw 3", "draw 6", "step 7", "draw 8", "draw 9", "step 10",
                                                 "draw 11", "draw 12", "draw 13", "draw 14", "draw 15"}));
    // Nine pieces draw 8 bytes each; steps 1, 7 and 10 add nothing to the list.
    ASSERT_EQ(end, kDl0 + 9 * 8 + 16);
    const uint32_t steps[] = {3, 6, 8, 9, 11, 12, 13, 14, 15};
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(kit::r32(kDl0 + 8 * i), 0xDE000000u | steps[i]) << i;
    EXPECT_EQ(g_card_top, 123.5f);
    EXPECT_TRUE(g_measured);
    EXPECT_EQ(g_sky_rows, (std::vector<int32_t>{77}));
    // The row is used for one frame only. Back at -1, the next pass reports no horizon unless the
    // game sets the row again.
    EXPECT_EQ(s.sky_fill_row, -1);
    EXPECT_EQ(s.frame_string_cursor, game::mem::frame_area);
    EXPECT_FALSE(s.combat_menu_measured);
    EXPECT_FALSE(s.popup_drawn || s.menu_root_drawn || s.field_hud_drawn);
    EXPECT_EQ(s.frame_count, 1u);
    EXPECT_EQ(s.game_context, &ctx_);

    // The next frame: the HUD was drawn under a pop-up, the fight is over, no horizon.
    g_order.clear();
    // A field HUD already drawn this frame makes the pass skip piece 8, and the end of the fight
    // drops 10 and 11. Piece 12 still runs.
    s.field_hud_drawn = true;
    s.combat_overlay_on = false;
    pass(kDl0);
    EXPECT_EQ(g_order, (std::vector<std::string>{"step 1", "draw 3", "draw 6", "step 7", "draw 9", "draw 12", "draw 13",
                                                 "draw 14", "draw 15"}));
    EXPECT_EQ(g_sky_rows, (std::vector<int32_t>{77, -1}));
    EXPECT_FALSE(s.field_hud_drawn);
    EXPECT_EQ(s.frame_count, 2u);
}

TEST_F(PassTest, SizeWatchReportsEachNewPeakAboveThreeQuartersOfTheGamesBuffer) {
    // 0x70000 is 458752 bytes, so even the 420000 case has room to close and only the size report
    // is tested.
    kit::w32(game::mem::gfx_dl_size, 0x70000);  // a buffer larger than the enlarged one
    struct Case {
        uint32_t size;  // after the close
        const char* line;
    };
    // The game's own size is 204800, so reports start above 153600. 160000 is 78% of it and 39% of
    // the enlarged 409600. 155000 is over the mark but below the peak, and the second 160000 only
    // equals it, so both stay silent.
    const Case cases[] = {
        {150000, ""},
        {160000, "Display list: 160000 bytes, 78% of the game's own size, 39% of this one's\n"},
        {155000, ""},
        {160000, ""},
        {420000, "Display list: 420000 bytes, 205% of the game's own size, 102% of this one's: PAST ITS END\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        testing::internal::CaptureStderr();
        // The pass begins 16 bytes early, so that the list ends at the case's size once it is
        // closed.
        pass(kDl0 + c.size - 16);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    EXPECT_EQ(morva::overlay_state().display_list_peak, 420000u);
    EXPECT_EQ(kit::r8(0x800D8074), 0u);
}

TEST_F(PassTest, SecondBufferIsMeasuredFromItsOwnStart) {
    // Index 1 selects the second buffer. Measuring from the first one's start would add the
    // distance between the two to the size.
    kit::w8(game::mem::gfx_frame_index, 1);
    testing::internal::CaptureStderr();
    pass(kDl1 + 160000 - 16);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("160000 bytes"), std::string::npos);
}

TEST_F(PassTest, WithoutRoomTheOverlayDropsItsDrawingAndStillClosesInsideTheBuffer) {
    plant_every_piece();
    g_borders = true;
    kit::w32(game::mem::gfx_dl_size, 204800);
    struct Case {
        uint32_t game_end;   // the game's list, from the buffer's start
        uint32_t close_at;   // where the close lands
        bool pieces_drawn;
    };
    // Eight pieces of 8 bytes and the 64 bytes of the borders when there is room.
    constexpr uint32_t kRoom = morva::overlay_piece_room, kLastFit = 204800 - kRoom - 16 - 7 * 8;
    // One byte past the last fit, only the eighth piece lacks room, yet the close lands at the
    // game's own end: the seven already drawn are given up too. A list that ran past the end is
    // closed 16 bytes before it.
    const Case cases[] = {
        {1000, 1000 + 8 * 8 + 64, true},
        {kLastFit, kLastFit + 8 * 8 + 64, true},
        {kLastFit + 1, kLastFit + 1, false},
        {204800 - kRoom - 15, 204800 - kRoom - 15, false},
        {204800 - 16, 204800 - 16, false},
        {204800 + 40, 204800 - 16, false},  // the game's own list already ran past the end
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_end);
        const uint32_t end = pass(kDl0 + c.game_end);
        EXPECT_EQ(end, kDl0 + c.close_at + 16);
        EXPECT_EQ(commands(kDl0 + c.close_at, 2), (Commands{{0xE9000000, 0}, {0xDF000000, 0}}));
        // The first piece writes 0xDE000003 at the game's end, so finding it there would mean that
        // dropped drawing was left in the list.
        if (!c.pieces_drawn) { EXPECT_NE(kit::r32(kDl0 + c.game_end), 0xDE000003u); }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "Display list: no room for the overlay at " + std::to_string(kLastFit + 1) +
                             " of 204800 bytes; its drawing is dropped\n";
    // First and last find agree when the text occurs once: four cases lack room, but only the
    // first is reported, with its own offset.
    EXPECT_EQ(err.find("no room"), err.rfind("no room")) << err;
    EXPECT_NE(err.find(line), std::string::npos) << err;
}

TEST_F(PassTest, InstalledPassEndsTheFrameInPlaceOfTheGamesOwnClose) {
    // Installing comes first, as the call below reaches the pass through the frame hook. The 80
    // bytes are the borders and the close, so the game needn't add a close of its own.
    morva::install_overlay_hooks();
    g_borders = true;
    EXPECT_EQ(game::hooks::frame::frame_overlay(kit::rdram(), &ctx_, kDl0 + 8), kDl0 + 8 + 80);
}

}  // namespace
