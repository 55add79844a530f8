// The application's SDL window under the test display (Xvfb, any screen size): placement, refresh
// rates, full screen and back, and the event filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "queues/application_window.h"
#include "test_display.h"
#include <SDL.h>

namespace {

using Prism::ApplicationWindow;

// Returning true from the SDL filter consumes the event; only user events carrying consumedCode
// get that answer, everything else is passed on.
class StubListener : public ApplicationWindow::Listener {
public:
    bool usesWindowMessageFilter() override { return developerMode; }
    bool sdlEventFilter(SDL_Event* event) override {
        // Counted before the verdict, so consumed events are included.
        seen++;
        return event->type == SDL_USEREVENT && event->user.code == consumedCode;
    }
    bool windowMessageFilter(uint32_t, uint64_t, int64_t) override { return false; }

    bool developerMode = false;
    int consumedCode = 1;
    int seen = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { MORVA_START_TEST_DISPLAY(video); }

    // The window's place and size and its full-screen and maximised flags as SDL last heard them.
    struct State {
        int x = 0, y = 0, w = 0, h = 0;
        bool fullScreen = false, maximised = false;
    };
    static State state(SDL_Window* window) {
        State s;
        SDL_GetWindowPosition(window, &s.x, &s.y);
        SDL_GetWindowSize(window, &s.w, &s.h);
        const uint32_t flags = SDL_GetWindowFlags(window);
        // SDL's desktop full-screen value contains this bit, so both kinds of full screen set the
        // flag.
        s.fullScreen = flags & SDL_WINDOW_FULLSCREEN;
        s.maximised = flags & SDL_WINDOW_MAXIMIZED;
        return s;
    }
    // Waits for the window system to deliver what it owes the window, until `done` holds of its
    // state; gives the last state seen either way.
    static State settle(SDL_Window* window, const std::function<bool(const State&)>& done) {
        // Lives outside the predicate so that the last sample survives a wait that ends without
        // `done` holding, and a failed expectation then prints real values.
        State s;
        testdisplay::pumpUntil([&] {
            s = state(window);
            return done(s);
        });
        return s;
    }
    // Where a 1280 x 720 window sits centred on the first display, whatever its size.
    static SDL_Point centre() {
        SDL_Rect bounds{};
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(SDL_GetDisplayBounds(0, &bounds), 0) << SDL_GetError();
        // On a 1920 x 1080 display at the origin this gives 320, 180. On a 1024 x 768 one x is
        // -128: the window overhangs both sides equally.
        return {bounds.x + (bounds.w - 1280) / 2, bounds.y + (bounds.h - 720) / 2};
    }
    static bool centred(const State& s) {
        const SDL_Point c = centre();
        return s.x == c.x && s.y == c.y && s.w == 1280 && s.h == 720;
    }

    testdisplay::Video video;
};

TEST(RefreshRate, RatesEndingInNineCountAsTheNextTen) {
    // Interlaced rates are doubled without being rounded first: 29 gives 58, where rounding to 30
    // beforehand would give 60. 143 and 0 stay as they are.
    const struct {
        uint32_t rate;
        bool interlaced;
        uint32_t result;
    } cases[] = {{59, false, 60}, {143, false, 143}, {29, true, 58}, {119, false, 120}, {239, false, 240}, {60, false, 60}, {0, false, 0}};
    for (const auto& c : cases) EXPECT_EQ(ApplicationWindow::roundRefreshRate(c.rate, c.interlaced), c.result) << c.rate;
}

TEST_F(WindowTest, TheOwnWindowIsCentredAndComesBackFromFullScreenAsItWas) {
    const struct {
        const char* name;
        bool maximised;
    } cases[] = {{"maximised", true}, {"in its place", false}};
    for (const auto& c : cases) {
        // Declared before the window, so it is destroyed after it; the window is given a pointer
        // to it.
        StubListener listener;
        ApplicationWindow window;
        ASSERT_TRUE(window.setupOwnWindow("Prism", &listener));
        const SDL_Point expected = centre();
        State s = settle(window.sdlWindow, centred);
        EXPECT_EQ(s.x, expected.x) << c.name;
        EXPECT_EQ(s.y, expected.y) << c.name;
        EXPECT_EQ(s.w, 1280) << c.name;
        EXPECT_EQ(s.h, 720) << c.name;
        EXPECT_NE(window.renderWindow().window, 0u) << "the swap chain's X11 window";
        // Needs the settled window from above: a placement arriving between the two looks could
        // make the second one report a move as well.
        EXPECT_TRUE(window.detectWindowMoved()) << "the first look always counts as a move";
        EXPECT_FALSE(window.detectWindowMoved());

        if (c.maximised) {
            SDL_MaximizeWindow(window.sdlWindow);
            // Full screen must wait for this state, or there may be no maximised window to come
            // back to.
            s = settle(window.sdlWindow, [](const State& now) { return now.maximised; });
            EXPECT_TRUE(s.maximised) << c.name;
        }
        window.setFullScreen(true);
        s = settle(window.sdlWindow, [](const State& now) { return now.fullScreen; });
        EXPECT_TRUE(SDL_GetWindowFlags(window.sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) << c.name;
        window.setFullScreen(false);
        // Leaving full screen can arrive in several steps, so this waits for the flags and, for
        // the unmaximised case, the exact place and size. A maximised window's size depends on the
        // display and isn't compared.
        s = settle(window.sdlWindow, [&](const State& now) {
            return !now.fullScreen && now.maximised == c.maximised && (c.maximised || centred(now));
        });
        EXPECT_FALSE(s.fullScreen) << c.name;
        EXPECT_EQ(s.maximised, c.maximised) << c.name;
        if (!c.maximised) {
            EXPECT_EQ(s.x, expected.x);
            EXPECT_EQ(s.y, expected.y);
            EXPECT_EQ(s.w, 1280);
            EXPECT_EQ(s.h, 720);
        }
    }
}

int earlierCalls = 0;
// SDL drops an event when its filter returns 0 and queues it on 1.
int earlierFilter(void*, SDL_Event* event) {
    earlierCalls++;
    return event->user.code == 3 ? 0 : 1;  // the earlier filter drops code 3
}

TEST_F(WindowTest, TheEventFilterComesOnlyInDeveloperModeAndChainsToTheEarlierOne) {
    // Holds the test's own reference to the subsystems, so the event state outlives the window and
    // the filter can still be inspected after it closes.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    SDL_SetEventFilter(&earlierFilter, nullptr);
    auto push = [](int code) {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        event.user.code = code;
        // Gives 1 when the event was queued and 0 when a filter dropped it, so the result shows
        // the verdict of the whole chain.
        return SDL_PushEvent(&event);
    };
    auto filterInPlace = [] {
        SDL_EventFilter filter = nullptr;
        void* userdata = nullptr;
        SDL_GetEventFilter(&filter, &userdata);
        return filter;
    };
    {
        StubListener listener;
        ApplicationWindow window;
        ASSERT_TRUE(window.setupOwnWindow("Prism", &listener));
        window.installSdlEventFilter();
        EXPECT_FALSE(window.eventFilterInstalled) << "no filter without developer mode";
        EXPECT_EQ(filterInPlace(), &earlierFilter);

        listener.developerMode = true;
        window.installSdlEventFilter();
        // Installing twice must change nothing: saving the filter already in place as the earlier
        // one would make it chain to itself and lose earlierFilter.
        window.installSdlEventFilter();
        EXPECT_TRUE(window.eventFilterInstalled);
        EXPECT_NE(filterInPlace(), &earlierFilter);
        // Window creation may already have sent events through the filters. From here three pushes
        // reach the listener, and only codes 2 and 3 go on to the earlier filter.
        earlierCalls = 0;
        listener.seen = 0;
        EXPECT_EQ(push(1), 0) << "the listener consumes code 1";
        EXPECT_EQ(earlierCalls, 0);
        EXPECT_EQ(push(2), 1) << "code 2 goes on to the earlier filter, which keeps it";
        EXPECT_EQ(push(3), 0) << "and the earlier filter's verdict stands";
        EXPECT_EQ(earlierCalls, 2);
        EXPECT_EQ(listener.seen, 3);
    }
    EXPECT_EQ(filterInPlace(), &earlierFilter) << "a closed window puts the earlier filter back";
    // Code 2 was kept and is still queued; it is removed so that it can't leak into later tests.
    SDL_FlushEvent(SDL_USEREVENT);
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

}  // namespace
