// The options overlay opened from the system menu, the notices (toast and achievement plate),
// the quit entry's upkeep and the game-place trail with its freeze test.
#include <cstdlib>
#include <thread>

#include "achievements/achievements.h"
#include "indicators_fixture.h"
#include "saves/pak.h"
#include "memory/memory.h"

namespace indicators {
namespace {

namespace fe = morva::front_end;

// Drives the options overlay and the notices one frame at a time, over planted console memory,
// recorded game calls and a clock the test moves itself. OptionsTest plants the menu's pointer
// chain, and open() writes settings state that agrees with it; each frame() then hands one button
// word to the overlay. NoticesTest does the same for the notices and gathers what each frame
// prints. Input goes in through the shared g_in, commands are appended from kList on, and a
// returned kList means that nothing was drawn. Much of the state is global, so each test relies on
// SetUp to start it afresh.
constexpr uint32_t kRoot = 0x80600000, kData = 0x80600100, kMenu = 0x80600200, kEntry = 0x80600300,
                   kWindow = 0x80600400;

// Each row's value points into this array, so its place here tells which row was changed.
bool g_values[15];
std::vector<fe::SettingRow> g_rows;
std::vector<std::pair<int, int>> g_changes;  // row index by label, delta
// Must stay within 1 to 15, since rows() indexes g_values with it. SetUp puts back 15 after the
// seven-row test.
int g_row_count = 15;

// Labels repeat every three rows: rows 0, 3 and 6 all read rc_vsync. A label therefore can't
// identify a row, and the tests use the value pointer instead.
std::vector<fe::SettingRow> rows(int) {
    static const char* const labels[] = {"rc_vsync", "rc_fps", "rc_widescreen"};
    std::vector<fe::SettingRow> out(static_cast<std::size_t>(g_row_count));
    for (int i = 0; i < g_row_count; i++) {
        out[static_cast<std::size_t>(i)].label = labels[i % 3];
        out[static_cast<std::size_t>(i)].value = &g_values[i];
    }
    return out;
}

class OptionsTest : public IndicatorTest {
protected:
    void SetUp() override {
        IndicatorTest::SetUp();
        g_row_count = 15;
        g_changes.clear();
        for (bool& v : g_values) v = false;
        morva::options_pieces().build_rows = rows;
        // Takes the place of the real change and only records it, so the flags stay false however
        // often a row is pressed. Subtracting g_values from the row's pointer gives its index.
        morva::options_pieces().change_row = [](uint8_t*, const fe::SettingRow& row, int d) {
            g_changes.emplace_back(static_cast<int>(row.value - g_values), d);
        };
        // Four links the overlay follows to see that the game's menu is still there: main window
        // to kRoot, class data at 0x40, the menu in its first word, and the entry's window at
        // 0x10. open() stores the same kMenu, kEntry and kWindow, and a mismatch in one link
        // closes the overlay.
        kit::w32(game::mem::smode_main_window, kRoot);
        kit::w32(kRoot + 0x40, kData);
        kit::w32(kData, kMenu);
        kit::w32(kEntry + 0x10, kWindow);
    }
    void open(int page = 0) {
        fe::InGameSettingsState& s = fe::ingame_settings();
        s = {};
        s.open = 1;
        s.page = page;
        s.menu_s2 = kMenu;
        s.menu_s0 = kEntry;
        s.menu_word = kWindow;
        // Minus one means no frame without the opening button has been seen yet. It stays so while
        // A is held, which keeps the press that opened the overlay from also changing a row.
        s.previous = -1;
    }
    // The default of no buttons doubles as the release between two presses. The result is the end
    // of the drawn commands.
    uint32_t frame(uint16_t buttons = 0) {
        g_in.buttons = buttons;
        return morva::draw_options_overlay(kit::rdram(), &ctx_, kList);
    }
    // Frames until the overlay is fully shown.
    void fade_in() {
        for (int i = 0; i < 5; i++) frame();
    }
    int selected() const { return morva::options_overlay().selected[0]; }
};

TEST_F(OptionsTest, OpenedWithAHeldNothingChangesUntilAIsReleased) {
    open();
    // Six frames are one more than the fade-in takes, so a change held back only by the fade would
    // show up here. After one released frame the next press counts once: row 0, delta 1, one
    // sound.
    for (int i = 0; i < 6; i++) frame(0x8000);
    EXPECT_TRUE(g_changes.empty());
    EXPECT_EQ(fe::ingame_settings().previous, -1);
    frame(0);
    frame(0x8000);
    EXPECT_EQ(g_changes, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(sounds(1856), 1u);
}

TEST_F(OptionsTest, ScrollBarThumbFor15RowsMovesInFiveSteps) {
    // Ten of the 15 rows are visible and the track is 136 high, so the thumb is 136 * 10 / 15 =
    // 90.67.
    EXPECT_NEAR(morva::thumb_length(15), 90.67f, 0.01f);
    open();
    fade_in();
    std::vector<float> tops;
    for (int i = 0; i < 15; i++) {
        // The press is followed by an empty frame so that the next round's press is a new one. The
        // first round presses nothing and measures the thumb at the top.
        if (i > 0) frame(0x0400);
        const uint32_t end = frame(0);
        std::vector<Drawn> bars;
        for (const Drawn& d : drawn(kList, end))
            if (d.name == "ach_bar") bars.push_back(d);
        ASSERT_EQ(bars.size(), 2u);
        // The track is drawn first and the thumb second, both from the same picture, so only their
        // order tells them apart.
        EXPECT_NEAR(bars[0].bottom - bars[0].y, 136.0f, 0.5f);
        EXPECT_NEAR(bars[1].bottom - bars[1].y, 90.67f, 0.5f);
        // A place is noted only when it differs from the one before. Fourteen presses scroll the
        // list from 0 to 5, giving six places; a thumb that moved back or jittered would add more.
        if (tops.empty() || tops.back() != bars[1].y) tops.push_back(bars[1].y);
    }
    EXPECT_EQ(tops.size(), 6u);  // the first place and five steps
    // The thumb ends flush with the track's foot: 55 + 136 - 90.67 = 100.33.
    EXPECT_NEAR(tops.back(), 55.0f + 136.0f - 90.67f, 0.5f);
}

TEST_F(OptionsTest, SevenRowsNoBarHintsAt158) {
    g_row_count = 7;
    EXPECT_EQ(morva::hints_top(7), 158.0f);
    open();
    fade_in();
    const uint32_t end = frame();
    const auto d = drawn(kList, end);
    EXPECT_FALSE(find(d, "ach_bar"));
    const auto hint = find(d, "rc_hint_change");
    ASSERT_TRUE(hint);
    const float h = morva::ui_art(morva::ui_art_index("rc_hint_change")).height;
    // The hint is drawn at 0.85 of its size. Moving it down by 0.075 of its full height, half of
    // what was lost, keeps it centred, and the result is rounded to a whole pixel.
    EXPECT_NEAR(hint->y, std::round(158.0f + h * 0.075f), 0.25f);
}

TEST_F(OptionsTest, HoverOnTheFourthRowSelectsOncePerSerial) {
    open();
    fade_in();
    g_in.pointer = true;
    // Rows are 14 apart and the fourth label sits at 54 + 3 * 14 = 96. The test points at 94 here
    // and at 107.9 later, close to the two ends of that row's band.
    g_in.px = 100;
    g_in.py = 94;
    g_in.serial = 1;
    frame();
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(sounds(1851), 1u);
    // The pointer still rests on the fourth row, but its serial hasn't changed, so the button's
    // move to row 4 must stand. Without the serial check the hover would pull the selection back
    // on each frame.
    frame(0x0400);
    frame();
    EXPECT_EQ(selected(), 4);
    frame();  // same serial: nothing
    EXPECT_EQ(selected(), 4);
    EXPECT_EQ(sounds(1851), 2u);
    g_in.py = 107.9f;
    g_in.serial = 2;
    frame();
    EXPECT_EQ(selected(), 3);
}

TEST_F(OptionsTest, BFadesOutInFiveFramesAndClosesOnTheFirstFrameWithNoButton) {
    open();
    fade_in();
    EXPECT_EQ(fe::ingame_settings().fade, 255);
    frame(0x4000);
    EXPECT_TRUE(morva::options_overlay().closing);
    // With the press itself this makes five frames, which take the fade from 255 to 0.
    for (int i = 0; i < 4; i++) frame(0x4000);
    EXPECT_EQ(fe::ingame_settings().fade, 0);
    EXPECT_EQ(fe::ingame_settings().open, 1);
    // Fully faded is not enough: while B is held the overlay stays open, so the game doesn't get
    // its input back with the button still down.
    frame(0x4000);
    EXPECT_EQ(fe::ingame_settings().open, 1);
    // Cleared so that the list holds only what the closing frame does: a single call that lifts
    // the input block.
    g_in.blocked.clear();
    frame(0);
    EXPECT_EQ(fe::ingame_settings().open, 0);
    EXPECT_EQ(g_in.blocked, std::vector<bool>{false});
    // The game's window faded back to full.
    EXPECT_EQ(rec_.calls_of("WidgetSetAlphaTree").back().args[1], 255u);
}

TEST_F(OptionsTest, TheGameMenuGoingAwayClosesTheOverlay) {
    struct Case {
        const char* what;
        uint32_t address, value;
    };
    // Each case breaks one link of the chain. The first two values can't be followed, one lying
    // outside console memory and one being misaligned; the last two are plausible addresses that
    // no longer match what open() stored.
    for (const Case& c : {Case{"menu root", game::mem::smode_main_window, 0x00001000},
                          Case{"class data", kRoot + 0x40, 0x80000001}, Case{"another menu", kData, kMenu + 4},
                          Case{"entry's window", kEntry + 0x10, kWindow + 4}}) {
        // SetUp and TearDown run again for each case, because the one before left its link broken.
        // Both must therefore stand being called more than once in a test.
        SetUp();
        open();
        frame();
        g_in.blocked.clear();
        kit::w32(c.address, c.value);
        EXPECT_EQ(frame(), kList) << c.what;
        EXPECT_EQ(fe::ingame_settings().open, 0) << c.what;
        EXPECT_EQ(g_in.blocked, std::vector<bool>{false}) << c.what;
        TearDown();
    }
}

class NoticesTest : public IndicatorTest {
protected:
    void SetUp() override {
        IndicatorTest::SetUp();
        // The trail's elapsed time counts from this reset, which is why 65 seconds later a line
        // reads 0:01:05. Mode 1 is walking.
        morva::reset_game_place_trail(morva::pak::now_ns());
        kit::w8(game::mem::game_mode, 1);
    }
    // Printed text is added to trail_ and not replaced, so a test can draw several frames and see
    // whether a line came once or repeatedly.
    uint32_t notices() {
        testing::internal::CaptureStdout();
        const uint32_t end = morva::draw_notices(kit::rdram(), &ctx_, kList);
        trail_ += testing::internal::GetCapturedStdout();
        return end;
    }
    std::string trail_;
};

TEST_F(NoticesTest, ToastFadesOverItsLastHalfSecond) {
    EXPECT_EQ(morva::toast_alpha(500'000'000), 255u);
    // Linear over 500 ms: with 250 ms left, 255 / 2 = 127.5, rounded up to 128.
    EXPECT_EQ(morva::toast_alpha(250'000'000), 128u);
    EXPECT_EQ(morva::toast_alpha(0), 0u);
    morva::show_toast("Saved", 2500);
    struct Case {
        int ms;
        uint32_t alpha;
    };
    int at = 0;
    for (const Case& c : {Case{0, 255}, Case{2000, 255}, Case{2250, 128}}) {
        // The clock only moves forward by a given amount, so each case advances by its distance
        // from the one before: 0, 2000, then 250 ms.
        clock_.advance(std::chrono::milliseconds(c.ms - at));
        at = c.ms;
        rec_.clear();
        notices();
        const auto calls = rec_.calls_of("FontDrawText");
        ASSERT_EQ(calls.size(), 2u) << c.ms;
        // The text is centred on 160, so it starts half its width to the left, here 20.
        EXPECT_EQ(calls[0].args[3], 160u - 20u);
        EXPECT_EQ(kit::r32(kList + 84), 0xF2E6C800u | c.alpha) << c.ms;
        // The first of the two runs is black with seven eighths of the toast's alpha: 255 gives
        // 223 and 128 gives 112.
        EXPECT_EQ(kit::r32(kList + 60), (c.alpha * 7) >> 3) << c.ms;
    }
    EXPECT_EQ(overlaytest::commands(kList + 40, 2), (overlaytest::Commands{{0x64000006, 0x00200200}, {0xFD820002, 0xFD820002}}));
    g_in.start = true;
    EXPECT_EQ(notices(), kList);  // START hides it
    // START is let go before the time runs out, so the empty list that follows can only come from
    // the toast's expiry at 2500 ms.
    g_in.start = false;
    clock_.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(notices(), kList);  // expired
}

TEST_F(NoticesTest, TextsOver250CharactersAreCutTo250) {
    struct Case {
        std::size_t length, drawn;
    };
    for (const Case& c : {Case{250, 250}, Case{251, 250}, Case{400, 250}, Case{1, 1}}) {
        // Filling the cell with another letter first exposes a missing terminator: the read would
        // run on into the old text.
        kit::write_string(game::mem::char_cell, std::string(255, 'y'));
        morva::show_toast(std::string(c.length, 'x').c_str(), 1000);
        notices();
        EXPECT_EQ(kit::read_string(game::mem::char_cell, 400), std::string(c.drawn, 'x')) << c.length;
    }
}

TEST_F(NoticesTest, PlateAlphaTopAndWidth) {
    // 102 is reached 0.1 s after the start but 0.2 s before the end at 5 s, so the plate appears
    // faster than it fades away.
    EXPECT_EQ(morva::plate_alpha(0.1), 102u);
    EXPECT_EQ(morva::plate_alpha(4.8), 102u);
    EXPECT_EQ(morva::plate_alpha(5.0), 0u);
    // The plate's right edge stays at 314. Short texts get the minimum width of 130, hence 184; a
    // text 200 wide needs 260.6 with its margins and caps, so the left edge moves out to 53.4.
    EXPECT_EQ(morva::plate_left(10.0f, 10.0f), 184.0f);
    EXPECT_NEAR(morva::plate_left(200.0f, 10.0f), 314.0f - (200.0f + 32.933334f + 6.0f + 21.666666f), 1e-3f);
    const morva::achievements::AchievementNotice n{"Achievement unlocked", "Short", "story"};
    text_width_ = 1;  // a narrow placeholder font: both texts far below the minimum width
    for (bool fps : {false, true}) {
        // With the frame counter on, the plate moves down by 15.
        g_in.fps_on = fps;
        const uint32_t end = morva::draw_achievement_plate(kit::rdram(), &ctx_, kList, n, 102);
        const auto d = drawn(kList, end);
        const auto cap = find(d, "tp_cap_l_plate");
        ASSERT_TRUE(cap);
        EXPECT_EQ(cap->x, 184.0f);
        EXPECT_EQ(cap->y, fps ? 20.0f : 5.0f);
    }
    // The fade from the notice's start: 102 at 0.1 s and at 4.8 s.
    morva::achievements::AchievementState& st = morva::achievements::achievement_state();
    st.notice_showing = true;
    for (int ms : {100, 4800}) {
        // The start is set back in time and the clock left alone. The alpha passed in is 1, so
        // reading 102 shows that a running notice's fade is worked out from its start.
        st.notice_start = morva::pak::now_ns() - ms * 1'000'000LL;
        const uint32_t end = morva::draw_achievement_plate(kit::rdram(), &ctx_, kList, n, 1);
        EXPECT_EQ(prim_colours(kList, end).at(0), 0xFFFFFF00u | 102u) << ms;
    }
    // This state is global and would carry a running notice into later tests.
    st.notice_showing = false;
    g_in.start = true;
    EXPECT_EQ(morva::draw_achievement_plate(kit::rdram(), &ctx_, kList, n, 102), kList);
}

TEST_F(NoticesTest, LeavingTheQuitEntryPutsItsCaptionBack) {
    constexpr uint32_t kPause = 0x80610000, kPauseData = 0x80610100, kEntries = 0x80610200, kQuit = 0x80610300,
                       kText = 0x80610400, kBuffer = 0x80610500;
    kit::w32(game::mem::smode_main_window, kRoot);
    kit::w32(kPause + 0x40, kPauseData);
    kit::w16(kPauseData + 0x1C, 8);  // the list's capacity, never the highlight
    kit::w16(kPauseData + 0x20, 4);
    kit::w32(kPauseData + 0x18, kEntries);
    kit::w32(kEntries + 16, kQuit);
    kit::w32(kQuit + 0x40, kText);
    kit::w32(kText, kBuffer);
    // Handing out kQuit as the new object puts the entry where its text chain is already planted,
    // so the caption can be read from kBuffer.
    rec_.at(0x8008EEDC, "operator_new", 1, [](uint8_t*, recomp_context*) { return kQuit; });
    rec_.at(0x800AE040, "TextBoxInit", 3);
    rec_.at(0x800B0324, "ListAppend", 2);
    fe::add_quit_entry(kit::rdram(), &ctx_, kPause);
    ASSERT_EQ(fe::quit_entry().index, 4);
    kit::w16(kPauseData + 0x1E, 4);  // the highlight on the quit entry
    // The first press only asks: it changes the caption and leaves a confirmation pending.
    EXPECT_EQ(fe::quit_to_title_entry(kit::rdram(), &ctx_, fe::entry_quit_to_title), 1u);
    EXPECT_EQ(kit::read_string(kBuffer), "Really Quit?");
    notices();  // still on the entry
    EXPECT_TRUE(fe::quit_confirmation_pending());
    // Moving the highlight does nothing by itself; the next notices frame sees it and takes the
    // question back.
    kit::w16(kPauseData + 0x1E, 2);
    notices();
    EXPECT_FALSE(fe::quit_confirmation_pending());
    EXPECT_EQ(kit::read_string(kBuffer), "Quit to Title");
    // The menu gone: the record forgotten.
    kit::w32(game::mem::smode_main_window, 0);
    notices();
    EXPECT_EQ(fe::quit_entry().list, 0u);
}

TEST_F(NoticesTest, TrailLineOnceAndTheWatchdogSeesTheFightState) {
    clock_.advance(std::chrono::seconds(65));
    kit::w8(0x800D8164, 0);
    kit::w16(0x800D8414, 12);
    // Cells are signed 16-bit values, so -3 is stored as 0xFFFD and must not be printed as 65533.
    kit::w16(0x800D83FC, static_cast<uint16_t>(-3));
    kit::w16(0x800D83FE, 7);
    notices();
    // The second frame at the same place adds no line, yet mouse look is reported on both.
    notices();
    EXPECT_EQ(trail_, "Trail 0:01:05 walking (0), map 12 cell -3,7\n");
    EXPECT_EQ(g_in.look, (std::vector<bool>{true, true}));
    trail_.clear();
    kit::w8(game::mem::game_mode, 2);
    kit::w8(0x800D9454, 1);
    notices();
    // A new fight state changes the text given to the watchdog but not the trail line, so two
    // fight frames print only one line.
    kit::w8(0x800D9454, 2);
    notices();
    EXPECT_EQ(trail_, "Trail 0:01:05 fight, map 12 cell -3,7\n");
    EXPECT_EQ(g_in.frames.back(), "fight, map 12 cell -3,7, fight state 2");
    EXPECT_EQ(g_in.look.back(), false);
    // The title screen: never mouse look.
    kit::w8(game::mem::game_mode, 1);
    // Mode 1 alone would mean walking with mouse look on; a title screen word that is set takes
    // precedence over it.
    kit::w32(game::mem::title_screen_word, 0x80620000);
    notices();
    EXPECT_EQ(morva::game_place_text(kit::rdram()), "title screen");
    EXPECT_EQ(g_in.look.back(), false);
    // A mode without a name is shown by its number.
    kit::w8(game::mem::game_mode, 77);
    kit::w32(game::mem::title_screen_word, 0);
    EXPECT_EQ(morva::game_place_text(kit::rdram()), "state 77, map 12 cell -3,7");
}

TEST_F(NoticesTest, WatchdogMessageBecomesAToast) {
    g_in.session_notice = "The game stopped answering";
    notices();
    const auto n = morva::current_notice();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->text, "The game stopped answering");
    // The clock stands still between the frame and this check, so the full eight seconds are left.
    EXPECT_EQ(n->ns_left, 8'000'000'000);
}

TEST_F(NoticesTest, FreezeTestAfterTenSecondsOfWalkingOnce) {
    struct Case {
        const char* value;
        bool fires;
    };
    // An empty value and "0" leave the freeze off; other text, even "junk", turns it on.
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"junk", true}}) {
        setenv("MORVA_FREEZE_TEST", c.value, 1);
        // The reset also forgets that the freeze has fired, so the last case can fire again after
        // the first one did.
        morva::reset_game_place_trail(morva::pak::now_ns());
        trail_.clear();
        kit::w8(game::mem::game_mode, 1);
        notices();
        // Five seconds walking, five in a menu (not counted), five walking.
        for (int i = 0; i < 5; i++) {
            clock_.advance(std::chrono::seconds(1));
            notices();
        }
        kit::w8(game::mem::game_mode, 8);
        for (int i = 0; i < 5; i++) {
            clock_.advance(std::chrono::seconds(1));
            notices();
        }
        // Ten seconds have passed but only five of them walking. Counting the menu's time would
        // have fired the freeze by now.
        EXPECT_EQ(trail_.find("Freeze test"), std::string::npos) << c.value;
        kit::w8(game::mem::game_mode, 1);
        for (int i = 0; i < 4; i++) {
            clock_.advance(std::chrono::seconds(1));
            notices();
        }
        EXPECT_EQ(trail_.find("Freeze test"), std::string::npos) << c.value;
        // Five and four seconds of walking make nine; this one is the tenth.
        clock_.advance(std::chrono::seconds(1));
        if (!c.fires) {
            notices();
            EXPECT_EQ(trail_.find("Freeze test"), std::string::npos) << c.value;
            continue;
        }
        const auto before = clock_.now();
        // The freezing frame sleeps on the test's clock, so it needs its own thread while this one
        // moves the time on. trail_ is written by that thread and may be read only after the join.
        std::thread game([&] { notices(); });
        const auto wake = clock_.next_wakeup();
        ASSERT_TRUE(wake) << c.value;
        EXPECT_EQ(*wake - before, std::chrono::seconds(25));
        clock_.advance(std::chrono::seconds(25));
        game.join();
        EXPECT_NE(trail_.find("Freeze test: the game thread stops for 25 s\n"), std::string::npos);
        // Never again in this run.
        for (int i = 0; i < 12; i++) {
            clock_.advance(std::chrono::seconds(1));
            notices();
        }
    }
    // The environment belongs to the whole process, so later tests would otherwise see the
    // setting.
    unsetenv("MORVA_FREEZE_TEST");
}

}  // namespace
}  // namespace indicators
