/*
 * Holds the SDL window the renderer presents to, either adopted from the host or created here, and
 * answers questions about its native handle, position and refresh rate. One of the two set-up
 * methods has to run first, because the other methods work on the window and listener it stores.
 * Flags recorded along the way tell the destructor what to undo, so an adopted window is left
 * alone. Window events reach the listener through an SDL event filter that passes on what the
 * listener doesn't take.
 */
#include "queues/application_window.h"

#include <cstdio>

#include <SDL.h>
// After SDL.h: the X11 headers behind SDL_syswm.h define macros such as None.
#include <SDL_syswm.h>

namespace Prism {

// The filter goes first because it holds a pointer to this object, then the window, and last the
// video subsystem the window depends on.
ApplicationWindow::~ApplicationWindow() {
    if (eventFilterInstalled) {
        // Put the earlier filter back only while ours is the one in place.
        SDL_EventFilter current = nullptr;
        void* currentUserdata = nullptr;
        if (SDL_GetEventFilter(&current, &currentUserdata) && current == &ApplicationWindow::eventFilter && currentUserdata == this) {
            SDL_SetEventFilter(previousEventFilter, previousEventFilterUserdata);
        }
    }
    if (ownsWindow_ && sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Rates ending in 9 go up by one, so 59 becomes 60 and 119 becomes 120, while 144 stays.
// Interlaced rates are doubled first: 30 becomes 60. Zero stays zero.
uint32_t ApplicationWindow::roundRefreshRate(uint32_t rate, bool interlaced) {
    if (interlaced) rate *= 2;
    return rate % 10 == 9 ? rate + 1 : rate;
}

// A 1280x720 area on a 1920x1080 screen lands at 320, 180. An area larger than the screen gets
// negative offsets, so it overhangs both sides equally.
ApplicationWindow::Rect ApplicationWindow::centredClientArea(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height) {
    return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

// Adopts the host's window without setting ownsWindow_, so the destructor won't destroy it.
void ApplicationWindow::setup(SDL_Window* window, Listener* newListener, uint32_t) {
    listener = newListener;
    windowHandle = window;
    sdlWindow = window;
}

namespace {

// A window system can turn a connection away for a moment when it is busy; SDL then quietly
// takes its off-screen driver, whose windows no swap chain can present to. Unless the user chose
// a driver, such a start is undone and tried again a few times before the off-screen driver is
// accepted.
bool initVideo() {
    // SDL_GetHint also sees the SDL_VIDEODRIVER environment variable, so a choice made there
    // counts too.
    const bool driverChosen = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    uint32_t delayMs = 10;
    for (int attempt = 0;; attempt++) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool offscreen = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
        // The waits are 10, 20, 40, 80 and 160 ms, 310 ms in all; the sixth start is accepted
        // whatever its driver.
        if (driverChosen || !offscreen || attempt == 5) return true;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Delay(delayMs);
        delayMs *= 2;
    }
}

}  // namespace

bool ApplicationWindow::setupOwnWindow(const char* title, Listener* newListener) {
    // Video that is already running belongs to someone else, so ownsVideo_ is set only when it is
    // started here. It stays set if the window can't be created, and the destructor then still
    // shuts video down.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (!initVideo()) {
            std::fprintf(stderr, "SDL_InitSubSystem failed: %s\n", SDL_GetError());
            return false;
        }
        ownsVideo_ = true;
    }
    // These values remain if the display can't be queried, which places the window at 0, 0. The
    // screen's own origin is added below because display 0 need not start at the desktop's origin.
    SDL_Rect screen{0, 0, 1280, 720};
    SDL_GetDisplayBounds(0, &screen);
    const Rect client = centredClientArea(screen.w, screen.h, 1280, 720);
    SDL_Window* window = SDL_CreateWindow(title, screen.x + client.x, screen.y + client.y, client.width, client.height, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    ownsWindow_ = true;
    windowHandle = window;
    sdlWindow = window;
    listener = newListener;
    return true;
}

// Yields a handle for X11 windows only; other window systems, a missing window and a failed query
// give an empty one.
rhi::RenderWindow ApplicationWindow::renderWindow() const {
    if (sdlWindow == nullptr) return {};
    SDL_SysWMinfo info;
    // SDL checks this version before filling the structure, so it has to be set ahead of the
    // query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, uint64_t(info.info.x11.window)};
}

void ApplicationWindow::setFullScreen(bool on) {
    if (on == fullScreen || sdlWindow == nullptr) return;
    if (on) {
        // The windowed state is read before the switch, since afterwards SDL would report the
        // full-screen size and position.
        wasMaximized = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_MAXIMIZED) != 0;
        SDL_GetWindowPosition(sdlWindow, &windowedRect.x, &windowedRect.y);
        SDL_GetWindowSize(sdlWindow, &windowedRect.width, &windowedRect.height);
        SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(sdlWindow, 0);
        // A window that was maximized returns to that state, and the saved rectangle is applied
        // only to one that wasn't.
        if (wasMaximized) {
            SDL_MaximizeWindow(sdlWindow);
        } else {
            SDL_RestoreWindow(sdlWindow);
            SDL_SetWindowSize(sdlWindow, windowedRect.width, windowedRect.height);
            SDL_SetWindowPosition(sdlWindow, windowedRect.x, windowedRect.y);
        }
    }
    fullScreen = on;
}

// On failure refreshRate keeps its earlier value. SDL reports 0 for an unspecified rate, and that
// is stored as 0.
void ApplicationWindow::detectRefreshRate() {
    const int display = sdlWindow != nullptr ? SDL_GetWindowDisplayIndex(sdlWindow) : -1;
    if (display < 0) {
        std::fprintf(stderr, "GetMonitorInfo failed.\n");
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        std::fprintf(stderr, "EnumDisplaySettings failed.\n");
        return;
    }
    refreshRate = roundRefreshRate(mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 0);
}

// Meant for polling: each call compares with the position stored by the last one, so a single move
// is reported once. Without a window the position counts as 0, 0.
bool ApplicationWindow::detectWindowMoved() {
    int x = 0, y = 0;
    if (sdlWindow != nullptr) SDL_GetWindowPosition(sdlWindow, &x, &y);
    if (x == lastX && y == lastY) return false;
    lastX = x;
    lastY = y;
    return true;
}

// SDL has one filter slot, so the filter already there is remembered and called from eventFilter.
// The eventFilterInstalled check keeps a second call from saving our own filter as the previous
// one, which would make it call itself endlessly.
void ApplicationWindow::installSdlEventFilter() {
    if (listener == nullptr || !listener->usesWindowMessageFilter() || eventFilterInstalled || sdlWindow == nullptr) return;
    SDL_EventFilter previous = nullptr;
    void* previousUserdata = nullptr;
    if (!SDL_GetEventFilter(&previous, &previousUserdata)) {
        previous = nullptr;
        previousUserdata = nullptr;
    }
    // Stored before ours is set, because SDL may run the filter on another thread straight away.
    previousEventFilter = previous;
    previousEventFilterUserdata = previousUserdata;
    SDL_SetEventFilter(&ApplicationWindow::eventFilter, this);
    eventFilterInstalled = true;
}

// Returning 0 drops the event and 1 keeps it in SDL's queue. The listener decides first; what it
// doesn't take goes to the earlier filter, whose answer then counts.
int ApplicationWindow::eventFilter(void* userdata, SDL_Event* event) {
    auto* self = static_cast<ApplicationWindow*>(userdata);
    if (self->listener != nullptr && self->listener->sdlEventFilter(event)) return 0;
    if (self->previousEventFilter != nullptr) return self->previousEventFilter(self->previousEventFilterUserdata, event);
    return 1;
}

}  // namespace Prism
