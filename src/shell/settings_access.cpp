#include <cmath>

#include <nlohmann/json.hpp>

#include "consoleos/graphics_config.h"
#include "renderer_requests.h"
#include "settings.h"

namespace morva::settings {
namespace fs = std::filesystem;

namespace {
fs::path g_folder;
GameSettings g_game;
AudioSettings g_audio;
GraphicsSettings g_graphics;
UpdatesSettings g_updates;
}  // namespace

void set_folder_for_load(const fs::path& folder) { g_folder = folder; }

const fs::path& folder() { return g_folder; }
GameSettings& game() { return g_game; }
AudioSettings& audio() { return g_audio; }
GraphicsSettings& graphics() { return g_graphics; }
UpdatesSettings& updates() { return g_updates; }
fs::path file_path() { return g_folder / "settings.json"; }

void reset_for_test() {
    g_folder.clear();
    g_game = GameSettings{};
    g_audio = AudioSettings{};
    g_graphics = GraphicsSettings{};
    g_updates = UpdatesSettings{};
}

void set_rom_patch(RomPatch value) { g_game.rom_patch = value; }

void save_rom_patch(RomPatch value) {
    g_game.rom_patch = value;
    const std::string text = rom_patch_text(value);
    update_file(file_path(), [&](Document& d) { d["game"]["rom_patch"] = text; });
}

void save_bool(const std::string& section, const std::string& key, bool value) {
    update_file(file_path(), [&](Document& d) { d[section][key] = value; });
}

void save_number(const std::string& section, const std::string& key, double value) {
    update_file(file_path(), [&](Document& d) {
        if (value == std::trunc(value) && std::fabs(value) < 9.2e18)
            d[section][key] = static_cast<int64_t>(value);
        else
            d[section][key] = value;
    });
}

void save_section(const std::string& section, const std::string& json_text) {
    update_file(file_path(), [&](Document& d) { d[section] = parse(json_text); });
}

void save_controls_card(bool value) {
    g_graphics.controls_card = value;
    save_bool("graphics", "controls_card", value);
}

void apply_widescreen() {
    GraphicsSettings& g = g_graphics;
    if (g.widescreen && g.aspect == "4:3") {
        g.aspect = "16:9";
        update_file(file_path(), [](Document& d) { d["graphics"]["aspect"] = "16:9"; });
    }
    if (!g.widescreen) {
        g.aspect_mode = 0;
    } else if (g.aspect == "window") {
        g.aspect_mode = 2;
    } else if (g.aspect == "4:3") {
        g.aspect_mode = 0;
    } else {
        g.aspect_mode = 1;
        g.aspect_ratio = parse_aspect_ratio(g.aspect);
    }
}

int32_t msaa_option_for(int32_t msaa, int32_t supersampling) {
    int32_t count = msaa;
    if (supersampling >= 2 && count > 4) count = 4;
    switch (count) {
        case 4: return 2;
        case 8: return 3;
        case 2: return 1;
        default: return 0;
    }
}

void set_fullscreen(bool on, bool save) {
    g_graphics.fullscreen = on;
    if (save) save_bool("graphics", "fullscreen", on);
    auto config = consoleos::renderer::get_graphics_config();
    config.window_mode = on ? 1 : 0;
    consoleos::renderer::set_graphics_config(config);
}

void set_render_height(int32_t height) {
    g_graphics.render_height = height;
    save_number("graphics", "render_height", height);
    morva::request_renderer_config();
}

void set_antialiasing(int32_t msaa, int32_t supersampling) {
    g_graphics.msaa = msaa;
    g_graphics.supersampling = supersampling;
    save_number("graphics", "msaa", msaa);
    save_number("graphics", "supersampling", supersampling);
    auto config = consoleos::renderer::get_graphics_config();
    config.msaa_option = msaa_option_for(msaa, supersampling);
    consoleos::renderer::set_graphics_config(config);
    morva::request_renderer_config();
}

void set_fps_limit(int32_t fps) {
    g_graphics.fps_limit = fps;
    save_number("graphics", "fps_limit", fps);
    auto config = consoleos::renderer::get_graphics_config();
    config.refresh_rate_option = 2;
    config.manual_refresh_rate = fps == 0 ? 1000 : fps;
    consoleos::renderer::set_graphics_config(config);
    morva::request_renderer_config();
}

}  // namespace morva::settings
