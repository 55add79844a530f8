#include "test_display.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <SDL.h>
// After SDL.h: the X11 headers behind SDL_syswm.h define macros such as None.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace testdisplay {
namespace {

constexpr int kAttempts = 6;  // 0.1 s after the first refusal, doubling: about 3 s in all
constexpr const char* kDriver = "x11";

std::mutex g_mutex;
std::string g_unreachable;  // the line of a display found unreachable in this process

std::string displayName() {
    const char* d = std::getenv("DISPLAY");
    return d != nullptr ? d : "";
}

// Why SDL's X11 driver did not start: SDL's word, and whether the X server answers at all.
std::string refusal() {
    std::string why = SDL_GetError();
    if (why.empty()) why = "no reason given";
    if (Display* d = XOpenDisplay(nullptr)) {
        XCloseDisplay(d);
    } else {
        why += "; the X server does not accept a connection";
    }
    return why;
}

}  // namespace

bool named() { return !displayName().empty(); }

void pinDriver() { setenv("SDL_VIDEODRIVER", kDriver, 1); }

std::map<std::string, std::string> programEnvironment() { return {{"SDL_VIDEODRIVER", kDriver}}; }

std::string Video::start() {
    if (started_) return "";
    std::lock_guard lock(g_mutex);
    if (!g_unreachable.empty()) return g_unreachable;
    if (!named()) return kNoDisplay;
    pinDriver();
    const std::string name = displayName();
    std::string why;
    auto delay = std::chrono::milliseconds(100);
    for (int attempt = 1; attempt <= kAttempts; attempt++) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver != nullptr && SDL_strcmp(driver, kDriver) == 0) {
                started_ = true;
                return "";
            }
            // Started earlier in the process on another driver: not a display to test on.
            why = std::string("SDL's video runs on the ") + (driver ? driver : "(none)") + " driver, not X11";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        } else {
            why = refusal();
        }
        if (attempt == kAttempts) break;
        std::fprintf(stderr, "Test display: DISPLAY=%s refused (attempt %d of %d): %s; trying again\n", name.c_str(), attempt,
                     kAttempts, why.c_str());
        std::this_thread::sleep_for(delay);
        delay *= 2;
    }
    g_unreachable = "the X display DISPLAY=" + name + " cannot be reached (" + std::to_string(kAttempts) + " attempts): " + why;
    return g_unreachable;
}

void Video::stop() {
    if (!started_) return;
    started_ = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Window* createWindow(const char* title, int x, int y, int width, int height, uint32_t flags, std::string& error) {
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (window == nullptr) {
        error = std::string("SDL_CreateWindow failed: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        error = "not an X11 window";
        SDL_DestroyWindow(window);
        return nullptr;
    }
    return window;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        SDL_PumpEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace testdisplay
