// The fair-play rules screen: its fade, rows, refusals, the begin that hands the rules to the
// game and runs the game's own new game, and the way back to the title.
#include "features/front_end/front_end_fixture.h"

namespace fetest {
namespace {

using Sounds = std::vector<std::pair<uint32_t, uint32_t>>;

// Drives the rules screen one frame at a time through the fixture's scripted input and checks its
// state, its sounds and the glyphs it draws. Opening hands over two argument registers, later
// frames fade the screen in and edit a pending set of rules, and choosing begin fades it out
// before those rules replace the ones in force and the title handler runs with the registers from
// the opening. The tests share global state (the rules, the screen, the script), so cases that
// loop reset it before they open the screen again.
class FairScreenTest : public FrontEndTest {
protected:
    std::vector<uint64_t> choose_args;  // a0, a1 as the game's handler got them (64 bits)
    std::vector<uint8_t> reentry_seen;

    // The double stands in for the game's handler and notes two things that are gone once it
    // returns: the full 64-bit registers and the value of the reentry flag during the call.
    void SetUp() override {
        FrontEndTest::SetUp();
        rec->at(0x80043C44, "TitleMenuChoose", 4, [this](uint8_t*, recomp_context* c) {
            choose_args = {c->gpr[reg::a0], c->gpr[reg::a1]};
            reentry_seen.push_back(fe::fair_play_screen().reentry);
            return 0u;
        });
    }
    // An ASSERT in a helper returns from the helper alone, so a test that calls this carries on
    // after a failed opening.
    void open(uint32_t a0 = 0x80440000, uint32_t a1 = 0x80450000) {
        recomp::set_gpr32(ctx(), reg::a0, a0);
        recomp::set_gpr32(ctx(), reg::a1, a1);
        ASSERT_EQ(fe::open_new_game_rules(ctx()), 1u);
    }
    uint32_t frame() { return fe::draw_fair_play_screen(rdram(), ctx(), kList); }
    // Opens and fades in with nothing held; the opening A let go.
    void open_full() {
        // The fade adds 60 a frame, so five frames reach 255. They also run with nothing held,
        // which counts as letting go of the opening press. Clearing the recorder afterwards makes
        // later sound counts start at zero.
        open();
        for (int i = 0; i < 5; i++) frame();
        ASSERT_EQ(fe::fair_play_screen().alpha, 255);
        rec->clear();
        glyphs.clear();
    }
    // A press on one frame, let go on the next.
    void press(uint16_t buttons) {
        // The second frame is needed: without a frame with nothing held, the next press of the
        // same button would count as a hold and not as a new press. Each call therefore also moves
        // the animation and any fade on by two frames.
        g_script.buttons = buttons;
        frame();
        g_script.buttons = 0;
        frame();
    }
    // The texts of the last frame by their line (y) with the colour they were drawn in.
    std::map<int32_t, std::pair<std::string, uint32_t>> lines() {
        // This draws a frame of its own, so calling it advances the pulse and handles input. Texts
        // that share a y are joined in drawing order, and the colour kept is that of the last
        // glyph: a row gives "Healer ruleOn" with the colour of "On". The shift drops the alpha
        // byte.
        glyphs.clear();
        frame();
        std::map<int32_t, std::pair<std::string, uint32_t>> out;
        for (const auto& g : glyphs) {
            out[g.y].first += g.c;
            out[g.y].second = g.colour >> 8;
        }
        return out;
    }
};

TEST_F(FairScreenTest, FadesInAndTakesNoInputUntilFullNorTheOpeningPress) {
    EXPECT_EQ(frame(), kList);  // closed: nothing
    open();
    g_script.buttons = game::mem::button::a | game::mem::button::down;
    std::vector<int32_t> alphas;
    for (int i = 0; i < 8; i++) {
        frame();
        alphas.push_back(fe::fair_play_screen().alpha);
    }
    // The fifth step would be 300 and is held at 255. The last four frames are at full alpha with
    // A and down still held, yet nothing moves, because both buttons date from before the screen
    // took input.
    EXPECT_EQ(alphas, (std::vector<int32_t>{60, 120, 180, 240, 255, 255, 255, 255}));
    EXPECT_EQ(fe::fair_play_screen().selected, 0);
    EXPECT_EQ(fe::fair_play_screen().closing, 0);
    EXPECT_TRUE(sounds().empty());
    g_script.buttons = 0;
    frame();
    press(game::mem::button::a);
    EXPECT_EQ(fe::fair_play_screen().begin, 1);
}

TEST_F(FairScreenTest, HeldDownMovesOnFrames1_30_36_42AndWraps) {
    open_full();
    std::vector<int32_t> seen;
    g_script.buttons = game::mem::button::down;
    for (int f = 1; f <= 45; f++) {
        frame();
        seen.push_back(fe::fair_play_screen().selected);
    }
    // Index n is frame n + 1, so 28 and 29 are the frames on either side of the first repeat, and
    // 35 and 41 are frames 36 and 42. Four moves give four sounds.
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[28], 1);
    EXPECT_EQ(seen[29], 2);
    EXPECT_EQ(seen[35], 3);
    EXPECT_EQ(seen[41], 4);
    EXPECT_EQ(seen[44], 4);
    EXPECT_EQ(sounds(), Sounds(4, {1851, 30}));
    // The frame with nothing held ends the repeat, so the next press moves at once: 4 to 5 to 6,
    // then past the last of the seven rows to 0.
    g_script.buttons = 0;
    frame();
    press(game::mem::button::down);
    press(game::mem::button::down);
    EXPECT_EQ(fe::fair_play_screen().selected, 6);
    press(game::mem::button::down);
    EXPECT_EQ(fe::fair_play_screen().selected, 0);
    press(game::mem::button::up);
    EXPECT_EQ(fe::fair_play_screen().selected, 6);
}

TEST_F(FairScreenTest, RowsTheVariantLacksAreRefused) {
    struct Case {
        uint32_t variant;
        int row;
        bool changes;
        const char* line;
    };
    for (const Case c : {Case{1, 6, false, "This version keeps its own shops."},
                         Case{3, 6, false, "Vantor Edition's shops are its own fix."},
                         Case{3, 1, false, "Vantor Edition's shops are its own fix."},
                         Case{0, 6, true, "On: the achievement Old Stock can't be earned in this game."},
                         Case{1, 1, true, "Off: the achievement Fair Trader can't be earned in this game."},
                         // Another row of the variant that lacks "Fair trade" keeps its own line.
                         Case{3, 2, true, "Off: the achievement True Alchemist can't be earned in this game."}}) {
        fe::reset_front_end();
        g_script = Script{};
        g_script.variant = c.variant;
        open_full();
        // Taken after opening, because opening already sets what the variant starts with; only the
        // press under test may make a difference.
        const morva::FairPlayRules before = fe::pending_fair_play_rules();
        for (int i = 0; i < c.row; i++) press(game::mem::button::down);
        rec->clear();
        press(game::mem::button::left);
        const Sounds want = {{c.changes ? 1856u : 1857u, 60u}};
        EXPECT_EQ(sounds(), want) << c.variant << "/" << c.row;
        EXPECT_EQ(fe::pending_fair_play_rules() == before, !c.changes) << c.variant << "/" << c.row;
        auto l = lines();
        EXPECT_EQ(l[159].first, c.line) << c.variant << "/" << c.row;
        // Rows are 11 apart from y 58, so row 1 is read at 69 and row 6 at 124. The y of 159 above
        // belongs to the note, which is shared by all rows.
        const std::string row = l[58 + 11 * c.row].first;
        EXPECT_EQ(row.find("Not here") != std::string::npos, !c.changes) << row;
    }
    // With Vantor Edition "Fair trade" starts off.
    fe::reset_front_end();
    g_script.variant = 3;
    open_full();
    EXPECT_FALSE(fe::pending_fair_play_rules().fair_trade_rule);
}

TEST_F(FairScreenTest, WhatAFrameDraws) {
    g_script.keyboard = true;
    // Each action has two binding slots. The high byte picks the key named and a low byte of 0
    // means unbound, so this word reads "key7", while the action for going back has no binding and
    // reads "no key".
    g_script.bindings[8 * 2] = 0x0701;
    open_full();
    // The next draw counts up first, so zero here makes it frame 1 of the pulse.
    fe::fair_play_screen().frame = 0;
    auto l = lines();
    // The panel's render state and image mode, then the screen's own image mode.
    EXPECT_EQ(kit::r32(kList + 68), 0xFFFFFFFFu);
    const auto names = rec->names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "BeginImageDrawing");
    EXPECT_EQ(names[1], "BeginImageDrawing");
    EXPECT_EQ(names[2], "FontSelectSheet");
    EXPECT_EQ(l[33], std::make_pair(std::string("Fair Play"), 0xE8C060u));
    EXPECT_EQ(l[46].first, "Fixes for the original's loopholes, and a help, set for the whole game.");
    EXPECT_EQ(l[58], std::make_pair(std::string("Healer ruleOn"), 0xE8C060u));  // state drawn last
    EXPECT_EQ(l[124].first, "Better shopsOff");
    EXPECT_EQ(l[138].first, "A healer can't lay hands on someone who");
    EXPECT_EQ(l[147].first, "healed them since the party last rested.");
    // The note names the setting that costs the achievement, whichever one is in force. It is grey
    // while the rule stands on the other setting and turns orange once the costly one is chosen.
    EXPECT_EQ(l[159], std::make_pair(std::string("Off: the achievement Honest Healer can't be earned in this game."), 0x8C8470u));
    EXPECT_EQ(l[167].first, "key7: begin   left / right: change   no key: back");
    // The selected row's name pulses: frame 1 of 40 is just past gold.
    uint32_t name_colour = 0;
    // The colour from lines() is that of the state at the end of the row, so the name's own colour
    // has to be read from its first letter.
    for (const auto& g : glyphs)
        if (g.y == 58 && g.c == 'H') name_colour = g.colour >> 8;
    EXPECT_EQ(name_colour, 0xE9BB58u);
    // The draw below becomes frame 20, half way through the 40, where the name is at its
    // brightest.
    fe::fair_play_screen().frame = 19;
    lines();
    for (const auto& g : glyphs)
        if (g.y == 58 && g.c == 'H') name_colour = g.colour >> 8;
    EXPECT_EQ(name_colour, 0xFFFFFFu);

    // Warnings in orange: a rule of rows 0 to 4 off, the sparkle on.
    press(game::mem::button::right);
    EXPECT_EQ(lines()[159].second, 0xE8A050u);
    // Row 5 starts off, and its costly setting is on, so the same grey and orange apply the other
    // way round from row 0.
    for (int i = 0; i < 5; i++) press(game::mem::button::down);
    EXPECT_EQ(lines()[159], std::make_pair(std::string("On (for good): the achievement Keen Eye can't be earned."), 0x8C8470u));
    press(game::mem::button::right);
    EXPECT_EQ(lines()[159].second, 0xE8A050u);
    g_script.keyboard = false;
    EXPECT_EQ(lines()[167].first, "A: begin   left / right: change   B: back");
}

TEST_F(FairScreenTest, BeginHandsTheRulesToTheGameAndRunsItsNewGame) {
    // These values differ from what the opened screen holds, so the checks at the end show that
    // begin replaces the whole set: the untouched pending rules turn fights_stay_won back on and
    // the list of containers is emptied.
    morva::fair_play_rules().fights_stay_won = false;
    morva::fair_play_rules().containers_emptied = {7};
    morva::fair_play_rules().chosen = false;
    open(0x80440010, 0x80450020);
    for (int i = 0; i < 5; i++) frame();
    press(game::mem::button::a);
    EXPECT_EQ(fe::fair_play_screen().closing, 1);
    // A still held keeps the faded screen (invisible) until it is let go.
    g_script.buttons = game::mem::button::a;
    for (int i = 0; i < 8; i++) frame();
    EXPECT_EQ(fe::fair_play_screen().open, 1);
    EXPECT_EQ(fe::fair_play_screen().alpha, 0);
    EXPECT_TRUE(rec->calls_of("TitleMenuChoose").empty());
    g_script.buttons = 0;
    // The line is printed during the frame that starts the new game, so the capture has to begin
    // before it. That frame draws nothing and returns the list cursor unchanged.
    testing::internal::CaptureStdout();
    EXPECT_EQ(frame(), kList);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Fair play: new game, rules 1110110\n"), std::string::npos) << out;
    const morva::FairPlayRules& r = morva::fair_play_rules();
    EXPECT_TRUE(r.chosen);
    EXPECT_TRUE(r.fights_stay_won);
    EXPECT_TRUE(r.containers_emptied.empty());
    ASSERT_EQ(choose_args.size(), 2u);
    // The registers come back sign-extended, as they were at the opening, although many frames ran
    // in between.
    EXPECT_EQ(choose_args[0], 0xFFFFFFFF80440010ull);
    EXPECT_EQ(choose_args[1], 0xFFFFFFFF80450020ull);
    EXPECT_EQ(reentry_seen, std::vector<uint8_t>{1});
    EXPECT_EQ(fe::fair_play_screen().reentry, 0);
    EXPECT_EQ(fe::fair_play_screen().open, 0);
    // One true and one false over the whole run: the wait with the faded screen adds no further
    // entries.
    EXPECT_EQ(g_script.blocked, (std::vector<bool>{true, false}));
    EXPECT_EQ(rec->calls_of("TitleMenuChoose")[0].args[2], 0u);
}

TEST_F(FairScreenTest, BackOrStartKeepsTheRules) {
    for (uint16_t button : {uint16_t(game::mem::button::b), uint16_t(game::mem::button::start)}) {
        morva::fair_play_rules() = morva::FairPlayRules{};
        // A value that differs from a fresh set, so that writing either defaults or the pending
        // rules over it would show.
        morva::fair_play_rules().honest_alchemy = false;
        const morva::FairPlayRules kept = morva::fair_play_rules();
        fe::reset_front_end();
        open_full();
        press(game::mem::button::right);  // healer rule off in the pending rules
        press(button);
        EXPECT_EQ(sounds().back(), (std::pair<uint32_t, uint32_t>{1857, 60}));
        for (int i = 0; i < 6; i++) frame();
        EXPECT_EQ(fe::fair_play_screen().open, 0);
        EXPECT_EQ(morva::fair_play_rules(), kept);
        EXPECT_TRUE(rec->calls_of("TitleMenuChoose").empty());
    }
}

TEST_F(FairScreenTest, PointerSelectsRowsByNewPositions) {
    open_full();
    g_script.pointer = true;
    struct Case {
        float x, y;
        int serial;
        int32_t selected;
        std::size_t sounds;
    };
    // A row covers x from 42 up to but not including 275, and y from 54 + 11 x row for 11 units.
    // So 274 selects and 275 does not, while 53 and 131 lie just above and below the seven rows.
    // The sound count runs on through the cases and grows only when the selection changes: moving
    // within row 3 adds none.
    for (const Case c : {Case{100, 54 + 11 * 3 + 1, 1, 3, 1}, Case{100, 54 + 11 * 3 + 5, 2, 3, 1},
                         Case{41, 54 + 11 * 5, 3, 3, 1}, Case{275, 54 + 11 * 5, 4, 3, 1}, Case{274, 54 + 11 * 5, 5, 5, 2},
                         Case{100, 53, 6, 5, 2}, Case{100, 54 + 11 * 7, 7, 5, 2}, Case{42, 54, 8, 0, 3}}) {
        g_script.px = c.x;
        g_script.py = c.y;
        g_script.serial = c.serial;
        frame();
        EXPECT_EQ(fe::fair_play_screen().selected, c.selected) << c.serial;
        EXPECT_EQ(sounds().size(), c.sounds) << c.serial;
    }
    // An old position is not taken again.
    press(game::mem::button::down);
    // The pointer still rests on row 0 with serial 8. Were it read again, this extra frame would
    // pull the selection back from 1.
    frame();
    EXPECT_EQ(fe::fair_play_screen().selected, 1);
}

TEST_F(FairScreenTest, TheTitleGoneClosesAtOnceWithoutBeginning) {
    open_full();
    press(game::mem::button::a);
    // The title's word changes after begin was chosen but before the fade has ended. One frame
    // must then close the screen, drop the pending begin, and release the block taken at opening.
    kit::w32(kTitleWord, 0x80500002);
    EXPECT_EQ(frame(), kList);
    EXPECT_EQ(fe::fair_play_screen().open, 0);
    EXPECT_EQ(fe::fair_play_screen().begin, 0);
    EXPECT_TRUE(rec->calls_of("TitleMenuChoose").empty());
    EXPECT_EQ(g_script.blocked.back(), false);
}

}  // namespace
}  // namespace fetest
