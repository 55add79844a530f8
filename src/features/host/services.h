#pragma once
// What the features take from the shell above them (the features link only the game), split
// by concern. Each feature keeps its own record of the groups it uses, filled by the shell once
// at start; tests put doubles in the members they need. A member left empty has the default
// named beside it. This header includes no feature.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace updater {
struct UpdateStatus;
}

namespace morva::host {

// The input layer: the pad, the pointer and the keyboard as the game and the native screens
// read them, and the modes the features set on it.
struct InputServices {
    bool (*take_quicksave_press)() = nullptr;  // true once after each press of the quick-save action; none: false
    void (*last_sample)(uint16_t* buttons, float* x, float* y) = nullptr;  // none: nothing held
    void (*set_game_input_blocked)(bool blocked) = nullptr;                // none: nothing
    bool (*pointer_position)(float* x, float* y, int* serial) = nullptr;   // none: no pointer
    bool (*pointer_click)(float* x, float* y, int* serial) = nullptr;      // the last click; none: no click
    bool (*keyboard_mode)() = nullptr;                                     // none: false
    void (*set_pointer_scene)(int scene) = nullptr;                        // none: nothing
    // The input layer's modes for the field HUD and the conversation prompts.
    void (*set_play_mode)(int mode) = nullptr;                 // none: nothing
    void (*set_conversation_mode)(int mode) = nullptr;         // none: nothing
    void (*set_menu_capture)(uint16_t mask) = nullptr;         // claims console buttons; none: nothing
    void (*set_stick_paging)(bool on) = nullptr;               // menu navigation; none: nothing
    void (*capture_stick_flicks)(bool on) = nullptr;           // the stick-press window; none: nothing
    uint32_t (*take_menu_presses)() = nullptr;                 // none: no presses
    bool (*controls_card_visible)() = nullptr;                 // none: shown
    bool (*conversation_skipping)() = nullptr;                 // the auto-advance; none: off
    bool (*start_held)() = nullptr;                            // none: not held
    bool (*c_up_held)() = nullptr;                             // none: not held
    bool (*pad_b_held)() = nullptr;                            // none: not held
    bool (*fast_forward_active)() = nullptr;                   // none: off
    void (*set_pointer_targets)(const float* rects, int count) = nullptr;  // none: nothing
    void (*set_mouse_look_wanted)(bool wanted) = nullptr;      // none: nothing
    // Holds console buttons down in the game for 90 ms; none: nothing.
    void (*inject_buttons)(uint16_t buttons) = nullptr;
    // The key capture of the controls page: the next key, button or mouse event; none: none.
    bool (*next_binding_event)(uint32_t* word) = nullptr;
    // The camera's input.
    void (*right_stick)(float* x, float* y) = nullptr;       // −1..1 each; none: centred
    void (*mouse_look_delta)(float* x, float* y) = nullptr;  // degrees this frame; none: 0
    bool (*camera_reset_held)() = nullptr;                   // none: not held
};

// The controls store: the bindings of the actions and the mouse's settings. None: nothing
// bound, nothing stored, mouse look off (the controls page: on) at sensitivity 1.
struct ControlsServices {
    uint32_t (*binding)(int action, int slot) = nullptr;                // none: unbound
    std::string (*binding_name)(uint32_t word) = nullptr;               // none: empty
    int (*set_binding)(int action, int slot, uint32_t word) = nullptr;  // the action the input left; -1 none
    void (*clear_binding)(int action, int slot) = nullptr;
    void (*reset_controls)() = nullptr;
    const char* (*action_label)(int action) = nullptr;
    bool (*is_escape_key)(uint32_t word) = nullptr;
    bool (*is_reserved_key)(uint32_t word) = nullptr;
    bool (*mouse_look)() = nullptr;
    void (*set_mouse_look)(bool on) = nullptr;
    float (*mouse_sensitivity)() = nullptr;
    void (*set_mouse_sensitivity)(float value) = nullptr;
    bool (*mouse_invert_y)() = nullptr;
    void (*set_mouse_invert_y)(bool on) = nullptr;
};

// The settings record (settings.json): the values the features read and the writers they call.
struct SettingsServices {
    std::filesystem::path (*settings_folder)() = nullptr;  // where settings.json lives; none: the current folder
    int (*save_backups)() = nullptr;             // the setting game.save_backups; none: 20, its default
    uint32_t (*rom_patch)() = nullptr;           // the setting game.rom_patch (RomPatch 0 to 3); none: 0
    bool (*restored_samples)() = nullptr;        // the setting audio.restored_samples; none: true
    bool (*overscan_borders)() = nullptr;        // the setting graphics.overscan_borders; none: false
    bool (*textures_on)() = nullptr;             // the setting graphics.textures; none: true
    bool (*redrawn_art_on)() = nullptr;          // none: on
    bool (*turn_order_setting)() = nullptr;      // the setting graphics.turn_order; none: true
    bool (*combat_descriptions)() = nullptr;     // the setting graphics.combat_descriptions; none: true
    bool (*fps_counter)() = nullptr;             // the setting graphics.fps_counter; none: off
    // The setting graphics.texture_packs; none: empty.
    std::vector<std::string> (*texture_packs)() = nullptr;
    // The graphics settings the screen hints read and the one they write.
    bool (*graphics_flag)(const char* key) = nullptr;  // "tabbed_lists", "details", "button_prompts"; none: the defaults
    void (*save_graphics_flag)(const char* key, bool value) = nullptr;  // memory and settings.json at once; none: nothing
    // The settings rows' reach into the settings record. The fields a row changes in place (a
    // section's bool or float by section and key; they never move): none or null, the row keeps
    // its own copy holding the default.
    bool* (*setting_flag)(const char* section, const char* key) = nullptr;
    float* (*setting_number)(const char* section, const char* key) = nullptr;
    // A whole-number graphics setting ("render_height", "fps_limit", "msaa", "supersampling",
    // "aspect_mode"); none: the default.
    int32_t (*graphics_int)(const char* key) = nullptr;
    // The settings' writers; none: nothing.
    void (*save_bool)(const char* section, const char* key, bool value) = nullptr;
    void (*save_number)(const char* section, const char* key, double value) = nullptr;
    void (*save_controls_card)(bool on) = nullptr;
};

// The renderer and its glue: what the features read back from it and ask of it. The requests'
// none: nothing.
struct RendererServices {
    // Reads back the frame buffer at a physical address over the rectangle left, top, right,
    // bottom (frame-buffer pixels): `done` gets RGBA8 pixels and their size later, on a
    // renderer thread, or no pixels when there is nothing to read. None: no pixels, at once.
    void (*capture_framebuffer_region)(uint32_t address, float left, float top, float right, float bottom,
                                       std::function<void(std::vector<uint8_t> pixels, uint32_t width, uint32_t height)> done) = nullptr;
    void (*set_sky_fill_row)(int32_t row) = nullptr;  // hands the frame's horizon row to the renderer; none: dropped
    float (*shown_fps)() = nullptr;                   // the renderer glue's measured rate; none: 0
    // The renderer glue's menu-frame mark (this frame shows a full-screen menu). None: nothing.
    void (*mark_menu_frame)() = nullptr;
    void (*set_fullscreen)(bool on, bool save) = nullptr;
    void (*apply_widescreen)() = nullptr;
    void (*set_fps_limit)(int32_t fps) = nullptr;
    void (*set_render_height)(int32_t height) = nullptr;
    void (*set_antialiasing)(int32_t msaa, int32_t supersampling) = nullptr;
    void (*request_renderer_config)() = nullptr;
    void (*request_texture_reload)() = nullptr;
    void (*request_vsync_update)() = nullptr;
};

// The updater. None: version text empty, an idle state and status, no notice, nothing done
// (the release page: false).
struct UpdaterServices {
    std::string (*running_version)() = nullptr;  // the updater's running-version text
    int (*updater_state)() = nullptr;            // the updater's state (0 idle ...)
    void (*check_for_update)() = nullptr;
    void (*update_status)(updater::UpdateStatus& out) = nullptr;
    std::string (*take_update_notice)() = nullptr;
    void (*start_download)() = nullptr;
    void (*stop_download)() = nullptr;
    bool (*open_release_page)() = nullptr;
    void (*restart_with_update)() = nullptr;
    void (*undo_update)() = nullptr;
};

// The texture packs on disk.
struct PacksServices {
    // Reads a file of a texture pack (pack name, path inside it); none: false.
    bool (*read_pack_file)(const std::string& pack, const std::string& file, std::vector<uint8_t>& bytes) = nullptr;
    std::filesystem::path (*pack_folder)(const std::string& name) = nullptr;  // where a pack lies; none: nowhere
    bool (*redrawn_art_available)() = nullptr;  // "velmaran-art" was found; none: false
};

// The program's run: the clock of the player's calendar, the watchdog, problem reports and
// stops, quitting, and the cartridge variants stored.
struct SessionServices {
    std::tm (*local_time)() = nullptr;  // the local date and time for backup names; none: the system's
    // Writes a problem report with extra files (name inside the archive, bytes): the report's
    // path, empty when none could be written. None: empty.
    std::filesystem::path (*write_problem_report)(const std::string& reason,
                                                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra) = nullptr;
    // Problem report, crash message, exit code 1; must not return. none: exit code 1.
    void (*crash_stop)(const std::string& reason) = nullptr;
    bool (*quitting)() = nullptr;           // the player has quit; none: the runtime's exit flag
    void (*request_app_quit)() = nullptr;   // none: nothing
    void (*mark_game_frame)(const std::string& place) = nullptr;  // the watchdog's heartbeat; none: nothing
    std::string (*take_session_notice)() = nullptr;  // the watchdog's message, emptied; none: empty
    bool (*variant_stored)(int variant) = nullptr;   // a cartridge image of the variant is stored; none: not
    void (*switch_variant)(int variant) = nullptr;   // saves game.rom_patch and restarts with it; none: nothing
};

}  // namespace morva::host
