// The native menu kit: text drawn, measured and wrapped with the game's font, calls into game
// code, the sprite render state, pictures, panel bars and frames, sounds, key names and the
// menu input words.
#include <array>

#include "features/front_end/front_end_fixture.h"
#include "memory/memory.h"
#include "widgets/widgets.h"

namespace fetest {
namespace {

class KitTest : public FrontEndTest {};

// ---- Text ----

TEST_F(KitTest, TextPensRowsScaleAndTheFontPutBack) {
    const std::vector<uint8_t> before = kit::read_bytes(kFont, 0x40);
    const uint32_t end = fe::draw_game_text(rdram(), ctx(), kList, "ab", 10.0f, 10.5f, 0.5f, 0x123456, 200, false, false);
    ASSERT_EQ(glyphs.size(), 2u);
    // Each advance is max(1, round(5 x 0.5 + 0.3)) = 3; y rounds half to even.
    EXPECT_EQ(glyphs[0].x, 10);
    EXPECT_EQ(glyphs[1].x, 13);
    EXPECT_EQ(glyphs[0].y, 10);
    EXPECT_FLOAT_EQ(glyphs[0].scale, 0.5f);
    EXPECT_EQ(glyphs[0].colour, 0x123456C8u);
    EXPECT_EQ(end, kList + 16);
    EXPECT_EQ(kit::r32(kList), 0xE4000000u | 'a');
    EXPECT_EQ(kit::read_bytes(kFont, 0x40), before);  // +0x04..+0x23 and the rest as before
    const auto sheet = rec->calls_of("FontSelectSheet");
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].args[1], 28u);
    // Each width is asked at scale 1 of the one-character cell.
    const auto w = rec->calls_of("FontTextWidth");
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back().args[1], 0x80F81200u);
    EXPECT_EQ(w.back().args[2], kOne);
    EXPECT_EQ(rec->calls_of("FontDrawText")[0].args[1], 0x80F81300u);

    glyphs.clear();
    fe::draw_game_text(rdram(), ctx(), kList, "a", 10.0f, 11.5f, 1.0f, 0, 255, false, false);
    EXPECT_EQ(glyphs[0].y, 12);
}

TEST_F(KitTest, AlphaIsClampedAndRightAlignWinsOverCentre) {
    struct Case {
        int32_t alpha;
        bool right, centre;
        int32_t colour_alpha, first_x;
    };
    // "ab" at scale 1 is 10 wide: each of its characters advances round(5.3) = 5.
    for (const Case c : {Case{300, false, false, 255, 100}, Case{-5, false, false, 0, 100}, Case{77, true, true, 77, 90},
                         Case{77, false, true, 77, 95}, Case{77, true, false, 77, 90}}) {
        glyphs.clear();
        fe::draw_game_text(rdram(), ctx(), kList, "ab", 100.0f, 50.0f, 1.0f, 0xFFFFFF, c.alpha, c.right, c.centre);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].colour & 0xFFu, static_cast<uint32_t>(c.colour_alpha)) << c.alpha;
        EXPECT_EQ(glyphs[0].x, c.first_x) << c.right << c.centre;
    }
}

TEST_F(KitTest, GlyphlessByteAdvancesOneAndMeasureMatchesDrawing) {
    fe::draw_game_text(rdram(), ctx(), kList, "~a~b", 20.0f, 0.0f, 1.0f, 0, 255, false, false);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[1].x, 21);
    EXPECT_EQ(glyphs[2].x, 26);
    EXPECT_EQ(glyphs[3].x, 27);
    // Measuring gives exactly the distance drawing moved: 1 + 5 + 1 + 5.
    EXPECT_FLOAT_EQ(fe::measure_game_text(rdram(), ctx(), kFont, "~a~b", 1.0f), 12.0f);
    EXPECT_FLOAT_EQ(fe::measure_game_text(rdram(), ctx(), kFont, "", 1.0f), 0.0f);
    EXPECT_EQ(fe::char_advance(0, 0.5f), 1);
    EXPECT_EQ(fe::char_advance(5, 0.5f), 3);
    EXPECT_EQ(fe::char_advance(4, 0.3f), 2);  // 1.5 rounds away from zero
}

// Usable font pointers lie 4-aligned in [0x80000400, 0x80E6A000); anything else draws nothing
// and wraps to nothing.
TEST_F(KitTest, FontPointerTable) {
    struct Case {
        uint32_t font;
        bool usable;
    };
    for (const Case c : {Case{0x80000400, true}, Case{0x80E69FFC, true}, Case{0x800003FC, false},
                         Case{0x80E6A000, false}, Case{0x80300002, false}, Case{0, false}}) {
        kit::w32(kFontWord, c.font);
        rec->clear();
        const uint32_t end = fe::draw_game_text(rdram(), ctx(), kList, "ab", 0, 0, 1.0f, 0, 255, false, false);
        EXPECT_EQ(end != kList, c.usable) << std::hex << c.font;
        EXPECT_EQ(rec->calls().empty(), !c.usable) << std::hex << c.font;
        EXPECT_EQ(fe::wrap_game_text(rdram(), ctx(), "a b", 100.0f, 1.0f).empty(), !c.usable) << std::hex << c.font;
    }
    kit::w32(kFontWord, kFont);
    rec->clear();
    EXPECT_EQ(fe::draw_game_text(rdram(), ctx(), kList, "", 0, 0, 1.0f, 0, 255, false, false), kList);
    EXPECT_TRUE(rec->calls().empty());
}

// ---- Game calls ----

TEST_F(KitTest, GameCallPutsTheFifthWordAtSpPlus16AndKeepsEveryRegister) {
    uint32_t seen_sp = 0;
    std::vector<uint32_t> seen;
    rec->at(0x80123450, "Probe", 4, [&](uint8_t*, recomp_context* c) {
        seen_sp = static_cast<uint32_t>(c->gpr[reg::sp]);
        seen = {kit::r32(seen_sp + 0x10), kit::r32(seen_sp + 0x14)};
        c->gpr[reg::s0] = 0xDEAD;  // a callee that leaves registers changed
        c->gpr[reg::ra] = 0xBEEF;
        recomp::set_gpr32(c, reg::v0, 0x80001234);
        return 0x80001234u;
    });
    ctx_.gpr[reg::s0] = 0x1111;
    const recomp_context before = ctx_;
    const uint32_t v0 = fe::game_call_at(rdram(), ctx(), 0x80123450, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(v0, 0x80001234u);
    EXPECT_EQ(seen_sp, static_cast<uint32_t>(before.gpr[reg::sp]) - 64u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(rec->calls_of("Probe")[0].args, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof before), 0);
}

// A callee that writes every register, odd float registers included (kept inside the context
// while FR is 0), leaves the caller's registers as they were, and started from them.
TEST_F(KitTest, GameCallCalleeWritesNoneOfTheCallersRegistersOddFloatsIncluded) {
    ctx_.fpr[13 - 1].u32.hi = 0x11111111;  // odd register 13 in the high half of 12
    ctx_.fpr[12].u32.lo = 0x22222222;
    uint32_t seen_odd = 0;
    rec->at(0x80123460, "Scribble", 1, [&](uint8_t*, recomp_context* c) {
        seen_odd = recomp::fpr_word(c, 13);
        for (int n = 0; n < 32; n++) recomp::fpr_word(c, n) = 0xDEAD0000u + static_cast<uint32_t>(n);
        for (int r = 1; r < 32; r++) c->gpr[r] = 0xBAD0 + static_cast<uint64_t>(r);
        return 0u;
    });
    const recomp_context before = ctx_;
    fe::game_call_at(rdram(), ctx(), 0x80123460, {1});
    EXPECT_EQ(seen_odd, 0x11111111u);
    EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof before), 0);
    EXPECT_EQ(recomp::fpr_word(ctx(), 13), 0x11111111u);
}

// ---- Wrapping ----

TEST_F(KitTest, CharacterSetMapping) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case c : {Case{"\xE2\x80\x9Chi\xE2\x80\x9D", "\"hi\""}, Case{"it\xE2\x80\x99s", "it's"},
                         Case{"\xE2\x80\x98q\xE2\x80\x99", "'q'"}, Case{"a\xE2\x80\x93" "b\xE2\x80\x94" "c", "a-b-c"},
                         Case{"wait\xE2\x80\xA6", "wait..."}, Case{"go \xE2\x86\x92 on", "go -> on"},
                         Case{"2\xC3\x97" "3", "2x3"}, Case{"caf\xC3\xA9!", "caf!"},
                         Case{"ok\xF0\x9F\x98\x80!", "ok!"}, Case{"\xE2\x80", ""}}) {
        EXPECT_EQ(fe::to_game_charset(c.in), c.out) << c.in;
    }
}

TEST_F(KitTest, WrapLinesParagraphsBulletsAndLongWords) {
    // 'a' and 'b' are 5 wide, space 3 at scale 1.
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"aa bb ab", 25.0f, {"aa bb", "ab"}},                 // 10 + 3 + 10 = 23 fits, 36 does not
        {"aa\n\n\nbb\n\n", 100.0f, {"aa", "", "bb"}},         // one empty line between, none after
        {"\n\naa", 100.0f, {"aa"}},                           // no leading empty line
        {"- aa bb", 25.0f, {"- aa", "  bb"}},                 // a bullet's continuation is indented
        {"aaaaaaaaaa b", 20.0f, {"aaaaaaaaaa", "b"}},         // an over-wide word stays whole
        {"   \t \naa", 100.0f, {"aa"}},                       // white space only appends nothing
        {"aa  \t bb", 100.0f, {"aa bb"}},
        {"\xE2\x80\x9C" "a\xE2\x80\x9D \xF0\x9F\x98\x80 b", 100.0f, {"\"a\" b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(fe::wrap_game_text(rdram(), ctx(), c.text, c.width, 1.0f), c.lines) << c.text;
}

TEST_F(KitTest, WrapKeepsWidthsPerFontStateAndAgreesWithFreshMeasuring) {
    std::string text;
    for (int i = 0; i < 40; i++) text += i % 3 ? "ab ba " : "xa - ";
    const auto first = fe::wrap_game_text(rdram(), ctx(), text, 61.0f, 0.7f);
    const int calls = width_calls;
    EXPECT_LE(calls, 6);  // one per distinct character
    EXPECT_EQ(fe::wrap_game_text(rdram(), ctx(), text, 61.0f, 0.7f), first);
    EXPECT_EQ(width_calls, calls);
    // Each line is as the game's own widths give it, measured fresh.
    for (const auto& line : first) {
        float w = 0;
        for (char ch : line) {
            const auto it = widths.find(ch);
            w += static_cast<float>(fe::char_advance(it == widths.end() ? default_width : it->second, 0.7f));
        }
        EXPECT_LE(w, 61.0f) << line;
    }
    fe::forget_text_advances();
    EXPECT_EQ(fe::wrap_game_text(rdram(), ctx(), text, 61.0f, 0.7f), first);
    EXPECT_GT(width_calls, calls);

    // New glyph widths come in with a new font state, or when the kept widths are forgotten.
    widths['a'] = 20;
    EXPECT_EQ(fe::wrap_game_text(rdram(), ctx(), "a a a", 45.0f, 1.0f).size(), 1u);  // kept: 5 wide
    fe::forget_text_advances();
    EXPECT_EQ(fe::wrap_game_text(rdram(), ctx(), "a a a", 45.0f, 1.0f).size(), 2u);
    widths['a'] = 5;
    kit::w8(kFont + 0x10, 0x77);  // another sheet's metrics
    EXPECT_EQ(fe::wrap_game_text(rdram(), ctx(), "a a a", 45.0f, 1.0f).size(), 1u);
}

TEST_F(KitTest, LinesDrawAsEachLineAloneAskingEachWidthOnce) {
    const std::vector<std::string> lines = {"ab x", "", "ba -x", "zz"};
    const std::vector<uint8_t> font_before = kit::read_bytes(kFont, 0x40);
    uint32_t end = kList;
    float y = 20.5f;
    for (const auto& line : lines) {
        end = fe::draw_game_text(rdram(), ctx(), end, line, 7.4f, y, 0.7f, 0x102030, 180, false, false);
        y += 10.5f;
    }
    const std::vector<Glyph> alone = glyphs;
    const std::vector<uint8_t> list_alone = kit::read_bytes(kList, end - kList);

    glyphs.clear();
    width_calls = 0;
    const std::vector<uint8_t> zeros(end - kList, 0);
    kit::write_bytes(kList, zeros.data(), zeros.size());
    EXPECT_EQ(fe::draw_game_text_lines(rdram(), ctx(), kList, lines, 7.4f, 20.5f, 10.5f, 0.7f, 0x102030, 180), end);
    ASSERT_EQ(glyphs.size(), alone.size());
    for (std::size_t i = 0; i < glyphs.size(); i++) {
        EXPECT_EQ(glyphs[i].c, alone[i].c) << i;
        EXPECT_EQ(glyphs[i].x, alone[i].x) << i;
        EXPECT_EQ(glyphs[i].y, alone[i].y) << i;
        EXPECT_EQ(glyphs[i].scale, alone[i].scale) << i;
        EXPECT_EQ(glyphs[i].colour, alone[i].colour) << i;
    }
    EXPECT_EQ(kit::read_bytes(kList, end - kList), list_alone);
    EXPECT_EQ(kit::read_bytes(kFont, 0x40), font_before);
    EXPECT_EQ(width_calls, 6);  // a, b, space, x, -, z
    // The three lines with text selected the sheet once each alone, and once for all of them.
    EXPECT_EQ(rec->calls_of("FontSelectSheet").size(), 3u + 1u);

    // Nothing to draw, or no usable font: the cursor comes back and the font is not touched.
    EXPECT_EQ(fe::draw_game_text_lines(rdram(), ctx(), kList, {}, 0, 0, 10, 1, 0, 255), kList);
    kit::w32(kFontWord, 0);
    EXPECT_EQ(fe::draw_game_text_lines(rdram(), ctx(), kList, lines, 0, 0, 10, 1, 0, 255), kList);
}

// While the game's FontDrawText and DrawImageRegion run as built, the kit draws each character
// in place of the FontDrawText call. The calls the kit makes when FontDrawText is patched,
// replayed through the game's own FontDrawText, give the same display list, and both ways
// leave the same cell, cursor and argument words and the caller's registers as they were:
// glyphs of both sheets' widths, a space, a glyphless '+', a palette colour (0x85), a newline
// and a NUL byte, through all three of the kit's ways of drawing a text.
TEST_F(KitTest, CharactersDrawnInPlaceLeaveWhatTheGameCallsLeave) {
    rec.reset();  // the game's own font routines from here on
    doubles_.at(game::fn::FontSelectSheet, game::FontSelectSheet);
    doubles_.at(game::fn::FontTextWidth, game::FontTextWidth);
    doubles_.at(game::fn::FontDrawText, game::FontDrawText);
    ASSERT_EQ(recomp::get_function(static_cast<int32_t>(game::fn::FontDrawText)), game::FontDrawText);
    const uint32_t image = kit::alloc(0x18), widths = kit::alloc(2 * 64), other_widths = kit::alloc(2 * 64);
    kit::w16(image + 0x08, 8);  // 4-bit, strips of a budget of its own
    kit::w16(image + 0x0A, 96);
    kit::w16(image + 0x0C, 32);
    for (uint32_t g = 0; g < 64; g++) {
        kit::w16(widths + 2 * g, static_cast<uint16_t>(3 + g % 4));
        kit::w16(other_widths + 2 * g, 9);
    }
    // Two sheets: the font stands on another one when the kit selects its own.
    const uint32_t sheets = kit::alloc(2 * 24);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t sheet = sheets + 24 * i;
        kit::w32(sheet + 0x00, i == 0 ? 7u : fe::text_sheet);
        kit::w32(sheet + 0x04, image);
        kit::w16(sheet + 0x08, static_cast<uint16_t>(i == 0 ? 5 : 6));
        kit::w16(sheet + 0x0A, 8);
        kit::w16(sheet + 0x0C, 96);
        kit::w16(sheet + 0x0E, 32);
        kit::w32(sheet + 0x10, i == 0 ? other_widths : widths);
        kit::w8(sheet + 0x14, static_cast<uint8_t>(i == 0 ? 2 : 4));
        kit::w8(sheet + 0x15, 16);
    }
    kit::write_bytes(kFont, std::vector<uint8_t>(0x40).data(), 0x40);
    kit::w32(kFont + 0x00, sheets);
    kit::w32(kFont + 0x04, image);
    kit::w8(kFont + 0x09, 2);
    kit::w8(kFont + 0x0A, 2);
    kit::w16(kFont + 0x0C, 5);
    kit::w16(kFont + 0x0E, 8);
    kit::w32(kFont + 0x18, other_widths);
    for (uint32_t c = 0; c < 256; c++) kit::w8(game::mem::char_map + c, game::widgets::no_glyph);
    for (uint32_t c = 'a'; c <= 'z'; c++) kit::w8(game::mem::char_map + c, static_cast<uint8_t>(c - 'a'));
    kit::w8(game::mem::char_map + ' ', 30);
    kit::w8(game::mem::char_map + 0x85, 40);
    kit::w8(game::mem::char_map + '\n', 41);
    kit::w8(game::mem::char_map + 0, 42);
    for (uint32_t i = 0; i < 3; i++) kit::w8(game::mem::ui_palette + 18 + i, static_cast<uint8_t>(0x40 + i));

    const std::vector<std::string> lines = {"ab cz", "q+r \x85s", std::string("x\ny\0w", 5)};
    const std::string advanced = "zz a+\x85";
    const uint32_t sp = static_cast<uint32_t>(ctx_.gpr[reg::sp]);
    struct Drawn {
        std::vector<uint8_t> list, words;  // the display list; the cell, cursor and argument words
        uint32_t end = 0;
    };
    const auto words = [&] {
        std::vector<uint8_t> w = kit::read_bytes(game::mem::char_cell, 4);
        for (uint8_t b : kit::read_bytes(game::mem::text_list_cursor, 4)) w.push_back(b);
        for (uint8_t b : kit::read_bytes(sp - 64, 64)) w.push_back(b);
        return w;
    };
    const auto clear = [&] {
        kit::write_bytes(kList, std::vector<uint8_t>(0x4000).data(), 0x4000);
        kit::write_bytes(sp - 64, std::vector<uint8_t>(64).data(), 64);
    };
    const auto draw_all = [&] {
        clear();
        const recomp_context before = ctx_;
        uint32_t end = fe::draw_game_text_lines(rdram(), ctx(), kList, lines, 7.4f, 20.5f, 10.5f, 0.7f, 0x102030, 180);
        end = fe::draw_game_text(rdram(), ctx(), end, "ba z", 200.0f, 3.0f, 1.0f, 0x405060, 255, true, false);
        std::array<int32_t, 256> advances{};
        fe::game_text_advances(rdram(), ctx(), kFont, 0.5f, advanced, advances);
        fe::draw_game_text_run(rdram(), ctx(), kFont, end, advanced, 3.0f, 100.0f, 0.5f, advances);
        EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof before), 0) << "the caller's registers";
        return Drawn{kit::read_bytes(kList, end - kList), words(), end};
    };
    const Drawn in_place = draw_all();
    ASSERT_GT(in_place.end, kList);

    // The same drawing with FontDrawText patched: each call is noted with the font record as it
    // stood, and draws nothing.
    struct Noted {
        std::vector<uint32_t> args;
        std::vector<uint8_t> font;
        uint8_t c;
    };
    std::vector<Noted> noted;
    Drawn called;
    {
        kit::Recorder patched;
        patched.at(0x800AA6E8, "FontDrawText", 7, [&](uint8_t*, recomp_context* c) {
            std::vector<uint32_t> args;
            for (int i = 0; i < 7; i++) args.push_back(kit::arg_u32(c, i));
            noted.push_back({args, kit::read_bytes(kFont, 0x24), kit::r8(game::mem::char_cell)});
            return 0u;
        });
        draw_all();
        called.words = words();
    }
    ASSERT_EQ(noted.size(), lines[0].size() + lines[1].size() + lines[2].size() + 4 + advanced.size());
    // Each noted call replayed through the game's own FontDrawText on a cleared list.
    clear();
    uint32_t cursor = kList;
    for (const Noted& n : noted) {
        kit::write_bytes(kFont, n.font.data(), n.font.size());
        kit::w8(game::mem::char_cell, n.c);
        kit::w8(game::mem::char_cell + 1, 0);
        kit::w32(game::mem::text_list_cursor, cursor);
        kit::call(game::FontDrawText, n.args[0], n.args[1], n.args[2], n.args[3], n.args[4], n.args[5], n.args[6]);
        cursor = kit::r32(game::mem::text_list_cursor);
    }
    EXPECT_EQ(cursor, in_place.end);
    EXPECT_EQ(kit::read_bytes(kList, cursor - kList), in_place.list);
    // The patched calls left the cursor word as they found it; the replay moved it on to the
    // end. The cell and the argument words below the caller's sp are the last call's either way.
    std::vector<uint8_t> expected = called.words;
    const std::vector<uint8_t> end_word = kit::read_bytes(game::mem::text_list_cursor, 4);
    std::copy(end_word.begin(), end_word.end(), expected.begin() + 4);
    EXPECT_EQ(in_place.words, expected);
}

// ---- Drawing ----

TEST_F(KitTest, SpriteModeWords) {
    EXPECT_EQ(fe::emit_sprite_mode(rdram(), kList, 0x11223344), kList + 72);
    const std::vector<uint32_t> want = {0xE7000000, 0, 0xE3000A01, 0, 0xE3000C00, 0, 0xE3001001, 0, 0xE3001201, 0x2000,
                                        0xE2001E01, 0, 0xE200001C, 0x00504240, 0xFC119623, 0xFF2FFFFF, 0xFA000000, 0x11223344};
    for (uint32_t i = 0; i < want.size(); i++) EXPECT_EQ(kit::r32(kList + 4 * i), want[i]) << i;
}

void plant_panel_art() {
    g_art = {{"tp_body", {1, 32, 32}},  {"tp_rail_l", {2, 5, 64}}, {"tp_rail_r", {3, 5, 64}},
             {"tp_cap_l", {4, 25, 30}}, {"tp_cap_r", {5, 25, 30}}, {"tp_bar_mid", {6, 64, 30}}};
}

std::vector<int> indexes() {
    std::vector<int> v;
    for (const auto& d : g_art_draws) v.push_back(d.index);
    return v;
}

TEST_F(KitTest, PanelFrameTilesRailsBarsAndImageModeLast) {
    plant_panel_art();
    const uint32_t end = fe::draw_panel_frame(rdram(), ctx(), kList, 40, 20, 280, 200, 0x80);
    EXPECT_EQ(kit::r32(kList + 68), 0xFFFFFF80u);
    // Body 234 x 135.85 design units: 7 x 4 tiles; 2 rail segments a side; the title bar's
    // middle (213.3 long, k 0.93) in 4 pieces, the bottom bar's (217.3, k 0.53) in 6.
    std::vector<int> want(28, 1);
    for (int k = 0; k < 2; k++) want.insert(want.end(), {2, 3});
    want.insert(want.end(), {4, 5, 6, 6, 6, 6, 4, 5, 6, 6, 6, 6, 6, 6});
    EXPECT_EQ(indexes(), want);
    EXPECT_FLOAT_EQ(g_art_draws[0].x, 43.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].y, 51.15f);
    EXPECT_FLOAT_EQ(g_art_draws[0].sx, 234.0f / 7.0f / 32.0f);
    EXPECT_FLOAT_EQ(g_art_draws[7].y, 51.15f + 135.85f / 4.0f);
    EXPECT_FLOAT_EQ(g_art_draws[28].x, 41.0f);   // left rail
    EXPECT_FLOAT_EQ(g_art_draws[29].x, 274.0f);  // right rail
    EXPECT_FLOAT_EQ(g_art_draws[32].x, 30.0f);   // title bar's left cap at x0 - 10
    EXPECT_FLOAT_EQ(g_art_draws[32].y, 27.0f);
    const auto begin = rec->calls_of("BeginImageDrawing");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].args, (std::vector<uint32_t>{kList + 72 + 8 * 46, 6, 320, 240}));
    EXPECT_EQ(end, kList + 72 + 8 * 46 + 8);

    // At 640 x 480 every position and scale doubles.
    g_art_draws.clear();
    kit::w32(0x800D8068, 640);
    kit::w32(0x800D806C, 0xABCD01E0);  // only the low 16 bits are the height
    fe::draw_panel_frame(rdram(), ctx(), kList, 40, 20, 280, 200, 255);
    EXPECT_FLOAT_EQ(g_art_draws[0].x, 86.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].y, 102.3f);
    EXPECT_EQ(rec->calls_of("BeginImageDrawing").back().args[3], 480u);
}

TEST_F(KitTest, SmallPanelsAndMissingPictures) {
    plant_panel_art();
    // A body 10 wide and 20 high: one tile, one rail segment a side.
    fe::draw_panel_frame(rdram(), ctx(), kList, 0, 0, 16, 64.15f, 255);
    std::vector<int> v = indexes();
    EXPECT_EQ(std::count(v.begin(), v.end(), 1), 1);
    EXPECT_EQ(std::count(v.begin(), v.end(), 2), 1);

    // Without its left cap a bar keeps 25 units for it: the middle starts at x_left + 25k.
    g_art.erase("tp_cap_l");
    g_art_draws.clear();
    const uint32_t end = fe::draw_panel_bar(rdram(), kList, "tp_cap_l", 0, 70, 10, 30, 1, 1);
    ASSERT_EQ(indexes(), (std::vector<int>{5, 6}));  // a middle shorter than 32k still one piece
    EXPECT_FLOAT_EQ(g_art_draws[0].x, 45.0f);
    EXPECT_FLOAT_EQ(g_art_draws[1].x, 25.0f);
    EXPECT_FLOAT_EQ(g_art_draws[1].sx, 20.0f / 64.0f);
    EXPECT_EQ(end, kList + 16);

    g_art_draws.clear();
    EXPECT_EQ(fe::draw_ui_art_sized(rdram(), kList, "nothing", 0, 0, 10, 10, 1, 1), kList);
    EXPECT_EQ(fe::draw_ui_art_sized(rdram(), kList, "tp_body", 10, 20, 16, 64, 2, 3), kList + 8);
    EXPECT_FLOAT_EQ(g_art_draws[0].x, 20.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].y, 60.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].sx, 1.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].sy, 6.0f);
    // Shrunk: 85 %, moved down by height x 0.075 x sy, positions rounded half away from zero.
    EXPECT_EQ(fe::draw_ui_art_shrunk(rdram(), kList, 1, 10.5f, 7.0f, 2, 2), kList + 8);
    EXPECT_FLOAT_EQ(g_art_draws[1].x, 11.0f);
    EXPECT_FLOAT_EQ(g_art_draws[1].y, 12.0f);  // 7 + 32 x 0.15 x 0.5 x 2 = 11.8
    EXPECT_FLOAT_EQ(g_art_draws[1].sx, 1.7f);
    EXPECT_EQ(fe::draw_ui_art_shrunk(rdram(), kList, 99, 0, 0, 1, 1), kList);
}

// ---- Sounds, keys, input ----

TEST_F(KitTest, SoundsAndKeyLabels) {
    fe::play_game_sound(rdram(), ctx(), 1851, 30);
    const auto c = rec->calls_of("PlaySoundEffect");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args, (std::vector<uint32_t>{0x800D9380, 1851, 0, kOne, 30, 0}));

    EXPECT_EQ(fe::action_key_label(8), "no key");
    g_script.bindings[8 * 2 + 0] = 0x0500;  // kind 0: unbound
    g_script.bindings[8 * 2 + 1] = 0x0702;
    EXPECT_EQ(fe::action_key_label(8), "key7");
    g_script.bindings[8 * 2 + 0] = 0x0901;
    EXPECT_EQ(fe::action_key_label(8), "key9");
}

TEST_F(KitTest, MenuInputOpeningPressAndRepeat) {
    int32_t previous = -1, hold = 0;
    // A held from the opening is never a press until it is let go.
    for (int f = 0; f < 5; f++) EXPECT_EQ(fe::menu_input_from(game::mem::button::a, 0, 0, previous, hold).pressed, 0u);
    EXPECT_EQ(fe::menu_input_from(0, 0, 0, previous, hold).pressed, 0u);
    EXPECT_EQ(fe::menu_input_from(game::mem::button::a, 0, 0, previous, hold).pressed, game::mem::button::a);

    // Down held: moves on frames 1, 30, 36 and 42.
    previous = -1;
    hold = 0;
    fe::menu_input_from(0, 0, 0, previous, hold);
    std::vector<int> moves;
    for (int f = 1; f <= 45; f++)
        if (fe::menu_input_from(game::mem::button::down, 0, 0, previous, hold).repeat & game::mem::button::down) moves.push_back(f);
    EXPECT_EQ(moves, (std::vector<int>{1, 30, 36, 42}));

    // The stick folds into the D-pad past half way.
    previous = 0;
    hold = 0;
    struct Case {
        float x, y;
        uint32_t held;
    };
    for (const Case c : {Case{0, 0.6f, game::mem::button::up}, Case{0, -0.6f, game::mem::button::down}, Case{-0.6f, 0, game::mem::button::left},
                         Case{0.6f, 0, game::mem::button::right}, Case{0.5f, -0.5f, 0}})
        EXPECT_EQ(fe::menu_input_from(0, c.x, c.y, previous, hold).held, c.held) << c.x << "," << c.y;
}

}  // namespace
}  // namespace fetest
