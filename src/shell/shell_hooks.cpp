/*
 * Joins the shell to the rest of the program: it turns the shell's functions, settings and updater
 * calls into hooks and service structs that the features call back through. install_shell_hooks
 * does nearly all of it in one pass: it fills the service groups, hands each feature the groups it
 * uses, then installs the features' own hooks. The small adapters above it read the settings at
 * the moment of the call, so a feature that keeps a pointer sees a changed setting on its next
 * call. The remaining functions serve start-up: the graphics configuration, the audio device and
 * text for the program's caller.
 */
#include "shell_hooks.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "achievements/achievements.h"
#include "audio_output.h"
#include "crash.h"
#include "bestiary/bestiary.h"
#include "diagnostics/diagnostics.h"
#include "draw_kit/draw_kit.h"
#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "hd_text/hd_text.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/pointer.h"
#include "input/menu_rules.h"
#include "menus_hud/menus_hud.h"
#include "overlay/overlay.h"
#include "pack_files.h"
#include "paths.h"
#include "sound/sound.h"
#include "platform/env.h"
#include "platform/file_dialog.h"
#include "prism_context.h"
#include "problem_report.h"
#include "renderer_requests.h"
#include "recomp/fatal.h"
#include "saves/saves.h"
#include "session.h"
#include "session_log.h"
#include "settings.h"
#include "updater/updater.h"
#include "variants.h"
#include "window.h"

namespace morva {

namespace {
// The game window is looked up when the box is shown and becomes its parent. SDL accepts a null
// parent as well, and the box then has no owner.
void fatal_box(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, static_cast<SDL_Window*>(game_window()));
}
// SDL holds the calling thread until the box is dismissed, so the file picker that choose_variant
// opens next cannot appear before the player has read the text.
void info_box(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr);
}
int save_backups_setting() { return settings::game().save_backups; }
bool overscan_borders_setting() { return settings::graphics().overscan_borders; }
uint32_t rom_patch_setting() { return settings::game().rom_patch; }
bool turn_order_setting() { return settings::graphics().turn_order; }
// The callback is moved along, so whatever it captured is not copied on the way to the renderer.
void capture_for_features(uint32_t address, float left, float top, float right, float bottom,
                          std::function<void(std::vector<uint8_t>, uint32_t, uint32_t)> done) {
    capture_framebuffer_region(address, left, top, right, bottom, std::move(done));
}
bool restored_samples_setting() { return settings::audio().restored_samples; }
std::filesystem::path settings_folder() { return settings::folder(); }
void crash_stop(const std::string& reason) { report_crash_and_exit(reason, {}); }
// Loaded atomically, so a feature may poll it from a different thread than the one that sets it.
bool player_quitting() { return quitting.load(); }
// Builds a fresh snapshot on each call. The fixes are given this function and not a filled struct,
// which is how a change in the settings reaches them. A field added to FixesSettings has to be
// filled here too, or its setting never gets to the fixes.
FixesSettings fixes_settings_now() {
    const auto& g = settings::game();
    const auto& v = settings::graphics();
    FixesSettings s;
    s.fast_forward_speed = g.fast_forward_speed;
    s.combat_enemy_speed = g.combat_enemy_speed;
    s.combat_party_speed = g.combat_party_speed;
    s.right_stick_camera = v.right_stick_camera;
    s.camera_sensitivity = v.camera_sensitivity;
    s.battle_camera_sensitivity = v.battle_camera_sensitivity;
    s.camera_invert_x = v.camera_invert_x;
    s.camera_invert_y = v.camera_invert_y;
    s.draw_distance = v.draw_distance;
    s.aspect_mode = v.aspect_mode;
    s.aspect_ratio = v.aspect_ratio;
    s.fps_limit = v.fps_limit;
    s.smooth_animation_loops = v.smooth_animation_loops;
    // Asked for again in each snapshot, since it comes from a call and not from a settings record.
    s.window_aspect = window_aspect();
    s.hud_at_edges = v.hud_at_edges;
    s.menus_4_3 = v.menus_4_3;
    s.damaged_portraits = v.damaged_portraits;
    s.textures = v.textures;
    // Derived from the pack list: true when an entry is exactly "hd-ui", wherever it stands in the
    // list. An empty list gives false.
    s.hd_ui = std::find(v.texture_packs.begin(), v.texture_packs.end(), "hd-ui") != v.texture_packs.end();
    // Needs both the player's choice and the art itself. With the setting on but no art available
    // the fixes are told false.
    s.redrawn_art = redrawn_art_on() && redrawn_art_available();
    s.skip_intro = g.skip_intro;
    s.rom_patch = static_cast<int32_t>(g.rom_patch);
    s.walk_speed = v.walk_speed;
    s.combat_log = v.combat_log;
    return s;
}
// The overlay's pictures as the fixes take them: a lookup puts them in game memory first.
int fixes_find_ui_art(uint8_t* rdram, const char* name) {
    upload_ui_art(rdram);
    return find_ui_art(name);
}
// Uploads again before drawing, so a caller that kept an index from an earlier lookup can draw
// without repeating it. The context parameter is unused and only completes the signature the hook
// expects.
uint32_t fixes_draw_ui_art(uint8_t* rdram, recomp_context*, uint32_t cursor, int index, float x, float y, float sx,
                           float sy) {
    upload_ui_art(rdram);
    return draw_ui_art(rdram, cursor, index, x, y, sx, sy);
}
int64_t overlay_frame_count() { return overlay_state().frame_count; }
// Unlike fatal_box this passes no parent, so nothing is asked of the game window while a crash is
// being reported.
void crash_box(const char* text) { SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morva Velmaran", text, nullptr); }

// Turns a comma-separated extension list into dialog patterns: "z64,n64,v64" becomes "*.z64",
// "*.n64" and "*.v64". The dialog's status is then mapped to a PickResult. Only a chosen result
// carries a path, and only the unavailable and failed ones carry a message.
PickResult pick_file(const char* filter_name, const char* extensions) {
    std::vector<std::string> patterns;
    std::string ext = extensions;
    // start may equal the length, as after the trailing comma in "z64,": substr then yields an
    // empty piece, which is dropped, and the missing comma ends the loop.
    for (std::size_t start = 0; start <= ext.size();) {
        const std::size_t comma = ext.find(',', start);
        const std::string one = ext.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!one.empty()) patterns.push_back("*." + one);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    const platform::FileDialogResult r = platform::open_file_dialog({{filter_name, patterns}});
    switch (r.status) {
        case platform::FileDialogStatus::chosen: return {PickResult::chosen, r.path.string(), ""};
        case platform::FileDialogStatus::cancelled: return {PickResult::cancelled, "", ""};
        case platform::FileDialogStatus::unavailable: return {PickResult::no_picker, "", r.message};
        // Any status not named above counts as a failure and keeps its message, so the caller can
        // print it.
        default: return {PickResult::failed, "", r.message};
    }
}
}  // namespace

namespace {
// Maps a key to the address of the live field, or null for a key it doesn't know. Reading and
// saving both go through here, so a new flag becomes available to both with one added line. key
// must not be null, because a std::string is built from it.
bool* graphics_flag_field(const char* key) {
    auto& g = settings::graphics();
    const std::string k = key;
    if (k == "tabbed_lists") return &g.tabbed_lists;
    if (k == "details") return &g.details;
    if (k == "button_prompts") return &g.button_prompts;
    return nullptr;
}
// An unknown key reads as false, the same as a flag that is off.
bool graphics_flag(const char* key) {
    const bool* f = graphics_flag_field(key);
    return f && *f;
}
// Changes the live record first and then saves under the same key in the "graphics" section, so
// the new value already counts for this run. An unknown key changes and saves nothing.
void save_graphics_flag(const char* key, bool value) {
    if (bool* f = graphics_flag_field(key)) {
        *f = value;
        settings::save_bool("graphics", key, value);
    }
}
}  // namespace

void install_fatal_box() { morva::set_fatal_box_hook(fatal_box); }

// The order matters: the groups are filled, then copied into each feature's services, then the
// hooks that use them go in. The groups are locals and end with this function, so a feature has to
// hold its own copy, and an entry set after the hand-over would not reach it.
void install_shell_hooks() {
    install_fatal_box();
    set_info_box_hook(info_box);
    set_file_picker_hook(pick_file);
    set_crash_box_hook(crash_box);
    install_crash_check();
    install_sound_hooks();
    install_diagnostics_hooks();
    // The shell's services by concern, handed to each feature as the groups it uses.
    host::InputServices host_input;
    host::ControlsServices host_controls;
    host::SettingsServices host_settings;
    host::RendererServices host_renderer;
    host::UpdaterServices host_updater;
    host::PacksServices host_packs;
    host::SessionServices host_session;
    // These entries are function pointers, not results: nothing is sampled here, and a feature
    // gets the input state of the moment it calls.
    host_input.fast_forward_active = input::fast_forward_active;
    host_input.right_stick = input::camera_stick;
    host_input.mouse_look_delta = input::mouse_look_delta;
    host_input.camera_reset_held = input::camera_reset_held;
    host_input.c_up_held = input::c_up_held;
    host_input.set_game_input_blocked = input::set_game_input_blocked;
    host_input.take_quicksave_press = input::take_quicksave_request;
    host_input.last_sample = input::last_sample;
    host_input.pointer_position = input::pointer_position;
    host_input.keyboard_mode = input::keyboard_mode;
    host_input.set_pointer_scene = input::set_pointer_scene;
    host_input.pointer_click = input::pointer_click;
    host_input.set_play_mode = input::set_play_mode;
    host_input.set_conversation_mode = input::set_conversation_mode;
    host_input.set_menu_capture = input::set_menu_capture;
    host_input.set_stick_paging = input::set_stick_paging;
    host_input.capture_stick_flicks = input::capture_stick_flicks;
    host_input.inject_buttons = input::inject_buttons;
    host_input.take_menu_presses = input::take_menu_presses;
    host_input.controls_card_visible = input::controls_card_visible;
    host_input.conversation_skipping = input::conversation_skipping;
    host_input.start_held = input::start_held;
    host_input.set_pointer_targets = input::set_pointer_targets;
    host_input.set_mouse_look_wanted = input::set_mouse_look_wanted;
    host_controls.binding = controls::binding;
    host_controls.binding_name = controls::binding_name;
    host_controls.mouse_look = controls::mouse_look;
    host_settings.save_backups = save_backups_setting;
    host_settings.rom_patch = rom_patch_setting;
    host_settings.restored_samples = restored_samples_setting;
    host_settings.settings_folder = settings_folder;
    host_settings.overscan_borders = overscan_borders_setting;
    host_settings.redrawn_art_on = redrawn_art_on;
    host_settings.graphics_flag = graphics_flag;
    host_settings.save_graphics_flag = save_graphics_flag;
    // The small lambdas here read the record on each call. Storing the value instead would freeze
    // it as it was at start-up.
    host_settings.textures_on = [] { return settings::graphics().textures; };
    host_settings.turn_order_setting = turn_order_setting;
    host_settings.fps_counter = [] { return settings::graphics().fps_counter; };
    host_settings.combat_descriptions = [] { return settings::graphics().combat_descriptions; };
    // The lambda returns by value, so the caller gets its own copy of the list and can walk it
    // while the settings change later.
    host_settings.texture_packs = [] { return settings::graphics().texture_packs; };
    host_renderer.mark_menu_frame = mark_menu_frame;
    host_renderer.capture_framebuffer_region = capture_for_features;
    host_renderer.set_sky_fill_row = set_horizon_row;
    host_renderer.shown_fps = shown_fps;
    host_updater.running_version = [] { return updater::get_status().running_version; };
    // The state crosses as a plain int, so readers depend on the numeric order of the updater's
    // states.
    host_updater.updater_state = [] { return static_cast<int>(updater::get_status().state); };
    host_updater.check_for_update = updater::check_for_update;
    host_updater.update_status = [](updater::UpdateStatus& out) { updater::copy_status(out); };
    host_updater.take_update_notice = updater::take_notice;
    host_updater.start_download = updater::start_download;
    host_updater.stop_download = updater::request_stop;
    host_updater.open_release_page = updater::open_release_page;
    host_updater.restart_with_update = updater::restart_with_update;
    host_updater.undo_update = updater::undo_update;
    host_packs.read_pack_file = read_pack_file;
    host_packs.redrawn_art_available = redrawn_art_available;
    host_packs.pack_folder = pack_folder;
    host_session.write_problem_report = write_report_for_features;
    host_session.crash_stop = crash_stop;
    host_session.quitting = player_quitting;
    host_session.request_app_quit = request_quit;
    host_session.variant_stored = variant_has_image;
    host_session.switch_variant = switch_variant;
    host_session.mark_game_frame = mark_game_frame;
    host_session.take_session_notice = take_session_notice;
    // Both calls add entries to the groups passed in, so they have to run before the first group
    // is copied into a feature below.
    settings::fill_setting_services(host_settings, host_renderer);
    controls::fill_control_services(host_controls, host_input);
    FixesServices fixes;
    fixes.input = host_input;
    fixes.renderer = host_renderer;
    fixes.settings = fixes_settings_now;
    fixes.find_ui_art = fixes_find_ui_art;
    fixes.draw_ui_art = fixes_draw_ui_art;
    fixes.draw_tired_marker = menus_hud::draw_tired_marker;
    fixes.overlay_frame = overlay_frame_count;
    fixes.versions_panel_open = [] { return versions_window().open; };
    fixes.open_versions_panel = open_versions_window;
    fixes.draw_version_marks = draw_version_marks;
    // Drops the context that the fixes pass along, because draw_versions_window takes only the
    // memory and the cursor.
    fixes.draw_versions_panel = [](uint8_t* rdram, recomp_context*, uint32_t cursor) {
        return draw_versions_window(rdram, cursor);
    };
    // Drawn under a game pop-up: the overlay's pass then leaves it out for this frame.
    fixes.draw_field_hud = [](uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
        overlay_state().field_hud_drawn = true;
        return draw_field_hud(rdram, ctx, cursor);
    };
    // The services go in ahead of the hooks, so a fix that runs finds its functions already set.
    set_fixes_services(fixes);
    install_fixes_hooks();
    // The groups in each list are matched by position with the receiving struct. They have
    // different types, so two swapped by mistake would not compile.
    set_saves_services({host_input, host_settings, host_renderer, host_updater, host_session});
    set_achievements_services({host_session, host_settings});
    set_bestiary_services({host_input, host_packs});
    set_diagnostics_services({host_settings, host_session});
    set_front_end_services({host_input, host_controls, host_settings, host_renderer, host_updater, host_session});
    set_hd_text_services({host_input, host_settings, host_packs});
    set_menus_hud_services({host_input, host_settings, host_packs});
    set_overlay_services({host_input, host_controls, host_settings, host_renderer, host_session});
    set_sound_services({host_settings});
    install_overlay_hooks();
    // The title's screens are drawn by the overlay's pass from here on, so the title may open them.
    front_end::install_front_end_hooks();
    menus_hud::install_list_hooks();
    install_page_draw_hook();
    install_hd_text_steps();
    texture_hooks().last_page = last_page_range;
    // Looks up a replacement by the texture's hash, address, size and format. On a miss it returns
    // false and leaves replacement untouched; on a hit it fills in the pixels and both dimensions.
    texture_hooks().hd_art = [](uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                                DynamicReplacement& replacement) {
        HdPicture picture;
        if (!find_dynamic_replacement(hash, address, width, height, fmt, siz, picture)) return false;
        // picture is a local, so its pixels can be moved out and a large image isn't copied. Its
        // width and height are separate members and still hold after the move.
        replacement.pixels = std::move(picture.pixels);
        replacement.width = picture.width;
        replacement.height = picture.height;
        return true;
    };
    install_save_picture_texture();
    install_pak_store();
    install_save_hooks();
    achievements::install_achievement_hooks();
    // Set after install_overlay_hooks has run, so these assignments have the last word over
    // anything it puts in the same slots.
    overlay_pieces().check_achievements = achievements::check_achievements;
    overlay_pieces().draw_combat_hud = menus_hud::draw_combat_description;
    overlay_pieces().draw_achievement_notice = achievements::draw_achievement_notice;
    install_bestiary_hooks();
    menus_hud::install_menus_hud_hooks();
}

// Combines fixed options with the few that follow the player's settings. It is a snapshot: a
// setting changed later does not alter a configuration already returned.
consoleos::renderer::GraphicsConfig start_graphics_config() {
    const auto& g = settings::graphics();
    consoleos::renderer::GraphicsConfig c;
    c.developer_mode = false;
    c.resolution_option = 2;
    // The MORVA_WINDOWED switch wins over the saved fullscreen setting for this run and leaves
    // that setting unchanged.
    c.window_mode = (g.fullscreen && !platform::env_switch("MORVA_WINDOWED")) ? 1 : 0;
    c.extended_aspect_option = 2;
    c.graphics_api_option = 2;
    c.aspect_option = 0;
    // One option comes from two settings, so multisampling and supersampling have to be passed
    // together.
    c.msaa_option = settings::msaa_option_for(g.msaa, g.supersampling);
    c.refresh_rate_option = 2;
    c.color_precision_option = 0;
    // An fps_limit of 0 is handed on as 1000, so the runtime is not given a rate of 0. Other
    // limits pass unchanged: 60 stays 60.
    c.manual_refresh_rate = g.fps_limit == 0 ? 1000 : g.fps_limit;
    c.downsample_option = 1;
    return c;
}

void audio_open_device(unsigned rate) { audio::open_device(rate); }

void print_to_caller(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // Flushed at once, so the text isn't left in the buffer if the program ends soon afterwards.
    std::fflush(stdout);
    const int fd = original_stdout_fd();
    // A negative descriptor means there is no separate original output, and the text then goes out
    // only once, through stdout.
    if (fd >= 0) {
        // Goes straight to the descriptor, past stdio's buffer. A failed write, such as to a
        // closed pipe, is tolerated because the text has already gone to stdout.
        const ssize_t ignored = ::write(fd, text.data(), text.size());
        (void)ignored;
    }
}

}  // namespace morva
