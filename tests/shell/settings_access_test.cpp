/*
 * Checks the calls that change settings while the program runs: what they leave in memory, in
 * settings.json, in the renderer's graphics configuration and in the pending renderer request. The
 * fixture writes a defaults file into a temporary folder and brings the renderer side to a known
 * start; a test then calls a setter and compares these places. Settings and renderer state outlive
 * a single test, so the tests depend on SetUp clearing what an earlier one left.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "consoleos/graphics_config.h"
#include "renderer_requests.h"
#include "settings.h"
#include "kit.h"

namespace {
namespace settings = morva::settings;
using consoleos::renderer::GraphicsConfig;

class SettingsAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::reset_for_test();
        settings::load(dir.path());  // writes the defaults
        consoleos::renderer::set_graphics_config(GraphicsConfig{});
        // Read after set_graphics_config(), so an update counted for that call stays out of
        // updates_sent().
        updates_before_ = consoleos::renderer::config_updates_sent();
        // Drops a request that is already pending; otherwise the first take in a test could
        // succeed without its setter having asked for anything.
        morva::take_renderer_config_request();
    }
    uint64_t updates_sent() const { return consoleos::renderer::config_updates_sent() - updates_before_; }
    uint64_t updates_before_ = 0;
    nlohmann::ordered_json file() const { return nlohmann::ordered_json::parse(kit::read_file(dir / "settings.json")); }
    kit::TempDir dir;
};

TEST_F(SettingsAccessTest, SaveNumberWritesIntegersWhenIntegral) {
    // A double without a fraction is written as an integer, 240.0 as 240 and 2.0 as 2, while 2.5
    // keeps its fraction. The reload at the end shows that an integer in the file still fills a
    // float setting.
    settings::save_number("graphics", "fps_limit", 240.0);
    settings::save_number("game", "combat_enemy_speed", 2.5);
    EXPECT_EQ(file()["graphics"]["fps_limit"].dump(), "240");
    EXPECT_EQ(file()["game"]["combat_enemy_speed"].dump(), "2.5");
    settings::save_number("game", "combat_enemy_speed", 2.0);
    EXPECT_EQ(file()["game"]["combat_enemy_speed"].dump(), "2");
    settings::reset_for_test();
    settings::load(dir.path());
    EXPECT_FLOAT_EQ(settings::game().combat_enemy_speed, 2.0f);
}

TEST_F(SettingsAccessTest, NewKeysAndSectionsGoAtTheEnd) {
    settings::save_bool("graphics", "brand_new", true);
    settings::save_bool("extra", "flag", false);
    // The section is handed over as JSON text and stored parsed, so "a" is a real array in the
    // file and not a quoted string.
    settings::save_section("controls", R"({"a":["Z"]})");
    const auto doc = file();
    EXPECT_EQ(doc["graphics"].items().begin().key(), "render_height");
    std::string last_graphics;
    for (auto& [k, v] : doc["graphics"].items()) last_graphics = k;
    EXPECT_EQ(last_graphics, "brand_new");
    std::vector<std::string> sections;
    for (auto& [k, v] : doc.items()) sections.push_back(k);
    EXPECT_EQ(sections, (std::vector<std::string>{"game", "audio", "graphics", "updates", "extra", "controls"}));
    EXPECT_EQ(doc["controls"]["a"][0], "Z");
}

TEST_F(SettingsAccessTest, RomPatchAndControlsCard) {
    settings::save_rom_patch(settings::MorvaPlus);
    EXPECT_EQ(file()["game"]["rom_patch"], "morva-plus");
    // A value that matches no patch is saved as "none", a name the loader accepts.
    settings::save_rom_patch(static_cast<settings::RomPatch>(9));
    EXPECT_EQ(file()["game"]["rom_patch"], "none");
    settings::set_rom_patch(settings::VantorEdition);
    EXPECT_EQ(settings::game().rom_patch, settings::VantorEdition);
    EXPECT_EQ(file()["game"]["rom_patch"], "none") << "set_rom_patch is memory only";
    settings::save_controls_card(false);
    EXPECT_FALSE(settings::graphics().controls_card);
    EXPECT_FALSE(file()["graphics"]["controls_card"].get<bool>());
}

TEST_F(SettingsAccessTest, AntialiasingPushesTheEffectiveSampleCount) {
    struct Case {
        int msaa, ss, option;
    };
    // With supersampling at 1, msaa 8 gives option 3 and 2 gives option 1. With supersampling at 2
    // or 3, msaa 8 and 4 both give option 2. The unsupported 6 gives 0. Memory and file keep the
    // requested msaa in every row.
    const Case cases[] = {{8, 2, 2}, {8, 1, 3}, {0, 4, 0}, {6, 1, 0}, {2, 1, 1}, {4, 3, 2}};
    for (const auto& c : cases) {
        settings::set_antialiasing(c.msaa, c.ss);
        EXPECT_EQ(consoleos::renderer::get_graphics_config().msaa_option, c.option) << c.msaa << "," << c.ss;
        EXPECT_EQ(settings::graphics().msaa, c.msaa);
        EXPECT_EQ(file()["graphics"]["msaa"].get<int>(), c.msaa);
        EXPECT_EQ(file()["graphics"]["supersampling"].get<int>(), c.ss);
        // Taking the request clears it, so each pass proves that its own call raised a new one.
        EXPECT_TRUE(morva::take_renderer_config_request());
    }
    EXPECT_EQ(updates_sent(), 6u);
}

TEST_F(SettingsAccessTest, FpsLimitAndRenderHeight) {
    // 0 stays 0 in the file but reaches the renderer as a manual rate of 1000.
    settings::set_fps_limit(0);
    auto config = consoleos::renderer::get_graphics_config();
    EXPECT_EQ(config.refresh_rate_option, 2);
    EXPECT_EQ(config.manual_refresh_rate, 1000);
    EXPECT_EQ(file()["graphics"]["fps_limit"].get<int>(), 0);
    settings::set_fps_limit(144);
    EXPECT_EQ(consoleos::renderer::get_graphics_config().manual_refresh_rate, 144);
    EXPECT_TRUE(morva::take_renderer_config_request());
    settings::set_render_height(720);
    EXPECT_EQ(settings::graphics().render_height, 720);
    EXPECT_EQ(file()["graphics"]["render_height"].get<int>(), 720);
    EXPECT_TRUE(morva::take_renderer_config_request());
    EXPECT_FALSE(morva::take_renderer_config_request());
}

TEST_F(SettingsAccessTest, FullscreenWithAndWithoutSaving) {
    const std::string before = kit::read_file(dir / "settings.json");
    // The second argument decides about the file alone: the renderer is told in both calls, hence
    // the two updates counted below.
    settings::set_fullscreen(true, false);
    EXPECT_EQ(consoleos::renderer::get_graphics_config().window_mode, 1);
    EXPECT_TRUE(settings::graphics().fullscreen);
    EXPECT_EQ(kit::read_file(dir / "settings.json"), before);
    settings::set_fullscreen(false, true);
    EXPECT_EQ(consoleos::renderer::get_graphics_config().window_mode, 0);
    EXPECT_FALSE(file()["graphics"]["fullscreen"].get<bool>());
    EXPECT_EQ(updates_sent(), 2u);
}

TEST_F(SettingsAccessTest, ApplyWidescreen) {
    // g refers to the live settings, so the plain assignments below are the input that
    // apply_widescreen() works on.
    auto& g = settings::graphics();
    g.widescreen = true;
    g.aspect = "4:3";
    settings::apply_widescreen();
    EXPECT_EQ(g.aspect, "16:9");
    EXPECT_EQ(g.aspect_mode, 1);
    EXPECT_DOUBLE_EQ(g.aspect_ratio, 16.0 / 9.0);
    EXPECT_EQ(file()["graphics"]["aspect"], "16:9");
    const std::string before = kit::read_file(dir / "settings.json");
    // With widescreen off the mode is 0 and the file is not rewritten, although the aspect in
    // memory now differs from the saved "16:9".
    g.widescreen = false;
    g.aspect = "4:3";
    settings::apply_widescreen();
    EXPECT_EQ(g.aspect_mode, 0);
    EXPECT_EQ(kit::read_file(dir / "settings.json"), before);
    g.widescreen = true;
    g.aspect = "window";
    settings::apply_widescreen();
    EXPECT_EQ(g.aspect_mode, 2);
}

}  // namespace
