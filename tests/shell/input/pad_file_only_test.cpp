// With a scripted gamepad file and neither test switch, real pads stay closed and the mouse
// is never captured.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "input/input.h"

namespace {
using namespace morva::input;

const bool g_environment = [] {
    setenv("MORVA_PAD_FILE", "/nonexistent/morva-pad.txt", 1);
    unsetenv("MORVA_TEST_PAD");
    unsetenv("MORVA_TEST_MOUSE");
    unsetenv("MORVA_INPUT_FILE");
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();

TEST(PadFileOnly, RealDevicesAreLeftAlone) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Pad";
    ASSERT_GE(SDL_JoystickAttachVirtualEx(&d), 0);
    poll_input();
    SDL_Event e;
    while (SDL_PollEvent(&e)) on_controller_event(e);
    EXPECT_EQ(open_pad_count(), 0);
    uint16_t buttons = 1;
    float x = 1, y = 1;
    EXPECT_TRUE(get_input(0, &buttons, &x, &y));  // a file that cannot be opened is no file
    EXPECT_EQ(buttons, 0);

    if (SDL_SetRelativeMouseMode(SDL_TRUE) == 0) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        set_mouse_look_wanted(true);
        update_mouse_capture();
        EXPECT_FALSE(SDL_GetRelativeMouseMode());
    }
    SDL_Quit();
}

}  // namespace
