/*
 * Feeds hand-made SDL events and scripted input lines to the pointer code and polls what comes
 * out: points and clicks in 320 x 240 game units, camera deltas and binding words. Deltas and
 * binding words are used up by being taken, while positions and clicks carry serials that tell a
 * new one from an old one. The fixture's window must be exactly 1920 x 1080, since the expected
 * points are worked out for that size.
 */
#include <SDL2/SDL.h>

#include "input/input.h"
#include "input_fixture.h"

namespace {
using namespace morva::input;
using morva::controls::kind_key;
using morva::controls::kind_mouse;
using morva::controls::kind_wheel;
using morva::controls::make_binding;
using input_test::InputTest;
using input_test::write_input;

TEST(GameScreenMapping, LetterBoxing) {
    struct Case {
        int w, h;
        float px, py, x, y;
    };
    // The scale is the smaller of w / 320 and h / 240, and the space left over is split into equal
    // borders. At 320 x 480 that is min(1, 2) = 1 with bars of (480 - 240) / 2 = 120, so pixel row
    // 360 gives 240. Points in a border are not clamped: column 0 at 1920 x 1080 gives (0 - 240) /
    // 4.5 = -53.33.
    const Case cases[] = {
        {1920, 1080, 240, 0, 0, 0},        // 4.5 times, 240-pixel borders at each side
        {1920, 1080, 1680, 1080, 320, 240},
        {1920, 1080, 960, 540, 160, 120},
        {1920, 1080, 0, 0, -53.333332f, 0},  // in the border: outside the screen
        {320, 480, 0, 120, 0, 0},          // bars above and below
        {320, 480, 320, 360, 320, 240},
        {640, 480, 320, 240, 160, 120},
    };
    for (const Case& c : cases) {
        float x, y;
        map_to_game_screen(c.px, c.py, c.w, c.h, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.w << "x" << c.h << " " << c.px;
        EXPECT_FLOAT_EQ(y, c.y) << c.w << "x" << c.h << " " << c.py;
    }
}

class PointerTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        window_ = SDL_CreateWindow("pointer", 0, 0, 1920, 1080, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        int w, h;
        SDL_GetWindowSize(window_, &w, &h);
        ASSERT_EQ(w, 1920);
        ASSERT_EQ(h, 1080);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no window.
        if (window_) SDL_DestroyWindow(window_);
        InputTest::TearDown();
    }
    SDL_Event motion(int x, int y, int xrel, int yrel) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window_);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = xrel;
        e.motion.yrel = yrel;
        return e;
    }
    SDL_Event press(uint8_t button, int x, int y) const {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(window_);
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event key(SDL_Scancode sc, bool repeat) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        e.key.repeat = repeat;
        return e;
    }
    SDL_Window* window_ = nullptr;
};

TEST_F(PointerTest, MotionAndClicksInTheGameScreen) {
    float x, y;
    int serial;
    EXPECT_FALSE(pointer_position(&x, &y, &serial));
    EXPECT_FALSE(pointer_click(&x, &y, &serial));
    on_pointer_event(motion(240, 0, 0, 0));
    ASSERT_TRUE(pointer_position(&x, &y, &serial));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(serial, 1);
    on_pointer_event(motion(1680, 1080, 0, 0));
    ASSERT_TRUE(pointer_position(&x, &y, &serial));
    EXPECT_EQ(x, 320.0f);
    EXPECT_EQ(y, 240.0f);
    EXPECT_EQ(serial, 2);
    on_pointer_event(press(SDL_BUTTON_RIGHT, 960, 540));  // only the left button clicks
    EXPECT_FALSE(pointer_click(&x, &y, &serial));
    on_pointer_event(press(SDL_BUTTON_LEFT, 960, 540));
    // Clicks are counted apart from motions: after two motions the first left click has serial 1,
    // and the right click before it used up none.
    ASSERT_TRUE(pointer_click(&x, &y, &serial));
    EXPECT_EQ(x, 160.0f);
    EXPECT_EQ(y, 120.0f);
    EXPECT_EQ(serial, 1);
    // An event for a window that does not exist changes nothing.
    SDL_Event lost = motion(0, 0, 0, 0);
    lost.motion.windowID = 999999;
    on_pointer_event(lost);
    ASSERT_TRUE(pointer_position(&x, &y, &serial));
    EXPECT_EQ(serial, 2);
    // A scripted point stands in for the mouse, with serials of its own.
    write_input("point=10,20");
    ASSERT_TRUE(pointer_position(&x, &y, &serial));
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);
    // Scripted serials count from 1 with the top bit set, so they differ from the mouse's 1 and 2.
    // As an int the value is negative, hence the cast.
    EXPECT_EQ(static_cast<uint32_t>(serial), 0x80000001u);
    ASSERT_TRUE(pointer_position(&x, &y, &serial));
    EXPECT_EQ(static_cast<uint32_t>(serial), 0x80000001u);  // unchanged point, same serial
    write_input("point=11,20");
    ASSERT_TRUE(pointer_position(&x, &y, &serial));
    EXPECT_EQ(static_cast<uint32_t>(serial), 0x80000002u);
}

TEST_F(PointerTest, MouseLookDeltas) {
    float x, y;
    // Motion counts only while something polls, so without this call the events below would be
    // dropped.
    mouse_look_delta(&x, &y);  // the camera starts polling
    on_pointer_event(motion(0, 0, 10, -4));
    on_pointer_event(motion(0, 0, 2, 0));
    mouse_look_delta(&x, &y);
    // 10 + 2 = 12 pixels at 0.1 each; y changes sign, so -4 gives 0.4.
    EXPECT_FLOAT_EQ(x, 1.2f);
    EXPECT_FLOAT_EQ(y, 0.4f);
    mouse_look_delta(&x, &y);  // taken: nothing left
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // Motion made while no camera polled for 200 ms is dropped; 199 ms still counts.
    advance(std::chrono::milliseconds(199));
    on_pointer_event(motion(0, 0, 10, 0));
    advance(std::chrono::milliseconds(1));
    on_pointer_event(motion(0, 0, 100, 0));
    // The 10 pixels from 199 ms give 1.0; with the 100 that arrived at 200 ms it would be 11.
    mouse_look_delta(&x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    // Scripted look rates (per second, one sixtieth per poll), sensitivity and inversion.
    morva::controls::set_mouse_sensitivity(2.0f);
    morva::controls::set_mouse_invert_y(true);
    write_input("look=600,-120");
    on_pointer_event(motion(0, 0, 5, 0));
    // The file's 600 / 60 = 10 and -120 / 60 = -2 are added to the real motion.
    mouse_look_delta(&x, &y);
    EXPECT_FLOAT_EQ(x, 3.0f);   // (10 + 5) x 0.1 x 2
    EXPECT_FLOAT_EQ(y, -0.4f);  // -2 x -0.1 x 2, inverted
    morva::controls::set_mouse_look(false);
    mouse_look_delta(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(PointerTest, BindingEventsWhileTheRebindingScreenListens) {
    uint32_t word = 0;
    on_pointer_event(key(SDL_SCANCODE_Q, false));  // scene 0: nothing is queued
    EXPECT_FALSE(next_binding_event(&word));
    set_pointer_scene(1);
    on_pointer_event(key(SDL_SCANCODE_Q, false));
    on_pointer_event(key(SDL_SCANCODE_Q, true));  // auto-repeat adds nothing
    on_pointer_event(key(SDL_SCANCODE_E, false));
    on_pointer_event(press(SDL_BUTTON_X1, 5, 5));
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = -1;
    on_pointer_event(w);
    // The queue gives words back in order of arrival. X1 is SDL button 4, and a wheel step of -1
    // is coded as 1.
    const uint32_t expected[] = {make_binding(kind_key, SDL_SCANCODE_Q), make_binding(kind_key, SDL_SCANCODE_E),
                                 make_binding(kind_mouse, 4), make_binding(kind_wheel, 1)};
    for (uint32_t e : expected) {
        ASSERT_TRUE(next_binding_event(&word));
        EXPECT_EQ(word, e);
    }
    EXPECT_FALSE(next_binding_event(&word));
    // Scripted inputs queue when they newly appear.
    write_input("Tab");
    ASSERT_TRUE(next_binding_event(&word));
    EXPECT_EQ(word, make_binding(kind_key, SDL_SCANCODE_TAB));
    EXPECT_FALSE(next_binding_event(&word));  // still held: not again
    write_input("Tab,Z");
    // Each reading is compared with the one before, so Z is queued and Tab, still held, is not.
    ASSERT_TRUE(next_binding_event(&word));
    EXPECT_EQ(word, make_binding(kind_key, SDL_SCANCODE_Z));
    // A new scene empties the queue.
    on_pointer_event(key(SDL_SCANCODE_R, false));
    // Setting the same scene number again is enough to empty the queue.
    set_pointer_scene(1);
    EXPECT_FALSE(next_binding_event(&word));
}

TEST_F(PointerTest, RelativeModeFollowsTheWishAndTheSetting) {
    // Probes whether the video driver can do relative mode at all; the next line releases the
    // mouse again so that the first update starts from a known state.
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) GTEST_SKIP() << "no relative mouse mode here: " << SDL_GetError();
    SDL_SetRelativeMouseMode(SDL_FALSE);
    // From here to GetCapturedStdout the checks are EXPECT ones; one that returned early would
    // leave the output captured.
    testing::internal::CaptureStdout();
    update_mouse_capture();
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    set_mouse_look_wanted(true);
    update_mouse_capture();  // the test switch stands in for the focus
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    update_mouse_capture();
    // While captured, motion and clicks leave the pointer alone but feed the camera.
    float x, y;
    int serial;
    mouse_look_delta(&x, &y);
    on_pointer_event(motion(500, 500, 7, 0));
    on_pointer_event(press(SDL_BUTTON_LEFT, 500, 500));
    EXPECT_FALSE(pointer_position(&x, &y, &serial));
    EXPECT_FALSE(pointer_click(&x, &y, &serial));
    mouse_look_delta(&x, &y);
    EXPECT_FLOAT_EQ(x, 0.7f);
    // Capture needs both the wish and the setting: dropping either one releases the mouse.
    morva::controls::set_mouse_look(false);
    update_mouse_capture();
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    morva::controls::set_mouse_look(true);
    update_mouse_capture();
    set_mouse_look_wanted(false);
    update_mouse_capture();
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    // Lines are printed on a change only: six updates give four lines, because the first had
    // nothing to capture and the third found the mouse captured already.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Controls: mouse captured for the camera\nControls: mouse released\n"
              "Controls: mouse captured for the camera\nControls: mouse released\n");
}

}  // namespace
