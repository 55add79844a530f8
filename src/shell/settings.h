#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The edition's settings: four records held in memory, the settings.json file they come
// from, and the operations that change one value in that file.
namespace morva::host {
struct RendererServices;
struct SettingsServices;
}

namespace morva::settings {

enum RomPatch : uint32_t { None = 0, MorvaPatch = 1, MorvaPlus = 2, VantorEdition = 3 };

struct GameSettings {
    uint32_t rom_patch = None;
    bool skip_intro = true;
    int32_t fast_forward_speed = 3;
    float combat_enemy_speed = 2.0f;
    float combat_party_speed = 1.0f;
    int32_t save_backups = 20;
};

struct AudioSettings {
    bool enhanced = true;
    float loudness_db = 18.0f;
    float brightness_db = 6.0f;
    bool restored_samples = true;
};

struct UpdatesSettings {
    bool check = true;
    bool test_builds = false;
};

struct GraphicsSettings {
    int32_t render_height = 1080;
    int32_t aspect_mode = 1;  // 0 the 4:3 picture, 1 a fixed width:height, 2 the window's shape
    bool widescreen = true;
    std::string aspect = "16:9";
    double aspect_ratio = 16.0 / 9.0;
    int32_t msaa = 4;
    float draw_distance = 3.0f;
    float walk_speed = 1.5f;
    int32_t supersampling = 1;
    int32_t fps_limit = 240;
    bool fullscreen = false;
    bool menus_4_3 = true;
    bool right_stick_camera = true;
    float camera_sensitivity = 1.0f;
    float battle_camera_sensitivity = 0.5f;
    bool camera_invert_x = false;
    bool camera_invert_y = true;
    bool overscan_borders = false;
    bool hud_at_edges = true;
    bool smooth_animation_loops = true;
    bool controls_card = true;
    int32_t inventory_sort = 1;
    bool tabbed_lists = true;
    bool details = false;
    bool button_prompts = true;
    bool turn_order = true;
    bool combat_log = true;
    bool combat_descriptions = true;
    bool damaged_portraits = true;
    bool fps_counter = false;
    bool textures = true;
    bool vsync = true;
    std::vector<std::string> texture_packs{"hd-ui", "hd-world", "velmaran-text", "velmaran-art", "velmaran"};
    // The most one replacement picture of a pack may take as a texture (MiB); larger ones are
    // not loaded. Read when present; not written with the defaults.
    int32_t texture_image_limit_mb = 128;
};

// The insertion-ordered document type settings.json is edited as.
using Document = nlohmann::ordered_json;

// The deepest nesting of arrays and objects a settings text may have; deeper text is refused
// before it is parsed. No real settings file comes near it, and nothing deeper ever reaches
// code that walks a document recursively (copying or writing it).
inline constexpr int max_nesting = 64;
// A settings file is some kilobytes; one far larger is refused rather than read, parsed and
// written back whole on every change.
inline constexpr uint64_t max_file_bytes = 1 << 20;
// Reads the whole file into `text`. Only a regular file of at most max_file_bytes is read: a
// folder, a FIFO or a device is refused at once, never waited on. Returns the reason it could
// not be read ("Is a directory", "not a regular file", the size, the system's message), or ""
// when `text` holds the file.
std::string read_text(const std::filesystem::path& path, std::string& text);
// Parses settings text as strict JSON (no comments). Throws the library's exceptions for what
// it refuses, and std::runtime_error for nesting deeper than max_nesting.
Document parse(const std::string& text);

// Reads settings.json in `folder` (or writes the defaults file when there is none). Any
// setting it cannot accept ends the process with "<path>: <message>" and exit code 1.
void load(const std::filesystem::path& folder);
// Re-reads the file, applies `edit`, and replaces the file through "settings.json.tmp".
// Failures are reported on standard error and leave the file as it was.
void update_file(const std::filesystem::path& path, const std::function<void(Document&)>& edit);
// width:height as width / height, or 0 when the text is not a valid ratio.
double parse_aspect_ratio(const std::string& text);
// The file text of a RomPatch value ("none" for anything outside 1 to 3).
const char* rom_patch_text(uint32_t value);

// Accessors: the one instance of each record.
const std::filesystem::path& folder();
GameSettings& game();
AudioSettings& audio();
GraphicsSettings& graphics();
UpdatesSettings& updates();
std::filesystem::path file_path();

void set_rom_patch(RomPatch value);
void save_rom_patch(RomPatch value);
void save_bool(const std::string& section, const std::string& key, bool value);
void save_number(const std::string& section, const std::string& key, double value);
void save_section(const std::string& section, const std::string& json_text);
void save_controls_card(bool value);
void apply_widescreen();

// Graphics setters of the options pages: memory, file, and the runtime's configuration.
void set_fullscreen(bool on, bool save);
void set_render_height(int32_t height);
void set_antialiasing(int32_t msaa, int32_t supersampling);
void set_fps_limit(int32_t fps);
// The msaa_option a sample count and supersampling factor give.
int32_t msaa_option_for(int32_t msaa, int32_t supersampling);

// Puts every record back to its defaults (tests only).
void reset_for_test();

// Fills the settings rows' members of the features' services: the record's fields by section
// and key and the writers above among the settings services, the renderer's requests among the
// renderer services.
void fill_setting_services(host::SettingsServices& settings, host::RendererServices& renderer);

}  // namespace morva::settings
