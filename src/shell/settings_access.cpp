/*
 * Holds the one copy of each settings record and gives the rest of the program ways to read and
 * change it. A typical setter writes the record first, then settings.json through update_file, and
 * then the renderer's configuration, with a request to apply it. The save functions that take a
 * section and key change only the file, so memory has to be changed separately. The settings rows
 * reach fields by name through the functions that fill_setting_services hands out. load must run
 * first, because it sets the folder that file_path is built from.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "consoleos/graphics_config.h"
#include "renderer_requests.h"
#include "host/services.h"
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

// load calls this before anything there asks for file_path().
void set_folder_for_load(const fs::path& folder) { g_folder = folder; }

const fs::path& folder() { return g_folder; }
GameSettings& game() { return g_game; }
AudioSettings& audio() { return g_audio; }
GraphicsSettings& graphics() { return g_graphics; }
UpdatesSettings& updates() { return g_updates; }
// Built from the folder at each call. Until load has set the folder it is the bare name
// "settings.json", which is relative to the working directory.
fs::path file_path() { return g_folder / "settings.json"; }

// Assigns into the existing records, so references from the accessors and pointers from flag_field
// and number_field stay valid and see the defaults.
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
    // The file gets the word, not the number: load reads this key as a string and accepts just
    // four words.
    const std::string text = rom_patch_text(value);
    update_file(file_path(), [&](Document& d) { d["game"]["rom_patch"] = text; });
}

// The record keeps its old value. A missing section or key is created by the index operators; a
// section that is not an object makes them throw, which update_file reports without writing.
void save_bool(const std::string& section, const std::string& key, bool value) {
    update_file(file_path(), [&](Document& d) { d[section][key] = value; });
}

void save_number(const std::string& section, const std::string& key, double value) {
    update_file(file_path(), [&](Document& d) {
        // A whole value is stored as an integer: 1080.0 is written as 1080, while 1.5 stays 1.5.
        // The limit lies just under the int64_t maximum and keeps the cast defined.
        if (value == std::trunc(value) && std::fabs(value) < 9.2e18)
            d[section][key] = static_cast<int64_t>(value);
        else
            d[section][key] = value;
    });
}

void save_section(const std::string& section, const std::string& json_text) {
    // Parsing inside the edit lets bad text throw into update_file, which then leaves the file
    // alone. The whole section is replaced, so keys absent from json_text are gone afterwards.
    update_file(file_path(), [&](Document& d) { d[section] = parse(json_text); });
}

void save_controls_card(bool value) {
    g_graphics.controls_card = value;
    save_bool("graphics", "controls_card", value);
}

void apply_widescreen() {
    GraphicsSettings& g = g_graphics;
    // With "4:3" the widescreen switch would still end in mode 0, so turning it on moves the
    // aspect to 16:9 in memory and in the file.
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
        // The ratio changes in this mode alone; "16:9" gives about 1.78.
        g.aspect_ratio = parse_aspect_ratio(g.aspect);
    }
}

int32_t msaa_option_for(int32_t msaa, int32_t supersampling) {
    int32_t count = msaa;
    // Supersampling caps the count at 4: (8, 2) gives option 2, while (8, 1) gives option 3.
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
    // Read, change one field, set again: the other options in the configuration keep their values.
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
    // The chosen count is saved uncapped; the cap exists only in the option worked out below.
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
    // A limit of 0 is passed on as 1000 and 60 as 60, while the record and the file keep the 0.
    config.manual_refresh_rate = fps == 0 ? 1000 : fps;
    consoleos::renderer::set_graphics_config(config);
    morva::request_renderer_config();
}

namespace {
// Returns a pointer into the live record, so a write through it takes effect in memory at once but
// does not reach the file. Unknown names give nullptr.
bool* flag_field(const char* section, const char* key) {
    const std::string sec = section, k = key;
    if (sec == "audio") {
        if (k == "enhanced") return &g_audio.enhanced;
        if (k == "restored_samples") return &g_audio.restored_samples;
        return nullptr;
    }
    if (sec == "updates") {
        if (k == "check") return &g_updates.check;
        if (k == "test_builds") return &g_updates.test_builds;
        return nullptr;
    }
    if (sec != "graphics") return nullptr;
    GraphicsSettings& g = g_graphics;
    // Member pointers let one static table serve the record. A graphics flag without a row here,
    // such as details, cannot be reached by name.
    static const std::pair<const char*, bool GraphicsSettings::*> fields[] = {
        {"turn_order", &GraphicsSettings::turn_order}, {"controls_card", &GraphicsSettings::controls_card},
        {"button_prompts", &GraphicsSettings::button_prompts}, {"tabbed_lists", &GraphicsSettings::tabbed_lists},
        {"combat_log", &GraphicsSettings::combat_log}, {"combat_descriptions", &GraphicsSettings::combat_descriptions},
        {"damaged_portraits", &GraphicsSettings::damaged_portraits},
        {"smooth_animation_loops", &GraphicsSettings::smooth_animation_loops},
        {"right_stick_camera", &GraphicsSettings::right_stick_camera}, {"camera_invert_x", &GraphicsSettings::camera_invert_x},
        {"camera_invert_y", &GraphicsSettings::camera_invert_y}, {"widescreen", &GraphicsSettings::widescreen},
        {"textures", &GraphicsSettings::textures}, {"vsync", &GraphicsSettings::vsync},
        {"fullscreen", &GraphicsSettings::fullscreen}, {"fps_counter", &GraphicsSettings::fps_counter},
        {"hud_at_edges", &GraphicsSettings::hud_at_edges}};
    for (const auto& [name, field] : fields)
        if (k == name) return &(g.*field);
    return nullptr;
}
float* number_field(const char* section, const char* key) {
    const std::string sec = section, k = key;
    if (sec == "game") {
        if (k == "combat_party_speed") return &g_game.combat_party_speed;
        if (k == "combat_enemy_speed") return &g_game.combat_enemy_speed;
        return nullptr;
    }
    if (sec != "graphics") return nullptr;
    if (k == "walk_speed") return &g_graphics.walk_speed;
    if (k == "camera_sensitivity") return &g_graphics.camera_sensitivity;
    if (k == "battle_camera_sensitivity") return &g_graphics.battle_camera_sensitivity;
    if (k == "draw_distance") return &g_graphics.draw_distance;
    return nullptr;
}
// Returns a copy, so callers cannot change the record through it. An unknown key gives 0, which is
// also a valid msaa or fps_limit.
int32_t graphics_int(const char* key) {
    const std::string k = key;
    if (k == "render_height") return g_graphics.render_height;
    if (k == "fps_limit") return g_graphics.fps_limit;
    if (k == "msaa") return g_graphics.msaa;
    if (k == "supersampling") return g_graphics.supersampling;
    if (k == "aspect_mode") return g_graphics.aspect_mode;
    if (k == "inventory_sort") return g_graphics.inventory_sort;
    return 0;
}
}  // namespace

void fill_setting_services(host::SettingsServices& s, host::RendererServices& r) {
    s.setting_flag = flag_field;
    s.setting_number = number_field;
    s.graphics_int = graphics_int;
    s.save_bool = [](const char* section, const char* key, bool v) { save_bool(section, key, v); };
    // For inventory_sort the record changes too, limited to the same 0 to 2 that load uses: 5
    // becomes 2 in memory.
    s.save_number = [](const char* section, const char* key, double v) {
        // The in-game menu's sort order is read back from memory every frame.
        if (std::string_view(section) == "graphics" && std::string_view(key) == "inventory_sort")
            g_graphics.inventory_sort = static_cast<int32_t>(std::clamp(v, 0.0, 2.0));
        save_number(section, key, v);
    };
    s.save_controls_card = save_controls_card;
    r.set_fullscreen = set_fullscreen;
    r.apply_widescreen = apply_widescreen;
    r.set_fps_limit = set_fps_limit;
    r.set_render_height = set_render_height;
    r.set_antialiasing = set_antialiasing;
    r.request_renderer_config = request_renderer_config;
    r.request_texture_reload = request_texture_reload;
    r.request_vsync_update = request_vsync_update;
}

}  // namespace morva::settings
