// The settings and display rows over the shell's real settings record, saved to a
// settings.json in a scratch folder through the features' services.
#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "features/front_end/front_end_fixture.h"
#include "settings.h"
#include "sound/sound.h"

namespace fetest {
namespace {

namespace st = morva::settings;

// Drives the settings and display rows as a player would and checks three results: the label
// shown, the value in the live settings record and the value in settings.json. Rows are built
// afresh from the current settings and found by label, so a test can write a raw value into the
// record and then read or step it. Later tests draw the Display screen frame by frame with
// scripted buttons and pointer. This pointer lets the captureless folder callback reach the
// running test's scratch folder, so SetUp must set it before anything asks for that folder.
kit::TempDir* g_dir = nullptr;

class SettingsRowsTest : public FrontEndTest {
protected:
    // A member, so the folder outlives TearDown and goes only with the fixture object.
    kit::TempDir dir;
    void SetUp() override {
        FrontEndTest::SetUp();
        g_dir = &dir;
        st::reset_for_test();
        // The scratch folder is new and holds no settings.json, so each test starts from the
        // values the reset left.
        st::load(dir.path());
        morva::FrontEndServices s = script_services();
        st::fill_setting_services(s.settings, s.renderer);
        // Replaced after the fill, so that sample lookups go to the scratch folder.
        s.settings.settings_folder = [] { return g_dir->path(); };
        morva::set_front_end_services(s);
        morva::set_sound_services({s.settings});  // whether the restored samples are there
    }
    void TearDown() override {
        st::reset_for_test();
        // The sound services hold the callback that reads g_dir, so they are dropped before this
        // fixture and its folder go away.
        morva::set_sound_services({});
        FrontEndTest::TearDown();
    }
    // Returns a reference into the caller's vector, which must stay alive while the row is used.
    // An absent label throws with its name, which fails the test.
    static const fe::SettingRow& row(const std::vector<fe::SettingRow>& rows, const char* label) {
        for (const auto& r : rows)
            if (std::string(r.label) == label) return r;
        throw std::runtime_error(label);
    }
    // A row without a value gives null, which must not reach std::string, so it reads as "(none)".
    std::string shown(int page, const char* label) {
        const auto rows = fe::build_settings_rows(page);
        const char* v = fe::setting_row_value_label(row(rows, label));
        return v ? v : "(none)";
    }
    void step(int page, const char* label, int by) {
        const auto rows = fe::build_settings_rows(page);
        fe::change_setting_row(rdram(), row(rows, label), by);
    }
    // Parsing throws when the file is absent or incomplete, so a step that never saved fails the
    // test here.
    nlohmann::json file() const {
        std::ifstream in(dir / "settings.json");
        return nlohmann::json::parse(in);
    }
};

TEST_F(SettingsRowsTest, SettingsPageRowsWithAndWithoutRestoredSamples) {
    auto rows = fe::build_settings_rows(0);
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_STREQ(rows[0].label, "rc_sound");
    EXPECT_STREQ(rows[1].label, "rc_turn_order");
    EXPECT_STREQ(rows[20].label, "rc_report");
    EXPECT_EQ(fe::setting_row_value_label(row(rows, "rc_controls")), nullptr);
    // One file in the pack folder is enough to add the instruments row. It goes in second place
    // and pushes the later rows down by one, so 21 rows become 22.
    std::filesystem::create_directories(dir / "sample-packs" / "velmaran-samples");
    std::ofstream(dir / "sample-packs" / "velmaran-samples" / "one.wav") << "x";
    rows = fe::build_settings_rows(0);
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_STREQ(rows[1].label, "rc_instruments");
    EXPECT_STREQ(fe::setting_row_value_label(rows[1]), "rc_restored");
    EXPECT_EQ(fe::build_settings_rows(1).size(), 11u);
}

// The nearest listed height is shown and a tie goes to the smaller: 900 is 180 from both 720 and
// 1080 and shows 720. Only exactly 0 is automatic; -5 shows the lowest height.
TEST_F(SettingsRowsTest, ResolutionShowsNearestAndSteps) {
    for (const auto& [height, label] : std::vector<std::pair<int, const char*>>{
             {960, "rc_res_1080"}, {900, "rc_res_720"}, {1260, "rc_res_1080"}, {480, "rc_res_720"}, {0, "rc_res_auto"},
             {-5, "rc_res_720"}}) {
        st::graphics().render_height = height;
        EXPECT_EQ(shown(1, "rc_resolution"), label) << height;
    }
    // A step starts from the choice shown, not the stored number: 480 shows as 720, so one step up
    // gives 1080.
    st::graphics().render_height = 480;
    step(1, "rc_resolution", +1);
    EXPECT_EQ(st::graphics().render_height, 1080);
    EXPECT_EQ(file()["graphics"]["render_height"], 1080);
    step(1, "rc_resolution", +1);
    EXPECT_EQ(st::graphics().render_height, 1440);
    st::graphics().render_height = 1080;
    step(1, "rc_resolution", -1);
    EXPECT_EQ(st::graphics().render_height, 720);
}

// Unlimited is stored as 0 but sits at the end of the list, so a step up from it wraps to 60 and a
// step down from 60 returns to it.
TEST_F(SettingsRowsTest, FrameRateShowsNearestAndWraps) {
    st::graphics().fps_limit = 200;
    EXPECT_EQ(shown(1, "rc_frame_rate"), "rc_fr_175");
    st::graphics().fps_limit = 0;
    EXPECT_EQ(shown(1, "rc_frame_rate"), "rc_fr_unlimited");
    step(1, "rc_frame_rate", +1);
    EXPECT_EQ(st::graphics().fps_limit, 60);
    step(1, "rc_frame_rate", -1);
    EXPECT_EQ(st::graphics().fps_limit, 0);
    EXPECT_EQ(shown(1, "rc_frame_rate"), "rc_fr_unlimited");
}

TEST_F(SettingsRowsTest, OffListValuesGetADefinedLabelAndStepOn) {
    st::graphics().msaa = 3;  // between 2 and 4: the smaller
    EXPECT_EQ(shown(1, "rc_anti_aliasing"), "rc_dd_2");
    step(1, "rc_anti_aliasing", +1);
    EXPECT_EQ(st::graphics().msaa, 4);
    // Above the list the largest choice is shown, and the step up from it wraps to 1.
    st::graphics().supersampling = 7;
    EXPECT_EQ(shown(1, "rc_supersampling"), "rc_dd_2");
    step(1, "rc_supersampling", +1);
    EXPECT_EQ(st::graphics().supersampling, 1);
    // NaN compares false with every number, so a nearest search finds no winner. The row must
    // still settle on a choice, here 0.5, and step from there to 0.75.
    st::graphics().camera_sensitivity = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(shown(0, "rc_camera_sensitivity"), "rc_cs_05");
    step(0, "rc_camera_sensitivity", +1);
    EXPECT_FLOAT_EQ(st::graphics().camera_sensitivity, 0.75f);
}

TEST_F(SettingsRowsTest, ChoicesWrapAndSave) {
    st::graphics().walk_speed = 2.0f;
    step(0, "rc_walk_speed", +1);
    EXPECT_FLOAT_EQ(st::graphics().walk_speed, 1.0f);
    EXPECT_EQ(file()["graphics"]["walk_speed"], 1.0);
    st::game().combat_enemy_speed = 1.0f;
    step(0, "rc_enemy_turns", -1);
    EXPECT_FLOAT_EQ(st::game().combat_enemy_speed, 4.0f);
    EXPECT_EQ(shown(0, "rc_enemy_turns"), "rc_x4");
}

// With two choices, left and right do the same: -1 turns the setting off and +1 turns it on again.
TEST_F(SettingsRowsTest, TogglesFlipEitherWayAndSaveThroughTheirSetters) {
    ASSERT_TRUE(st::graphics().turn_order);
    step(0, "rc_turn_order", -1);
    EXPECT_FALSE(st::graphics().turn_order);
    EXPECT_EQ(file()["graphics"]["turn_order"], false);
    step(0, "rc_turn_order", +1);
    EXPECT_TRUE(st::graphics().turn_order);
    step(0, "rc_controls_card", +1);
    EXPECT_FALSE(st::graphics().controls_card);
    EXPECT_EQ(file()["graphics"]["controls_card"], false);
    step(1, "rc_window", +1);
    EXPECT_TRUE(st::graphics().fullscreen);
    EXPECT_EQ(file()["graphics"]["fullscreen"], true);
    EXPECT_EQ(shown(1, "rc_window"), "rc_borderless");
    EXPECT_EQ(shown(0, "rc_sound"), "rc_enhanced");
    step(0, "rc_sound", +1);
    EXPECT_EQ(shown(0, "rc_sound"), "rc_dd_1");
}

// The row shows the picture that results, not the flag alone: widescreen set with a 4:3 aspect
// reads as off. Turning it on must therefore also move the aspect to 16:9.
TEST_F(SettingsRowsTest, WidescreenRowFollowsThePictureMode) {
    st::graphics().widescreen = true;
    st::graphics().aspect = "4:3";
    st::graphics().aspect_mode = 0;
    EXPECT_EQ(shown(1, "rc_widescreen"), "rc_off");
    step(1, "rc_widescreen", +1);
    EXPECT_TRUE(st::graphics().widescreen);
    EXPECT_EQ(st::graphics().aspect, "16:9");
    EXPECT_EQ(file()["graphics"]["aspect"], "16:9");
    EXPECT_EQ(shown(1, "rc_widescreen"), "rc_on");
    step(1, "rc_widescreen", +1);
    EXPECT_FALSE(st::graphics().widescreen);
    EXPECT_EQ(shown(1, "rc_widescreen"), "rc_off");
}

// This row carries an action instead of a value, which is why its value label is null.
TEST_F(SettingsRowsTest, ControlsRowTurnsTheScreenToItsControlsPage) {
    fe::ingame_settings().page = 0;
    fe::ingame_settings().previous = 0;
    const auto rows = fe::build_settings_rows(0);
    row(rows, "rc_controls").action(rdram(), ctx());
    EXPECT_EQ(fe::ingame_settings().page, 2);
    EXPECT_EQ(fe::ingame_settings().previous, -1);
    EXPECT_TRUE(fe::controls_page().waiting_release);
}

// Right alignment counts inked columns, not the picture's width: (266 - 14) * 2 puts the left edge
// at 504, where the full width of 20 would give 492. A name with no picture draws nothing and
// leaves the cursor alone, so two draws of 8 bytes advance it by 16.
TEST_F(SettingsRowsTest, RightAlignedPictureEndsItsInkAtX) {
    g_art["rc_on"] = {7, 20, 10};
    fe::UiArtTable t = art_table();
    t.ink_width = [](int index) { return index == 7 ? 14u : 0u; };  // six transparent columns
    fe::set_ui_art_table(t);
    uint32_t cursor = kList;
    fe::ArtPainter p{cursor, rdram(), 2.0f, 3.0f};
    p.draw("rc_on", 266, 58, true);
    p.draw("rc_on", 54, 58, false);
    p.draw("rc_missing", 54, 58, false);
    ASSERT_EQ(g_art_draws.size(), 2u);
    EXPECT_FLOAT_EQ(g_art_draws[0].x, (266 - 14) * 2.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].y, 58 * 3.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].sx, 2.0f);
    EXPECT_FLOAT_EQ(g_art_draws[1].x, 54 * 2.0f);
    EXPECT_EQ(cursor, kList + 16);
}


// ---- The title's Display screen over the same rows ----

class DisplayScreenTest : public SettingsRowsTest {
protected:
    // Opens the screen directly, not through the title's menu, and fades it in with no buttons
    // held, so the first press in a test counts as new.
    void SetUp() override {
        SettingsRowsTest::SetUp();
        fe::display_screen().open = true;
        for (int i = 0; i < 5; i++) frame();  // faded in
        ASSERT_EQ(fe::display_screen().fade, 255);
    }
    // Runs one game frame. Called without buttons it releases them, which separates one press from
    // the next.
    void frame(uint16_t buttons = 0) {
        g_script.buttons = buttons;
        fe::draw_display_screen(rdram(), ctx(), kList);
    }
};

// Ten of the eleven rows fit, so the top is either 0 or 1. Going up from the first row wraps to
// the last and scrolls with it.
TEST_F(DisplayScreenTest, ElevenRowsScrollByOne) {
    auto& s = fe::display_screen();
    s.selected = 9;
    frame(game::mem::button::down);
    EXPECT_EQ(s.selected, 10);
    EXPECT_EQ(s.top, 1);
    frame();
    s.selected = 0;
    s.top = 0;
    frame(game::mem::button::up);
    EXPECT_EQ(s.selected, 10);
    EXPECT_EQ(s.top, 1);  // rows 2 to 11
}

// The press steps at once, the first repeat comes on frame 30 and the others every 6 frames after
// it. The loop ends at 44, before a repeat at 48, so four steps take 60 to 144.
TEST_F(DisplayScreenTest, HeldRightStepsOnTheRepeatFrames) {
    st::graphics().fps_limit = 60;
    fe::display_screen().selected = 4;  // frame rate
    std::vector<int> steps;
    int32_t last = 60;
    for (int f = 1; f <= 44; f++) {
        frame(game::mem::button::right);
        if (st::graphics().fps_limit != last) steps.push_back(f);
        last = st::graphics().fps_limit;
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 30, 36, 42}));
    EXPECT_EQ(st::graphics().fps_limit, 144);
}

// Hover counts only when the serial has changed since the last frame, so a resting pointer doesn't
// take the selection back. The second point lies left of the rows and keeps row 1. The third is
// over row 5 with the old serial and changes nothing, until serial 3 selects it.
TEST_F(DisplayScreenTest, PointerHoverSelectsAShownRow) {
    auto& s = fe::display_screen();
    g_script.pointer = true;
    for (const auto& [x, y, serial, want] : std::vector<std::tuple<float, float, int, int>>{
             {100, 70, 1, 1}, {30, 100, 2, 1}, {100, 120, 2, 1}, {100, 120, 3, 5}}) {
        g_script.px = x;
        g_script.py = y;
        g_script.serial = serial;
        frame();
        EXPECT_EQ(s.selected, want) << x << "," << y << " serial " << serial;
    }
}

// The fade reaches 0 but the screen stays open while left is held, so the held direction can't
// reach the menu beneath. Input is given back once, on the frame that really closes.
TEST_F(DisplayScreenTest, BackWithADirectionHeldStaysOpenUntilRelease) {
    auto& s = fe::display_screen();
    frame(game::mem::button::left);
    frame(game::mem::button::left | game::mem::button::b);
    EXPECT_TRUE(s.closing);
    for (int i = 0; i < 8; i++) frame(game::mem::button::left);
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.fade, 0);
    frame();
    EXPECT_FALSE(s.open);
    EXPECT_EQ(g_script.blocked, std::vector<bool>{false});
}

// Built on the settings fixture because DisplayScreenTest fades in with the buttons free, which
// would make this A a new press.
TEST_F(SettingsRowsTest, DisplayScreenIgnoresTheChoosingPress) {
    // The A that chose the entry is still held while the screen fades in and after.
    fe::display_screen().open = true;
    g_script.buttons = game::mem::button::a;
    for (int i = 0; i < 10; i++) fe::draw_display_screen(rdram(), ctx(), kList);
    EXPECT_TRUE(st::graphics().widescreen);
    EXPECT_EQ(fe::display_screen().fade, 255);
}

TEST_F(DisplayScreenTest, RowsDrawnAtTheirPlaces) {
    g_art["rc_widescreen"] = {1, 40, 10};
    g_art["rc_on"] = {2, 20, 10};
    fe::UiArtTable t = art_table();
    t.ink_width = [](int index) { return index == 2 ? 16u : 0u; };
    fe::set_ui_art_table(t);
    // Drops any draws from the fade-in, so entries 0 and 1 are this frame's first label and its
    // value.
    g_art_draws.clear();
    frame();
    ASSERT_GE(g_art_draws.size(), 2u);
    EXPECT_FLOAT_EQ(g_art_draws[0].x, 54.0f);
    EXPECT_FLOAT_EQ(g_art_draws[0].y, 58.0f);
    EXPECT_EQ(g_art_draws[1].index, 2);
    EXPECT_FLOAT_EQ(g_art_draws[1].x, 266.0f - 16.0f);
    EXPECT_EQ(drawn().find("Display"), 0u);
}

}  // namespace
}  // namespace fetest
