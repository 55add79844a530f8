/*
 * Holds the mailbox between the game's side and the renderer's frame work: one side stores a flag
 * or value, the other takes it. Flags and the tick count are taken with an exchange that resets
 * them, while the horizon row, the shown frame rate and the art switch are plain values that stay
 * until overwritten. Toggling the redrawn art flips its switch and asks for a texture reload; the
 * frame that takes that request builds the pack list anew from the settings. The texture hooks
 * live in one shared record that has no lock, so slots must not be changed while another thread
 * may be calling them.
 */
#include "renderer_requests.h"

#include <algorithm>
#include <cstdio>

#include "pack_files.h"
#include "paths.h"
#include "saves/saves.h"
#include "settings.h"

namespace morva {
namespace {

constexpr const char* kRedrawnArt = "velmaran-art";

// A flag holds one request, not a count: three requests before the next frame lead to one update.
std::atomic<bool> g_config_requested{false};
std::atomic<bool> g_vsync_requested{false};
std::atomic<bool> g_reload_requested{false};
std::atomic<bool> g_art_toggled{false};
std::atomic<bool> g_art_on{true};
// Written only by build_texture_pack_list, so it stays false until a list has been built with
// textures on.
std::atomic<bool> g_art_available{false};
// -1 stands for no horizon, so row 0 remains a usable value.
std::atomic<int32_t> g_horizon_row{-1};
std::atomic<float> g_shown_fps{0.0f};
std::atomic<bool> g_menu_mark{false};
std::atomic<uint32_t> g_game_ticks{0};

}  // namespace

void request_renderer_config() { g_config_requested.store(true); }
bool take_renderer_config_request() { return g_config_requested.exchange(false); }
void request_vsync_update() { g_vsync_requested.store(true); }
bool take_vsync_request() { return g_vsync_requested.exchange(false); }
void request_texture_reload() { g_reload_requested.store(true); }
bool take_texture_reload_request() { return g_reload_requested.exchange(false); }

void toggle_redrawn_art() {
    // Set before the settings are looked at, so the call is noted even when the pack isn't listed
    // and nothing else changes.
    g_art_toggled.store(true);
    const auto& packs = settings::graphics().texture_packs;
    if (std::find(packs.begin(), packs.end(), kRedrawnArt) == packs.end()) {
        std::printf("Redrawn art: velmaran-art isn't in settings.json's texture_packs\n");
        std::fflush(stdout);
        return;
    }
    // The switch is flipped before the reload is requested; in the other order a frame could take
    // the request and still build its list from the old state.
    g_art_on.store(!g_art_on.load());
    request_texture_reload();
}
bool take_redrawn_art_toggle() { return g_art_toggled.exchange(false); }
bool redrawn_art_on() { return g_art_on.load(); }
bool redrawn_art_available() { return g_art_available.load(); }

// Walks the configured names in order and keeps that order in the result. A missing pack is
// skipped and does not stop the rest.
std::vector<std::filesystem::path> build_texture_pack_list(bool include_redrawn_art, bool log) {
    std::vector<std::filesystem::path> list;
    const settings::GraphicsSettings& graphics = settings::graphics();
    // Returns before the availability flag is touched, so turning textures off keeps the last
    // answer about the redrawn art.
    if (!graphics.textures) return list;
    bool art_found = false;
    for (const std::string& name : graphics.texture_packs) {
        const std::filesystem::path found = pack_folder(name);
        if (name == kRedrawnArt) {
            // Availability is noted before the skip, so the art still counts as available while it
            // is hidden.
            art_found = !found.empty();
            if (!include_redrawn_art) continue;
        }
        if (!found.empty()) {
            list.push_back(found);
            if (log) std::printf("Texture pack: %s\n", found.string().c_str());
        } else if (log) {
            const std::vector<std::filesystem::path> folders = pack_search_folders();
            // The search folders are told apart by position, the first being the program's and the
            // second the settings'. The size checks keep a shorter list from being read past its
            // end; the message then shows an empty name.
            const std::string settings_folder = folders.size() > 1 ? folders[1].string() : std::string();
            const std::string exe_folder_packs = folders.empty() ? std::string() : folders[0].string();
            std::fprintf(stderr, "Texture pack \"%s\" not found in %s or %s (skipped)\n", name.c_str(), settings_folder.c_str(),
                         exe_folder_packs.c_str());
        }
    }
    if (log) std::fflush(stdout);
    g_art_available.store(art_found);
    return list;
}

void set_horizon_row(int32_t row) { g_horizon_row.store(row); }
int32_t horizon_row() { return g_horizon_row.load(); }
float shown_fps() { return g_shown_fps.load(); }
void set_shown_fps(float fps) { g_shown_fps.store(fps); }

void mark_menu_frame() { g_menu_mark.store(true); }
bool take_menu_mark() { return g_menu_mark.exchange(false); }
void count_game_tick() { g_game_ticks.fetch_add(1); }
// Reading and clearing are one step, so a tick counted at the same moment lands either in this
// total or in the next and is not lost.
uint32_t take_game_ticks() { return g_game_ticks.exchange(0); }

// The record is created on the first call, so it can be used from any start-up code regardless of
// initialisation order.
TextureHooks& texture_hooks() {
    static TextureHooks hooks;
    return hooks;
}

void install_save_picture_texture() {
    // The lambda spreads the replacement into its pixels, width and height, which
    // save_picture_texture receives one by one.
    texture_hooks().save_picture = [](uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                                      DynamicReplacement& replacement) {
        return save_picture_texture(address, width, height, fmt, siz, replacement.pixels, replacement.width,
                                    replacement.height);
    };
}

// Save pictures are asked first and are matched by address, without the hash. The HD art is asked
// only when they decline, and an empty slot counts as declining.
bool dynamic_texture_replacement(uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                                 DynamicReplacement& replacement) {
    if (!settings::graphics().textures) return false;
    const TextureHooks& hooks = texture_hooks();
    if (hooks.save_picture && hooks.save_picture(address, width, height, fmt, siz, replacement)) return true;
    return hooks.hd_art && hooks.hd_art(hash, address, width, height, fmt, siz, replacement);
}

// An unset variable, an empty one and "00" all leave the gap fill on.
bool gap_fill_disabled(const std::optional<std::string>& value) { return value && *value == "0"; }
// The emptiness check must come before front(), which is undefined on an empty string. Only the
// first character counts: "0.5" is off, while "off" is on.
bool fps_statistics_on(const std::optional<std::string>& value) { return value && !value->empty() && value->front() != '0'; }
// Even "0" or an empty value turns the log on; only leaving the variable unset keeps it off.
bool page_log_on(const std::optional<std::string>& value) { return value.has_value(); }

void reset_renderer_requests_for_test() {
    g_config_requested = false;
    g_vsync_requested = false;
    g_reload_requested = false;
    g_art_toggled = false;
    g_art_on = true;
    g_art_available = false;
    g_horizon_row = -1;
    g_shown_fps = 0.0f;
    g_menu_mark = false;
    g_game_ticks = 0;
    texture_hooks() = TextureHooks{};
}

}  // namespace morva
