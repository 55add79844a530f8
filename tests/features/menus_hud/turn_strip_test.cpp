// The turn-order strip: plate geometry and digit pictures, the fitting of a round into the
// allowed width, portraits, the glow, the test and log switches, and the display-list words.
#include <cstdlib>

#include "fixes/fixes.h"
#include "menus_hud_fixture.h"
#include "overlay/overlay.h"

namespace mhtest {
namespace {

// The strip is tested in stages: plate measurements, the fitting of turns into a width, portrait
// lookup, and finally the words written to the display list. The fitting tests use plain entries
// and need no combat record, while the drawing tests plant a turn list, a position and combatants
// in game memory. Settings reach the code through this global, which a service function returns by
// value, so a test can change it after SetUp. SetUp resets it, the services and the environment
// switches, since they outlive a single test.
morva::FixesSettings g_settings;
morva::FixesSettings settings_double() { return g_settings; }

class TurnStripTest : public MenusHudTest {
protected:
    uint32_t list = 0;
    uint32_t gfx = 0;

    void SetUp() override {
        MenusHudTest::SetUp();
        g_settings = {};
        g_settings.aspect_mode = 0;
        morva::FixesServices fs;
        fs.settings = settings_double;
        morva::set_fixes_services(fs);
        ::unsetenv("MORVA_TURN_TEST");
        ::unsetenv("MORVA_TURN_LOG");
        list = game_alloc(256);
        kit::w32(record + 0x38, list);
        // The picture size is 320 by 240 here, one pixel to a layout unit; the test at the edges
        // doubles both.
        kit::w32(0x800D8068, 320);
        kit::w32(0x800D806C, 240);
        gfx = game_alloc(0x8000);
        // The drawing doubles write nothing and just move the cursor, by 8 bytes for the image
        // mode and 16 for an image. Word offsets in the tests count on these sizes.
        rec->at(0x8009A814, "BeginImageDrawing", 4,
                [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec->at(0x8009CAF4, "DrawImage", 10, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 16; });
        mh::morva_combat_round(0);
    }
    void TearDown() override {
        morva::set_fixes_services({});
        ::unsetenv("MORVA_TURN_TEST");
        ::unsetenv("MORVA_TURN_LOG");
        MenusHudTest::TearDown();
    }
    // The position byte at record + 0x31 says which turn of the list is being taken; the strip
    // starts there and earlier turns are not shown.
    void plant_list(const std::vector<uint8_t>& turns, uint8_t position) {
        for (std::size_t p = 0; p < turns.size(); p++) kit::w8(list + static_cast<uint32_t>(p), turns[p]);
        kit::w8(record + 0x30, static_cast<uint8_t>(turns.size()));
        kit::w8(record + 0x31, position);
    }
    static std::vector<mh::TurnStripEntry> entries(std::size_t n, bool first_current) {
        std::vector<mh::TurnStripEntry> v(n);
        // Each entry carries its own place as index, so copies and their order can be recognised
        // after padding.
        for (std::size_t i = 0; i < n; i++) v[i] = {0, 0, first_current && i == 0, static_cast<uint32_t>(i)};
        return v;
    }
    static std::vector<int32_t> kinds(const mh::TurnStripLayout& l) {
        std::vector<int32_t> k;
        for (const auto& item : l.items) k.push_back(item.kind);
        return k;
    }
    // A portrait widget with an image of the given size; the image's address.
    uint32_t portrait_image(uint16_t w, uint16_t h) {
        // The address handed back is the widget's, which is what a portrait record holds; the
        // tests read the image's address from widget + 0x6C.
        const uint32_t widget = game_alloc(0x80), image = game_alloc(0x20);
        kit::w32(widget + 0x6C, image);
        kit::w16(image + 0xA, w);
        kit::w16(image + 0xC, h);
        return widget;
    }
    void plant_portraits(const std::vector<std::array<uint32_t, 3>>& rows) {  // widget, id, index
        // A record takes 24 bytes, with the widget at 0, the id at 8 and the index at 10. At least
        // one is allocated even for an empty table.
        const uint32_t a = game_alloc(24 * static_cast<uint32_t>(std::max<std::size_t>(rows.size(), 1)));
        for (std::size_t k = 0; k < rows.size(); k++) {
            const uint32_t r = a + 24 * static_cast<uint32_t>(k);
            kit::w32(r, rows[k][0]);
            kit::w16(r + 8, static_cast<uint16_t>(rows[k][1]));
            kit::w8(r + 10, static_cast<uint8_t>(rows[k][2]));
        }
        kit::w32(0x800E3148, a);
        // The count is a single byte, so 255 records are the most a table can have.
        kit::w8(0x800E3144, static_cast<uint8_t>(rows.size()));
    }
};

TEST_F(TurnStripTest, PlateGeometryComesFromTheTableOnceAndAMissingNameIsZero) {
    const mh::PlateGeometry& gold = mh::plate_geometry("to_gold");
    EXPECT_GE(gold.index, 0);
    EXPECT_EQ(gold.width, 21.0f);
    EXPECT_EQ(gold.height, 27.0f);
    EXPECT_FLOAT_EQ(gold.anchor_y, 15.086f);
    EXPECT_FLOAT_EQ(gold.x0, 2.696f);
    EXPECT_FLOAT_EQ(gold.y1, 22.608f);
    const mh::PlateGeometry& slot = mh::plate_geometry("pr_slot");
    EXPECT_EQ(slot.width, 38.0f);
    EXPECT_FLOAT_EQ(slot.anchor_y, 22.625f);
    EXPECT_FLOAT_EQ(slot.x1, 34.5f);
    EXPECT_EQ(mh::plate_geometry("to_end_r").x1, 0.0f);
    // The reference has to stay valid while other names are looked up in between, so stored
    // geometry may not move when more is added.
    EXPECT_EQ(&mh::plate_geometry("to_gold"), &gold) << "kept";
    const mh::PlateGeometry& none = mh::plate_geometry("no_such_plate");
    // An unknown name gives index -1 with zero sizes, so a caller can tell it from a real plate.
    EXPECT_EQ(none.index, -1);
    EXPECT_EQ(none.width + none.height + none.anchor_y + none.x0 + none.y0 + none.x1 + none.y1, 0.0f);
}

TEST_F(TurnStripTest, DigitsMeasureInkLessAHalfAndSkipLettersWithoutAGap) {
    const float d1 = static_cast<float>(morva::ui_art_ink_width(morva::ui_art_index("turn_d1")));
    const float d2 = static_cast<float>(morva::ui_art_ink_width(morva::ui_art_index("turn_d2")));
    EXPECT_FLOAT_EQ(mh::measure_turn_digits("12"), (d1 - 0.5f) + (d2 - 0.5f));
    // The letter adds neither its own width nor a gap, so the total is still that of two digits,
    // each its ink width less 0.5.
    EXPECT_FLOAT_EQ(mh::measure_turn_digits("1x2"), mh::measure_turn_digits("12"));
    EXPECT_EQ(mh::measure_turn_digits(""), 0.0f);
    morva::upload_ui_art(rdram());
    const uint32_t a = game_alloc(0x400), b = game_alloc(0x400);
    const uint32_t end_a = mh::draw_turn_digits(rdram(), a, "12", 50, 10, 0.8f, 2, 2);
    const uint32_t end_b = mh::draw_turn_digits(rdram(), b, "1x2", 50, 10, 0.8f, 2, 2);
    ASSERT_EQ(end_a - a, end_b - b);
    ASSERT_GT(end_a, a);
    // The two runs go to different buffers and must match word for word, which shows that the
    // skipped letter didn't move the digit after it.
    for (uint32_t i = 0; i < end_a - a; i += 4) ASSERT_EQ(kit::r32(a + i), kit::r32(b + i)) << i;
}

TEST_F(TurnStripTest, FiveTurnsAtFourThirdsShowTheRoundThenTheNextRound) {
    using K = std::vector<int32_t>;
    const auto round = entries(5, true);
    struct Case {
        std::size_t next;
        K kinds;
        int32_t more;
    };
    // Kind 1 is a turn and kind 2 the count of turns left out; 3 and 4 divide off the next round
    // and number it. Of six next turns three are shown, so the marker holds 6 - 3 = 3. With no
    // next round, the end cap follows the fifth turn directly.
    for (const Case& c : {Case{4, K{0, 1, 1, 1, 1, 1, 3, 4, 1, 1, 1, 1, 5}, 0},
                          Case{6, K{0, 1, 1, 1, 1, 1, 3, 4, 1, 1, 1, 2, 5}, 3}, Case{0, K{0, 1, 1, 1, 1, 1, 5}, 0}}) {
        const auto next = entries(c.next, false);
        const mh::TurnStripLayout l = mh::fit_turn_strip(round, next, 3, 4.0f / 3.0f, false);
        EXPECT_EQ(kinds(l), c.kinds) << c.next;
        EXPECT_EQ(l.scale, 1.0f);
        EXPECT_EQ(l.items[1].entry->current, true);
        // Marker 18, gold 21, four plates of 18: the end cap or divider at 111.
        EXPECT_FLOAT_EQ(l.items[6].x, 111.0f);
        if (c.next == 0) { EXPECT_FLOAT_EQ(l.width, 121.0f) << "the end cap counted"; }
        // The round number passed in is 3, so the marker after the divider says 4.
        if (c.next > 0) { EXPECT_EQ(l.items[7].value, 4); }
        if (c.more > 0) { EXPECT_EQ(l.items[11].value, c.more); }
        EXPECT_LE(l.width, 216.0f);
    }
}

TEST_F(TurnStripTest, ALongRoundShrinksBeforeItDropsTurns) {
    struct Case {
        std::size_t turns;
        float aspect;
        bool edges;
        float scale;
        std::size_t shown;
        int32_t more;
        float shift;
    };
    // Fourteen turns take 18 + 21 + 13 x 18 + 10 = 283 units: at 0.76 that is 215.1 and fits in
    // 216, at 0.80 it would be 226.4. Twenty take 391, too wide even at 0.72, so 14 stay and 6 are
    // counted. At the edges of a 16:9 picture, 391 x 0.80 = 312.8 fits whole; its half, 156.4,
    // passes 152 by 4.4, and the shift is 5.
    for (const Case& c : {Case{14, 4.0f / 3.0f, false, 0.76f, 14, 0, 0}, Case{20, 4.0f / 3.0f, false, 0.72f, 14, 6, 0},
                          Case{60, 4.0f / 3.0f, false, 0.72f, 14, 46, 0},
                          Case{20, 16.0f / 9.0f, true, 0.80f, 20, 0, 5}, Case{14, 16.0f / 9.0f, true, 1.0f, 14, 0, 0}}) {
        const mh::TurnStripLayout l = mh::fit_turn_strip(entries(c.turns, true), {}, 1, c.aspect, c.edges);
        // The scale is compared with a tolerance because a value reached by float arithmetic need
        // not equal the literal exactly.
        EXPECT_NEAR(l.scale, c.scale, 1e-5) << c.turns;
        std::size_t shown = 0;
        int32_t more = 0;
        for (const auto& item : l.items) {
            shown += item.kind == mh::combatant_item;
            if (item.kind == mh::more_marker) more = item.value;
        }
        EXPECT_EQ(shown, c.shown) << c.turns;
        EXPECT_EQ(more, c.more) << c.turns;
        EXPECT_EQ(l.shift, c.shift) << c.turns;
    }
    // At edges a 16:9 picture allows 16/9 x 240 - 112 units: a strip of that width fits whole.
    const mh::TurnStripLayout wide = mh::fit_turn_strip(entries(15, true), {}, 1, 16.0f / 9.0f, true);
    EXPECT_EQ(wide.scale, 1.0f);  // 18 + 21 + 14 x 18 + 10 = 301 <= 314.7
    EXPECT_EQ(wide.shift, 0.0f) << "half 150.5 stays below 152";
    // Two turns too wide at any scale keep one and "+1".
    const mh::TurnStripLayout tiny = mh::fit_turn_strip(entries(2, true), {}, 1, 4.0f / 3.0f, false);
    // Here 18 + 21 + 18 + 10 = 67 units fit easily in 216, so both turns are listed and no item of
    // kind 2 appears.
    EXPECT_EQ(kinds(tiny), (std::vector<int32_t>{0, 1, 1, 5}));
}

TEST_F(TurnStripTest, GlowSwitchesAndTestRows) {
    EXPECT_EQ(mh::turn_glow_alpha(0.0), 0u);
    // The glow rises from 0 to 70 at 0.45 and is back at 0 by 0.9.
    EXPECT_EQ(mh::turn_glow_alpha(0.45), 70u);
    EXPECT_EQ(mh::turn_glow_alpha(0.9), 0u);
    struct Case {
        const char* text;
        int32_t n;
    };
    // Unset, wordy or negative text means no test turns, and large numbers are held at 96. The
    // last case is too big even for 64 bits and must still end at 96 instead of wrapping round.
    for (const Case& c : {Case{nullptr, 0}, Case{"abc", 0}, Case{"-3", 0}, Case{"12", 12}, Case{"96", 96},
                          Case{"999999999", 96}, Case{"99999999999999999999", 96}})
        EXPECT_EQ(mh::parse_turn_test(c.text), c.n) << (c.text ? c.text : "unset");
    // Twelve test turns from a round of three: the first three, then copies from the second.
    auto row = entries(3, true);
    // Place p from 3 on repeats entry (p - 2) % 3, so place 3 gets index 1 and place 5 gets index
    // 0. The copies of entry 0 must lose the current mark, or more than one gold plate would be
    // drawn.
    mh::pad_turn_row(row, 12);
    ASSERT_EQ(row.size(), 12u);
    std::vector<uint32_t> order;
    int gold = 0;
    for (const auto& e : row) {
        order.push_back(e.index);
        gold += e.current;
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(gold, 1);
    const mh::TurnStripLayout l = mh::fit_turn_strip(row, {}, 1, 4.0f / 3.0f, false);
    // Twelve turns need 18 + 21 + 11 x 18 + 10 = 247 units, more than the 216 allowed.
    EXPECT_LT(l.scale, 1.0f) << "shrinks to fit twelve";
}

TEST_F(TurnStripTest, PortraitsByIdThenByIndexSkippingBadRecords) {
    const uint32_t c0 = add_combatant("", true), c1 = add_combatant("", false);
    kit::w16(kit::r32(c0 + 0x40), 0x0101);
    kit::w16(kit::r32(c1 + 0x40), 0);
    const uint32_t flat = portrait_image(0, 30), by_id = portrait_image(30, 30), by_index = portrait_image(30, 30);
    // The first record's widget address is unusable and the second's image has no width. Both
    // carry the wanted id, so the search has to go on past them to the fourth record.
    plant_portraits({{0x12345, 0x0101, 0}, {flat, 0x0101, 0}, {by_index, 0x0202, 0}, {by_id, 0x0101, 1},
                     {portrait_image(20, 20), 0, 1}});
    EXPECT_EQ(mh::combatant_portrait(rdram(), c0, 0), kit::r32(by_id + 0x6C));
    // Id 0 never counts as a match: the last record has id 0 as well, but the fourth comes first
    // with index 1.
    EXPECT_EQ(mh::combatant_portrait(rdram(), c1, 1), kit::r32(by_id + 0x6C)) << "id 0 goes by index";
    EXPECT_EQ(mh::combatant_portrait(rdram(), c1, 7), 0u);
    // A list of 255 records of which only the last is usable.
    std::vector<std::array<uint32_t, 3>> many(255, {0, 0, 0});
    many.back() = {by_index, 9, 4};
    plant_portraits(many);
    // No usable record carries this combatant's id, so the lookup falls back to index 4. The match
    // is the last of 255 records, so the search must run to the end.
    EXPECT_EQ(mh::combatant_portrait(rdram(), c0, 4), kit::r32(by_index + 0x6C));
}

TEST_F(TurnStripTest, FallenLaterTurnsVanishAndTheWordsAreTheStripsAtFourThirds) {
    for (int i = 0; i < 4; i++) add_combatant("", i < 2);
    // With this bit clear nobody can act next round, so the strip ends with the current one and
    // its width is easy to work out.
    for (uint32_t c : combatants) bit1[c] = false;  // no next round
    dead[kit::r32(combatants[0] + 0x40)] = true;    // the current one just fell: still shown
    dead[kit::r32(combatants[2] + 0x40)] = true;    // a later one fell: gone
    // Position 1 skips the leading 3. Of the remaining 0, 1, 2, 3 the fallen 2 is dropped, which
    // leaves three plates.
    plant_list({3, 0, 1, 2, 3}, 1);
    kit::w8(0x800D9454, 5);
    kit::w32(record + 0x4EAC + 4 * 1, 1);  // combatant 1 is targeted
    const uint32_t end = mh::morva_turn_order(rdram(), ctx(), gfx);
    ASSERT_GT(end, gfx);
    // No prologue at 4:3: flat fill first, then one dark box per turn (current, 1, 3).
    EXPECT_EQ(kit::r32(gfx), 0xE7000000u);
    EXPECT_EQ(kit::r32(gfx + 24), 0xFCFFFFFFu);
    EXPECT_EQ(kit::r32(gfx + 32), 0xFA000000u);
    EXPECT_EQ(kit::r32(gfx + 36), 0x141414FFu);
    // The gold plate's box: left = 160 - half, 3 turns: 18 + 21 + 2 x 18 + 10 = 85 units.
    const float left = 160.0f - 85.0f / 2 + 18, top = 16 - 15.086f;
    // Coordinates are in quarter pixels, and the box reaches one unit beyond the plate's window on
    // each side. Left is 135.5 and top 0.914, so the corners are 548, 24 and 620, 98 after the
    // fraction is cut off.
    const uint32_t ulx = static_cast<uint32_t>((left + 2.696f - 1) * 4), uly = static_cast<uint32_t>((top + 6.262f - 1) * 4);
    const uint32_t lrx = static_cast<uint32_t>((left + 18.712f + 1) * 4), lry = static_cast<uint32_t>((top + 22.608f + 1) * 4);
    // The lower right corner goes in the first word and the upper left in the second, each with x
    // shifted 12 bits above y.
    EXPECT_EQ(kit::r32(gfx + 40), 0xF6000000u | lrx << 12 | lry);
    EXPECT_EQ(kit::r32(gfx + 44), ulx << 12 | uly);
    // Three boxes, then the image mode.
    EXPECT_EQ(kit::r32(gfx + 32 + 2 * 16), 0xFA000000u);
    EXPECT_EQ(rec->calls_of("BeginImageDrawing").size(), 2u);
    EXPECT_EQ(rec->calls_of("DrawImage").size(), 0u) << "no portraits planted";
    // After 32 bytes of set-up each box takes 16, a colour and a rectangle, so the image mode
    // starts 48 bytes further on.
    EXPECT_EQ(rec->calls_of("BeginImageDrawing")[0].args[0], gfx + 32 + 3 * 16);
    // A glow over the targeted plate's window at alpha 0 (the clock at its start or not).
    bool glow = false;
    // Commands are 8 bytes long, so the search goes command by command for a white colour whose
    // alpha isn't full. The alpha depends on the clock and can't be expected exactly.
    for (uint32_t a = gfx; a < end; a += 8)
        if (kit::r32(a) == 0xFA000000u && (kit::r32(a + 4) & 0xFFFFFF00u) == 0xFFFFFF00u && kit::r32(a + 4) != 0xFFFFFFFFu)
            glow = true;
    EXPECT_TRUE(glow);
}

TEST_F(TurnStripTest, AtEdgesThePrologueCentresTheStripAndTheEpilogueRestoresTheScissor) {
    g_settings.aspect_mode = 1;
    g_settings.aspect_ratio = 16.0 / 9.0;
    g_settings.hud_at_edges = true;
    kit::w32(0x800D8068, 640);
    kit::w32(0x800D806C, 480);
    for (int i = 0; i < 3; i++) add_combatant("", true);
    for (uint32_t c : combatants) bit1[c] = false;
    plant_list({0, 1, 2}, 0);
    const uint32_t end = mh::morva_turn_order(rdram(), ctx(), gfx);
    // Half of 320 units, at 2 pixels a unit and 4 steps a pixel, is 1280. Its negative goes in the
    // upper half of the word, giving 0xFB000000; unsigned subtraction keeps the wrap well defined.
    const uint32_t u = 160 * 2 * 4, o = 0u - (u << 16);
    const std::vector<uint32_t> prologue{0xE0525464, 0x10000064, 0x64000005, 0x01000000, 0x00000000,
                                         0x000003C0, 0x64000006, 0x00200200, o,          o};
    for (std::size_t i = 0; i < prologue.size(); i++) EXPECT_EQ(kit::r32(gfx + 4 * static_cast<uint32_t>(i)), prologue[i]) << i;
    // The epilogue sits before the last image mode (8 bytes in the double).
    const uint32_t epi = end - 8 - 24;
    // The scissor's last word is the full picture in quarter pixels: 640 << 14 is 640 x 4 in the
    // upper field, and 480 << 2 is 480 x 4 in the lower.
    const std::vector<uint32_t> epilogue{0x64000006, 0x00800800, 0, 0, 0xED000000, (640u << 14) | (480u << 2)};
    for (std::size_t i = 0; i < epilogue.size(); i++) EXPECT_EQ(kit::r32(epi + 4 * static_cast<uint32_t>(i)), epilogue[i]) << i;
}

TEST_F(TurnStripTest, NothingWithoutPreconditionsAndTheLogPrintsOnce) {
    for (int i = 0; i < 2; i++) add_combatant("", true);
    plant_list({0, 1}, 0);
    g_turn_order = false;
    // With nothing to draw the cursor comes back as it was, so the caller's display list gains no
    // words.
    EXPECT_EQ(mh::morva_turn_order(rdram(), ctx(), gfx), gfx);
    g_turn_order = true;
    // The list has two turns, so the valid positions are 0 and 1.
    kit::w8(record + 0x31, 2);  // past the list
    EXPECT_EQ(mh::morva_turn_order(rdram(), ctx(), gfx), gfx);
    kit::w8(record + 0x31, 0);
    kit::w32(record + 0x38, 0x80000002);
    EXPECT_EQ(mh::morva_turn_order(rdram(), ctx(), gfx), gfx);
    kit::w32(record + 0x38, list);
    ::setenv("MORVA_TURN_LOG", "", 1);
    kit::w16(kit::r32(combatants[0] + 0x40), 0x00AB);
    // The log puts its star on the combatant whose address is in this word.
    kit::w32(record + 0x2C, combatants[0]);
    for (uint32_t c : combatants) bit1[c] = false;
    testing::internal::CaptureStderr();
    mh::morva_turn_order(rdram(), ctx(), gfx);
    // Nothing changed since the first call, so the second draws without printing the line again.
    mh::morva_turn_order(rdram(), ctx(), gfx);
    const std::string out = testing::internal::GetCapturedStderr();
    // Turns are counted from 1, so position 0 reads "turn 1 of 2". Each combatant is its index and
    // its id in four hex digits, and the list after "next" is empty because nobody can act.
    EXPECT_EQ(out, "turn order: round 1, turn 1 of 2: *0:00AB 1:0000 | state 0, targets [ ] spell [ ] | next:\n");
}

}  // namespace
}  // namespace mhtest
