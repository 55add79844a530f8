/*
 * Gives the test process its own scripted input and pad files, and each test a fresh start. The
 * paths enter the environment during static initialisation, ahead of the first read of the
 * switches. SetUp then starts SDL, installs the manual clock, empties the scripted files, loads
 * blank settings and resets the input modules; TearDown takes back what would outlive the fixture.
 */
#include "input_fixture.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <unistd.h>

#include "input/input.h"
#include "renderer_requests.h"
#include "settings.h"

namespace input_test {
namespace {

std::filesystem::path folder() {
    // Made at first use, inside the initialiser of g_environment, so this path is complete before
    // g_cleanup and destroyed after it; the cleanup can still call folder().
    static const std::filesystem::path f = [] {
        auto p = std::filesystem::temp_directory_path() / ("morva-input-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return f;
}

// Before main: the switches are read once, at their first use.
const bool g_environment = [] {
    setenv("MORVA_INPUT_FILE", (folder() / "input.txt").c_str(), 1);
    setenv("MORVA_PAD_FILE", (folder() / "pad.txt").c_str(), 1);
    setenv("MORVA_TEST_PAD", "1", 1);
    setenv("MORVA_TEST_MOUSE", "1", 1);
    setenv("MORVA_CONTROLS_LOG", "1", 1);
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();

struct FolderCleanup {
    ~FolderCleanup() {
        // The error code overload is used because an exception leaving a destructor would end the
        // process.
        std::error_code ec;
        std::filesystem::remove_all(folder(), ec);
    }
} g_cleanup;

}  // namespace

std::filesystem::path input_file() { return folder() / "input.txt"; }
std::filesystem::path pad_file() { return folder() / "pad.txt"; }
void write_input(const std::string& text) { kit::write_file(input_file(), text); }
void write_pad(const std::string& text) { kit::write_file(pad_file(), text); }

void start_sdl() {
    static const bool started = [] {
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return false;
        }
        return true;
    }();
    ASSERT_TRUE(started) << SDL_GetError();
}

void InputTest::SetUp() {
    start_sdl();
    platform::set_clock(&clock_);
    advance(std::chrono::hours(1));  // far from the clock's zero, where "no deadline" lives
    write_input("");
    write_pad("");
    morva::settings::reset_for_test();
    write_settings("{}");
    morva::controls::reset_for_test();
    morva::input::reset_controllers_for_test();
    morva::input::reset_pointer_for_test();
    morva::input::reset_menu_rules_for_test();
    // Taking the toggle clears it, so one left by an earlier test cannot show up in this one.
    morva::take_redrawn_art_toggle();
}

void InputTest::TearDown() {
    morva::input::reset_controllers_for_test();
    SDL_SetRelativeMouseMode(SDL_FALSE);
    // clock_ is a member and dies with the fixture, so its address must be withdrawn here.
    platform::set_clock(nullptr);
}

void InputTest::write_settings(const std::string& text) {
    kit::write_file(dir_ / "settings.json", text);
    morva::settings::load(dir_.path());
}

std::string InputTest::settings_text() const { return kit::read_file(dir_ / "settings.json"); }

}  // namespace input_test
