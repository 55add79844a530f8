#pragma once
// The test display: every test window is made on the X server of the test run (Xvfb under
// xvfb-run) through SDL's X11 driver, and only through it. Left to itself SDL takes another
// driver (off-screen, no swap chain can present to it) when the X server turns a connection away
// for a moment, as a busy one does; a window test on such a window tests nothing. Here a driver
// other than X11 is never taken, and a refused connection is tried again a few times, each
// refusal logged on standard error with its reason.
//
// A window test's SetUp starts with MORVA_START_TEST_DISPLAY(video): without DISPLAY the test is
// skipped, with a display that cannot be reached it fails with one line saying so, and otherwise
// `video` (a testdisplay::Video member) holds SDL's video on the display until TearDown (or the
// fixture's end), so the code under test finds it up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct SDL_Window;

namespace testdisplay {

using namespace std::chrono_literals;

// Whether DISPLAY names a display at all.
bool named();
inline constexpr const char* kNoDisplay = "no X display (DISPLAY is unset)";

// Pins SDL's video driver to X11 in this process (and the programs it starts from now on).
void pinDriver();
// The variables a program started by an end-to-end test gets so that it takes the test display
// the same way (SDL's video driver pinned to X11).
std::map<std::string, std::string> programEnvironment();

// SDL's video subsystem on the test display, held while the object lives (SDL counts its users).
class Video {
public:
    Video() = default;
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;
    ~Video() { stop(); }

    // Starts SDL's video on the X display with the X11 driver, trying a refused connection again
    // a few times. Empty when it is up; otherwise the one line that says why not. A display
    // found unreachable is not tried again in the same process: each later test ends at once
    // with the same line.
    std::string start();
    void stop();
    bool started() const { return started_; }

private:
    bool started_ = false;
};

// Makes an SDL window on the test display (SDL's video must be up through a Video); null with
// `error` set when it cannot, or when the window is not an X11 window.
SDL_Window* createWindow(const char* title, int x, int y, int width, int height, uint32_t flags, std::string& error);

// Pumps SDL's events until `done` holds or `timeout` passes (the X server answers a request
// asynchronously, and a busy one late); returns whether `done` held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

}  // namespace testdisplay

// In a window test's SetUp (or a test body): see the top of this file.
#define MORVA_START_TEST_DISPLAY(video)                                                         \
    do {                                                                                        \
        if (!::testdisplay::named()) GTEST_SKIP() << ::testdisplay::kNoDisplay;                 \
        const std::string morva_display_error_ = (video).start();                               \
        if (!morva_display_error_.empty()) GTEST_FAIL() << morva_display_error_;                \
    } while (0)
