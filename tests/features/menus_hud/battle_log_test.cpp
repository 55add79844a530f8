// The battle log: catching, filtering, colouring, wrapping and storing combat messages.
#include <cstring>

#include "hooks/hooks.h"
#include "menus_hud_fixture.h"
#include "overlay/overlay.h"

namespace mhtest {
namespace {

using Line = mh::BattleLogLine;
using BattleLogTest = MenusHudTest;

// Feeds combat messages to the battle log and checks the coloured, wrapped lines it stores and the
// plain text it writes to its file. Combatants are planted first, because their names and sides
// decide the colours; show() or the game hook then delivers a message with its turn. Rounds are
// announced separately, and their header appears only with the next message that is kept. The log
// is shared state that grows during a test, so several checks compare line counts before and after
// or look only at the newest line.
constexpr uint32_t kParty = mh::colour_party, kEnemy = mh::colour_enemy, kPlain = mh::colour_plain;

// With the placeholder widths every character is 3 units at the log's scale and a space 2.
TEST_F(BattleLogTest, NamesAndNumbersTakeTheirColours) {
    // One name is the start of the other and they belong to different sides, so stopping at the
    // shorter match would show up as the wrong colour.
    add_combatant("Ann", true);
    add_combatant("Annabel", false);
    struct Case {
        const char* message;
        Line line;
    };
    // A number's colour depends on the whole message: losing wins over gaining, so in the fourth
    // case even the 4 that Ann gains takes the loss colour. With neither word the neutral number
    // colour is used. The space before a word belongs to that word's run.
    const Case cases[] = {
        {"Annabel hits Ann for 12",
         {{"Annabel", kEnemy}, {" hits", kPlain}, {" Ann", kParty}, {" for", kPlain}, {" 12", 0xD8B070}}},
        {"Ann loses 4", {{"Ann", kParty}, {" loses", kPlain}, {" 4", 0xFFA040}}},
        {"Ann gains 4", {{"Ann", kParty}, {" gains", kPlain}, {" 4", 0x86DC86}}},
        {"Ann gains 4, Annabel loses 15",
         {{"Ann", kParty}, {" gains", kPlain}, {" 4", 0xFFA040}, {",", kPlain}, {" Annabel", kEnemy},
          {" loses", kPlain}, {" 15", 0xFFA040}}},
        {"Hit 42", {{"Hit", kPlain}, {" 42", 0xD8B070}}},
    };
    uint8_t turn = 0;
    for (const auto& c : cases) {
        const std::size_t before = mh::battle_log_line_count();
        show(c.message, turn++);
        ASSERT_EQ(mh::battle_log_line_count(), before + 1) << c.message;
        EXPECT_EQ(mh::battle_log_lines().back(), c.line) << c.message;
    }
}

// Names match without regard to word ends. The leftover "b" and the next word share a colour, so
// they join into one run.
TEST_F(BattleLogTest, ANameIsFoundInsideALongerWord) {
    add_combatant("Bo", false);
    show("Bob waits");
    ASSERT_EQ(mh::battle_log_line_count(), 1u);
    EXPECT_EQ(mh::battle_log_lines()[0], (Line{{"Bo", kEnemy}, {"b waits", kPlain}}));
}

// A message is dropped only if its text, turn and round all equal those of the last one kept.
// Another message in between makes the same text new again.
TEST_F(BattleLogTest, RepeatsInTheSameTurnAndRoundAreDropped) {
    mh::morva_combat_round(0);
    struct Step {
        const char* text;
        uint8_t turn;
        bool next_round;
        std::size_t lines_added;
    };
    const Step steps[] = {
        {"Ann hits", 0, false, 2},  // with the round's header
        {"Ann hits", 0, false, 0},
        {"Ann hits", 1, false, 1},
        {"Ann waits", 1, false, 1},
        {"Ann hits", 1, false, 1},  // after another message
        {"Ann hits", 1, true, 2},   // the next round, its header first
        {"", 1, false, 0},
        {"    ", 2, false, 0},
    };
    for (const auto& s : steps) {
        if (s.next_round) mh::morva_combat_round(1);
        // Taken after the round is announced, so the header counts among the lines added by the
        // message: two for the first one of a round.
        const std::size_t before = mh::battle_log_line_count();
        show(s.text, s.turn);
        EXPECT_EQ(mh::battle_log_line_count() - before, s.lines_added) << '"' << s.text << "\" turn " << int(s.turn);
    }
    EXPECT_EQ(log_file(), "-- Round 1 --\nAnn hits\nAnn hits\nAnn waits\nAnn hits\n-- Round 2 --\nAnn hits\n");
}

TEST_F(BattleLogTest, WrappingKeepsHeadersAloneAndOverWideWordsWhole) {
    // An argument of 0 starts the count at round 1 and each later call with 1 moves on by one,
    // giving round 3. The first two rounds had no message, so their headers never appear.
    mh::morva_combat_round(0);
    mh::morva_combat_round(1);
    mh::morva_combat_round(1);
    const std::string wide(50, 'x');  // 150 units, over the 140 of the start
    show("a " + wide + " b c");
    // The header shares its line with nothing, and the word too wide for any line gets one to
    // itself instead of being split. The file keeps the message unwrapped.
    EXPECT_EQ(line_texts(), (std::vector<std::string>{"Round 3", "a", wide, "b c"}));
    EXPECT_EQ(log_file(), "-- Round 3 --\na " + wide + " b c\n");

    mh::set_battle_log_wrap_width(20.0f);
    show("aa bb cc dd");  // 6, 6+2+6 = 14, 14+2+6 = 22 > 20
    const auto texts = line_texts();
    // Guards the index below, which would wrap around with fewer than two lines.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "aa bb");
    EXPECT_EQ(texts.back(), "cc dd");
}

TEST_F(BattleLogTest, TheSixtyFifthLineDropsTheFirst) {
    mh::set_battle_log_wrap_width(1.0f);  // every word on a line of its own
    std::string msg;
    // Builds 65 different one-character words, from '!' to 'a', without a space among them. Each
    // is 3 units wide against a limit of 1, so one message yields 65 lines, one more than the log
    // holds.
    for (int i = 0; i < 65; i++) msg += std::string(i ? " " : "") + static_cast<char>('!' + i);
    show(msg);
    ASSERT_EQ(mh::battle_log_line_count(), 64u);
    EXPECT_EQ(line_texts().front(), std::string(1, '!' + 1));
    EXPECT_EQ(line_texts().back(), std::string(1, '!' + 64));
}

TEST_F(BattleLogTest, RunsJoinOnlyWhenTheColourStaysTheSame) {
    Line line;
    mh::append_battle_log_run(line, "the", kPlain);
    mh::append_battle_log_run(line, " crowd", kPlain);
    // Empty text adds no run, even in a new colour; otherwise the line would hold an empty run
    // before the next word.
    mh::append_battle_log_run(line, "", kEnemy);
    mh::append_battle_log_run(line, " Orc", kEnemy);
    mh::append_battle_log_run(line, " cheers", kPlain);
    EXPECT_EQ(line, (Line{{"the crowd", kPlain}, {" Orc", kEnemy}, {" cheers", kPlain}}));

    // The same joining through the hook: three words logged separately by the wrapping end up as a
    // single run.
    show("the crowd cheers");
    EXPECT_EQ(mh::battle_log_lines().back(), (Line{{"the crowd cheers", kPlain}}));
}

TEST_F(BattleLogTest, TheHookLeavesTheFontAndRegistersAsItFoundThem) {
    add_combatant("Ann", true);
    uint32_t before[8];
    // These eight font words must read the same after the hook, although it selects a sheet and
    // measures text with the font.
    for (uint32_t i = 0; i < 8; i++) before[i] = kit::r32(kFont + 4 + 4 * i);
    recomp::set_gpr32(&ctx_, reg::a0, record);
    recomp::set_gpr32(&ctx_, reg::a1, game_string("Ann hits"));
    ctx_.gpr[reg::a2] = 0x1234;
    // Copied after the arguments are set, so the comparison covers exactly what the hook received.
    const recomp_context saved = ctx_;
    game::morva_battle_log(rdram(), &ctx_);
    ASSERT_EQ(mh::battle_log_line_count(), 1u);
    // Four registers of 8 bytes each, a0 to a3.
    EXPECT_EQ(std::memcmp(&saved.gpr[reg::a0], &ctx_.gpr[reg::a0], 4 * 8), 0);
    EXPECT_EQ(ctx_.gpr[reg::sp], saved.gpr[reg::sp]);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r32(kFont + 4 + 4 * i), before[i]) << i;
    const auto selects = rec->calls_of("FontSelectSheet");
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].args, (std::vector<uint32_t>{kFont, 28}));
}

TEST_F(BattleLogTest, UnusableRecordsFontsAndNamesAreSkipped) {
    const uint32_t ann = add_combatant("Ann", true);
    const uint32_t odd = add_combatant("", false);
    // A name at an odd address is read; one outside the game's memory is not.
    const uint32_t odd_name = game_string("xOrc") + 1;
    // The name is reached through two pointers: the combatant's word at 0x40, then the word at 4
    // in what it points to.
    kit::w32(kit::r32(odd + 0x40) + 4, odd_name);
    const uint32_t far = add_combatant("", false);
    kit::w32(kit::r32(far + 0x40) + 4, kit::alloc_string("Far"));
    // An empty name fits at every position without using up a character, so it has to be passed
    // over.
    add_combatant("", false);  // an empty name
    kit::w32(record + 0x52D0 + 4 * 4, 0x80400002);  // a combatant pointer not aligned
    (void)ann;
    // Only the first 32 entries count, whatever the count byte says.
    for (uint32_t k = 5; k < 32; k++) kit::w32(record + 0x52D0 + 4 * k, 0);
    // A complete, valid combatant placed in entry 32, just past the limit. If the count byte of
    // 200 were believed, "Zed" would be coloured.
    const uint32_t beyond = game_alloc(0x60), beyond_ch = game_alloc(0x20);
    kit::w32(beyond + 0x40, beyond_ch);
    kit::w32(beyond_ch + 4, game_string("Zed"));
    kit::w32(record + 0x52D0 + 4 * 32, beyond);
    kit::w8(record + 0x01, 200);

    show("Ann, Orc, Far and Zed");
    ASSERT_EQ(mh::battle_log_line_count(), 1u);
    // The two names that were not accepted are plain text, so they merge with the comma and the
    // words around them into one run.
    EXPECT_EQ(mh::battle_log_lines()[0],
              (Line{{"Ann", kParty}, {",", kPlain}, {" Orc", kEnemy}, {", Far and Zed", kPlain}}));

    // No message without a usable record or font.
    const std::size_t lines = mh::battle_log_line_count();
    kit::w32(kFontWord, 0x80300002);
    show("no font", 1);
    // The font is made usable again so that the record pointer alone is at fault in the next call.
    kit::w32(kFontWord, kFont);
    recomp::set_gpr32(&ctx_, reg::a0, 0x7F000000);
    recomp::set_gpr32(&ctx_, reg::a1, game_string("no record"));
    game::morva_battle_log(rdram(), &ctx_);
    EXPECT_EQ(mh::battle_log_line_count(), lines);
}

TEST_F(BattleLogTest, ATextPointerOutsideTheGameDropsTheMessageAndTheDebugLineShowsItEmpty) {
    kit::ScopedEnv debug("MORVA_COMBAT_LOG_DEBUG", "");
    add_combatant("Ann", true);
    testing::internal::CaptureStderr();
    // Addresses below the game's memory and above it; 0x80E6A000 is the first byte past its end.
    for (uint32_t bad : {0x00000010u, 0x7FFFFFF0u, 0x80E6A000u, 0x9FFFFFF8u}) {
        recomp::set_gpr32(&ctx_, reg::a0, record);
        recomp::set_gpr32(&ctx_, reg::a1, bad);
        game::morva_battle_log(rdram(), &ctx_);
    }
    // The last byte of the game's memory: the copy stops at its NUL or the message's limit.
    kit::w8(0x80E69FFF, 'Q');
    recomp::set_gpr32(&ctx_, reg::a1, 0x80E69FFF);
    game::morva_battle_log(rdram(), &ctx_);
    show("Ann gains 3", 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Dropped messages still use up a number, so the first readable one is number 4, but they get
    // no line of names and parts. The parts are printed before wrapping, which is why " gains "
    // has its trailing space here while a stored run carries the space in front.
    EXPECT_EQ(err,
              "combat message 0: \"\"\ncombat message 1: \"\"\ncombat message 2: \"\"\ncombat message 3: \"\"\n"
              "combat message 4: \"Q\"\n"
              "  names: [Ann party] | parts: EADFC8:\"Q\"\n"
              "combat message 5: \"Ann gains 3\"\n"
              "  names: [Ann party] | parts: 8CBCFF:\"Ann\" EADFC8:\" gains \" 86DC86:\"3\"\n");
    EXPECT_EQ(line_texts(), (std::vector<std::string>{"Q", "Ann gains 3"}));
}

TEST_F(BattleLogTest, AMessageIsCutAtTwoHundredCharacters) {
    mh::morva_combat_round(0);
    // One unbroken word, so the cut at 200 falls inside it rather than at a space.
    show(std::string(250, 'm'));
    EXPECT_EQ(log_file(), "-- Round 1 --\n" + std::string(200, 'm') + "\n");
}

// Installed, the log's lines are what the overlay draws, and the overlay's right edge is
// where the log wraps.
TEST_F(BattleLogTest, TheOverlayReadsTheLogThroughTheInstalledServices) {
    mh::install_menus_hud_hooks();
    const morva::CombatLogServices& s = morva::combat_log_services();
    // Checked before use, as calling an empty entry would end the whole test run instead of
    // failing this test.
    ASSERT_TRUE(s.line_count && s.line && s.set_wrap_width && s.open_combat_move_log);
    add_combatant("Ann", true);
    show("Ann hits");
    show("Ann waits", 1);
    ASSERT_EQ(s.line_count(), mh::battle_log_line_count());
    ASSERT_EQ(s.line_count(), 2u);
    for (std::size_t i = 0; i < 2; i++) {
        ASSERT_NE(s.line(i), nullptr);
        EXPECT_EQ(*s.line(i), mh::battle_log_lines()[i]) << i;
    }
    // An index past the end gives null, not a stale or wrapped line.
    EXPECT_EQ(s.line(2), nullptr);
    s.set_wrap_width(57.0f);
    EXPECT_EQ(mh::battle_log_wrap_width(), 57.0f);
    // The service table and the hooks are global, so both are cleared to keep them from reaching
    // later tests.
    morva::combat_log_services() = {};
    game::hooks::reset();
}

}  // namespace
}  // namespace mhtest
