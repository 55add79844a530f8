/*
 * Opens the game window with SDL and turns SDL's events into game actions. init_sdl has to run
 * before create_window, which publishes the window in one atomic pointer that the error box, the
 * aspect query and the handle getter read. From then on pump_events drains the queue, handles
 * quitting and the shortcut keys, and passes events on to controller and pointer input. Fullscreen
 * changes go through the settings and the renderer's graphics config, with no SDL window call
 * here.
 */
#include "window.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "consoleos/graphics_config.h"
#include "input/controllers.h"
#include "input/pointer.h"
#include "paths.h"
#include "platform/env.h"
#include "recomp/fatal.h"
#include "recomp/runtime.h"
#include "renderer_requests.h"
#include "session.h"
#include "session_log.h"
#include "settings.h"

// Last: X11's headers define None and other common words as macros.

namespace morva {
namespace {
std::atomic<SDL_Window*> g_window{nullptr};
}

std::string window_title() {
    auto t = platform::env_switch("MORVA_WINDOW_TITLE");
    return t && !t->empty() ? *t : "Morva Velmaran";
}

void* game_window() { return g_window.load(); }

int init_sdl() {
    // "0" makes SDL report face buttons by their position and not by the printed letter, so pads
    // with swapped letters keep the same layout.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // Controller events keep arriving while the window has no focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        morva::fatal_error("Failed to initialize SDL2: %s", SDL_GetError());
    // SDL returns null when no video driver is active, and %s must not be handed null.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::printf("SDL video driver: %s\n", driver ? driver : "(none)");
    std::fflush(stdout);
    log_start_milestone("SDL ready");
    return 0;
}

consoleos::renderer::WindowHandle create_window(void*) {
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    // A window the renderer can draw into with Vulkan; a video driver without Vulkan (the
    // offscreen one, when there is no display) still gets its window, and the renderer then
    // reports that it cannot start.
    SDL_Window* w = SDL_CreateWindow(window_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960,
                                     flags | SDL_WINDOW_VULKAN);
    if (!w) w = SDL_CreateWindow(window_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960, flags);
    if (!w) morva::fatal_error("Failed to create window: %s", SDL_GetError());
    g_window.store(w);
    SDL_ShowWindow(w);
    int tries = 0;
    // Pumps events while waiting, because the window system's news about the window arrives
    // through them. At most 300 rounds of 10 ms, so about 3 s; after that the start goes on with a
    // warning.
    while (SDL_GetWindowDisplayIndex(w) < 0 && tries++ < 300) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    if (SDL_GetWindowDisplayIndex(w) < 0) {
        std::fprintf(stderr, "Warning: the window still has no display after 3 s (%s); continuing\n", SDL_GetError());
    }
    // The renderer makes its surface through SDL, so the handle it needs is SDL's own window
    // object; no native window information is asked for (the offscreen driver has none).
    return {w, static_cast<uint32_t>(SDL_ThreadID())};
}

int show_error_box(const char* text) {
    // SDL accepts a null parent, so this also works before the window exists.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morva Velmaran", text, g_window.load());
}

// Queues the quit, so that it takes the same path in pump_events as closing the window.
void request_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// Returns 0 when there is no window or no height, so a caller must check before dividing by it. A
// 1280 by 960 window gives about 1.33.
float window_aspect() {
    SDL_Window* w = g_window.load();
    if (!w) return 0;
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    if (height <= 0) return 0;
    return static_cast<float>(width) / static_cast<float>(height);
}

void toggle_fullscreen() {
    auto& g = settings::graphics();
    g.fullscreen = !g.fullscreen;
    settings::save_bool("graphics", "fullscreen", g.fullscreen);
    // The current config is read first so that its other fields survive the change of window mode.
    auto config = consoleos::renderer::get_graphics_config();
    config.window_mode = g.fullscreen ? 1 : 0;
    consoleos::renderer::set_graphics_config(config);
}

void open_manual() {
    const std::filesystem::path folder = data_folder() / "manual";
    const std::filesystem::path file = folder / "index.html";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        std::fprintf(stderr, "No manual in %s yet: build it with tools/manual/build_manual\n", folder.string().c_str());
        return;
    }
    // Leaves fullscreen without calling save_bool, unlike toggle_fullscreen.
    if (settings::graphics().fullscreen) {
        settings::graphics().fullscreen = false;
        auto config = consoleos::renderer::get_graphics_config();
        config.window_mode = 0;
        consoleos::renderer::set_graphics_config(config);
    }
    std::string url = "file:///" + file.string();
    for (char& c : url)
        if (c == '\\') c = '/';
    // An absolute path already starts with a slash.
    if (url.rfind("file:////", 0) == 0) url.erase(7, 1);
    if (SDL_OpenURL(url.c_str()) != 0) std::fprintf(stderr, "Could not open %s: %s\n", url.c_str(), SDL_GetError());
}

void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        bool quit = e.type == SDL_QUIT;
        if (e.type == SDL_KEYDOWN) {
            const SDL_Scancode sc = e.key.keysym.scancode;
            const Uint16 mod = e.key.keysym.mod;
            if (sc == SDL_SCANCODE_ESCAPE && (mod & KMOD_SHIFT)) quit = true;
            else if (sc == SDL_SCANCODE_F11) toggle_fullscreen();
            else if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) toggle_fullscreen();
            else if (sc == SDL_SCANCODE_F1 && !e.key.repeat) open_manual();
            else if (sc == SDL_SCANCODE_F2 && !e.key.repeat) toggle_redrawn_art();
        }
        if (quit) {
            // Returning here leaves the rest of the queue unread and skips the mouse capture
            // update.
            quitting.exchange(true);
            recomp::quit();
            return;
        }
        input::on_controller_event(e);
        input::on_pointer_event(e);
    }
    input::update_mouse_capture();
}

}  // namespace morva
