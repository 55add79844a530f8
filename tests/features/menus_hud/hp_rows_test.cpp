// The hit-point bar's statistic rows and the tired mark, with doubles of the game's statistic
// and clipped text routines.
#include <bit>
#include <functional>

#include "menus_hud_fixture.h"

namespace mhtest {
namespace {

// Exercises the statistic rows drawn over the hit-point bar and the small tired mark, with the
// game's routines replaced by doubles that note each glyph. SetUp plants a bar with two children
// and a party whose member 2 has statistics. begin() hands the bar and its clip values to the
// hook, and morva_hp_bar_rows then draws from what that call left behind, so the rows need a fresh
// begin before them. The tired mark gets its place and size as arguments and needs neither begin()
// nor the bar.
class HpRowsTest : public MenusHudTest {
protected:
    uint32_t bar = 0, a = 0, b = 0, party = 0, stats = 0;
    // Keyed by statistic index: 3, 5 and 6 are the END, STA and VIG rows. Another index would read
    // as 0, because operator[] inserts a zero entry.
    std::map<uint32_t, int32_t> current{{3, 12}, {5, -2}, {6, 7}}, base{{3, 14}, {5, 9}, {6, 7}};
    struct Drawn {
        char c;
        int32_t x, y;
        std::vector<uint32_t> clip;
        float sx, sy;
        uint32_t colour;
    };
    std::vector<Drawn> drawn;

    void SetUp() override {
        MenusHudTest::SetUp();
        bar = game_alloc(0x100), a = game_alloc(0x100), b = game_alloc(0x100);
        kit::w32(bar + 0x80, a);
        kit::w32(bar + 0x8C, b);
        // Child A sits at (40, 100) with alpha 200, and the expected row positions count from
        // there. The alpha returns as 0xC8, the last byte of the expected text colour.
        kit::w16(a + 0x60, 40);
        kit::w16(a + 0x62, 100);
        kit::w8(a + 0x5B, 200);
        party = game_alloc(16);
        kit::w32(0x800D9684, party);
        const uint32_t member = game_alloc(0x40);
        stats = game_alloc(0x20);
        kit::w32(member + 0x18, stats);
        // Offset 8 is slot 2 of the party's pointers, so it has to agree with the shown member
        // index written on the next line.
        kit::w32(party + 8, member);
        kit::w8(0x800DE9F0, 2);
        rec->at(0x8007B4FC, "GetStat", 2, [this](uint8_t*, recomp_context* ctx) {
            return static_cast<uint32_t>(current[kit::arg_u32(ctx, 1)]);
        });
        rec->at(0x8007B4D0, "GetBaseStat", 2, [this](uint8_t*, recomp_context* ctx) {
            return static_cast<uint32_t>(base[kit::arg_u32(ctx, 1)]);
        });
        rec->at(0x800AA96C, "FontDrawClippedText", 11, [this](uint8_t*, recomp_context* ctx) {
            Drawn d;
            // Keeping the first character is enough because the rows send one glyph per call;
            // text_at_row joins them again.
            d.c = static_cast<char>(kit::r8(kit::arg_u32(ctx, 2)));
            d.x = static_cast<int32_t>(kit::arg_u32(ctx, 3));
            d.y = static_cast<int32_t>(kit::arg_u32(ctx, 4));
            for (int i = 5; i < 9; i++) d.clip.push_back(kit::arg_u32(ctx, i));
            d.sx = std::bit_cast<float>(kit::arg_u32(ctx, 9));
            d.sy = std::bit_cast<float>(kit::arg_u32(ctx, 10));
            // The colour is read from the font during the call, since the rows put the font's old
            // state back before they return.
            d.colour = kit::r32(kit::arg_u32(ctx, 0) + 0x1C);
            drawn.push_back(d);
            const uint32_t cell = kit::arg_u32(ctx, 1);
            // Moving the cursor cell on by 8 per call lets a test work out the end address from
            // the number of glyphs.
            kit::w32(cell, kit::r32(cell) + 8);
            return 0u;
        });
    }
    void begin() {
        recomp::set_gpr32(ctx(), reg::a0, bar);
        // The first clip values travel in a2 and a3, the other two on the stack at 0x10 and 0x14.
        // The high halves 0xABCD and 0x0001 are noise: the rows must pass on just 0x0011 and
        // 0x0033.
        recomp::set_gpr32(ctx(), reg::a2, 0xABCD0011);
        recomp::set_gpr32(ctx(), reg::a3, 0x22);
        const uint32_t sp = recomp::gpr32(ctx(), reg::sp);
        kit::w32(sp + 0x10, 0x00010033);
        kit::w32(sp + 0x14, 0x44);
        game::morva_hp_bar_begin(rdram(), ctx());
    }
    std::string text_at_row(int32_t y) const {
        std::string s;
        for (const Drawn& d : drawn)
            if (d.y == y) s += d.c;
        return s;
    }
};

TEST_F(HpRowsTest, ChildBIsLiftedAndTheRowsShowCurrentAndBaseValues) {
    begin();
    EXPECT_EQ(kit::r16(b + 0x62), 55u);
    EXPECT_EQ(kit::r16(b + 0x68), 55u);
    EXPECT_EQ(kit::r16(b + 0x6A), 65u);
    const uint32_t font_before = kit::r32(kFont + 0x1C);
    const uint32_t end = mh::morva_hp_bar_rows(rdram(), ctx(), 0x80200000);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(end, 0x80200000u + 8u * static_cast<uint32_t>(drawn.size()));
    // Rows at A.y - 15 + 7.5 r: 85, 92.5 -> 93 (rounded half away), 100.
    EXPECT_EQ(text_at_row(85), "END12 / 14");
    EXPECT_EQ(text_at_row(93), "STA0 / 9") << "-2 shows 0";
    EXPECT_EQ(text_at_row(100), "VIG7 / 7");
    // Labels start at A.x + 32; values end at A.x + 93 (advances at 0.75: 5 -> 4, 3 -> 2).
    EXPECT_EQ(drawn[0].x, 72);
    int32_t value_start = 0;
    // The label END contains no '1', so the first '1' in this row starts the value. It is expected
    // at 133 - 26 = 107.
    for (const Drawn& d : drawn)
        if (d.y == 85 && d.c == '1') {
            value_start = d.x;
            break;
        }
    // "12 / 14": five characters of advance 4 and two blanks of 3 x 0.75 + 0.3 -> 3 (2.55 rounds up).
    EXPECT_EQ(value_start, 133 - (5 * 4 + 2 * 3));
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.clip, (std::vector<uint32_t>{0x0011, 0x22, 0x0033, 0x44}));
        EXPECT_EQ(d.sx, 0.75f);
        EXPECT_EQ(d.sy, 0.75f);
        EXPECT_EQ(d.colour, 0x825050C8u);
    }
    EXPECT_EQ(kit::r32(kFont + 0x1C), font_before) << "the font's state put back";
    // Used once: the next call without a begin draws nothing.
    drawn.clear();
    EXPECT_EQ(mh::morva_hp_bar_rows(rdram(), ctx(), 0x80200000), 0x80200000u);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(HpRowsTest, NothingAtAlphaZeroForMemberFourOrWithoutRecords) {
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    // The lambdas reach a, bar and party through the fixture when they run, so they change the
    // records planted by the latest SetUp and not those of an earlier case.
    const std::vector<Case> cases{
        {"alpha 0", [&] { kit::w8(a + 0x5B, 0); }},
        {"member 4", [&] { kit::w8(0x800DE9F0, 4); }},
        {"no statistics", [&] { kit::w32(kit::r32(party + 8) + 0x18, 0); }},
        {"no font", [&] { kit::w32(kFontWord, 0x80000001); }},
        {"no child A", [&] { kit::w32(bar + 0x80, 0); }},
    };
    for (const Case& c : cases) {
        // Planting afresh keeps one case's damage out of the next. The change must come before
        // begin(), which reads the bar.
        SetUp();
        c.set();
        begin();
        EXPECT_EQ(mh::morva_hp_bar_rows(rdram(), ctx(), 0x80200000), 0x80200000u) << c.what;
        EXPECT_TRUE(drawn.empty()) << c.what;
        rec.reset();
        mh::reset_menus_hud();
    }
}

TEST_F(HpRowsTest, TheTiredMarkStaysTwoMarginsInsideTheFrameAtAnyScale) {
    rec->at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
    struct Pen {
        int32_t x, y;
        float scale;
        uint32_t colour;
    };
    std::vector<Pen> pens;
    rec->at(0x800AA6E8, "FontDrawText", 7, [&pens](uint8_t*, recomp_context* ctx) {
        pens.push_back({static_cast<int32_t>(kit::arg_u32(ctx, 3)), static_cast<int32_t>(kit::arg_u32(ctx, 4)),
                        std::bit_cast<float>(kit::arg_u32(ctx, 5)), kit::r32(kit::arg_u32(ctx, 0) + 0x1C)});
        return 0u;
    });
    const uint32_t font_before = kit::r32(kFont + 0x1C);
    for (const float unit : {1.0f, 2.0f, 4.0f}) {
        pens.clear();
        const float margin = 1.5f * unit, x = 100, width = 46 * unit;
        mh::draw_tired_mark(rdram(), ctx(), 0x80200000, x, 50, width, margin, unit);
        ASSERT_EQ(pens.size(), 4u) << unit;
        // The advance is rounded to whole pixels: 2.8 gives 3 at unit 1, 5.3 gives 5 at unit 2,
        // and 10.3 gives 10 at unit 4.
        const int32_t advance = std::max(1, static_cast<int32_t>(std::lround(5 * 0.5f * unit + 0.3f)));
        // The shadow first, then the mark; its right edge 2 x margin inside the frame.
        EXPECT_EQ(pens[0].colour, 0x101830C8u);
        EXPECT_EQ(pens[2].colour, 0x9CCBFFFFu);
        EXPECT_EQ(pens[2].scale, 0.5f * unit);
        // The last glyph's x plus its advance is the mark's right edge. At unit 1 that is 100 + 46
        // - 3 = 143, with half a pixel allowed for rounding.
        EXPECT_NEAR(static_cast<float>(pens[3].x + advance), x + width - 2 * margin, 0.5f) << unit;
        EXPECT_NEAR(static_cast<float>(pens[2].y), 50 + 1.2f * unit, 0.5f) << unit;
    }
    EXPECT_EQ(kit::r32(kFont + 0x1C), font_before);
    kit::w32(kFontWord, 0);
    EXPECT_EQ(mh::draw_tired_mark(rdram(), ctx(), 0x80200000, 100, 50, 46, 1, 1), 0x80200000u);
}

}  // namespace
}  // namespace mhtest
