// The edition's options as rows of pictures: the settings page and the display page, the value
// picture each row shows, the one step that changes, saves and applies a row, the display
// page's apply functions, and pictures drawn left- or right-aligned by name.
#include <cmath>

#include "diagnostics/diagnostics.h"
#include "front_end_local.h"
#include "sound/sound.h"

namespace morva::front_end {

namespace settings_rows {

// Builds the option pages as lists of rows that point at live settings, so a row reads and changes
// the setting itself and not a copy. A page is built first, which refreshes the display values and
// ties each value list to its setting; the label and change functions then work on any row alike.
// A change is stored, saved and then applied, in that order, because the apply functions read the
// stored value. Services that are not there are replaced by defaults kept here, so the pages also
// work without them.
const FrontEndServices& sv() { return front_end_services(); }

// Null until set_font_width_refresh is called; the textures row runs it after asking for the
// reload.
void (*g_font_refresh)(uint8_t*) = nullptr;

// The display page's current values, refreshed each time its rows are built.
float aa_current = 4, ss_current = 1, resolution_current = 1080, frame_rate_current = 240;

// These two lists leave out the 0 that stands for automatic size or unlimited rate, so that a
// small number is not rounded down to it.
constexpr float k_resolutions[] = {720, 1080, 1440, 2160};
constexpr float k_frame_rates[] = {60, 90, 100, 120, 144, 175, 240};

// A list of values and their pictures.
template <int N>
struct Choice {
    float values[N];
    const char* labels[N];
    // Points into this same object's arrays, so a Choice must not be copied: the copy would still
    // refer to the original's values and labels. The current pointer stays null until choice()
    // sets it.
    SettingChoices record{nullptr, values, labels, N};
};
Choice<5> walk{{1.0f, 1.25f, 1.5f, 1.75f, 2.0f}, {"rc_dd_1", "rc_ws_125", "rc_dd_15", "rc_ws_175", "rc_dd_2"}};
Choice<4> combat{{1.0f, 1.5f, 2.0f, 3.0f}, {"rc_dd_1", "rc_dd_15", "rc_dd_2", "rc_dd_3"}};
Choice<4> enemy{{1.0f, 2.0f, 3.0f, 4.0f}, {"rc_dd_1", "rc_dd_2", "rc_dd_3", "rc_x4"}};
Choice<7> camera{{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f},
                 {"rc_cs_05", "rc_cs_075", "rc_cs_1", "rc_ws_125", "rc_dd_15", "rc_ws_175", "rc_dd_2"}};
Choice<8> battle_camera{{0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f},
                        {"rc_cs_025", "rc_cs_05", "rc_cs_075", "rc_cs_1", "rc_ws_125", "rc_dd_15", "rc_ws_175",
                         "rc_dd_2"}};
Choice<8> frame_rate{{60, 90, 100, 120, 144, 175, 240, 0},
                     {"rc_fr_60", "rc_fr_90", "rc_fr_100", "rc_fr_120", "rc_fr_144", "rc_fr_175", "rc_fr_240",
                      "rc_fr_unlimited"}};
Choice<5> distance{{1.0f, 1.5f, 2.0f, 2.5f, 3.0f}, {"rc_dd_1", "rc_dd_15", "rc_dd_2", "rc_dd_25", "rc_dd_3"}};
Choice<5> resolution{{0, 720, 1080, 1440, 2160}, {"rc_res_auto", "rc_res_720", "rc_res_1080", "rc_res_1440", "rc_res_2160"}};
Choice<4> antialiasing{{0, 2, 4, 8}, {"rc_off", "rc_dd_2", "rc_x4", "rc_x8"}};
Choice<2> supersampling{{1, 2}, {"rc_off", "rc_dd_2"}};

// A setting the shell does not reach keeps its default here.
struct Fallback {
    // The flag serves on/off rows and the number serves rows with a list of values; the one a
    // setting does not use is just filler.
    const char* section;
    const char* key;
    bool flag;
    float number;
};
// The entries can be written to: rows point straight at them, so a change made without the shell's
// settings lasts until the program ends.
Fallback g_fallbacks[] = {
    {"audio", "enhanced", true, 0}, {"audio", "restored_samples", true, 0}, {"graphics", "turn_order", true, 0},
    {"graphics", "walk_speed", false, 1.5f}, {"game", "combat_party_speed", false, 1.0f},
    {"game", "combat_enemy_speed", false, 2.0f}, {"graphics", "controls_card", true, 0},
    {"graphics", "button_prompts", true, 0}, {"graphics", "tabbed_lists", true, 0}, {"graphics", "combat_log", true, 0},
    {"graphics", "combat_descriptions", true, 0}, {"graphics", "damaged_portraits", true, 0},
    {"graphics", "smooth_animation_loops", true, 0}, {"graphics", "right_stick_camera", true, 0},
    {"graphics", "camera_sensitivity", false, 1.0f}, {"graphics", "battle_camera_sensitivity", false, 0.5f},
    {"graphics", "camera_invert_x", false, 0}, {"graphics", "camera_invert_y", true, 0},
    {"graphics", "widescreen", true, 0}, {"graphics", "textures", true, 0}, {"graphics", "vsync", true, 0},
    {"graphics", "fullscreen", false, 0}, {"graphics", "fps_counter", false, 0}, {"graphics", "hud_at_edges", true, 0},
    {"graphics", "draw_distance", false, 3.0f},
};
Fallback& fallback(const char* section, const char* key) {
    for (Fallback& f : g_fallbacks)
        if (std::strcmp(f.section, section) == 0 && std::strcmp(f.key, key) == 0) return f;
    // A pair that is not in the table gets the first entry's storage, so a new setting needs its
    // own entry above.
    return g_fallbacks[0];
}
// Gives the address of the setting itself, never null, so writing through it changes the setting
// at once.
bool* flag(const char* section, const char* key) {
    bool* p = sv().settings.setting_flag ? sv().settings.setting_flag(section, key) : nullptr;
    return p ? p : &fallback(section, key).flag;
}
float* number(const char* section, const char* key) {
    float* p = sv().settings.setting_number ? sv().settings.setting_number(section, key) : nullptr;
    return p ? p : &fallback(section, key).number;
}
int32_t graphics_int(const char* key) {
    // When the service exists its answer is used as it is; the numbers below stand in only when
    // there is none.
    if (sv().settings.graphics_int) return sv().settings.graphics_int(key);
    if (std::strcmp(key, "render_height") == 0) return 1080;
    if (std::strcmp(key, "fps_limit") == 0) return 240;
    if (std::strcmp(key, "msaa") == 0) return 4;
    return 1;  // supersampling, aspect_mode
}

SettingRow toggle(const char* label, const char* section, const char* key) {
    SettingRow r;
    r.label = label;
    r.section = section;
    r.key = key;
    r.value = flag(section, key);
    return r;
}
template <int N>
SettingRow choice(const char* label, const char* section, const char* key, Choice<N>& c, float* current) {
    // The row points at the shared list, which outlives it, and the list's current pointer is set
    // anew on each build. A list can thus serve one setting at a time: two rows sharing one would
    // both show the setting tied last. An empty key means that a change is not saved by key.
    SettingRow r;
    r.label = label;
    r.section = section;
    r.key = key;
    c.record.current = current;
    r.choices = &c.record;
    return r;
}
// A button has neither a value nor a list, so changing it by a step stores nothing, and it shows
// no value picture unless read_on is set.
SettingRow button(const char* label, void (*action)(uint8_t*, recomp_context*)) {
    SettingRow r;
    r.label = label;
    r.key = "";
    r.action = action;
    return r;
}

// Takes the pointer only to fit read_on; the state comes from fair_sparkle_on.
bool sparkle_on(bool*) { return fair_sparkle_on(); }

std::vector<SettingRow> settings_page() {
    std::vector<SettingRow> rows;
    rows.reserve(22);
    SettingRow sound = toggle("rc_sound", "audio", "enhanced");
    sound.on_label = "rc_enhanced";
    sound.off_label = "rc_dd_1";
    rows.push_back(sound);
    // The row is left out when there are no restored samples, so the rows below it move up by one:
    // 21 rows instead of 22. Code must not count on fixed row numbers.
    if (has_restored_samples()) {
        SettingRow inst = toggle("rc_instruments", "audio", "restored_samples");
        inst.on_label = "rc_restored";
        inst.off_label = "rc_dd_1";
        rows.push_back(inst);
    }
    rows.push_back(toggle("rc_turn_order", "graphics", "turn_order"));
    rows.push_back(choice("rc_walk_speed", "graphics", "walk_speed", walk, number("graphics", "walk_speed")));
    rows.push_back(choice("rc_combat_speed", "game", "combat_party_speed", combat, number("game", "combat_party_speed")));
    rows.push_back(choice("rc_enemy_turns", "game", "combat_enemy_speed", enemy, number("game", "combat_enemy_speed")));
    for (const auto& [label, key] : {std::pair{"rc_controls_card", "controls_card"}, {"rc_button_prompts", "button_prompts"},
                                     {"rc_tabbed_lists", "tabbed_lists"}, {"rc_combat_log", "combat_log"},
                                     {"rc_combat_info", "combat_descriptions"}, {"rc_damaged_portraits", "damaged_portraits"},
                                     {"rc_smooth_loops", "smooth_animation_loops"}, {"rc_stick_camera", "right_stick_camera"}})
        rows.push_back(toggle(label, "graphics", key));
    rows.push_back(choice("rc_camera_sensitivity", "graphics", "camera_sensitivity", camera,
                          number("graphics", "camera_sensitivity")));
    rows.push_back(choice("rc_battle_camera", "graphics", "battle_camera_sensitivity", battle_camera,
                          number("graphics", "battle_camera_sensitivity")));
    rows.push_back(toggle("rc_invert_x", "graphics", "camera_invert_x"));
    rows.push_back(toggle("rc_invert_y", "graphics", "camera_invert_y"));
    rows.push_back(button("rc_controls", open_controls_page));
    rows.push_back(button("rc_fair_play", fair_play_summary));
    SettingRow sparkle = button("rc_sparkle", fair_play_sparkle_choice);
    // With read_on set, this button shows an on or off picture although it has no value pointer.
    sparkle.read_on = sparkle_on;
    rows.push_back(sparkle);
    rows.push_back(button("rc_report", game::report_problem_from_pause));
    return rows;
}

float nearest_of(const float* values, int count, float v) { return values[nearest_choice(values, count, v)]; }

std::vector<SettingRow> display_page() {
    aa_current = static_cast<float>(graphics_int("msaa"));
    ss_current = static_cast<float>(graphics_int("supersampling"));
    const int32_t height = graphics_int("render_height"), fps = graphics_int("fps_limit");
    // 0 is kept as automatic and anything else goes to the nearest real height. A height of 300
    // becomes 720 here; matched against the full list it would land on 0, being 300 away from that
    // and 420 from 720.
    resolution_current = height == 0 ? 0.0f : nearest_of(k_resolutions, 4, static_cast<float>(height));
    // The same for the rate: a limit of 20 becomes 60, where the full list would have picked 0,
    // unlimited.
    frame_rate_current = fps == 0 ? 0.0f : nearest_of(k_frame_rates, 7, static_cast<float>(fps));

    std::vector<SettingRow> rows;
    rows.reserve(11);
    SettingRow wide = toggle("rc_widescreen", "graphics", "widescreen");
    wide.apply = apply_widescreen_row;
    // The picture follows the aspect mode in use, which can differ from the stored flag.
    wide.read_on = widescreen_row_on;
    rows.push_back(wide);
    SettingRow textures = toggle("rc_textures", "graphics", "textures");
    textures.apply = apply_textures_row;
    rows.push_back(textures);
    SettingRow vsync = toggle("rc_vsync", "graphics", "vsync");
    vsync.apply = apply_vsync_row;
    rows.push_back(vsync);
    // This row needs no apply function, because change_setting_row passes the fullscreen key to
    // the renderer itself.
    SettingRow window = toggle("rc_window", "graphics", "fullscreen");
    window.on_label = "rc_borderless";
    window.off_label = "rc_windowed";
    rows.push_back(window);
    // The empty key keeps change_setting_row from saving this row; the new value goes out through
    // the apply function, as it does for resolution, anti-aliasing and supersampling.
    SettingRow rate = choice("rc_frame_rate", "graphics", "", frame_rate, &frame_rate_current);
    rate.apply = apply_frame_rate_row;
    rows.push_back(rate);
    rows.push_back(toggle("rc_fps", "graphics", "fps_counter"));
    rows.push_back(toggle("rc_hud_edges", "graphics", "hud_at_edges"));
    rows.push_back(choice("rc_draw_distance", "graphics", "draw_distance", distance, number("graphics", "draw_distance")));
    SettingRow res = choice("rc_resolution", "graphics", "", resolution, &resolution_current);
    res.apply = apply_resolution_row;
    rows.push_back(res);
    SettingRow aa = choice("rc_anti_aliasing", "graphics", "", antialiasing, &aa_current);
    aa.apply = apply_antialiasing_row;
    rows.push_back(aa);
    SettingRow ss = choice("rc_supersampling", "graphics", "", supersampling, &ss_current);
    ss.apply = apply_supersampling_row;
    rows.push_back(ss);
    return rows;
}

}  // namespace settings_rows

int nearest_choice(const float* values, int count, float v) {
    int best = 0;
    // The strict comparison lets the earlier entry win a tie: 900 lies 180 from both 720 and 1080
    // and gives 720. There must be at least one value, since index 0 is returned without a test.
    for (int i = 1; i < count; i++)
        if (std::fabs(values[i] - v) < std::fabs(values[best] - v)) best = i;
    return best;
}

std::vector<SettingRow> build_settings_rows(int page) {
    // Any number other than 1 gives the settings page.
    return page == 1 ? settings_rows::display_page() : settings_rows::settings_page();
}

const char* setting_row_value_label(const SettingRow& row) {
    // Null tells the caller that there is no value to show, as for a plain button or a list not
    // tied to a setting.
    if (row.action && !row.read_on) return nullptr;
    if (row.choices) {
        const SettingChoices& c = *row.choices;
        if (!c.current || c.count <= 0) return nullptr;
        return c.labels[nearest_choice(c.values, c.count, *c.current)];
    }
    // Without read_on, a missing value counts as off.
    const bool on = row.read_on ? row.read_on(row.value) : (row.value && *row.value);
    return on ? row.on_label : row.off_label;
}

void change_setting_row(uint8_t* rdram, const SettingRow& row, int step) {
    const FrontEndServices& s = settings_rows::sv();
    if (row.choices) {
        const SettingChoices& c = *row.choices;
        if (!c.current || c.count <= 0) return;
        // The step starts from the nearest listed value, so a value between two entries moves onto
        // the list. Adding the count keeps the index from going negative: one step back from 0 in
        // a list of 5 gives (-1 + 5) % 5 = 4, the last entry.
        const int i = nearest_choice(c.values, c.count, *c.current);
        *c.current = c.values[((i + step) % c.count + c.count) % c.count];
        if (row.key[0] != '\0' && s.settings.save_number) s.settings.save_number(row.section, row.key, *c.current);
    } else if (row.value) {
        // The flip starts from the state shown, not the stored flag. If widescreen is stored as on
        // while the aspect mode reads off, the change writes on, which is what the player sees it
        // switch to.
        const bool old = row.read_on ? row.read_on(row.value) : *row.value;
        *row.value = !old;
        // These two keys have services of their own and do not go through save_bool; if such a
        // service is absent, the flag still changes in memory.
        if (std::strcmp(row.key, "controls_card") == 0) {
            if (s.settings.save_controls_card) s.settings.save_controls_card(*row.value);
        } else if (std::strcmp(row.key, "fullscreen") == 0) {
            if (s.renderer.set_fullscreen) s.renderer.set_fullscreen(*row.value, true);
        } else if (s.settings.save_bool) {
            s.settings.save_bool(row.section, row.key, *row.value);
        }
    }
    // Comes last because the apply functions read the values written above. The row's action is
    // not run here.
    if (row.apply) row.apply(rdram);
}

void apply_widescreen_row(uint8_t*) {
    const FrontEndServices& s = settings_rows::sv();
    if (s.renderer.apply_widescreen) s.renderer.apply_widescreen();
    // Asked for after the widescreen change, so that the request follows the new setting.
    if (s.renderer.request_renderer_config) s.renderer.request_renderer_config();
}
bool widescreen_row_on(bool*) { return settings_rows::graphics_int("aspect_mode") != 0; }
void apply_textures_row(uint8_t* rdram) {
    if (settings_rows::sv().renderer.request_texture_reload) settings_rows::sv().renderer.request_texture_reload();
    if (settings_rows::g_font_refresh) settings_rows::g_font_refresh(rdram);
}
void apply_vsync_row(uint8_t*) {
    if (settings_rows::sv().renderer.request_vsync_update) settings_rows::sv().renderer.request_vsync_update();
}
void apply_frame_rate_row(uint8_t*) {
    if (settings_rows::sv().renderer.set_fps_limit) settings_rows::sv().renderer.set_fps_limit(static_cast<int32_t>(settings_rows::frame_rate_current));
}
void apply_resolution_row(uint8_t*) {
    if (settings_rows::sv().renderer.set_render_height)
        settings_rows::sv().renderer.set_render_height(static_cast<int32_t>(settings_rows::resolution_current));
}
void apply_antialiasing_row(uint8_t*) {
    // The renderer takes both levels in one call, so the row that changed gives its new value and
    // the other level is read back from the settings; the supersampling row does the reverse.
    if (settings_rows::sv().renderer.set_antialiasing)
        settings_rows::sv().renderer.set_antialiasing(static_cast<int32_t>(settings_rows::aa_current),
                                             settings_rows::graphics_int("supersampling"));
}
void apply_supersampling_row(uint8_t*) {
    if (settings_rows::sv().renderer.set_antialiasing)
        settings_rows::sv().renderer.set_antialiasing(settings_rows::graphics_int("msaa"),
                                             static_cast<int32_t>(settings_rows::ss_current));
}
void set_font_width_refresh(void (*refresh)(uint8_t* rdram)) { settings_rows::g_font_refresh = refresh; }

void open_controls_page(uint8_t*, recomp_context*) {
    controls_page() = ControlsPageState{};
    // Set after the whole state is replaced, which would otherwise wipe it.
    controls_page().waiting_release = true;
    InGameSettingsState& s = ingame_settings();
    s.page = 2;
    s.previous = -1;
}

void ArtPainter::draw(const char* name, float x, float y, bool right_align) {
    const UiArtTable& t = ui_art_table();
    const int index = t.find ? t.find(name) : -1;
    // A missing picture or drawing function leaves the cursor where it was, so later draws carry
    // on from the same place.
    if (index < 0 || !t.draw) return;
    // The width is taken off before scaling, so x is the right edge in unscaled units: x 300 with
    // a width of 40 starts at 260, then multiplied by sx.
    if (right_align) x -= static_cast<float>(t.ink_width ? t.ink_width(index) : 0);
    // Each draw returns the advanced cursor, which has to be kept for the next one.
    cursor = t.draw(rdram, cursor, index, x * sx, y * sy, sx, sy);
}

}  // namespace morva::front_end
