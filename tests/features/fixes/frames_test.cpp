// Combat frame decorations: frame pictures, glows, bars, the tired marker and the target pulse.
#include <cstdlib>

#include "fixes_fixture.h"
#include "combat_screens/hooks.h"

namespace {

using namespace fixtest;

constexpr uint32_t kFrameList = 0x804C0000;

// One solid rectangle read back from the list. The edges are in quarter pixels, as the rectangle
// command holds them, so x 103 reads as 412.
struct Fill {
    uint32_t colour, l, t, r, b;
};
struct Art {
    int index;
    float x, y, sx, sy;
};

// Plants one combatant with its widget in game memory, replaces the drawing services with ones
// that record, and runs a frame through draw(). Solid rectangles are read back from the command
// list, pictures arrive in art_, and tired markers are counted in s_tired. The service lambdas
// capture nothing, so what they share with a test sits in static members, which SetUp() resets.
class FramesTest : public FixesTest {
protected:
    static inline std::vector<Art>* s_art = nullptr;
    static inline int s_tired = 0;
    static inline double s_now = 0;
    static inline uint32_t s_hp = 0, s_max = 0, s_stamina = 0;
    std::vector<Art> art_;
    kit::Recorder rec_;
    uint32_t combat_ = 0, table_ = 0, second_ = 0, widget_ = 0, character_ = 0, stats_ = 0, colour_ = 0;

    void SetUp() override {
        FixesTest::SetUp();
        s_art = &art_;
        s_tired = 0;
        s_now = 0;
        morva::FixesServices s = morva::fixes_services();
        s.find_ui_art = [](uint8_t*, const char* name) {
            const std::string n = name;
            return n == "frame_party" ? 1 : n == "frame_enemy" ? 2 : n == "frame_glow" ? 3 : -1;
        };
        // Returns the cursor unmoved, so a picture leaves no commands in the list and draw() sees
        // the rectangles alone.
        s.draw_ui_art = [](uint8_t*, recomp_context*, uint32_t cursor, int index, float x, float y, float sx, float sy) {
            s_art->push_back({index, x, y, sx, sy});
            return cursor;
        };
        s.draw_tired_marker = [](uint8_t*, recomp_context*, uint32_t cursor, int, int, int, int, int, int, float, float) {
            s_tired++;
            return cursor;
        };
        s.seconds_now = [] { return s_now; };
        morva::set_fixes_services(s);
        g_settings.redrawn_art = true;
        rec_.at(0x8006E93C, "GetHP", 1, [](uint8_t*, recomp_context*) { return s_hp; });
        rec_.at(0x8006E8D4, "GetMaxHP", 1, [](uint8_t*, recomp_context*) { return s_max; });
        rec_.at(0x8007B4FC, "GetStat", 2, [](uint8_t*, recomp_context*) { return s_stamina; });
        // Writes the bytes 10 20 30 40 (hex) as the colour. The bar is expected as 0x102030FF, so
        // this alpha of 0x40 must not reach it.
        rec_.at(0x80085A80, "GetHealthColour", 2, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t out = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0; i < 4; i++) recomp::mem_u8(rdram, out + i) = static_cast<uint8_t>(0x10 * (i + 1));
            return out;
        });
        rec_.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });

        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        combat_ = game_alloc(0x5400);
        table_ = game_alloc(24);
        second_ = game_alloc(24);
        widget_ = game_alloc(0x80);
        character_ = game_alloc(0x40);
        stats_ = game_alloc(0x20);
        colour_ = game_alloc(0x60);
        kit::w32(0x800E0BF0, combat_);
        kit::w32(0x800E3148, table_);
        kit::w8(0x800E3144, 1);
        kit::w32(0x800E314C, second_);
        kit::w32(table_, widget_);
        // The combatant's number is 2: word 2 of a table of words lies 2 x 4 = 8 bytes in, which
        // is the + 8 used with combat_ below and in the pulse test.
        kit::w8(table_ + 0x0A, 2);
        kit::w32(table_ + 0x0C, 1);
        kit::w8(table_ + 0x10, 0);
        kit::w32(second_, colour_);
        kit::w16(widget_ + 0x60, 100);
        kit::w16(widget_ + 0x62, 50);
        kit::w16(widget_ + 0x74, 46);
        kit::w16(widget_ + 0x72, 46);
        kit::w32(widget_ + 0x6C, widget_);
        kit::w32(widget_ + 0x7C, 1);
        const uint32_t combatant = game_alloc(0x50);
        kit::w32(combat_ + 0x52D0 + 8, combatant);
        kit::w32(combatant + 0x40, character_);
        kit::w32(character_ + 0x18, stats_);
        kit::w8(stats_ + 5, 10);
        s_hp = 30, s_max = 30, s_stamina = 10;
    }
    void TearDown() override {
        // The variable belongs to the process and would reach later tests; removing it here also
        // covers a test that an ASSERT ended early.
        unsetenv("MORVA_TIRED_TEST");
        FixesTest::TearDown();
    }
    // One frame drawn: the fills written after each list B.
    std::vector<Fill> draw() {
        // Pictures are those of the latest frame, whereas s_tired keeps counting from one draw()
        // to the next.
        art_.clear();
        uint32_t at = game::hooks::combat_screens::morva_frame_edges_begin(kit::rdram(), &ctx_, widget_, kFrameList);
        const uint32_t start = at;
        end_ = game::hooks::combat_screens::morva_combat_frames(kit::rdram(), &ctx_, at);
        std::vector<Fill> fills;
        for (uint32_t p = start; p < end_; p += 8) {
            // A rectangle counts when the command right before it sets the primitive colour, whose
            // second word, at p - 4, is then the fill's colour. The start + 8 bound keeps p - 8
            // inside the commands of this draw.
            if ((kit::r32(p) >> 24) == 0xF6 && p >= start + 8 && kit::r32(p - 8) == 0xFA000000u) {
                const uint32_t w0 = kit::r32(p), w1 = kit::r32(p + 4);
                fills.push_back({kit::r32(p - 4), (w1 >> 12) & 0xFFF, w1 & 0xFFF, (w0 >> 12) & 0xFFF, w0 & 0xFFF});
            }
        }
        return fills;
    }
    uint32_t end_ = 0;
};

TEST_F(FramesTest, BarsFollowHitPointsAndStamina) {
    auto fills = draw();
    ASSERT_EQ(fills.size(), 5u);  // background, hit-point track and fill, stamina track and fill
    EXPECT_EQ(fills[0].colour, 0x000000B4u);
    EXPECT_EQ(fills[1].colour, 0x262626FFu);
    EXPECT_EQ(fills[2].colour, 0x102030FFu);  // the game's bar colour, opaque
    EXPECT_EQ(fills[2].r, fills[1].r);        // full
    EXPECT_EQ(fills[2].l, 412u);              // (100 + 1.5 x 2) x 4
    EXPECT_EQ(fills[4].colour, 0x4A9CFFFFu);
    // Half the hit points: half the track.
    s_hp = 15;
    fills = draw();
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills[2].r, (412u + fills[1].r) / 2);
    // None left: the track alone.
    s_hp = 0;
    fills = draw();
    // With no hit points the fill rectangle is left out, not drawn empty, so the stamina track
    // moves up from index 3 to 2 and shows the same grey as the track at 1.
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[1].colour, 0x262626FFu);
    EXPECT_EQ(fills[2].colour, 0x262626FFu);
    // Pictures: the glow first (its colour planted as red here), then the party frame.
    kit::w8(colour_ + 0x58, 200), kit::w8(colour_ + 0x5B, 100);
    draw();
    ASSERT_EQ(art_.size(), 2u);
    EXPECT_EQ(art_[0].index, 3);
    EXPECT_FLOAT_EQ(art_[0].x, 100 - 12);
    EXPECT_EQ(art_[1].index, 1);
    EXPECT_FLOAT_EQ(art_[1].y, 50 - 8);
    EXPECT_FLOAT_EQ(art_[1].sx, 2);
    // Redrawn art off: no pictures, no bars.
    g_settings.redrawn_art = false;
    EXPECT_TRUE(draw().empty());
    EXPECT_TRUE(art_.empty());
}

// Plain green glows even in fight state 1, plain red in state 0 but not in 1, 22 or 23. Equal red
// and green, a mostly blue colour and an alpha of 0 give no glow.
TEST_F(FramesTest, GlowByCombatantColourAndFightState) {
    const struct {
        uint8_t r, g, b, a, state;
        bool glow;
    } cases[] = {{200, 200, 0, 255, 0, false}, {200, 0, 0, 255, 0, true},  {200, 0, 0, 255, 1, false},
                 {200, 0, 0, 255, 22, false},  {200, 0, 0, 255, 23, false}, {200, 0, 0, 0, 0, false},
                 {30, 30, 200, 255, 0, false}, {0, 200, 0, 255, 1, true},   {150, 200, 0, 255, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(morva::combatant_glows(c.r, c.g, c.b, c.a, c.state), c.glow)
            << int(c.r) << "," << int(c.g) << "," << int(c.b) << " state " << int(c.state);
}

TEST_F(FramesTest, TiredMarkerForLivingCombatantsOnly) {
    s_stamina = 0;
    draw();
    EXPECT_EQ(s_tired, 1);
    s_stamina = 5;
    draw();
    EXPECT_EQ(s_tired, 1);
    // The variable brings the marker out although stamina is 5. It is set before the reset because
    // earlier draws already ran without it.
    setenv("MORVA_TIRED_TEST", "1", 1);
    morva::reset_fixes();
    draw();
    EXPECT_EQ(s_tired, 2);
    // The variable is still set, so the unchanged count shows that hit points of 0 outweigh it.
    s_hp = 0;
    draw();
    EXPECT_EQ(s_tired, 2);
}

TEST_F(FramesTest, TargetPulseFollowsTheClockInEveryMode) {
    // Without redrawn art there are no bars, so the five fills counted below belong to the pulse:
    // the inside first, then its edge.
    g_settings.redrawn_art = false;
    kit::w32(combat_ + 0x4EAC + 8, 1);
    // Alphas over one cycle: lowest at 0 s, highest at 0.45 s, back again at 0.9 s. At 0.45 s the
    // inside is 0xFFFFFF50, as 80 is 0x50, and the edge 0xFFFFFFFF.
    const struct {
        double t;
        uint32_t fill, edge;
    } cases[] = {{0.0, 0, 90}, {0.45, 80, 255}, {0.9, 0, 90}};
    for (const auto& c : cases) {
        s_now = c.t;
        const auto fills = draw();
        ASSERT_EQ(fills.size(), 5u) << c.t;
        EXPECT_EQ(fills[0].colour, 0xFFFFFF00u | c.fill);
        EXPECT_EQ(fills[1].colour, 0xFFFFFF00u | c.edge);
        EXPECT_EQ(fills[1].l, 396u);  // (100 - 1) x 4
    }
    // Fight states 1, 22, 23: no pulse; 10 and 11 read the second target table.
    for (uint8_t state : {1, 22, 23, 10}) {
        kit::w8(0x800D9454, state);
        EXPECT_TRUE(draw().empty()) << int(state);
    }
    // State 10 is still planted from the loop's last round, where the target in the first table
    // gave nothing; the same word of the second table brings the pulse back.
    kit::w32(combat_ + 0x4F54 + 8, 1);
    EXPECT_EQ(draw().size(), 5u);
}

TEST_F(FramesTest, SpriteModeAlphaListIsWhiteAtTheAlpha) {
    // Nine commands of 8 bytes make the 72. The last word holds the colour, white with the given
    // alpha in its low byte: 0xFFFFFF00 | 0x7F.
    const uint32_t end = morva::emit_sprite_mode_alpha(kit::rdram(), kFrameList, 0x7F);
    EXPECT_EQ(end, kFrameList + 72);
    const uint32_t words[18] = {0xE7000000, 0, 0xE3000A01, 0, 0xE3000C00, 0, 0xE3001001, 0, 0xE3001201, 0x2000,
                                0xE2001E01, 0, 0xE200001C, 0x00504240, 0xFC119623, 0xFF2FFFFF, 0xFA000000, 0xFFFFFF7F};
    for (int i = 0; i < 18; i++) EXPECT_EQ(kit::r32(kFrameList + 4 * i), words[i]) << i;
}

}  // namespace
