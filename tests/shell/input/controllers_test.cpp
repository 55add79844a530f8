/*
 * Drives the input module with SDL virtual pads and scripted keyboard input, and checks what the
 * game would receive. A test plugs in a pad, pump hands SDL's hot-plug events to
 * on_controller_event, set moves the pad's buttons and axes, and sample calls get_input. That call
 * also chooses the active pad and refreshes the state behind keyboard_mode, camera_stick and the
 * held flags, so these are read after a sample. Pads are process-wide in SDL, so each test must
 * close and detach its own.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "input/input.h"
#include "input_fixture.h"
#include "recomp/runtime_config.h"

namespace {
using namespace morva::input;
using input_test::InputTest;
using input_test::write_input;
using input_test::write_pad;

// The callbacks have the shapes the runtime's start record takes.
[[maybe_unused]] const recomp::InputCallbacks k_callbacks{poll_input, get_input, set_rumble, nullptr};

// Receives what SDL sends to a virtual pad's motors. The pad refers to it through userdata, so the
// test's own object is updated in place.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

// Returning 0 tells SDL that the rumble succeeded.
int record_rumble(void* user, Uint16 low, Uint16 high) {
    auto* log = static_cast<RumbleLog*>(user);
    log->calls++;
    log->low = low;
    log->high = high;
    return 0;
}

class ControllersTest : public InputTest {
protected:
    void TearDown() override {
        InputTest::TearDown();  // closes the pads first
        // Detaching a device moves the later ones down by one index, so the loop runs from the
        // last to the first and skips none.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        // Takes the removal events off the queue, so the next test does not receive them.
        pump();
    }
    // Plugs in a virtual pad; returns its joystick (opened to drive its inputs).
    SDL_Joystick* plug(const char* name, RumbleLog* rumble = nullptr, bool deliver_events = true) {
        // The description starts zeroed, and the axis and button counts cover the full controller
        // layout, so every SDL controller button and axis can be driven by its own number.
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        d.userdata = rumble;
        d.Rumble = record_rumble;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The device index is good only until the list of devices changes; the opened joystick is
        // what tests keep.
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr);
        // A raw axis value of 0 is the middle of the range and would read as a trigger pulled
        // about halfway, so both triggers are put at rest before the first sample.
        set_trigger(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        set_trigger(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
        // With deliver_events false the hot-plug event stays in the queue, which lets a test have
        // poll_input find the pad first.
        if (deliver_events) pump();
        // Rumble calls made while the pad was being set up are not counted, so a test sees only
        // its own.
        if (rumble) rumble->calls = 0;
        return j;
    }
    void unplug(SDL_Joystick* j) {
        // The instance id is read before the close because the joystick pointer can't be used
        // afterwards. The loop then finds the device's present index from that id, as indexes
        // shift when other pads leave.
        const SDL_JoystickID id = SDL_JoystickInstanceID(j);
        SDL_JoystickClose(j);
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        pump();
    }
    // Hands pending events to the controller module, as the event pump does.
    static void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) on_controller_event(e);
    }
    static void set(SDL_Joystick* j, SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(j, b, down ? 1 : 0);
        // Setting a virtual input only stores it; the update makes SDL carry it into the state
        // that the next sample reads.
        SDL_GameControllerUpdate();
    }
    static void set(SDL_Joystick* j, SDL_GameControllerAxis a, int value) {
        // The value must fit -32768..32767, or the cast would change it.
        SDL_JoystickSetVirtualAxis(j, a, static_cast<Sint16>(value));
        SDL_GameControllerUpdate();
    }
    // Triggers read 0..32767 from the joystick's full range.
    // Finds the joystick value at which the controller reads `value`.
    static void set_trigger(SDL_Joystick* j, SDL_GameControllerAxis a, int value) {
        SDL_GameController* c = nullptr;  // a reference of our own, whether or not the pad is open
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(j)) c = SDL_GameControllerOpen(i);
        ASSERT_NE(c, nullptr);
        // The controller value is about (raw + 32768) / 2, so the search starts 4 below the
        // inverse and steps up to the first raw value that reads high enough. For 9831 it starts
        // at 19662 - 32768 - 4 = -13110; for 0 the result would be -32772, so it is held at
        // -32768.
        int raw = std::max(-32768, 2 * value - 32768 - 4);
        set(j, a, raw);
        while (SDL_GameControllerGetAxis(c, a) < value && raw < 32767) set(j, a, ++raw);
        EXPECT_EQ(SDL_GameControllerGetAxis(c, a), value);
        SDL_GameControllerClose(c);
    }
    // Takes one reading of controller 0, which must succeed even when no pad is connected. Pass
    // null for a stick axis the test does not need.
    uint16_t sample(float* x = nullptr, float* y = nullptr) {
        uint16_t buttons = 0;
        float sx = 0, sy = 0;
        EXPECT_TRUE(get_input(0, &buttons, &sx, &sy));
        if (x) *x = sx;
        if (y) *y = sy;
        return buttons;
    }
    // Gives an empty string when no pad is active, so the string comparisons never get a null
    // pointer.
    static const char* active_name() {
        SDL_GameController* p = active_pad();
        return p ? SDL_GameControllerName(p) : "";
    }
};

// Follows the choice of the active pad through its whole life: the first pad opened is active,
// another pad takes over when it is used, and removing the active one hands over to a pad that is
// left.
TEST_F(ControllersTest, HotPlugAndTheActivePad) {
    EXPECT_TRUE(keyboard_mode());  // not yet known: keyboard while no pad is active
    testing::internal::CaptureStdout();
    SDL_Joystick* one = plug("Pad One", nullptr, false);
    EXPECT_EQ(open_pad_count(), 0);
    poll_input();  // the first poll opens what is connected
    EXPECT_EQ(open_pad_count(), 1);
    pump();  // its hot-plug event comes late: nothing is opened twice
    EXPECT_EQ(open_pad_count(), 1);
    EXPECT_FALSE(keyboard_mode());
    EXPECT_STREQ(active_name(), "Pad One");
    SDL_Joystick* two = plug("Pad Two");  // a hot-plug event opens the next
    EXPECT_EQ(open_pad_count(), 2);
    EXPECT_STREQ(active_name(), "Pad One");
    poll_input();  // later polls open nothing twice
    EXPECT_EQ(open_pad_count(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Controller: Pad One\nController: Pad Two\n");

    testing::internal::CaptureStdout();
    set(two, SDL_CONTROLLER_BUTTON_A, true);
    // The press that makes the second pad active is already part of the same sample, so no input
    // is lost in the switch.
    EXPECT_EQ(sample(), 0x8000);
    EXPECT_STREQ(active_name(), "Pad Two");
    set(two, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(sample(), 0);
    EXPECT_STREQ(active_name(), "Pad Two");  // releasing keeps it
    set(one, SDL_CONTROLLER_AXIS_LEFTX, 16000);  // exactly 16000 is no input
    sample();
    EXPECT_STREQ(active_name(), "Pad Two");
    set(one, SDL_CONTROLLER_AXIS_LEFTX, 16001);
    sample();
    EXPECT_STREQ(active_name(), "Pad One");
    set(one, SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Controller: now Pad Two\nController: now Pad One\n");

    testing::internal::CaptureStdout();
    unplug(one);  // the active pad goes: the first remaining one takes over
    EXPECT_EQ(open_pad_count(), 1);
    EXPECT_STREQ(active_name(), "Pad Two");
    unplug(two);
    EXPECT_EQ(open_pad_count(), 0);
    EXPECT_EQ(active_pad(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // removals print nothing
    EXPECT_FALSE(keyboard_mode());  // the last sample with a pad said so
    // Without a pad the mode changes only when a new sample is taken, here with a key held.
    write_input("Z");
    sample();
    EXPECT_TRUE(keyboard_mode());
}

TEST_F(ControllersTest, ButtonsSticksAndTriggers) {
    SDL_Joystick* j = plug("Pad");
    poll_input();
    struct Button {
        SDL_GameControllerButton pad;
        uint16_t console;
    };
    // Each button is pressed alone and compared with the whole word, so a stray extra bit fails
    // too. The last two rows expect 0: these buttons reach the game as nothing.
    const Button buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x8000},          {SDL_CONTROLLER_BUTTON_B, 0x4000},
        {SDL_CONTROLLER_BUTTON_X, 0x0004},          {SDL_CONTROLLER_BUTTON_Y, 0x0008},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0002},       {SDL_CONTROLLER_BUTTON_START, 0x1000},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0800},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0400},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0200},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0100},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x20}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x10},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},           {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0},
    };
    for (const Button& b : buttons) {
        set(j, b.pad, true);
        EXPECT_EQ(sample(), b.console) << b.pad;
        set(j, b.pad, false);
    }
    set(j, SDL_CONTROLLER_BUTTON_B, true);
    sample();
    EXPECT_TRUE(pad_b_held());
    set(j, SDL_CONTROLLER_BUTTON_B, false);

    struct Trigger {
        int value;
        uint16_t console;
    };
    // The threshold is 0.3 of the travel: 0.3 * 32767 = 9830.1, so 9830 is not pressed and 9831
    // is. Both triggers move together, so 0x2001 holds one bit for each.
    for (const Trigger& t : {Trigger{9830, 0}, Trigger{9831, 0x2001}, Trigger{32767, 0x2001}}) {
        set_trigger(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, t.value);
        set_trigger(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, t.value);
        EXPECT_EQ(sample(), t.console) << t.value;
    }
    // Both triggers are let go so that they play no part in the stick samples.
    set_trigger(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    set_trigger(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);

    struct Stick {
        int value;
        float out;
    };
    // Travel beyond the 0.15 dead zone is stretched to the full range. 4915 / 32767 is just under
    // 0.15 and gives 0; 16384 is about 0.5 and gives (0.5 - 0.15) / 0.85, about 0.41. -32768 goes
    // slightly past -1 when divided by 32767, so the result has to be limited to -1.
    const Stick sticks[] = {
        {4915, 0.0f},  // below 0.15 of the travel
        {32767, 1.0f}, {-32768, -1.0f}, {16384, (16384.0f / 32767.0f - 0.15f) / 0.85f},
    };
    for (const Stick& s : sticks) {
        SCOPED_TRACE(s.value);
        set(j, SDL_CONTROLLER_AXIS_LEFTX, s.value);
        set(j, SDL_CONTROLLER_AXIS_LEFTY, s.value);
        set(j, SDL_CONTROLLER_AXIS_RIGHTX, s.value);
        set(j, SDL_CONTROLLER_AXIS_RIGHTY, s.value);
        float x, y, cx, cy;
        sample(&x, &y);
        // The right stick is not part of get_input; it comes from the same sample by way of
        // camera_stick.
        camera_stick(&cx, &cy);
        EXPECT_FLOAT_EQ(x, s.out);
        EXPECT_FLOAT_EQ(y, -s.out);  // up is positive
        EXPECT_FLOAT_EQ(cx, s.out);
        EXPECT_FLOAT_EQ(cy, -s.out);
    }
    EXPECT_FALSE(keyboard_mode());
}

TEST_F(ControllersTest, RumbleReachesTheActivePad) {
    set_rumble(0, true);  // no pad: nothing happens
    RumbleLog log;
    plug("Pad", &log);  // opened by its hot-plug event
    EXPECT_EQ(log.calls, 0);
    set_rumble(0, true);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.low, 0xFFFF);
    EXPECT_EQ(log.high, 0xFFFF);
    // Controller 1 has no pad of its own, and its request must not stop the rumble that controller
    // 0 started.
    set_rumble(1, false);
    EXPECT_EQ(log.calls, 1);
    set_rumble(0, false);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.low, 0);
    EXPECT_EQ(log.high, 0);
}

// A failed reading leaves the caller's values alone, which the odd starting values 0x1234 and 7
// make visible.
TEST_F(ControllersTest, OtherControllersHaveNoReading) {
    for (int c : {1, 2, 3, -1}) {
        uint16_t buttons = 0x1234;
        float x = 7, y = 7;
        EXPECT_FALSE(get_input(c, &buttons, &x, &y));
        EXPECT_EQ(buttons, 0x1234);
        EXPECT_EQ(x, 7.0f);
    }
}

TEST_F(ControllersTest, KeyboardActionsAndPublishedFlags) {
    // With the default bindings Z gives 0x8000 and Return gives 0x1000, while the semicolon pushes
    // the camera stick fully up without adding a button.
    write_input("Z,Return,;");
    float x, y;
    EXPECT_EQ(sample(&x, &y), 0x8000 | 0x1000);
    EXPECT_TRUE(start_held());
    EXPECT_TRUE(keyboard_mode());
    float cx, cy;
    camera_stick(&cx, &cy);
    EXPECT_EQ(cy, 1.0f);
    // Down and left win over up and right.
    write_input("W,S,D,A,I");
    EXPECT_EQ(sample(&x, &y), 0x0008);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);
    EXPECT_TRUE(c_up_held());
    // Binding Z to b makes Z press B (and no longer A).
    morva::controls::set_binding(morva::controls::b, 0, morva::controls::parse_binding("Z"));
    write_input("Z");
    EXPECT_EQ(sample(), 0x4000);
    // Fast-forward: the key only while held; it does not change the keyboard mode.
    write_pad("8000 0 0");
    // A scripted pad press turns keyboard mode off first; otherwise the Tab check below could not
    // show that fast-forward leaves the mode as it was.
    sample();
    EXPECT_FALSE(keyboard_mode());
    write_pad("");
    write_input("Tab");
    sample();
    EXPECT_TRUE(fast_forward_active());
    EXPECT_FALSE(keyboard_mode());
    // Replacing the script also lets go of Tab, which ends fast-forward. The mouse button resets
    // the camera and, unlike Tab, does count as keyboard use.
    write_input("Mouse Middle");
    sample();
    EXPECT_FALSE(fast_forward_active());
    EXPECT_TRUE(camera_reset_held());
    EXPECT_TRUE(keyboard_mode());
}

TEST_F(ControllersTest, BlockedInputStillShowsInTheLastSample) {
    write_input("Z,W");
    set_game_input_blocked(true);
    float x, y;
    // While blocked, the reading still succeeds but is neutral; last_sample keeps what the player
    // really holds.
    EXPECT_EQ(sample(&x, &y), 0);
    EXPECT_EQ(y, 0.0f);
    uint16_t last;
    last_sample(&last, &x, &y);
    EXPECT_EQ(last, 0x8000);
    EXPECT_EQ(y, 1.0f);
    set_game_input_blocked(false);
    // Z was never let go, so it reaches the game again with the first sample after the block ends.
    EXPECT_EQ(sample(&x, &y), 0x8000);
}

// Only a new press flips the state, unlike the key, which works while held. The sample taken with
// the button up is needed: without it the second press would look like the first one still held.
TEST_F(ControllersTest, LeftStickClickTogglesFastForward) {
    SDL_Joystick* j = plug("Pad");
    poll_input();
    set(j, SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    sample();
    EXPECT_TRUE(fast_forward_active());
    set(j, SDL_CONTROLLER_BUTTON_LEFTSTICK, false);
    sample();
    EXPECT_TRUE(fast_forward_active());
    set(j, SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    sample();
    EXPECT_FALSE(fast_forward_active());
}

}  // namespace
