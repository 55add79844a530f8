// The title screen's layer: "Continue" added when a save is there, the choice hook's captions,
// the openers of the title's screens and the title controls screen's driver.
#include <sys/stat.h>

#include <fstream>

#include "features/front_end/front_end_fixture.h"
#include "screens/screens.h"

namespace fetest {
namespace {

// Tests the title's hooks by calling them as the game would, with registers set and the game's
// routines replaced by recorded doubles. Save slots and achievements files live in a temporary
// directory, so what is on disk decides whether "Continue" appears and what it loads. Entries are
// told apart by caption, read from the widget through its text data; the answer 1 means the
// edition took the choice, 0 that the game should. Later tests run the controls page's driver over
// several frames with a page double.
constexpr uint32_t kTitleList = 0x80420000, kMenu = 0x80430000;

class TitleTest : public FrontEndTest {
protected:
    // A member of the fixture, so each test gets its own empty directory and no slot or
    // achievements file carries over.
    kit::TempDir dir_;

    void SetUp() override {
        FrontEndTest::SetUp();
        morva_saves_set_path(dir_ / "game.pak");
        rec->at(0x8008EEDC, "operator_new", 1, [this](uint8_t*, recomp_context* c) { return game_alloc(kit::arg_u32(c, 0)); });
        // Returns the widget it was given.
        rec->at(0x800AEF90, "TextLabelInit", 3, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
        rec->at(0x800B0324, "ListAppend", 2);
        rec->at(0x8001A20C, "LoadGame", 1);
        rec->at(0x80043958, "TitleLeave", 4);
        // Leaves the file's size and its recorded variant as the reasons a save can be turned
        // down.
        rec->at(0x80019ED4, "IsSaveBufferValid", 1, [](uint8_t*, recomp_context*) { return 1u; });
        kit::w32(0x800E6560, 0x80480000);  // the game's CRC table is built
    }

    // The size allows short files, and the fill gives a save bytes of its own, from which its id
    // is worked out.
    void write_slot(int slot, std::size_t size, uint8_t fill = 0x5A) {
        std::ofstream(morva::save_slot_path(slot), std::ios::binary) << std::string(size, static_cast<char>(fill));
    }
    // An entry widget whose caption is `caption`, through its text data.
    uint32_t entry(const std::string& caption) {
        const uint32_t e = game_alloc(124), data = game_alloc(16), text = game_alloc(32);
        kit::w32(e + 0x40, data);
        kit::w32(data, text);
        kit::write_string(text, caption);
        return e;
    }
    uint32_t choose(uint32_t e) {
        // The hook reads the menu from a0 and the chosen widget from a1.
        recomp::set_gpr32(ctx(), reg::a0, kMenu);
        recomp::set_gpr32(ctx(), reg::a1, e);
        return game::morva_title_choose(rdram(), ctx());
    }
    void add_continue(uint32_t list) {
        recomp::set_gpr32(ctx(), reg::s1, list);
        game::morva_title_add_continue(rdram(), ctx());
    }
};

TEST_F(TitleTest, ContinueIsAddedOnlyWithASaveOfFullSize) {
    add_continue(kTitleList);
    EXPECT_TRUE(rec->calls().empty());
    // 168 bytes short of the 7168 a save takes, so the slot does not count.
    write_slot(2, 7000);
    add_continue(kTitleList);
    EXPECT_TRUE(rec->calls().empty());
    // The last slot counts for the title, unlike for Quick Load in the system menu.
    write_slot(3, 7168);
    add_continue(0x80420002);  // no list: nothing
    EXPECT_TRUE(rec->calls().empty());
    add_continue(kTitleList);
    ASSERT_EQ(rec->names(), (std::vector<std::string>{"operator_new", "TextLabelInit", "ListAppend"}));
    // The address is whatever the allocator gave, so it is taken from the label call and must then
    // be the one appended.
    const uint32_t widget = rec->calls()[1].args[0];
    EXPECT_EQ(rec->calls()[0].args[0], 124u);
    EXPECT_EQ(rec->calls()[1].args, (std::vector<uint32_t>{widget, 0x80F81160, 400}));
    EXPECT_EQ(rec->calls()[2].args, (std::vector<uint32_t>{kTitleList, widget}));
    EXPECT_EQ(kit::read_string(0x80F81160), "Continue");
}

TEST_F(TitleTest, EntriesTheEditionHandles) {
    struct Case {
        const char* caption;
        uint32_t answer;
        bool sound;
    };
    // The caption must match exactly: a trailing space or a small first letter leaves the entry to
    // the game, with no sound.
    for (const Case c : {Case{"Display", 1, true}, Case{"Display ", 0, false}, Case{"display", 0, false},
                         Case{"Options", 0, false}, Case{"Quit Game", 1, true}, Case{"Controls", 1, true},
                         Case{"Updates", 1, true}, Case{"Achievements", 1, true}}) {
        // Clears the screen and script state of the previous case, which would otherwise still
        // show as open or blocked.
        fe::reset_front_end();
        g_script = Script{};
        rec->clear();
        EXPECT_EQ(choose(entry(c.caption)), c.answer) << c.caption;
        const std::vector<std::pair<uint32_t, uint32_t>> want =
            c.sound ? std::vector<std::pair<uint32_t, uint32_t>>{{1856, 60}} : std::vector<std::pair<uint32_t, uint32_t>>{};
        EXPECT_EQ(sounds(), want) << c.caption;
        // "Quit Game" is taken by the edition but opens no screen.
        EXPECT_EQ(fe::title_screen_open(), c.answer == 1 && std::string(c.caption) != "Quit Game") << c.caption;
    }
    // Still open from the last case of the loop.
    EXPECT_TRUE(fe::achievements_screen().open);
    EXPECT_EQ(g_script.blocked, std::vector<bool>{true});

    g_script = Script{};
    choose(entry("Quit Game"));
    EXPECT_EQ(g_script.quits, 1);
    fe::reset_front_end();
    choose(entry("Display"));
    EXPECT_TRUE(fe::display_screen().open);
    EXPECT_EQ(fe::display_screen().previous, -1);
    choose(entry("Controls"));
    EXPECT_TRUE(fe::title_controls().open);
}

// Installed, the hook answers before the game's own entry handler.
TEST_F(TitleTest, TheGamesEntryHandlerAsksTheHookFirst) {
    fe::install_front_end_hooks();
    // Goes through the game's own routine, not the hook's function, to show that the installation
    // connects the two.
    kit::call(game::TitleMenuChoose, kMenu, entry("Quit Game"));
    EXPECT_EQ(g_script.quits, 1);
    kit::call(game::TitleMenuChoose, kMenu, entry("New Game"));
    EXPECT_EQ(fe::fair_play_screen().open, 1);
    EXPECT_EQ(static_cast<uint32_t>(fe::fair_play_screen().title_args[0]), kMenu);
}

TEST_F(TitleTest, UpdatesChecksOnlyWhenIdle) {
    fe::updates_screen().notes_source = "old";
    g_script.updater_state = 0;
    choose(entry("Updates"));
    // State 0 is the idle one: opening the screen starts a check and forgets the old notes. In
    // state 3 a second choice adds no check.
    EXPECT_EQ(g_script.checks, 1);
    EXPECT_TRUE(fe::updates_screen().open);
    EXPECT_EQ(fe::updates_screen().notes_source, "");
    g_script.updater_state = 3;
    choose(entry("Updates"));
    EXPECT_EQ(g_script.checks, 1);
}

// Each link to the caption unusable in turn: the game decides, nothing is written or played.
TEST_F(TitleTest, UnusableCaptionLinksLeaveTheChoiceToTheGame) {
    const uint32_t good = entry("Display");
    const uint32_t data = kit::r32(good + 0x40), text = kit::r32(data);
    struct Case {
        const char* what;
        uint32_t entry, data, text;
    };
    // Each row breaks one link and keeps the other two good. Entry and caption are also tried
    // misaligned, and addresses outside the accepted range are refused like zero.
    for (const Case c : {Case{"entry 0", 0, data, text}, Case{"entry misaligned", good + 2, data, text},
                         Case{"entry past the game", 0x80E6A000, data, text}, Case{"data 0", good, 0, text},
                         Case{"data low", good, 0x800003FC, text}, Case{"caption 0", good, data, 0},
                         Case{"caption misaligned", good, data, text + 1}}) {
        rec->clear();
        g_script.blocked.clear();
        kit::w32(good + 0x40, c.data);
        // Written to the real data block even when the row points the widget elsewhere, so the
        // good caption link is put back for the following rows.
        kit::w32(data, c.text);
        EXPECT_EQ(choose(c.entry), 0u) << c.what;
        EXPECT_TRUE(rec->calls().empty()) << c.what;
        EXPECT_TRUE(g_script.blocked.empty()) << c.what;
        EXPECT_FALSE(fe::title_screen_open()) << c.what;
    }
    // The last row left the caption misaligned; with both links restored the same widget is
    // accepted, so the refusals came from the links alone.
    kit::w32(good + 0x40, data);
    kit::w32(data, text);
    EXPECT_EQ(choose(good), 1u);
}

TEST_F(TitleTest, ContinueWithoutASaveOrWithAnotherVariantsSave) {
    EXPECT_EQ(choose(entry("Continue")), 1u);
    EXPECT_EQ(notice(), "No save to load");
    const auto n = morva::current_notice();
    ASSERT_TRUE(n);
    // The notice lasts at most 2.5 seconds; the lower bound leaves half a second for the test
    // itself to run.
    EXPECT_GT(n->ns_left, 2'000'000'000);
    EXPECT_LE(n->ns_left, 2'500'000'000);
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1857, 60}}));
    EXPECT_FALSE(fe::load_pending());

    // Only a save that Morva Plus wrote.
    write_slot(1, 7168, 0x21);
    // Must equal the slot's contents byte for byte, because the variant is recorded under an id
    // worked out from the save's bytes.
    std::vector<uint8_t> bytes(7168, 0x21);
    morva::record_save_version(morva::save_id(bytes.data()), "morva-plus", false);
    rec->clear();
    EXPECT_EQ(choose(entry("Continue")), 1u);
    EXPECT_EQ(notice(), "That save is from Morva Plus: switch on the title screen");
    EXPECT_TRUE(rec->calls_of("LoadGame").empty());
}

// A started load swallows every entry until it has happened; a title set up anew (the load
// came back to it) takes entries again.
TEST_F(TitleTest, ContinueLoadsAndSwallowsEntriesUntilTheTitleIsSetUpAgain) {
    write_slot(0, 7168);
    EXPECT_EQ(choose(entry("Continue")), 1u);
    EXPECT_TRUE(fe::load_pending());
    ASSERT_EQ(rec->calls_of("LoadGame").size(), 1u);
    EXPECT_EQ(rec->calls_of("LoadGame")[0].args[0], 0x80F84000u);
    EXPECT_EQ(rec->calls_of("TitleLeave")[0].args, (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1856, 60}}));

    rec->clear();
    // "Options" shows it best: it normally gets 0, but while a load is pending it is answered with
    // 1 and nothing happens.
    for (const char* c : {"Continue", "Display", "New Game", "Options"}) EXPECT_EQ(choose(entry(c)), 1u) << c;
    EXPECT_TRUE(rec->calls().empty());
    EXPECT_FALSE(fe::title_screen_open());

    // Setting up the title again is what ends the pending load; the save is still in its slot.
    add_continue(kTitleList);
    EXPECT_FALSE(fe::load_pending());
    EXPECT_EQ(choose(entry("Display")), 1u);
    EXPECT_TRUE(fe::display_screen().open);
}

TEST_F(TitleTest, NewGameOpensTheRulesUnlessTheScreenRunsTheGamesOwn) {
    g_script.variant = 3;
    recomp::set_gpr32(ctx(), reg::a0, 0x80440010);
    EXPECT_EQ(choose(entry("New Game")), 1u);
    const auto& s = fe::fair_play_screen();
    EXPECT_EQ(s.open, 1);
    EXPECT_EQ(s.previous, -1);
    // The arguments of the game's call are kept with the screen.
    EXPECT_EQ(static_cast<uint32_t>(s.title_args[0]), kMenu);
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{1856, 60}}));
    EXPECT_FALSE(fe::pending_fair_play_rules().fair_trade_rule);  // not with Vantor Edition
    EXPECT_EQ(g_script.blocked, std::vector<bool>{true});

    fe::reset_front_end();
    // Marks the game's own handler as being run by the screen: the hook must answer 0 here, or
    // "New Game" would open the rules again instead of starting.
    fe::fair_play_screen().reentry = 1;
    rec->clear();
    EXPECT_EQ(choose(entry("New Game")), 0u);
    EXPECT_EQ(fe::fair_play_screen().open, 0);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(TitleTest, AchievementsFilesOfEveryVariant) {
    // Covers the line format: a later line for the same id wins, so a1 ends with 7; a missing
    // value reads as empty; "locked", a bare "unlocked" and a line starting with a space are
    // skipped.
    kit::write_file(dir_ / "achievements-morva.txt",
                    "unlocked a1 5\nunlocked b2\nunlocked a1 7\nlocked c3 1\nunlocked\n unlocked d4 1\n");
    // The id ends at the first space and the rest is the value, so "z 1 2" gives z with "1 2", and
    // a doubled space gives an empty id with the value x.
    kit::write_file(dir_ / "achievements-morva-plus.txt", "unlocked z 1 2\nunlocked  x\n");
    // Planted to show that opening the screen puts the selection back to the first row.
    fe::achievements_screen().selected = 4;
    g_script.variant = 2;
    choose(entry("Achievements"));
    const auto& a = fe::achievements_screen();
    EXPECT_EQ(a.earned[0], (fe::EarnedMap{{"a1", "7"}, {"b2", ""}}));
    EXPECT_EQ(a.earned[2], (fe::EarnedMap{{"z", "1 2"}, {"", "x"}}));
    EXPECT_TRUE(a.earned[1].empty());
    EXPECT_TRUE(a.earned[3].empty());
    EXPECT_EQ(a.variant, 2);
    EXPECT_EQ(a.selected, 0);
    // A variant outside the four known ones falls back to 0.
    g_script.variant = 7;
    choose(entry("Achievements"));
    EXPECT_EQ(fe::achievements_screen().variant, 0);
}

// A FIFO in the place of one variant's file reads as no achievements, at once: it is never
// waited on (in a child with a deadline, so that a hang fails the test).
TEST_F(TitleTest, AnAchievementsFileThatIsAFifoIsNotWaitedOn) {
    kit::write_file(dir_ / "achievements-morva.txt", "unlocked a1 5\n");
    ASSERT_EQ(::mkfifo((dir_ / "achievements-morva-plus.txt").c_str(), 0644), 0);
    // The child has its own copy of memory, so the two sizes come back through its printed output.
    const kit::ChildResult r = kit::run_forked(
        [&] {
            choose(entry("Achievements"));
            std::printf("%zu %zu", fe::achievements_screen().earned[0].size(), fe::achievements_screen().earned[2].size());
        },
        std::chrono::seconds(20));
    ASSERT_FALSE(r.timed_out) << "the title's view waited on the FIFO";
    // The regular file is still read in full; only the FIFO's variant stays empty.
    EXPECT_EQ(r.out, "1 0");
}

// The controls page run from the title: what it is handed, and its closing.
bool g_page_closes = false;
std::vector<fe::MenuInput> g_page_inputs;
std::vector<fe::ControlsPageHost> g_page_hosts;
// Stands in for the controls page. It records the input and host before changing them, so each
// record shows what the driver handed over, then advances fade, frame and cursor so that the test
// can see which of these the driver keeps. Its return value asks the driver to close.
bool page(uint8_t*, recomp_context*, uint32_t& cursor, fe::ControlsPageHost& host, const fe::MenuInput& in) {
    g_page_inputs.push_back(in);
    g_page_hosts.push_back(host);
    host.fade += 60;
    host.frame++;
    cursor += 8;
    return g_page_closes;
}

TEST_F(TitleTest, TitleControlsDriverRunsThePageAndClosesWithIt) {
    EXPECT_EQ(fe::run_title_controls(rdram(), ctx(), kList), kList);  // closed: nothing
    fe::set_controls_page(page);
    g_page_closes = false;
    // These records are globals and outlive a test, so they are emptied before the frames are
    // counted.
    g_page_inputs.clear();
    g_page_hosts.clear();
    choose(entry("Controls"));
    g_script.buttons = game::mem::button::a;  // still held from the title's choice
    // The driver returns the cursor as the page left it, eight bytes further on.
    EXPECT_EQ(fe::run_title_controls(rdram(), ctx(), kList), kList + 8);
    EXPECT_EQ(fe::run_title_controls(rdram(), ctx(), kList), kList + 8);
    // A press counts only after the button has been seen released: frames 0 and 1 report none,
    // frame 2 releases, and frame 3 reports A.
    g_script.buttons = 0;
    fe::run_title_controls(rdram(), ctx(), kList);
    g_script.buttons = game::mem::button::a;
    fe::run_title_controls(rdram(), ctx(), kList);
    ASSERT_EQ(g_page_inputs.size(), 4u);
    EXPECT_EQ(g_page_inputs[0].pressed | g_page_inputs[1].pressed, 0u);
    EXPECT_EQ(g_page_inputs[3].pressed, game::mem::button::a);
    EXPECT_EQ(g_page_hosts[0].from_title, 1);
    // Two earlier frames added 60 each.
    EXPECT_EQ(g_page_hosts[2].fade, 120);  // kept between frames
    g_page_closes = true;
    fe::run_title_controls(rdram(), ctx(), kList);
    EXPECT_FALSE(fe::title_controls().open);
    // Blocked once on opening and released once on closing.
    EXPECT_EQ(g_script.blocked, (std::vector<bool>{true, false}));

    // The title gone: closed at once, the page not called.
    g_page_closes = false;
    choose(entry("Controls"));
    // Planted so that closing has a pointer scene to end, seen below as a call with 0.
    fe::title_controls().pointer_scene = true;
    int scenes = -1;
    morva::FrontEndServices s = script_services();
    // The service lambda captures nothing, so it reaches the local variable through a static
    // pointer.
    static int* scene_out = nullptr;
    scene_out = &scenes;
    s.input.set_pointer_scene = [](int scene) { *scene_out = scene; };
    morva::set_front_end_services(s);
    // A zero title word is how the driver learns that the title is gone.
    kit::w32(kTitleWord, 0);
    const std::size_t calls = g_page_inputs.size();
    EXPECT_EQ(fe::run_title_controls(rdram(), ctx(), kList), kList);
    EXPECT_EQ(g_page_inputs.size(), calls);
    EXPECT_FALSE(fe::title_controls().open);
    EXPECT_EQ(scenes, 0);
    // The registered page is shared state that would outlast this test.
    fe::set_controls_page(nullptr);
}

}  // namespace
}  // namespace fetest
