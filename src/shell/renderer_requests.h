#pragma once
// What other threads ask of the renderer glue, and what it tells them: atomic requests that
// the next frame's display-list operation takes and clears, the redrawn-art switch, the
// texture-pack list, framebuffer captures, the horizon row, the menu mark and the game ticks.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morva {

void request_renderer_config();
// Takes the request (true once per request).
bool take_renderer_config_request();
void request_vsync_update();
bool take_vsync_request();
void request_texture_reload();
bool take_texture_reload_request();

// F2: when "velmaran-art" is in settings.json's texture_packs, shows or hides the redrawn art
// and asks for a texture reload; otherwise says why nothing changes.
void toggle_redrawn_art();
// Tests: whether toggle_redrawn_art was called since the last take.
bool take_redrawn_art_toggle();
bool redrawn_art_on();
// Whether "velmaran-art" was found when the list was last built with textures on.
bool redrawn_art_available();

// The packs of settings.json's texture_packs that exist, in order, as their folders or
// archives. Without `include_redrawn_art` "velmaran-art" is left out; with `log` each pack
// found and each one missing is printed. Empty while textures are off.
std::vector<std::filesystem::path> build_texture_pack_list(bool include_redrawn_art, bool log);

// The sky row of the horizon this frame (-1 none), handed to the renderer every frame.
void set_horizon_row(int32_t row);
int32_t horizon_row();
// The frame rate the player sees (the presenter's mean frame time), sampled twice a second.
float shown_fps();
void set_shown_fps(float fps);

// A full-screen menu was drawn this frame (menus in 4:3).
void mark_menu_frame();
bool take_menu_mark();
// One game logic tick (frame statistics).
void count_game_tick();
uint32_t take_game_ticks();

// What the edition's features supply to the renderer; each answers nothing until its feature
// sets it. A replacement is a picture for a game texture: RGBA pixels and their size.
struct DynamicReplacement {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};
struct TextureHooks {
    // The save-picture feature's picture for a texture at that address (width, height, format, size).
    std::function<bool(uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz, DynamicReplacement&)> save_picture;
    // HD text and art.
    std::function<bool(uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                       DynamicReplacement&)>
        hd_art;
    // The console address range of the last page the game drew; none while not known.
    std::function<std::optional<std::pair<uint32_t, uint32_t>>()> last_page;
};
TextureHooks& texture_hooks();
// Fills the save-picture slot with the save pictures' texture replacement.
void install_save_picture_texture();
// The hook the renderer asks for a game texture's replacement; false when none.
bool dynamic_texture_replacement(uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                                 DynamicReplacement& replacement);

// Switch readings (each variable is read once by the caller): MORVA_GAP_FILL turns the gap
// fill off only when exactly "0"; MORVA_FPS is on when set, not empty and not starting with
// "0"; MORVA_PAGE_LOG is on when set at all.
bool gap_fill_disabled(const std::optional<std::string>& value);
bool fps_statistics_on(const std::optional<std::string>& value);
bool page_log_on(const std::optional<std::string>& value);

// Tests: every request, flag and hook back to its start value.
void reset_renderer_requests_for_test();

}  // namespace morva
