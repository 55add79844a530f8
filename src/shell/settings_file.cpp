/*
 * Reads, checks and rewrites settings.json. load takes the text through read_text and parse,
 * collects the values in locals, checks their ranges and only then copies them into the records; a
 * value it refuses is thrown to the end of load and ends the process with a message. update_file
 * takes the milder path for changes at run time: it re-reads the file under a mutex, applies one
 * edit and replaces the file whole, and a failure is only printed. Both paths share the same size
 * and nesting limits, and load itself uses update_file to add new texture packs to an older list.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/env.h"
#include "platform/files.h"
#include "recomp/fatal.h"
#include "settings.h"

namespace morva::settings {
namespace fs = std::filesystem;
using json = Document;

namespace {

// Held over the whole read, edit and replace in update_file, so two threads saving different keys
// cannot each start from the same old text and lose one change.
std::mutex g_update_mutex;

// Carries a refusal from the checks to the handlers at the end of load. It does not derive from
// std::exception, so it needs a catch of its own.
struct SettingsError {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw SettingsError{message}; }

// Integer settings are read through a 64-bit value so that a number outside the 32-bit
// range is judged by the range check instead of being wrapped into range.
int64_t read_integer(const json& section, const char* key, int64_t fallback) {
    // A missing key keeps the record's present value, which is how an older file gets defaults for
    // settings it does not know.
    if (!section.contains(key)) return fallback;
    const json& v = section.at(key);
    // The library's is_number_integer is true for unsigned numbers as well, so those are excluded
    // here and limited below. For example, 4294967300 read straight into 32 bits would wrap to 4,
    // a valid msaa; kept in 64 bits it fails the check.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    }
    if (v.is_number_float()) {
        // Fractions are cut towards zero, so 6.9 counts as 6 and passes a limit of 6. NaN and
        // values too large for the cast become the extreme of int64_t, which the range checks in
        // load refuse.
        const double d = std::trunc(v.get<double>());
        if (std::isnan(d)) return INT64_MAX;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return v.get<int32_t>();  // anything else throws the library's own type error
}

// The library returns the fallback only for a missing key; a value of the wrong type, such as a
// string, throws and ends up in load's handlers.
float read_float(const json& section, const char* key, float fallback) {
    return section.value(key, fallback);
}

// Strict, unlike read_integer: the numbers 0 and 1 are refused as the wrong type.
bool read_bool(const json& section, const char* key, bool fallback) { return section.value(key, fallback); }

// Returns a reference into doc or to empty, so both must outlive the result. A missing section is
// thereby read as an empty one, and each of its settings falls back.
const json& section_of(const json& doc, const char* name, const json& empty) {
    if (!doc.is_object()) (void)doc.at(name);  // the library's own error for a non-object
    auto it = doc.find(name);
    if (it == doc.end()) return empty;
    if (!it->is_object()) (void)it->value("", 0);  // the library's error for a non-object section
    return *it;
}

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// A NaN fails both comparisons and so counts as out of range.
bool in(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Writes the records as they stand, which are the defaults as long as nothing has changed them
// before load. The keys appear in the file in the order they are added here, because Document
// keeps insertion order. aspect_mode and aspect_ratio are left out, since load derives them from
// aspect and widescreen.
json defaults_document() {
    const GameSettings& g = game();
    const AudioSettings& a = audio();
    const GraphicsSettings& gr = graphics();
    const UpdatesSettings& u = updates();
    json doc = json::object();
    json& jg = doc["game"] = json::object();
    jg["rom_patch"] = rom_patch_text(g.rom_patch);
    jg["skip_intro"] = g.skip_intro;
    jg["fast_forward_speed"] = g.fast_forward_speed;
    jg["combat_enemy_speed"] = static_cast<double>(g.combat_enemy_speed);
    jg["combat_party_speed"] = static_cast<double>(g.combat_party_speed);
    jg["save_backups"] = g.save_backups;
    json& ja = doc["audio"] = json::object();
    ja["enhanced"] = a.enhanced;
    ja["loudness_db"] = static_cast<double>(a.loudness_db);
    ja["brightness_db"] = static_cast<double>(a.brightness_db);
    ja["restored_samples"] = a.restored_samples;
    json& jr = doc["graphics"] = json::object();
    jr["render_height"] = gr.render_height;
    jr["aspect"] = gr.aspect;
    jr["widescreen"] = gr.widescreen;
    jr["msaa"] = gr.msaa;
    jr["supersampling"] = gr.supersampling;
    jr["fps_limit"] = gr.fps_limit;
    jr["draw_distance"] = static_cast<double>(gr.draw_distance);
    jr["walk_speed"] = static_cast<double>(gr.walk_speed);
    jr["fullscreen"] = gr.fullscreen;
    jr["menus_4_3"] = gr.menus_4_3;
    jr["right_stick_camera"] = gr.right_stick_camera;
    jr["camera_sensitivity"] = static_cast<double>(gr.camera_sensitivity);
    jr["battle_camera_sensitivity"] = static_cast<double>(gr.battle_camera_sensitivity);
    jr["camera_invert_x"] = gr.camera_invert_x;
    jr["camera_invert_y"] = gr.camera_invert_y;
    jr["overscan_borders"] = gr.overscan_borders;
    jr["smooth_animation_loops"] = gr.smooth_animation_loops;
    jr["hud_at_edges"] = gr.hud_at_edges;
    jr["controls_card"] = gr.controls_card;
    jr["button_prompts"] = gr.button_prompts;
    jr["details"] = gr.details;
    jr["tabbed_lists"] = gr.tabbed_lists;
    jr["inventory_sort"] = gr.inventory_sort;
    jr["turn_order"] = gr.turn_order;
    jr["combat_log"] = gr.combat_log;
    jr["combat_descriptions"] = gr.combat_descriptions;
    jr["damaged_portraits"] = gr.damaged_portraits;
    jr["fps_counter"] = gr.fps_counter;
    jr["textures"] = gr.textures;
    jr["vsync"] = gr.vsync;
    jr["texture_packs"] = gr.texture_packs;
    json& ju = doc["updates"] = json::object();
    ju["check"] = u.check;
    ju["test_builds"] = u.test_builds;
    return doc;
}

// Writes `text` over `path` through a ".tmp" sibling of the file it stands for (a link to the
// settings stays a link). Returns "" on success, else the step that failed with its file and
// the system's reason ("cannot create <file>.tmp: Permission denied").
std::string replace_file(const fs::path& path, const std::string& text) {
    std::string error;
    if (platform::write_file_atomic(path, text, &error)) return "";
    // An empty result means success to the callers, so a failure without a reason still gets a
    // text.
    return error.empty() ? std::string("cannot write") : error;
}

}  // namespace

std::string read_text(const fs::path& path, std::string& text) {
    std::string why = platform::read_regular_file(path, text, max_file_bytes);
    std::error_code ec;
    // The size is asked for separately, only to improve the message; when it cannot be had, the
    // first reason stands.
    const uint64_t size = fs::file_size(path, ec);
    // A file over the limit is named with its size, so the player sees what to cut.
    if (!why.empty() && !ec && size > max_file_bytes)
        why = std::to_string(size) + " bytes, more than settings can take (" + std::to_string(max_file_bytes >> 10) + " KiB)";
    return why;
}

Document parse(const std::string& text) {
    // Runs on the raw text before the library builds a document from it. A result of 0 means the
    // depth is acceptable.
    if (const std::size_t at = platform::json_too_deep_at(text, max_nesting))
        throw std::runtime_error("arrays and objects nested deeper than " + std::to_string(max_nesting) +
                                 " levels at byte " + std::to_string(at));
    // The arguments after the text are no callback, exceptions on, and comments not ignored, so a
    // comment is a syntax error.
    return Document::parse(text, nullptr, true, false);
}

namespace {

// The order of `before` decides, not the order of the list: the first of these names that is found
// anywhere sets the place, and the end of the list is used when none is. The insertion invalidates
// the iterator, hence the return straight after it.
void insert_before(std::vector<std::string>& list, const std::string& name, std::initializer_list<const char*> before) {
    for (const char* b : before) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == b) {
                list.insert(it, name);
                return;
            }
        }
    }
    list.push_back(name);
}

bool contains(const std::vector<std::string>& list, const char* name) {
    for (const auto& s : list)
        if (s == name) return true;
    return false;
}

}  // namespace

// These words are what load compares against, so a new patch needs an entry in both places.
const char* rom_patch_text(uint32_t value) {
    switch (value) {
        case MorvaPatch: return "morva-patch";
        case MorvaPlus: return "morva-plus";
        case VantorEdition: return "vantor-edition";
        default: return "none";
    }
}

// Both sides may be decimal numbers: "43:18" gives about 2.39. Callers tell failure by the 0,
// which no valid pair of sides is meant to give.
double parse_aspect_ratio(const std::string& text) {
    const auto colon = text.find(':');
    if (text.empty() || colon == std::string::npos) return 0;
    const std::string left = text.substr(0, colon);
    const std::string right = text.substr(colon + 1);
    auto convert = [](const std::string& s, double& out) {
        if (s.empty()) return false;
        errno = 0;
        char* end = nullptr;
        out = std::strtod(s.c_str(), &end);
        // Refuses a side with no digits or one outside the range of double; the next line refuses
        // trailing text, so "16:9x" is no ratio.
        if (end == s.c_str() || errno == ERANGE) return false;
        return *end == '\0';
    };
    double w = 0, h = 0;
    if (!convert(left, w) || !convert(right, h)) return 0;
    // Written as negated comparisons so that a NaN side is refused too, and a zero height never
    // reaches the division.
    if (!(w > 0) || !(h > 0)) return 0;
    return w / h;
}

// Defined in settings_access.cpp and not declared in settings.h, so the two signatures must be
// kept in step by hand.
void set_folder_for_load(const fs::path& folder);

void load(const fs::path& folder) {
    set_folder_for_load(folder);
    const fs::path path = file_path();
    std::error_code ec;
    // Looks at the link itself, not its target: a link that points nowhere counts as present, so
    // no defaults are written through it and the read below reports the problem.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        // The records already hold what is written, so there is nothing to read back and load
        // returns early.
        const std::string text = defaults_document().dump(4) + "\n";
        if (const std::string why = replace_file(path, text); !why.empty())
            morva::fatal_file_error(path, "cannot write the default settings (" + why + ")");
        return;
    }

    try {
        GameSettings& g = game();
        AudioSettings& a = audio();
        GraphicsSettings& gr = graphics();
        UpdatesSettings& u = updates();
        // Stands in for missing sections; it has to live as long as the references that section_of
        // returns.
        const json empty = json::object();
        json doc;
        {
            std::string text;
            if (const std::string why = read_text(path, text); !why.empty()) fail("cannot read: " + why);
            doc = parse(text);
        }

        const json& jg = section_of(doc, "game", empty);
        const std::string patch = jg.value("rom_patch", std::string(rom_patch_text(g.rom_patch)));
        uint32_t rom_patch;
        if (patch == "none") rom_patch = None;
        else if (patch == "morva-patch") rom_patch = MorvaPatch;
        else if (patch == "morva-plus") rom_patch = MorvaPlus;
        else if (patch == "vantor-edition") rom_patch = VantorEdition;
        else
            fail("game.rom_patch must be \"none\", \"morva-patch\", \"morva-plus\" or \"vantor-edition\", not \"" +
                 patch + "\"");
        const bool skip_intro = read_bool(jg, "skip_intro", g.skip_intro);
        const int64_t fast_forward = read_integer(jg, "fast_forward_speed", g.fast_forward_speed);
        const float enemy_speed = read_float(jg, "combat_enemy_speed", g.combat_enemy_speed);
        const float party_speed = read_float(jg, "combat_party_speed", g.combat_party_speed);
        const int64_t backups = read_integer(jg, "save_backups", g.save_backups);

        const json& ja = section_of(doc, "audio", empty);
        const bool enhanced = read_bool(ja, "enhanced", a.enhanced);
        const float loudness = read_float(ja, "loudness_db", a.loudness_db);
        const float brightness = read_float(ja, "brightness_db", a.brightness_db);
        const bool restored = read_bool(ja, "restored_samples", a.restored_samples);

        const json& jr = section_of(doc, "graphics", empty);
        // Changes are gathered in a copy, so a setting refused further down leaves the live
        // graphics record untouched.
        GraphicsSettings n = gr;
        const int64_t render_height = read_integer(jr, "render_height", gr.render_height);
        const int64_t msaa = read_integer(jr, "msaa", gr.msaa);
        const int64_t supersampling = read_integer(jr, "supersampling", gr.supersampling);
        int64_t fps_limit = read_integer(jr, "fps_limit", gr.fps_limit);
        n.draw_distance = read_float(jr, "draw_distance", gr.draw_distance);
        n.walk_speed = read_float(jr, "walk_speed", gr.walk_speed);
        n.fullscreen = read_bool(jr, "fullscreen", gr.fullscreen);
        n.menus_4_3 = read_bool(jr, "menus_4_3", gr.menus_4_3);
        n.right_stick_camera = read_bool(jr, "right_stick_camera", gr.right_stick_camera);
        n.camera_sensitivity = read_float(jr, "camera_sensitivity", gr.camera_sensitivity);
        n.battle_camera_sensitivity = read_float(jr, "battle_camera_sensitivity", gr.battle_camera_sensitivity);
        n.camera_invert_x = read_bool(jr, "camera_invert_x", gr.camera_invert_x);
        n.camera_invert_y = read_bool(jr, "camera_invert_y", gr.camera_invert_y);
        n.overscan_borders = read_bool(jr, "overscan_borders", gr.overscan_borders);
        n.smooth_animation_loops = read_bool(jr, "smooth_animation_loops", gr.smooth_animation_loops);
        n.hud_at_edges = read_bool(jr, "hud_at_edges", gr.hud_at_edges);
        n.controls_card = read_bool(jr, "controls_card", gr.controls_card);
        n.button_prompts = read_bool(jr, "button_prompts", gr.button_prompts);
        n.details = read_bool(jr, "details", gr.details);
        n.tabbed_lists = read_bool(jr, "tabbed_lists", gr.tabbed_lists);
        const int64_t sort = read_integer(jr, "inventory_sort", gr.inventory_sort);
        // Limited to 0 to 2 rather than refused, so a 7 is read as 2 and does not stop the
        // program.
        n.inventory_sort = static_cast<int32_t>(sort < 0 ? 0 : sort > 2 ? 2 : sort);
        n.turn_order = read_bool(jr, "turn_order", gr.turn_order);
        n.combat_log = read_bool(jr, "combat_log", gr.combat_log);
        n.combat_descriptions = read_bool(jr, "combat_descriptions", gr.combat_descriptions);
        n.damaged_portraits = read_bool(jr, "damaged_portraits", gr.damaged_portraits);
        n.fps_counter = read_bool(jr, "fps_counter", gr.fps_counter);
        n.textures = read_bool(jr, "textures", gr.textures);
        n.vsync = read_bool(jr, "vsync", gr.vsync);
        n.texture_packs = jr.value("texture_packs", gr.texture_packs);
        const int64_t image_limit = read_integer(jr, "texture_image_limit_mb", gr.texture_image_limit_mb);

        const json& ju = section_of(doc, "updates", empty);
        const bool check = read_bool(ju, "check", u.check);
        const bool test_builds = read_bool(ju, "test_builds", u.test_builds);

        // Pack markers: packs shipped after the user's list was written are added once.
        if (jr.contains("texture_packs")) {
            // The marker records that the pack was added once; a player who then removes it from
            // the list does not get it back at the next start. Without texture_packs in the file
            // the default list applies and no marker is needed.
            const bool art_added = jg.contains("art_pack_added") && jg.at("art_pack_added").get<bool>();
            const bool text_added = jg.contains("text_pack_added") && jg.at("text_pack_added").get<bool>();
            if (!contains(n.texture_packs, "velmaran-art") && !art_added) {
                insert_before(n.texture_packs, "velmaran-art", {"velmaran"});
                // The list and its marker go into the file in one replacement, so neither is
                // stored without the other.
                const auto list = n.texture_packs;
                update_file(path, [&](json& d) {
                    d["graphics"]["texture_packs"] = list;
                    d["game"]["art_pack_added"] = true;
                });
            }
            if (!contains(n.texture_packs, "velmaran-text") && !text_added) {
                // Runs after the art pack has been placed: a list of just "velmaran" becomes
                // "velmaran-art", "velmaran" and then "velmaran-text", "velmaran-art", "velmaran".
                insert_before(n.texture_packs, "velmaran-text", {"velmaran-art", "velmaran"});
                const auto list = n.texture_packs;
                update_file(path, [&](json& d) {
                    d["graphics"]["texture_packs"] = list;
                    d["game"]["text_pack_added"] = true;
                });
            }
        }

        n.widescreen = read_bool(jr, "widescreen", gr.widescreen);
        n.aspect = jr.value("aspect", gr.aspect);
        if (n.aspect == "4:3") {
            n.aspect_mode = 0;
        } else if (n.aspect == "window") {
            n.aspect_mode = 2;
        } else {
            const double ratio = parse_aspect_ratio(n.aspect);
            // The negated form also catches NaN, which "inf:inf" would give, and the 0 that
            // parse_aspect_ratio returns for bad text.
            if (!(ratio >= 4.0 / 3.0 && ratio <= 4.0))
                fail("graphics.aspect must be \"4:3\", \"window\" or a width:height from 4:3 to 4:1 (\"16:9\", "
                     "\"21:9\", \"43:18\"...), not \"" + n.aspect + "\"");
            n.aspect_mode = 1;
            n.aspect_ratio = ratio;
        }
        // Comes last so that the aspect is checked and kept even with widescreen off;
        // apply_widescreen uses it when the switch is turned on again.
        if (!n.widescreen) n.aspect_mode = 0;

        if (!in(fast_forward, 2, 6)) fail("game.fast_forward_speed must be 2..6");
        if (!in(party_speed, 1.0f, 6.0f)) fail("game.combat_party_speed must be 1 (as the game) to 6");
        if (!in(enemy_speed, 1.0f, 6.0f)) fail("game.combat_enemy_speed must be 1 (off) to 6");
        if (!in(backups, 0, 1000)) fail("game.save_backups must be 0 (none) to 1000");
        if (!in(loudness, 0.0f, 24.0f)) fail("audio.loudness_db must be 0..24");
        if (!in(brightness, 0.0f, 12.0f)) fail("audio.brightness_db must be 0..12");
        // 0 lies outside the range but has a meaning of its own, so it is allowed separately, as
        // for fps_limit below.
        if (!(render_height == 0 || in(render_height, 240, 4320)))
            fail("graphics.render_height must be 0 (fit the window) or 240..4320");
        if (!(msaa == 0 || msaa == 2 || msaa == 4 || msaa == 8)) fail("graphics.msaa must be 0, 2, 4 or 8");
        if (!(fps_limit == 0 || in(fps_limit, 30, 1000)))
            fail("graphics.fps_limit must be 0 (the display's rate) or 30..1000");
        if (!in(supersampling, 1, 4)) fail("graphics.supersampling must be 1 (off), 2, 3 or 4");
        if (!in(n.draw_distance, 1.0f, 3.0f)) fail("graphics.draw_distance must be 1 (original) to 3");
        // Narrowing to 32 bits is lossless only because the checks above have passed.
        n.render_height = static_cast<int32_t>(render_height);
        n.msaa = static_cast<int32_t>(msaa);
        n.supersampling = static_cast<int32_t>(supersampling);
        // Applied after the checks and in memory alone, so the file keeps the player's values. Any
        // text that does not start with 0 turns it on.
        if (auto light = platform::env_switch("MORVA_TEST_LIGHT"); light && !light->empty() && (*light)[0] != '0') {
            n.msaa = 0;
            n.supersampling = 1;
        }
        if (auto fps = platform::env_switch("MORVA_TEST_FPS"); fps && !fps->empty()) {
            char* end = nullptr;
            const long long v = std::strtoll(fps->c_str(), &end, 10);
            // Replaces the checked limit and may exceed 1000, which the file may not. Trailing
            // text is ignored, so "60fps" gives 60; a number below 30 or no number leaves the
            // file's limit.
            if (end != fps->c_str() && v >= 30 && v <= INT32_MAX) fps_limit = v;
        }
        n.fps_limit = static_cast<int32_t>(fps_limit);
        if (!in(n.walk_speed, 1.0f, 2.0f)) fail("graphics.walk_speed must be 1 (original) to 2");
        if (!in(n.camera_sensitivity, 0.5f, 2.0f)) fail("graphics.camera_sensitivity must be 0.5 to 2");
        if (!in(n.battle_camera_sensitivity, 0.25f, 2.0f))
            fail("graphics.battle_camera_sensitivity must be 0.25 to 2");
        if (!in(image_limit, 16, 256)) fail("graphics.texture_image_limit_mb must be 16 to 256");
        n.texture_image_limit_mb = static_cast<int32_t>(image_limit);

        // From here on nothing is refused, so the records change together or not at all.
        g.rom_patch = rom_patch;
        g.skip_intro = skip_intro;
        g.fast_forward_speed = static_cast<int32_t>(fast_forward);
        g.combat_enemy_speed = enemy_speed;
        g.combat_party_speed = party_speed;
        g.save_backups = static_cast<int32_t>(backups);
        a.enhanced = enhanced;
        a.loudness_db = loudness;
        a.brightness_db = brightness;
        a.restored_samples = restored;
        gr = std::move(n);
        u.check = check;
        u.test_builds = test_builds;
    } catch (const SettingsError& e) {
        morva::fatal_file_error(path, e.message);
    } catch (const nlohmann::json::exception& e) {
        // The library's exceptions are not runtime_errors, so they need this handler; the one
        // below takes the nesting error from parse.
        morva::fatal_file_error(path, e.what());
    } catch (const std::runtime_error& e) {
        morva::fatal_file_error(path, e.what());
    }
}

void update_file(const fs::path& path, const std::function<void(json&)>& edit) {
    // The mutex is not recursive and is held while `edit` runs, so an edit must not call
    // update_file or one of the save functions.
    std::lock_guard lock(g_update_mutex);
    const std::string shown = path.string();
    // With no file present the edit starts from an empty object, and the new file holds just what
    // the edit sets; load fills in the rest.
    json doc = json::object();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        std::string text;
        if (const std::string why = read_text(path, text); !why.empty()) {
            // A file that is there but cannot be read is never replaced by one holding only
            // the edited key.
            std::fprintf(stderr, "%s: %s (not updated)\n", shown.c_str(), why.c_str());
            return;
        }
        try {
            doc = parse(text);
            // Text such as "[]" is valid JSON but has no sections to edit; it is refused here,
            // before the edit sees it.
            if (!doc.is_object()) throw std::runtime_error("the settings are not a JSON object");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s (not updated)\n", shown.c_str(), e.what());
            return;
        }
    }
    try {
        // The edit works on a document in memory, so when it throws halfway nothing of it reaches
        // the file.
        edit(doc);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s (not updated)\n", shown.c_str(), e.what());
        return;
    }
    // The whole document is written back, including keys this program does not know, in their
    // original order but with the layout of a four-space indent.
    const std::string err = replace_file(path, doc.dump(4) + "\n");
    if (!err.empty()) std::fprintf(stderr, "%s: %s (not updated)\n", shown.c_str(), err.c_str());
}

}  // namespace morva::settings
