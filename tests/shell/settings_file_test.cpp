/*
 * Pins down how settings.json is read, refused, created and edited, down to the exact bytes and
 * error texts. Loading ends the process on bad input, so refusals run in a forked child whose exit
 * code and stderr are compared, while accepted files are loaded in the test process and read back
 * through the accessors. Edits through update_file() report a failure on stderr and return, so
 * they run in place with stderr captured. Most checks also read the file again afterwards, because
 * a refused file must keep its content. The aspect ratio parser is tested by itself at the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "kit.h"
#include "settings.h"
#include "kit.h"

namespace {
namespace settings = morva::settings;

// Compared byte for byte, so key order, the four-space indent, the final newline and the
// difference between 3 and 2.0 all matter. A new or changed default has to be entered here in the
// same form.
const char* const kDefaults = R"({
    "game": {
        "rom_patch": "none",
        "skip_intro": true,
        "fast_forward_speed": 3,
        "combat_enemy_speed": 2.0,
        "combat_party_speed": 1.0,
        "save_backups": 20
    },
    "audio": {
        "enhanced": true,
        "loudness_db": 18.0,
        "brightness_db": 6.0,
        "restored_samples": true
    },
    "graphics": {
        "render_height": 1080,
        "aspect": "16:9",
        "widescreen": true,
        "msaa": 4,
        "supersampling": 1,
        "fps_limit": 240,
        "draw_distance": 3.0,
        "walk_speed": 1.5,
        "fullscreen": false,
        "menus_4_3": true,
        "right_stick_camera": true,
        "camera_sensitivity": 1.0,
        "battle_camera_sensitivity": 0.5,
        "camera_invert_x": false,
        "camera_invert_y": true,
        "overscan_borders": false,
        "smooth_animation_loops": true,
        "hud_at_edges": true,
        "controls_card": true,
        "button_prompts": true,
        "details": false,
        "tabbed_lists": true,
        "inventory_sort": 1,
        "turn_order": true,
        "combat_log": true,
        "combat_descriptions": true,
        "damaged_portraits": true,
        "fps_counter": false,
        "textures": true,
        "vsync": true,
        "texture_packs": [
            "hd-ui",
            "hd-world",
            "velmaran-text",
            "velmaran-art",
            "velmaran"
        ]
    },
    "updates": {
        "check": true,
        "test_builds": false
    }
}
)";

class SettingsFileTest : public ::testing::Test {
protected:
    // Nothing is loaded here, since each test first decides what stands at the path.
    void SetUp() override { settings::reset_for_test(); }
    kit::TempDir dir;
    std::filesystem::path file() const { return dir / "settings.json"; }
    // Loads in a child process: settings errors end the process.
    kit::ChildResult load_child(const std::string& text, const char* env_name = nullptr, const char* env_value = nullptr) {
        // The file is written by the parent, but the environment variable is set inside the child,
        // so it cannot leak into later tests. The child's loaded settings are lost with it; the
        // parent sees just the result of the run.
        kit::write_file(file(), text);
        return kit::run_forked([&] {
            if (env_name) setenv(env_name, env_value, 1);
            settings::load(dir.path());
        });
    }
};

TEST_F(SettingsFileTest, MissingFileWritesTheDefaultsByteForByte) {
    settings::load(dir.path());
    EXPECT_EQ(kit::read_file(file()), kDefaults);
    // The defaults go through a temporary file next to the target, and none may be left after a
    // successful load.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
    EXPECT_EQ(settings::graphics().fps_limit, 240);
    EXPECT_EQ(settings::graphics().aspect_mode, 1);
    // Loading the file just written keeps every value.
    settings::reset_for_test();
    settings::load(dir.path());
    EXPECT_EQ(kit::read_file(file()), kDefaults);
    EXPECT_FLOAT_EQ(settings::game().combat_enemy_speed, 2.0f);
    EXPECT_DOUBLE_EQ(settings::graphics().aspect_ratio, 16.0 / 9.0);
}

TEST_F(SettingsFileTest, DefaultsFileThatCannotBeWrittenIsFatal) {
    // The folder is not created on demand: the temporary file cannot be made, and the message
    // names both the settings file and the temporary one along with the system's reason.
    auto r = kit::run_forked([&] { settings::load(dir / "missing-folder"); });
    EXPECT_EQ(r.exit_code, 1);
    const std::string file = (dir / "missing-folder" / "settings.json").string();
    EXPECT_EQ(r.err, file + ": cannot write the default settings (cannot create " + file + ".tmp: " +
                         std::strerror(ENOENT) + ")\n");
}

TEST_F(SettingsFileTest, ValuesReadWithTheLibrarysTypeRules) {
    // Numbers convert instead of being refused: 4.9 is cut to 4 and true becomes 1. inventory_sort
    // is the exception to range errors, as it is clamped: 7 becomes 2 here and -3 becomes 0 in the
    // second file.
    kit::write_file(file(), R"({"graphics": {"msaa": 4.9, "inventory_sort": 7, "aspect": "21:9"},
                          "game": {"save_backups": true, "rom_patch": "vantor-edition"}})");
    settings::load(dir.path());
    EXPECT_EQ(settings::graphics().msaa, 4);
    EXPECT_EQ(settings::graphics().inventory_sort, 2);
    EXPECT_EQ(settings::graphics().aspect_mode, 1);
    EXPECT_DOUBLE_EQ(settings::graphics().aspect_ratio, 2.3333333333333335);
    EXPECT_EQ(settings::game().save_backups, 1);
    EXPECT_EQ(settings::game().rom_patch, settings::VantorEdition);
    settings::reset_for_test();
    kit::write_file(file(), R"({"graphics": {"inventory_sort": -3, "aspect": "window"}})");
    settings::load(dir.path());
    EXPECT_EQ(settings::graphics().inventory_sort, 0);
    EXPECT_EQ(settings::graphics().aspect_mode, 2);
}

TEST_F(SettingsFileTest, EmptyObjectTakesDefaultsAndWritesNothing) {
    // Missing keys are filled in memory alone. As texture_packs is absent too, the five default
    // packs apply and no pack markers are written, unlike with a file that lists its own packs.
    kit::write_file(file(), "{}");
    settings::load(dir.path());
    EXPECT_EQ(kit::read_file(file()), "{}");
    EXPECT_EQ(settings::graphics().texture_packs.size(), 5u);
    EXPECT_EQ(settings::game().fast_forward_speed, 3);
}

TEST_F(SettingsFileTest, AspectModes) {
    struct Case {
        const char* aspect;
        bool widescreen;
        int mode;
    };
    // The mode is 0 for 4:3 and whenever widescreen is off, 2 for "window" and 1 for the other
    // ratios. "4:1" is the widest ratio allowed and must still load.
    const Case cases[] = {{"4:3", true, 0}, {"window", true, 2}, {"43:18", true, 1}, {"16:9", false, 0},
                          {"window", false, 0}, {"4:1", true, 1}};
    for (const auto& c : cases) {
        settings::reset_for_test();
        kit::write_file(file(), std::string(R"({"graphics": {"aspect": ")") + c.aspect + R"(", "widescreen": )" +
                               (c.widescreen ? "true" : "false") + "}}");
        settings::load(dir.path());
        EXPECT_EQ(settings::graphics().aspect_mode, c.mode) << c.aspect << " " << c.widescreen;
    }
}

TEST_F(SettingsFileTest, RefusalsEndWithThePathAndTheMessage) {
    // Every refusal starts with the path, so the table below holds just the part that follows.
    const std::string p = file().string() + ": ";
    const std::string aspect_msg =
        "graphics.aspect must be \"4:3\", \"window\" or a width:height from 4:3 to 4:1 (\"16:9\", \"21:9\", "
        "\"43:18\"...), not \"";
    namespace fs = std::filesystem;
    struct Case {
        std::string text;
        // Empty means that the load must succeed.
        std::string message;
        fs::file_type kind = fs::file_type::regular;  // what stands at the path instead of a file
    };
    // The outer brace is level 1, so the 64th '[' opens level 65. The text before the first
    // bracket, {"mine": and a space, is 9 bytes long, which puts the refusal at byte 9 + 64 = 73.
    const std::string deep(100000, '[');
    // Some rows cover less obvious rules. The string with brackets also holds an escaped quote and
    // an escaped backslash, so the depth scan must follow escapes to find where the string ends.
    // "0:1" is refused even with widescreen off. An fps_limit of true counts as 1 and fails the
    // range 30..1000, and 1e20 must be refused although no int can hold it. The last row breaks
    // two rules and expects the message for the game section.
    const Case cases[] = {
        // A deep value the program does not know, followed by another key: refused before the
        // document is built, so nothing walks it recursively.
        {"{\"mine\": " + deep + std::string(100000, ']') + ", \"graphics\": {}}",
         "arrays and objects nested deeper than 64 levels at byte 73"},
        {"{\"mine\": " + deep, "arrays and objects nested deeper than 64 levels at byte 73"},
        {R"({"ok": "[[\"[[\\", "x": )" + std::string(63, '[') + std::string(63, ']') + "}",
         ""},  // brackets inside strings don't count, and 64 levels are allowed
        {"", "cannot read: Is a directory", fs::file_type::directory},
        {"", "cannot read: not a regular file", fs::file_type::fifo},
        {"", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal"},
        {"[1]", "[json.exception.type_error.304] cannot use at() with array"},
        {R"({"game": 5})", "[json.exception.type_error.306] cannot use value() with number"},
        {R"({"graphics": {"msaa": "4"}})", "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"graphics": {"fullscreen": 1}})", "[json.exception.type_error.302] type must be boolean, but is number"},
        {R"({"graphics": {"texture_packs": ["a", 3]}})",
         "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"game": {"rom_patch": "Morva-Patch"}})",
         "game.rom_patch must be \"none\", \"morva-patch\", \"morva-plus\" or \"vantor-edition\", not \"Morva-Patch\""},
        {R"({"graphics": {"aspect": "5:4"}})", aspect_msg + "5:4\""},
        {R"({"graphics": {"aspect": "16:9x"}})", aspect_msg + "16:9x\""},
        {R"({"graphics": {"aspect": "16:"}})", aspect_msg + "16:\""},
        {R"({"graphics": {"aspect": ":9"}})", aspect_msg + ":9\""},
        {R"({"graphics": {"aspect": "0:1", "widescreen": false}})", aspect_msg + "0:1\""},
        {R"({"game": {"fast_forward_speed": 7}})", "game.fast_forward_speed must be 2..6"},
        {R"({"game": {"combat_party_speed": 0.5}})", "game.combat_party_speed must be 1 (as the game) to 6"},
        {R"({"game": {"combat_enemy_speed": 6.5}})", "game.combat_enemy_speed must be 1 (off) to 6"},
        {R"({"game": {"save_backups": 1001}})", "game.save_backups must be 0 (none) to 1000"},
        {R"({"audio": {"loudness_db": 25}})", "audio.loudness_db must be 0..24"},
        {R"({"audio": {"brightness_db": -1}})", "audio.brightness_db must be 0..12"},
        {R"({"graphics": {"render_height": 100}})", "graphics.render_height must be 0 (fit the window) or 240..4320"},
        {R"({"graphics": {"render_height": 4294967326}})",
         "graphics.render_height must be 0 (fit the window) or 240..4320"},
        {R"({"graphics": {"msaa": 3}})", "graphics.msaa must be 0, 2, 4 or 8"},
        {R"({"graphics": {"fps_limit": true}})", "graphics.fps_limit must be 0 (the display's rate) or 30..1000"},
        {R"({"graphics": {"fps_limit": 1e20}})", "graphics.fps_limit must be 0 (the display's rate) or 30..1000"},
        {R"({"graphics": {"supersampling": 0}})", "graphics.supersampling must be 1 (off), 2, 3 or 4"},
        {R"({"graphics": {"draw_distance": 3.5}})", "graphics.draw_distance must be 1 (original) to 3"},
        {R"({"graphics": {"walk_speed": 2.5}})", "graphics.walk_speed must be 1 (original) to 2"},
        {R"({"graphics": {"camera_sensitivity": 0.4}})", "graphics.camera_sensitivity must be 0.5 to 2"},
        {R"({"graphics": {"battle_camera_sensitivity": 3}})", "graphics.battle_camera_sensitivity must be 0.25 to 2"},
        // Far larger than settings ever are: refused before it is read.
        {std::string(2 << 20, ' '), "cannot read: 2097152 bytes, more than settings can take (1024 KiB)"},
        {R"({"graphics": {"texture_image_limit_mb": 1024}})", "graphics.texture_image_limit_mb must be 16 to 256"},
        {R"({"graphics": {"texture_image_limit_mb": 8}})", "graphics.texture_image_limit_mb must be 16 to 256"},
        {R"({"graphics": {"texture_image_limit_mb": 64}})", ""},
        // The first failing check in order wins.
        {R"({"game": {"fast_forward_speed": 9}, "graphics": {"msaa": 3}})", "game.fast_forward_speed must be 2..6"},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters because some texts are hundreds of thousands of bytes long.
        const std::string name = c.text.substr(0, 80) + " " + c.message;
        // The previous row may have left a folder or a FIFO at the path, so whatever stands there
        // goes first.
        fs::remove_all(file());
        if (c.kind == fs::file_type::directory) fs::create_directory(file());
        if (c.kind == fs::file_type::fifo) { ASSERT_EQ(mkfifo(file().c_str(), 0644), 0); }
        // load_child() would write a text file to the path, so the folder and the FIFO are loaded
        // directly. Opening a FIFO to read normally waits for a writer, so a loader that did not
        // check the file type first could hang here.
        auto r = c.kind == fs::file_type::regular ? load_child(c.text) : kit::run_forked([&] { settings::load(dir.path()); });
        if (c.message.empty()) {
            EXPECT_EQ(r.exit_code, 0) << name << r.err;
            continue;
        }
        EXPECT_EQ(r.exit_code, 1) << name;
        EXPECT_EQ(r.err, p + c.message + "\n") << name;
        // The status is taken without following links, so an object swapped for another kind would
        // show.
        EXPECT_EQ(fs::symlink_status(file()).type(), c.kind) << name;
        if (c.kind == fs::file_type::regular) { EXPECT_EQ(kit::read_file(file()), c.text) << "the file is never touched"; }
        // Exactly one entry in the folder means that no temporary file or copy was left beside the
        // refused one.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << name;
    }
}

// A file within the size limit that cannot be read is refused with the system's reason, not
// named as too large. As root every file can be read: the child gives up root first.
TEST_F(SettingsFileTest, AnUnreadableFileOfTheLargestSizeIsRefusedForWhatItIs) {
    // 1 << 20 is 1048576 bytes, or 1024 KiB, the limit itself, so the size check must let it pass
    // and the failed open must be what is reported.
    const std::string text(1 << 20, ' ');  // exactly 1 MiB, as much as settings take
    kit::write_file(file(), text);
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    // The child may run under another user id, which needs execute permission on the folder to
    // reach the file. Without it the error could come from the folder instead of the file.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    auto r = kit::run_forked([&] {
        // The group is changed first, because a process that has given up the root user may no
        // longer change it. Exit code 3 keeps a failed switch apart from the 1 expected of a
        // refusal.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        settings::load(dir.path());
    });
    // Gives the owner access again, or the final comparison could not read the file.
    std::filesystem::permissions(file(), std::filesystem::perms::owner_all);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, file().string() + ": cannot read: Permission denied\n");
    EXPECT_EQ(kit::read_file(file()), text) << "the file is never touched";
}

TEST_F(SettingsFileTest, DeeplyNestedFileIsRefusedWithoutCrashing) {
    // The same depth check under a key the program does know. {"game": and a space is also 9 bytes
    // long, so the limit is again passed at byte 73.
    const std::string nested = "{\"game\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto r = load_child(nested);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, file().string() + ": arrays and objects nested deeper than 64 levels at byte 73\n");
}

TEST_F(SettingsFileTest, TestOverridesApplyToAnExistingFileOnly) {
    struct Case {
        const char* name;
        const char* value;
        int fps;
        int msaa;
    };
    // The override is not held to the file's upper limit of 1000, so 5000 is taken, while 20 is
    // ignored and the default 240 stays. MORVA_TEST_LIGHT turns msaa off for "1" and changes
    // nothing for "0".
    const Case cases[] = {{"MORVA_TEST_FPS", "5000", 5000, 4}, {"MORVA_TEST_FPS", "20", 240, 4},
                          {"MORVA_TEST_LIGHT", "0", 240, 4}, {"MORVA_TEST_LIGHT", "1", 240, 0}};
    for (const auto& c : cases) {
        // An empty object is enough to count as an existing file, so the values below are the
        // defaults plus the override.
        kit::write_file(file(), "{}");
        auto r = kit::run_forked([&] {
            setenv(c.name, c.value, 1);
            settings::load(dir.path());
            std::printf("%d %d %d", settings::graphics().fps_limit, settings::graphics().msaa,
                        settings::graphics().supersampling);
        });
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, std::to_string(c.fps) + " " + std::to_string(c.msaa) + " 1") << c.name << "=" << c.value;
    }
    // No effect when the defaults file is being written.
    std::filesystem::remove(file());
    // The same override that gave 5000 above must now be ignored, because the load finds no file
    // and creates it.
    auto r = kit::run_forked([&] {
        setenv("MORVA_TEST_FPS", "5000", 1);
        settings::load(dir.path());
        std::printf("%d", settings::graphics().fps_limit);
    });
    EXPECT_EQ(r.out, "240");
}

TEST_F(SettingsFileTest, PackMarkersAddShippedPacksOnce) {
    // The two added packs go in directly before "velmaran", not at the end, and one marker for
    // each is saved under game.
    kit::write_file(file(), R"({"graphics": {"texture_packs": ["hd-ui", "velmaran"]}})");
    settings::load(dir.path());
    const std::vector<std::string> expected{"hd-ui", "velmaran-text", "velmaran-art", "velmaran"};
    EXPECT_EQ(settings::graphics().texture_packs, expected);
    auto doc = nlohmann::ordered_json::parse(kit::read_file(file()));
    EXPECT_EQ(doc["graphics"]["texture_packs"].get<std::vector<std::string>>(), expected);
    EXPECT_TRUE(doc["game"]["art_pack_added"].get<bool>());
    EXPECT_TRUE(doc["game"]["text_pack_added"].get<bool>());
    // The next start changes nothing, and a pack the user then removes stays removed.
    kit::write_file(file(), R"({"graphics": {"texture_packs": ["hd-ui"]},
                          "game": {"art_pack_added": true, "text_pack_added": true}})");
    // Both markers are set and neither pack is listed, which stands for a user who removed them:
    // the load must leave both the list and the file alone.
    const std::string before = kit::read_file(file());
    settings::reset_for_test();
    settings::load(dir.path());
    EXPECT_EQ(kit::read_file(file()), before);
    EXPECT_EQ(settings::graphics().texture_packs, std::vector<std::string>{"hd-ui"});

    // Without "velmaran" in the list there is nothing to insert before, so the two packs go at the
    // end, text before art.
    settings::reset_for_test();
    kit::write_file(file(), R"({"graphics": {"texture_packs": ["hd-ui"]}})");
    settings::load(dir.path());
    EXPECT_EQ(settings::graphics().texture_packs, (std::vector<std::string>{"hd-ui", "velmaran-text", "velmaran-art"}));

    // Here both packs are listed already, in the reverse order and without markers.
    settings::reset_for_test();
    kit::write_file(file(), R"({"graphics": {"texture_packs": ["velmaran-art", "velmaran-text"]}})");
    const std::string kept = kit::read_file(file());
    settings::load(dir.path());
    EXPECT_EQ(kit::read_file(file()), kept) << "packs already listed are never moved and no marker is set";
}

TEST_F(SettingsFileTest, UpdateFileKeepsOrderAndUnknownKeys) {
    kit::write_file(file(), R"({"zeta": 1, "graphics": {"vsync": true, "mine": "x"}, "controls": {"a": [1]}})");
    // The callback edits the parsed document, which is then written back whole. Changed keys keep
    // their place and new ones go to the end of their object, but the layout is not kept: the
    // one-line input comes back indented by four spaces, with array elements on lines of their
    // own.
    settings::update_file(file(), [](settings::Document& d) {
        d["graphics"]["vsync"] = false;
        d["graphics"]["fullscreen"] = true;
        d["updates"]["check"] = false;
    });
    EXPECT_EQ(kit::read_file(file()), R"({
    "zeta": 1,
    "graphics": {
        "vsync": false,
        "mine": "x",
        "fullscreen": true
    },
    "controls": {
        "a": [
            1
        ]
    },
    "updates": {
        "check": false
    }
}
)");
}

TEST_F(SettingsFileTest, UpdateFileNeverReplacesAFileItCannotRead) {
    struct Case {
        const char* name;
        // Puts the file into its state just before the update, as the rows share one path and must
        // not disturb each other.
        std::function<void()> prepare;
        // What follows the path and ": " on stderr, up to and including the newline.
        std::string message_end;
    };
    // In the "too deep" row the text before the first bracket is 6 bytes long, so level 65 opens
    // at byte 6 + 64 = 70.
    const Case cases[] = {
        {"broken by hand", [&] { kit::write_file(file(), "{oops"); },
         "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - "
         "invalid literal; last read: '{o'; expected string literal (not updated)\n"},
        {"not an object", [&] { kit::write_file(file(), "[1, 2]"); }, "the settings are not a JSON object (not updated)\n"},
        {"too deep", [&] { kit::write_file(file(), "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}"); },
         "arrays and objects nested deeper than 64 levels at byte 70 (not updated)\n"},
        {"a FIFO", [&] {
             std::filesystem::remove(file());
             ASSERT_EQ(mkfifo(file().c_str(), 0644), 0);
         },
         "not a regular file (not updated)\n"},
        {"far too large", [&] {
             kit::write_file(file(), "{}");
             // Grows the file to 4194304 bytes without writing them; its size alone must get it
             // refused.
             std::filesystem::resize_file(file(), 4 << 20);
         },
         "4194304 bytes, more than settings can take (1024 KiB) (not updated)\n"},
        {"unreadable", [&] {
             kit::write_file(file(), "{\"graphics\": {}}");
             std::filesystem::permissions(file(), std::filesystem::perms::none);
         },
         "Permission denied (not updated)\n"},
    };
    for (const auto& c : cases) {
        c.prepare();
        if (std::string(c.name) == "unreadable" && getuid() == 0) {
            // root reads anything: nothing to check for this case.
            std::filesystem::permissions(file(), std::filesystem::perms::owner_all);
            continue;
        }
        const bool fifo = std::filesystem::is_fifo(file());
        // Reading a FIFO that has no writer would block the test, so its content is left out.
        const std::string before = fifo ? "" : kit::read_file(file());
        testing::internal::CaptureStderr();
        // Runs in the test process, since update_file() returns after a failure where load() would
        // end the process.
        settings::update_file(file(), [](settings::Document& d) { d["graphics"]["fullscreen"] = true; });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), file().string() + ": " + c.message_end) << c.name;
        if (fifo) {
            EXPECT_TRUE(std::filesystem::is_fifo(file())) << c.name;
            // Removed so that the next row can write a regular file at the same path.
            std::filesystem::remove(file());
            continue;
        }
        // Needed before the comparison for the unreadable file, whose mode would stop the test
        // itself from reading it.
        std::filesystem::permissions(file(), std::filesystem::perms::owner_all);
        EXPECT_EQ(kit::read_file(file()), before) << c.name;
    }
}

TEST_F(SettingsFileTest, UpdateFileOnADeletedFileWritesOnlyTheEdit) {
    // No defaults are added: a missing file counts as an empty document, and the result holds the
    // edited key alone.
    settings::update_file(file(), [](settings::Document& d) { d["graphics"]["fullscreen"] = true; });
    EXPECT_EQ(kit::read_file(file()), "{\n    \"graphics\": {\n        \"fullscreen\": true\n    }\n}\n");
}

// Settings reached through a link (kept with other dotfiles, say): a change is written to
// the file the link leads to, and the link stays.
TEST_F(SettingsFileTest, UpdateFileWritesWhereTheLinkLeads) {
    const std::filesystem::path real = dir.path() / "dotfiles" / "morva.json";
    std::filesystem::create_directories(real.parent_path());
    kit::write_file(real, "{\"graphics\": {\"msaa\": 2}}");
    std::filesystem::create_symlink(real, file());
    settings::update_file(file(), [](settings::Document& d) { d["graphics"]["fullscreen"] = true; });
    // Renaming a temporary file over the link itself would replace the link and leave the real
    // file unchanged, so both are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(kit::read_file(real), "{\n    \"graphics\": {\n        \"msaa\": 2,\n        \"fullscreen\": true\n    }\n}\n");
    // The folder of the real file must be free of temporary files as well.
    EXPECT_FALSE(std::filesystem::exists(real.string() + ".tmp"));
}

TEST_F(SettingsFileTest, UpdateFileReportsARenameFailure) {
    std::filesystem::create_directory(file());  // the target is a folder: the rename fails
    // The inner folder shows afterwards whether the target was removed or replaced.
    std::filesystem::create_directory(file() / "inside");
    testing::internal::CaptureStderr();
    settings::update_file(file(), [](settings::Document& d) { d["x"] = 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    // Just the ending is compared, so the test does not depend on the system's wording.
    EXPECT_NE(err.find("(not updated)"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
}

// A change whose temporary file cannot be made says which file and why.
TEST_F(SettingsFileTest, UpdateFileThatCannotWriteSaysWhichFileAndWhy) {
    kit::write_file(file(), "{}");
    std::filesystem::create_directory(file().string() + ".tmp");  // no temporary file can be made there
    // A folder with something in it cannot be cleared away by a plain remove, so the path stays
    // blocked.
    std::filesystem::create_directory(file().string() + ".tmp/inside");
    testing::internal::CaptureStderr();
    settings::update_file(file(), [](settings::Document& d) { d["x"] = 1; });
    // The reason is EISDIR, the error for opening a folder to write. The settings file itself must
    // stay "{}".
    EXPECT_EQ(testing::internal::GetCapturedStderr(), file().string() + ": cannot create " + file().string() +
                                                          ".tmp: " + std::strerror(EISDIR) + " (not updated)\n");
    EXPECT_EQ(kit::read_file(file()), "{}");
}

TEST(AspectRatioTest, ParsesWidthColonHeight) {
    struct Case {
        const char* text;
        double ratio;
    };
    // 0 is the result for text that is not a ratio. Decimals and a leading space are accepted,
    // while a missing side, trailing characters, a second colon, a zero or negative width and a
    // number too large for a double such as 1e999 all give 0.
    const Case cases[] = {{"16:9", 16.0 / 9.0}, {" 21:9", 21.0 / 9.0}, {"4:3", 4.0 / 3.0}, {"2.5:1", 2.5},
                          {"", 0}, {"169", 0}, {"16:", 0}, {":9", 0}, {"16:9x", 0}, {"0:1", 0},
                          {"-4:3", 0}, {"1e999:1", 0}, {"16:9:1", 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(settings::parse_aspect_ratio(c.text), c.ratio) << c.text;
}

}  // namespace
