// The updates screen and the update banner over a scripted updater double: opening, the
// items and their actions, the status texts, the release notes' pages, the progress bar's
// display-list words and the banner's notice count.
#include <algorithm>

#include "features/front_end/front_end_fixture.h"
#include "updater/updater.h"

namespace fetest {
namespace {

// The updater double: the status the screen reads and what it was asked to do.
struct UpdaterScript {
    // The screen only reads this through update_status, which copies it out, so a test moves the
    // updater on by writing here between frames. Apart from check_for_update, no scripted call
    // changes it.
    updater::UpdateStatus status;
    std::string notice;
    int checks = 0, downloads = 0, stops = 0, pages = 0, restarts = 0, undos = 0;
    bool check = true, test_builds = false;
    std::vector<std::string> saved;  // "key=value"
};
// At namespace scope so that the captureless lambdas in SetUp can reach it. It outlives each test,
// so SetUp has to put a fresh one in place.
UpdaterScript g_up;

class UpdatesScreenTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        g_up = UpdaterScript{};
        g_up.status.running_version = "1.1.0";
        morva::FrontEndServices s = script_services();
        s.updater.update_status = [](updater::UpdateStatus& out) { out = g_up.status; };
        s.updater.updater_state = [] { return static_cast<int>(g_up.status.state); };
        // A check stops at the checking state. The double never finishes it, so a test that wants
        // a result sets the next state itself.
        s.updater.check_for_update = [] {
            g_up.checks++;
            g_up.status.state = updater::checking;
        };
        // The notice is handed over once: the exchange leaves an empty string behind, so whoever
        // shows it for many frames has to keep its own copy.
        s.updater.take_update_notice = [] { return std::exchange(g_up.notice, std::string()); };
        s.updater.start_download = [] { g_up.downloads++; };
        s.updater.stop_download = [] { g_up.stops++; };
        // Counts the call and reports success in one expression, since the count is above zero
        // after the increment.
        s.updater.open_release_page = [] { return ++g_up.pages > 0; };
        s.updater.restart_with_update = [] { g_up.restarts++; };
        s.updater.undo_update = [] { g_up.undos++; };
        // Gives out a pointer to the live flag. save_bool below only records, so a changed
        // g_up.check or g_up.test_builds was written through this pointer. Within "updates", any
        // key other than "check" gets test_builds.
        s.settings.setting_flag = [](const char* section, const char* key) -> bool* {
            if (std::string_view(section) != "updates") return nullptr;
            return std::string_view(key) == "check" ? &g_up.check : &g_up.test_builds;
        };
        s.settings.save_bool = [](const char* section, const char* key, bool v) {
            g_up.saved.push_back(std::string(section) + "." + key + "=" + (v ? "1" : "0"));
        };
        // The services are handed over only after all the replacements above are in the local
        // copy.
        morva::set_front_end_services(s);
    }
    // Where the display list ended after the last frame. It equals kList when the frame added no
    // commands.
    uint32_t end = kList;
    void frame() {
        // Cleared first, so that shows() sees the text of the latest frame alone.
        glyphs.clear();
        end = fe::draw_updates_screen(rdram(), ctx(), kList);
    }
    // Opens the screen and fades it in with nothing held.
    void open() {
        // Opening in the idle state starts a check, which counts in checks and changes the state.
        // Tests that need neither set another state before calling open().
        fe::open_title_updates();
        for (int i = 0; i < 6; i++) frame();
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(fe::updates_screen().alpha, 255);
    }
    // One frame with the buttons down and one with them up. The second frame lets the same button
    // count as a new press next time, as the two A presses of the undo need.
    void press(uint16_t buttons) {
        g_script.buttons = buttons;
        frame();
        g_script.buttons = 0;
        frame();
    }
    bool shows(const std::string& text) const { return drawn().find(text) != std::string::npos; }
    int selected() const { return fe::updates_screen().selected; }
};

TEST_F(UpdatesScreenTest, OpeningChecksWhenIdleAndTheChoosingAPressesNothing) {
    g_script.buttons = game::mem::button::a;  // still held from the title menu
    fe::open_title_updates();
    // The fresh status counts as idle, so opening asks for one check, and the double moves to
    // checking, which is the text expected below.
    EXPECT_EQ(g_up.checks, 1);
    for (int i = 0; i < 8; i++) frame();
    EXPECT_TRUE(shows("Looking for updates..."));
    EXPECT_EQ(g_up.checks, 1);  // the held A did not press "Check again"
    g_up.status.state = updater::up_to_date;
    // A has been down since before the screen opened. It takes a frame with it released before the
    // next A can act.
    g_script.buttons = 0;
    frame();
    EXPECT_TRUE(shows("This is 1.1.0, the newest full release."));
    press(game::mem::button::a);
    EXPECT_EQ(g_up.checks, 2);
    // Not idle: opening again starts no check.
    fe::updates_screen() = {};
    // The A press above left the state at checking, so a settled state is put back before the
    // screen is opened again.
    g_up.status.state = updater::up_to_date;
    fe::open_title_updates();
    EXPECT_EQ(g_up.checks, 2);
}

TEST_F(UpdatesScreenTest, UndoItemComesAndGoesAndArmsOnce) {
    // Any state but idle would keep open() from starting a check. This one also offers the undo
    // item once there is a version to go back to.
    g_up.status.state = updater::up_to_date;
    open();
    // With no undo version there are three items, 0 to 2, and the selection starts at 0, so up
    // goes round to 2.
    press(game::mem::button::up);  // wraps to the last of three
    EXPECT_EQ(selected(), 2);
    // A version to go back to adds a fourth item at index 3. The selection stays on 2, which is
    // why one press of down reaches the new item.
    g_up.status.undo_version = "1.0.0";
    frame();
    EXPECT_TRUE(shows("Undo the last update (back to 1.0.0)"));
    press(game::mem::button::down);
    EXPECT_EQ(selected(), 3);
    // The first A only arms the item and changes its text; undo_update is not called until a
    // second A.
    press(game::mem::button::a);
    EXPECT_TRUE(shows("A again: back to 1.0.0 (restarts)"));
    EXPECT_EQ(g_up.undos, 0);
    press(0x0020);  // L and R page, they do not disarm
    press(0x0010);
    EXPECT_TRUE(fe::updates_screen().undo_armed);
    // Leaving the item disarms it, and coming back does not arm it again, so two more presses of A
    // are needed.
    press(game::mem::button::up);
    press(game::mem::button::down);
    EXPECT_FALSE(fe::updates_screen().undo_armed);
    press(game::mem::button::a);
    press(game::mem::button::a);
    EXPECT_EQ(g_up.undos, 1);
    // Dozens of frames have been drawn, yet there are three entries: the list holds changes of the
    // input block, not one entry per frame. After the undo the screen is still open and the block
    // comes back on.
    EXPECT_EQ(g_script.blocked, (std::vector<bool>{true, false, true}));
    // Downloading drops the item and clamps the selection.
    g_up.status.state = updater::downloading;
    frame();
    // undo_version is still set, so the state alone removes the item. The selection was on 3 and
    // has to fall back to 2, the last item left.
    EXPECT_EQ(selected(), 2);
    EXPECT_FALSE(shows("Undo"));
}

TEST_F(UpdatesScreenTest, SettingsToggleWithLeftAndRightAndTestBuildsChecksOutsideStatesFourAndFive) {
    g_up.status.state = updater::up_to_date;
    open();
    press(game::mem::button::right);  // on the main action: nothing
    EXPECT_EQ(g_up.checks, 0);
    EXPECT_TRUE(g_up.saved.empty());
    press(game::mem::button::down);
    // The flag starts true, so left turns it off and right turns it on again, and each change is
    // saved at once.
    press(game::mem::button::left);
    EXPECT_FALSE(g_up.check);
    press(game::mem::button::right);
    EXPECT_TRUE(g_up.check);
    EXPECT_EQ(g_up.saved, (std::vector<std::string>{"updates.check=0", "updates.check=1"}));
    press(game::mem::button::down);
    // Changing the test builds setting looks for updates again, except while a download runs or a
    // finished one waits. The second value of each pair is the number of checks expected.
    for (const auto& [state, checks] : {std::pair{updater::idle, 1}, std::pair{updater::up_to_date, 1},
                                        std::pair{updater::update_available, 1}, std::pair{updater::downloading, 0},
                                        std::pair{updater::ready, 0}, std::pair{updater::error, 1}}) {
        SCOPED_TRACE(static_cast<int>(state));
        // Written every round, because a check in the round before has moved the state to
        // checking.
        g_up.status.state = state;
        g_up.checks = 0;
        // The flag flips each round, so the test compares it with its last value and not with a
        // fixed one.
        const bool before = g_up.test_builds;
        press(game::mem::button::a);
        EXPECT_NE(g_up.test_builds, before);
        EXPECT_EQ(g_up.checks, checks);
    }
}

TEST_F(UpdatesScreenTest, MainActionByState) {
    struct Case {
        updater::UpdateState state;
        // Decides between two actions in the update_available state: true starts the download,
        // false opens the release page.
        bool can_download;
        const char* label;
        // A pointer to member, so each row names the counter its action must raise.
        int UpdaterScript::*counter;
    };
    const Case cases[] = {
        {updater::idle, false, "Check again", &UpdaterScript::checks},
        {updater::update_available, true, "Update to 1.2.0", &UpdaterScript::downloads},
        {updater::update_available, false, "Open the release page", &UpdaterScript::pages},
        {updater::downloading, false, "Stop the download", &UpdaterScript::stops},
        {updater::ready, false, "Restart now", &UpdaterScript::restarts},
    };
    g_up.status.state = updater::up_to_date;
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_up.status.state = c.state;
        g_up.status.new_version = "1.2.0";
        g_up.status.can_download = c.can_download;
        // Draws once in the new state before the press, so the label is checked before the action
        // can change the state, as the check in the first row does.
        frame();
        EXPECT_TRUE(shows(c.label));
        const int before = g_up.*c.counter;
        press(game::mem::button::a);
        EXPECT_EQ(g_up.*c.counter, before + 1);
    }
}

TEST_F(UpdatesScreenTest, StatusTexts) {
    struct Case {
        updater::UpdateState state;
        uint64_t done, total;
        int32_t files_done, files_total;
        const char* text;
    };
    // Sizes are shown in units of 1,048,576 bytes: 1572864 is 1.5 and 3145728 is 3.0. With a total
    // of 0 the downloading state shows the comparing text instead.
    const Case cases[] = {
        {updater::downloading, 0, 0, 0, 0, "Comparing your files with 1.2.0..."},
        {updater::downloading, 1572864, 3145728, 2, 5, "Downloading 1.2.0: 1.5 MB of 3.0 MB (2 of 5 files)"},
        {updater::ready, 0, 0, 0, 0, "1.2.0 is ready: Restart now, or it goes in the next time you start."},
        {updater::update_available, 0, 0, 0, 0, "1.2.0 (a test build) is out. This is 1.1.0."},
        {updater::idle, 0, 0, 0, 0, "This is 1.1.0. Not checked yet."},
    };
    g_up.status.state = updater::up_to_date;
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_up.status.state = c.state;
        g_up.status.new_version = "1.2.0";
        g_up.status.new_is_test_build = true;
        g_up.status.bytes_done = c.done;
        g_up.status.bytes_total = c.total;
        g_up.status.files_done = c.files_done;
        g_up.status.files_total = c.files_total;
        // The expected text is wrapped with width 212 and scale 0.6, so the line breaks fall where
        // the screen puts them.
        const std::vector<std::string> lines = fe::wrap_game_text(rdram(), ctx(), c.text, 212.0f, 0.6f);
        frame();
        std::string shown;
        // The lines are joined with nothing between them, as the glyphs follow each other in
        // drawn(). Only the first two lines are compared.
        for (std::size_t i = 0; i < std::min<std::size_t>(2, lines.size()); i++) shown += lines[i];
        EXPECT_TRUE(shows(shown)) << drawn();
    }
    g_up.status.state = updater::error;
    g_up.status.message = "no network";
    frame();
    const auto it = std::find_if(glyphs.begin(), glyphs.end(), [](const Glyph& g) { return g.c == 'n'; });
    ASSERT_NE(it, glyphs.end());
    // The shift drops the colour's low byte, so only the upper three are compared.
    EXPECT_EQ(it->colour >> 8, 0xE89070u);
}

TEST_F(UpdatesScreenTest, NotesPagesAndNewNotesReturnToTheFirst) {
    g_up.status.state = updater::update_available;
    std::string notes;
    for (int i = 0; i < 17; i++) notes += "line" + std::to_string(i) + "\n";
    g_up.status.release_notes = notes;
    open();
    // One status line and three items leave room for 8 note lines: 17 lines make 3 pages.
    EXPECT_TRUE(shows("Page 1 of 3"));
    EXPECT_TRUE(shows("line7") && !shows("line8"));
    press(0x0020);  // L on the first page
    EXPECT_EQ(fe::updates_screen().page, 0);
    press(0x0010);
    // Two presses go from page 0 to page 2, the last. It holds only line16, since 8 + 8 + 1 makes
    // 17.
    press(0x0010);
    EXPECT_TRUE(shows("Page 3 of 3") && shows("line16"));
    press(0x0010);  // R on the last page
    EXPECT_EQ(fe::updates_screen().page, 2);
    EXPECT_TRUE(shows("LB / RB: scroll"));
    // An 18th line still makes 3 pages, so the return to page 0 comes from the changed text and
    // not from a changed page count.
    g_up.status.release_notes = notes + "more\n";
    frame();
    EXPECT_EQ(fe::updates_screen().page, 0);
    EXPECT_TRUE(shows("Page 1 of 3"));
}

// The progress bar's 64 bytes at 320 x 240 with three items (items_top 152.2).
std::vector<uint32_t> bar_words(uint32_t filled_right) {
    // Rectangle corners are in quarter pixels, x shifted up by 12 and y in the low bits. The lower
    // right is 1064 / 4 = 266 by 588 / 4 = 147, the upper left 216 / 4 = 54 by 572 / 4 = 143: a
    // bar 212 wide and 4 high.
    const uint32_t lower = (1064u << 12) | 588u, upper = (216u << 12) | 572u;
    // Two fill rectangles share the upper left corner: first the track at full width, then the
    // filled part over it, ending at filled_right. Swapped, the track would cover the bar.
    return {0xE7000000, 0, 0xE3000A01, 0, 0xE200001C, 0x00504240, 0xFCFFFFFF, 0xFFFDF6FB,
            0xFA000000, 0x3C3428CC, 0xF6000000 | lower, upper, 0xFA000000, 0xE8C060FF,
            0xF6000000 | (filled_right << 12) | 588u, upper};
}

TEST_F(UpdatesScreenTest, ProgressBarWordsAndItsBounds) {
    g_up.status.state = updater::downloading;
    g_up.status.files_total = 5;
    // Looks through the frame's list one 8-byte command at a time for the bar's first three
    // commands and returns its 16 words, or nothing if there is no bar.
    auto find_bar = [&]() -> std::vector<uint32_t> {
        for (uint32_t a = kList; a + 64 <= end; a += 8)
            if (kit::r32(a) == 0xE7000000 && kit::r32(a + 8) == 0xE3000A01 && kit::r32(a + 16) == 0xE200001C) {
                std::vector<uint32_t> w;
                for (uint32_t i = 0; i < 16; i++) w.push_back(kit::r32(a + 4 * i));
                EXPECT_EQ(kit::r32(a + 64), 0xBEBEBEBEu);  // the game's image state back
                return w;
            }
        return {};
    };
    open();
    // files_total is already 5, so a file count alone does not bring up the bar; it needs a byte
    // total.
    EXPECT_TRUE(find_bar().empty());  // no total yet
    g_up.status.bytes_total = 1000;
    g_up.status.bytes_done = 5000;  // more than the total: a full bar
    frame();
    EXPECT_EQ(find_bar(), bar_words(1064));
    g_up.status.bytes_done = 500;  // half: 54 + 106 = 160
    frame();
    // 160 pixels is 640 in quarter pixels.
    EXPECT_EQ(find_bar(), bar_words(640));
}

TEST_F(UpdatesScreenTest, BannerShowsTheNoticeForExactly900ClosedFramesThenTheState) {
    g_up.notice = "Updated to 1.1.0";
    g_up.status.state = updater::update_available;
    g_up.status.new_version = "1.2.0";
    int notice_frames = 0;
    // Five frames more than the notice lasts, so that both its last frame and the text that
    // follows it are seen.
    for (int i = 0; i < 905; i++) {
        frame();
        if (shows("Updated to 1.1.0")) notice_frames++;
        if (i == 10) {
            // While the screen is open the count does not run.
            open();
            for (int k = 0; k < 20; k++) frame();
            // A fresh state closes the screen at once, without the wait for released input that B
            // brings.
            fe::updates_screen() = {};
        }
    }
    EXPECT_EQ(notice_frames, 900);
    EXPECT_TRUE(shows("Update 1.2.0 is out: Updates in the menu"));
    g_up.status.state = updater::idle;
    frame();
    EXPECT_TRUE(glyphs.empty());
    // With no notice and nothing to report, the banner adds no commands at all.
    EXPECT_EQ(end, kList);
}

TEST_F(UpdatesScreenTest, ClosingWaitsForEverythingReleased) {
    open();
    g_script.buttons = game::mem::button::b;
    frame();
    g_script.buttons = 0;
    g_script.stick_y = 1.0f;  // a stick held
    for (int i = 0; i < 8; i++) frame();
    // The text is gone but the screen still counts as open while the stick is held, so the block
    // on the game's input is not lifted until everything is released.
    EXPECT_TRUE(fe::updates_screen().open);
    EXPECT_TRUE(glyphs.empty());
    g_script.stick_y = 0;
    frame();
    EXPECT_FALSE(fe::updates_screen().open);
    EXPECT_EQ(g_script.blocked.back(), false);
    // The title screen going away closes it at once.
    open();
    // Clearing this word takes the title screen away. A single frame then closes the updates
    // screen, with no fade to wait for.
    kit::w32(kTitleWord, 0);
    frame();
    EXPECT_FALSE(fe::updates_screen().open);
}

TEST_F(UpdatesScreenTest, MegabyteOfRawNotesIsWrappedOnceAndNothingHighReachesTheFont) {
    std::string notes;
    notes.reserve(1 << 20);
    // Each round adds a byte from 0x80 to 0xFF and a control byte from 0x00 to 0x1F. The very
    // first control byte is zero, so code that stopped at a terminator would keep only one word.
    for (uint32_t i = 0; notes.size() < (1u << 20); i++) {
        notes += "word";
        notes += static_cast<char>(0x80 + i % 0x80);
        notes += static_cast<char>(i % 0x20);
        notes += i % 7 == 0 ? "\n" : " ";
    }
    g_up.status.state = updater::update_available;
    g_up.status.release_notes = notes;
    open();
    // The address and size of the wrapped lines are kept to show that later frames reuse them.
    const auto* lines = fe::updates_screen().notes_lines.data();
    const std::size_t count = fe::updates_screen().notes_lines.size();
    EXPECT_GT(count, 1000u);
    press(0x0010);
    EXPECT_EQ(fe::updates_screen().notes_lines.data(), lines);  // not wrapped again
    EXPECT_EQ(fe::updates_screen().notes_lines.size(), count);
    EXPECT_EQ(fe::updates_screen().page, 1);
    EXPECT_TRUE(shows("Page 2 of"));
    // Cast to unsigned first: where char is signed, a high byte would be negative and pass the
    // comparison.
    for (const Glyph& g : glyphs) EXPECT_LT(static_cast<uint8_t>(g.c), 0x80);
}

}  // namespace
}  // namespace fetest
