// The controls rebinding page over the shell's real controls store (saved into a scratch
// settings.json), with the key capture and the controller's B as doubles.
#include <deque>

#include "features/front_end/front_end_fixture.h"
#include "input/controls.h"
#include "settings.h"

namespace fetest {
namespace {

namespace ct = morva::controls;

kit::TempDir* g_cdir = nullptr;
// Key events waiting for the page. The double hands out one per call and answers false when empty,
// which leaves a capture waiting.
std::deque<uint32_t> g_captured;
bool g_pad_b = false;
// Every pointer scene the page asks for, in order. A capture that starts and ends properly leaves
// 1, 0.
std::vector<int> g_scenes;

constexpr uint32_t key(uint32_t scancode) { return ct::make_binding(ct::kind_key, scancode); }
// Rows count from 0, so the reset row 27 is the one the page shows as 28 / 28.
constexpr int kCameraUpRow = 14, kSensitivityRow = 25, kResetRow = 27;

// The page keeps its selection, capture and message in fe::controls_page() and its fade and
// closing in the host, so a test is a run of frame() calls with state written or read between
// them. Bindings go through the real store; only the captured keys, the held B and the pointer
// scene are doubles.
class ControlsPageTest : public FrontEndTest {
protected:
    kit::TempDir dir;
    // The first value picks the layout and the last is a widget to fade along with the page, 0 for
    // none.
    fe::ControlsPageHost host{1, 0, false, 0, 0};
    uint32_t cursor = kList;
    void SetUp() override {
        FrontEndTest::SetUp();
        g_cdir = &dir;
        g_captured.clear();
        g_pad_b = false;
        g_scenes.clear();
        morva::settings::reset_for_test();
        morva::settings::load(dir.path());
        ct::reset_for_test();
        morva::FrontEndServices s = script_services();
        // The real services go in first, so that the doubles set after them are the ones the page
        // calls.
        ct::fill_control_services(s.controls, s.input);
        s.controls.binding_name = ct::binding_name;
        s.controls.binding = ct::binding;
        s.input.next_binding_event = [](uint32_t* w) {
            if (g_captured.empty()) return false;
            *w = g_captured.front();
            g_captured.pop_front();
            return true;
        };
        s.input.pad_b_held = [] { return g_pad_b; };
        s.input.set_pointer_scene = [](int scene) { g_scenes.push_back(scene); };
        morva::set_front_end_services(s);
        fe::controls_page() = {};
        fe::controls_page().waiting_release = true;
        // The fade goes up 60 a frame and stops at 255, so it is full after five frames. No button
        // is down, which also ends the wait for a release.
        for (int i = 0; i < 6; i++) frame();
        ASSERT_EQ(host.fade, 255);
    }
    void TearDown() override {
        ct::reset_for_test();
        morva::settings::reset_for_test();
        FrontEndTest::TearDown();
    }
    // Draws one frame and returns true once the page has closed. The same buttons fill all three
    // input fields, so each call with a button is a fresh press. Glyphs are cleared first, so
    // drawn() holds this frame's text only.
    bool frame(uint32_t buttons = 0) {
        glyphs.clear();
        cursor = kList;
        return fe::draw_controls_page(rdram(), ctx(), cursor, host, fe::MenuInput{buttons, buttons, buttons});
    }
    // Selects a row by pressing down from the top.
    void select(int row, int slot = 0) {
        // The state is written directly, so no sound is played and the scroll stays where it was.
        fe::controls_page().selected = row;
        fe::controls_page().slot = slot;
        fe::controls_page().reset_armed = false;
    }
    // A on the selection, then the key arrives; the release that follows.
    void bind(uint32_t word) {
        // Three frames: A starts the capture, the next takes the queued key, and the last has no
        // buttons, so the page sees the release and accepts a new press.
        frame(game::mem::button::a);
        ASSERT_TRUE(fe::controls_page().capturing);
        g_captured.push_back(word);
        frame();
        frame();
    }
};

TEST_F(ControlsPageTest, KeyTakenFromAnotherActionSaysWhere) {
    const uint32_t w = ct::binding(ct::move_up, 0);
    ASSERT_EQ(ct::binding_name(w), "W");
    select(kCameraUpRow);
    frame(game::mem::button::right);
    EXPECT_EQ(fe::controls_page().slot, 1);
    bind(w);
    EXPECT_EQ(fe::controls_page().message, "W moved here from Move up");
    EXPECT_EQ(ct::binding(ct::camera_up, 1), w);
    // A key lives in one slot only, so the action it came from is left unbound.
    EXPECT_EQ(ct::binding_name(ct::binding(ct::move_up, 0)), "-");
    EXPECT_EQ(g_scenes, (std::vector<int>{1, 0}));
    EXPECT_NE(drawn().find("W moved here from Move up"), std::string::npos);
}

TEST_F(ControlsPageTest, KeyMovedWithinItsOwnActionIsBound) {
    const uint32_t w = ct::binding(ct::move_up, 0);
    select(0, 1);
    bind(w);
    // No other action lost the key, so the message names none, although the first slot is emptied
    // just the same.
    EXPECT_EQ(fe::controls_page().message, "W bound");
    EXPECT_EQ(ct::binding(ct::move_up, 1), w);
    EXPECT_EQ(ct::binding(ct::move_up, 0), 0u);
}

TEST_F(ControlsPageTest, EscapeAndTheShellsKeysStoreNothing) {
    for (const auto& [word, text] : std::vector<std::pair<uint32_t, std::string>>{
             {key(41), "Cancelled"}, {key(58), "F1 is the game's own key"}, {key(59), "F2 is the game's own key"},
             {key(68), "F11 is the game's own key"}}) {
        select(0, 0);
        // Counted before the A that starts the capture, so neither that press nor the refused key
        // may play a sound.
        const auto before = sounds().size();
        bind(word);
        EXPECT_EQ(fe::controls_page().message, text);
        EXPECT_EQ(ct::binding(ct::move_up, 0), key(26)) << text;
        EXPECT_EQ(sounds().size(), before) << text;
    }
}

TEST_F(ControlsPageTest, ControllerBCancelsTheCapture) {
    select(0, 0);
    frame(game::mem::button::a);
    // B arrives both as the held pad button and as menu input in the same frame. It must end the
    // capture only; waiting for the release then keeps the same press from closing the page.
    g_pad_b = true;
    frame(game::mem::button::b);
    EXPECT_FALSE(fe::controls_page().capturing);
    EXPECT_TRUE(fe::controls_page().waiting_release);
    EXPECT_TRUE(fe::controls_page().message.empty());
    EXPECT_FALSE(host.closing);
    EXPECT_EQ(g_scenes, (std::vector<int>{1, 0}));
}

TEST_F(ControlsPageTest, CUpClearsABoundSlotOnly) {
    select(0, 0);
    frame(0x0008);
    EXPECT_EQ(fe::controls_page().message, "Cleared");
    EXPECT_EQ(ct::binding(ct::move_up, 0), 0u);
    // Cleared by hand, so a message after the next press could only come from that press on the
    // empty slot.
    fe::controls_page().message.clear();
    frame();
    frame(0x0008);
    EXPECT_TRUE(fe::controls_page().message.empty());
}

TEST_F(ControlsPageTest, ResetNeedsTwoPressesAndMovingDisarms) {
    // One binding and the sensitivity are moved off their defaults, so the reset has something to
    // restore.
    ct::clear_binding(ct::move_up, 0);
    ct::set_mouse_sensitivity(2.0f);
    frame(game::mem::button::up);  // wraps to the reset row
    EXPECT_EQ(fe::controls_page().selected, kResetRow);
    frame(game::mem::button::a);
    EXPECT_TRUE(fe::controls_page().reset_armed);
    EXPECT_NE(drawn().find("A again to reset"), std::string::npos);
    // Up and then down ends on the reset row again, so it is the moving that disarms, not the row
    // selected.
    frame(game::mem::button::up);
    frame(game::mem::button::down);
    EXPECT_FALSE(fe::controls_page().reset_armed);
    frame(game::mem::button::a);
    frame();
    frame(game::mem::button::a);
    EXPECT_EQ(fe::controls_page().message, "Back to the defaults");
    EXPECT_EQ(ct::binding(ct::move_up, 0), key(26));
    EXPECT_FLOAT_EQ(ct::mouse_sensitivity(), 1.0f);
    EXPECT_TRUE(ct::mouse_look());
    EXPECT_FALSE(ct::mouse_invert_y());
}

TEST_F(ControlsPageTest, SensitivityStepsFromTheNearestStep) {
    struct Case {
        float from;
        uint32_t button;
        float to;
        const char* shown;
    };
    // 1.2 counts as the step 1, so right gives 1.5 and left 0.75. The ends hold at 3 and 0.25 but
    // still play a sound, and A steps up like right.
    for (const Case& c : std::vector<Case>{{1.2f, game::mem::button::right, 1.5f, "1.5x"},
                                           {1.2f, game::mem::button::left, 0.75f, "0.75x"},
                                           {3.0f, game::mem::button::right, 3.0f, "3x"},
                                           {0.25f, game::mem::button::left, 0.25f, "0.25x"},
                                           {0.75f, game::mem::button::a, 1.0f, "1x"}}) {
        ct::set_mouse_sensitivity(c.from);
        select(kSensitivityRow);
        const auto before = sounds().size();
        frame(c.button);
        EXPECT_FLOAT_EQ(ct::mouse_sensitivity(), c.to) << c.from;
        EXPECT_EQ(sounds().size(), before + 1);
        EXPECT_NE(drawn().find(c.shown), std::string::npos) << c.shown;
        frame();
    }
    // Not-a-number has no nearest step; the step up from it lands on 0.5, as from the lowest step,
    // 0.25.
    ct::set_mouse_sensitivity(std::numeric_limits<float>::quiet_NaN());
    fe::step_mouse_setting(2, +1);
    EXPECT_FLOAT_EQ(ct::mouse_sensitivity(), 0.5f);
}

TEST_F(ControlsPageTest, TwelveRowsScroll) {
    select(11);
    frame(game::mem::button::down);
    EXPECT_EQ(fe::controls_page().selected, 12);
    // Twelve rows show at once, so row 12 needs a scroll of 1, and the last of 28 rows needs 28 -
    // 12 = 16.
    EXPECT_EQ(fe::controls_page().scroll, 1);  // rows 2 to 13
    frame();
    select(0);
    fe::controls_page().scroll = 0;
    frame(game::mem::button::up);
    EXPECT_EQ(fe::controls_page().scroll, 16);  // rows 17 to 28
    EXPECT_NE(drawn().find("28 / 28"), std::string::npos);
}

TEST_F(ControlsPageTest, MessageStaysFor180Frames) {
    fe::set_controls_message("Cleared");
    int shown = 0;
    // Longer than the message lasts, so the last frame shows the prompt again.
    for (int i = 0; i < 200; i++) {
        frame();
        if (drawn().find("Cleared") != std::string::npos) shown++;
    }
    EXPECT_EQ(shown, 179);  // the frame that set it counts as its first
    EXPECT_NE(drawn().find(": bind   Y: clear   B: back"), std::string::npos);
}

TEST_F(ControlsPageTest, ClosingWhileCapturingGivesThePointerBack) {
    select(0, 0);
    frame(game::mem::button::a);
    host.closing = true;
    bool closed = false;
    // Five frames are enough to fade from 255 to 0. The page stays open past that while A is down,
    // and the first frame without it closes.
    for (int i = 0; i < 10 && !closed; i++) closed = frame(game::mem::button::a);  // a button still held keeps it
    EXPECT_FALSE(closed);
    EXPECT_EQ(host.fade, 0);
    EXPECT_TRUE(frame());
    EXPECT_EQ(g_scenes, (std::vector<int>{1, 0}));
}

TEST_F(ControlsPageTest, BackClosesAndTheFadedWidgetFollows) {
    rec->at(0x800B2928, "WidgetSetAlphaTree", 2);
    host = {0, 0, false, 0, 0x80450000};
    fe::controls_page() = {};
    for (int i = 0; i < 5; i++) frame();
    std::vector<uint32_t> alphas;
    for (const auto& c : rec->calls_of("WidgetSetAlphaTree")) alphas.push_back(c.args[1]);
    // The widget gets 255 less the page's fade: 60 a frame gives 195, 135, 75, 15, and the last
    // step stops at 0.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{195, 135, 75, 15, 0}));
    frame(game::mem::button::b);
    EXPECT_TRUE(host.closing);
    bool closed = false;
    int frames = 0;
    // The limit turns a page that does not close into a failed check, not an endless loop.
    while (!closed && frames < 20) {
        closed = frame();
        frames++;
    }
    EXPECT_TRUE(closed);
    // The widget is back at full alpha when the page has gone.
    EXPECT_EQ(rec->calls_of("WidgetSetAlphaTree").back().args[1], 255u);
}

TEST_F(ControlsPageTest, PointerPicksRowAndSlot) {
    g_script.pointer = true;
    // At x 30 the pointer is on no row, so the selection holds. The last entry is over a row but
    // repeats serial 3, and a pointer that has not moved leaves the selection alone.
    for (const auto& [x, y, serial, row, slot] : std::vector<std::tuple<float, float, int, int, int>>{
             {100, 58, 1, 1, 0}, {220, 58, 2, 1, 1}, {30, 90, 3, 1, 1}, {220, 90, 3, 1, 1}}) {
        g_script.px = x;
        g_script.py = y;
        g_script.serial = serial;
        frame();
        EXPECT_EQ(fe::controls_page().selected, row) << x << "," << y;
        EXPECT_EQ(fe::controls_page().slot, slot) << x << "," << y;
    }
}

}  // namespace
}  // namespace fetest
