// The renderer glue without a renderer: settings into the renderer's configuration, the
// tables and exits of set-up, and each frame's work against a recording renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/user_configuration.h"
#include "consoleos/graphics_config.h"
#include "kit.h"
#include "pack_files.h"
#include "prism_context.h"
#include "renderer_requests.h"
#include "settings.h"

namespace {

using namespace morva;
using User = Prism::UserConfiguration;
using consoleos::renderer::GraphicsConfig;
namespace fs = std::filesystem;

// The settings, the pending requests and the 4:3 override belong to the whole process, so they are
// cleared on both sides of each test to keep the order of tests from mattering.
class GlueTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::reset_for_test();
        reset_renderer_requests_for_test();
        set_menus_4_3_override(false);
    }
    void TearDown() override {
        settings::reset_for_test();
        reset_renderer_requests_for_test();
        set_menus_4_3_override(false);
        // Drops folders that a test pointed at its temporary directory, which is about to be
        // deleted.
        set_pack_search_folders_for_test({});
    }
};

// A fixed render height gives lines / 240 * supersampling, so 720 lines at 2 give 3 * 2 = 6, and
// 1080 at 1 give 4.5. Height 0 chooses the window scale instead.
TEST_F(GlueTest, SettingsIntoTheRendererConfiguration) {
    struct Case {
        const char* name;
        int32_t render_height, supersampling, aspect_mode;
        double aspect_ratio;
        User::Resolution resolution;
        double multiplier;
        User::AspectRatio aspect;
        double target;
    } cases[] = {
        {"window scale, supersampled", 0, 2, 0, 0.0, User::Resolution::WindowIntegerScale, 2.0, User::AspectRatio::Original, 0},
        {"1080 lines", 1080, 1, 1, 16.0 / 9.0, User::Resolution::Manual, 4.5, User::AspectRatio::Manual, 16.0 / 9.0},
        {"21:9", 720, 2, 1, 21.0 / 9.0, User::Resolution::Manual, 6.0, User::AspectRatio::Manual, 2.3333333333333335},
        {"window shape", 480, 1, 2, 0.0, User::Resolution::Manual, 2.0, User::AspectRatio::Expand, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::graphics().render_height = c.render_height;
        settings::graphics().supersampling = c.supersampling;
        settings::graphics().aspect_mode = c.aspect_mode;
        settings::graphics().aspect_ratio = c.aspect_ratio;
        User user;
        // A preset value shows that the window-scale case leaves the multiplier alone, as that
        // mode works out its scale from the window later.
        user.resolutionMultiplier = 2.0;
        apply_renderer_settings(user, GraphicsConfig{});
        EXPECT_EQ(user.resolution, c.resolution);
        EXPECT_EQ(user.resolutionMultiplier, c.multiplier);
        EXPECT_EQ(user.downsampleMultiplier, c.supersampling);
        EXPECT_EQ(user.aspectRatio, c.aspect);
        // The target has a meaning in manual mode alone, so the other rows don't check it.
        if (c.aspect == User::AspectRatio::Manual) {
            EXPECT_EQ(user.aspectTarget, c.target);
        }
        EXPECT_EQ(user.displayBuffering, User::DisplayBuffering::Triple);
    }
}

// The same User is passed again and again, so each call must overwrite the aspect left by the one
// before.
TEST_F(GlueTest, WidescreenOffAndTheMenuOverrideGiveTheOriginalAspect) {
    settings::graphics().widescreen = false;
    settings::graphics().aspect = "21:9";
    // The renderer settings read the aspect mode and ratio; this call derives them from the
    // widescreen switch and the aspect text, so it has to follow each change of those.
    settings::apply_widescreen();
    User user;
    apply_renderer_settings(user, GraphicsConfig{});
    EXPECT_EQ(user.aspectRatio, User::AspectRatio::Original);

    settings::graphics().widescreen = true;
    settings::apply_widescreen();
    apply_renderer_settings(user, GraphicsConfig{});
    EXPECT_EQ(user.aspectRatio, User::AspectRatio::Manual);
    EXPECT_EQ(user.aspectTarget, 2.3333333333333335);
    // The override wins over the settings without altering them, and no apply_widescreen is needed
    // for it.
    set_menus_4_3_override(true);
    apply_renderer_settings(user, GraphicsConfig{});
    EXPECT_EQ(user.aspectRatio, User::AspectRatio::Original);
}

TEST_F(GlueTest, RuntimeOptionsIntoTheRendererConfiguration) {
    GraphicsConfig config;
    config.extended_aspect_option = 1;
    config.msaa_option = 3;
    config.refresh_rate_option = 2;
    config.manual_refresh_rate = 144;
    User user;
    // The runtime's precision numbers and the renderer's format numbers run in different orders: 0
    // becomes 2 and 2 becomes 0, while 1 and 3 stay. A plain cast would swap two formats.
    for (const auto& [precision, format] : std::map<int32_t, int32_t>{{0, 2}, {1, 1}, {2, 0}, {3, 3}}) {
        config.color_precision_option = precision;
        apply_renderer_settings(user, config);
        EXPECT_EQ(int32_t(user.internalColorFormat), format) << precision;
    }
    EXPECT_EQ(user.extAspectRatio, User::AspectRatio::Manual);
    // Extended aspect option 1 means a fixed 16:9, that is 16 / 9 = 1.777...
    EXPECT_EQ(user.extAspectTarget, 1.7777777777777777);
    EXPECT_EQ(user.antialiasing, User::Antialiasing::MSAA8X);
    EXPECT_EQ(user.refreshRate, User::RefreshRate::Manual);
    EXPECT_EQ(user.refreshRateTarget, 144);
    config.extended_aspect_option = 2;
    apply_renderer_settings(user, config);
    EXPECT_EQ(user.extAspectRatio, User::AspectRatio::Expand);
    // A number outside the known options falls back to the original aspect instead of failing.
    config.extended_aspect_option = 7;
    apply_renderer_settings(user, config);
    EXPECT_EQ(user.extAspectRatio, User::AspectRatio::Original);
}

// In window mode the height is capped at 2160, divided by 240, raised to at least 1 and multiplied
// by the downsampling. So 4320 lines give 2160 / 240 * 2 = 18, 120 lines give 1 * 2 = 2, and 900
// give 3.75 * 2 = 7.5 with no rounding. Height 0 gives a plain 1, without the factor.
TEST_F(GlueTest, ResolutionScale) {
    User user;
    user.resolution = User::Resolution::WindowIntegerScale;
    user.downsampleMultiplier = 2;
    const struct {
        uint32_t height;
        float scale;
    } heights[] = {{1080, 9.0f}, {4320, 18.0f}, {2160, 18.0f}, {120, 2.0f}, {0, 1.0f}, {900, 7.5f}};
    for (const auto& h : heights) EXPECT_EQ(resolution_scale(user, h.height), h.scale) << h.height;
    user.downsampleMultiplier = 0;   // counts as 1
    EXPECT_EQ(resolution_scale(user, 1080), 4.5f);
    // A manual resolution returns its multiplier whatever the window height is; supersampling was
    // already multiplied into it when the settings were applied.
    user.resolution = User::Resolution::Manual;
    user.resolutionMultiplier = 4.5;
    EXPECT_EQ(resolution_scale(user, 300), 4.5f);
    user.resolution = User::Resolution::Original;
    EXPECT_EQ(resolution_scale(user, 1080), 1.0f);
}

// Bit n of each mask stands for option n, and both color and depth must have it. The search climbs
// from the lowest bit and stops at the first gap: 0xD has bits 0, 2 and 3, so the missing bit 1
// leaves option 0, and 0xB stops at 1 although bit 3 is set.
TEST_F(GlueTest, HighestMultisamplingOption) {
    const struct {
        bool supported;
        uint32_t color, depth;
        int32_t option;
    } cases[] = {{true, 0xF, 0xF, 3}, {true, 0x7, 0xF, 2}, {true, 0xF, 0x3, 1}, {true, 0x1, 0xF, 0},
                 {true, 0xD, 0xF, 0}, {false, 0xF, 0xF, 0}, {true, 0xB, 0xF, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(highest_msaa_option(c.supported, c.color, c.depth), c.option) << std::hex << c.color << " " << c.depth;
    }
    // Each option doubles the samples, so option n means 2 to the power n.
    EXPECT_EQ(msaa_samples(0), 1u);
    EXPECT_EQ(msaa_samples(2), 4u);
    EXPECT_EQ(msaa_samples(3), 8u);
}

// Option numbers come from the configuration and may be out of range, as 4 and -1 are here; those
// mean Automatic. The way back to the runtime's numbers is a separate table, in which 3 becomes 0.
TEST_F(GlueTest, GraphicsApiTables) {
    const std::map<int32_t, User::GraphicsAPI> options = {{0, User::GraphicsAPI::Automatic}, {1, User::GraphicsAPI::D3D12},
                                                          {2, User::GraphicsAPI::Vulkan},    {3, User::GraphicsAPI::Metal},
                                                          {4, User::GraphicsAPI::Automatic}, {-1, User::GraphicsAPI::Automatic}};
    for (const auto& [option, api] : options) EXPECT_EQ(graphics_api_for_option(option), api) << option;
    const std::map<int32_t, int32_t> numbers = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (const auto& [api, number] : numbers) EXPECT_EQ(runtime_api_number(api), number) << api;
    // Results 0 to 4 must return to the caller. A result that ended the program would take this
    // test run with it.
    for (int32_t result = 0; result <= 4; result++) check_setup_result(result);
}

// EXPECT_EXIT runs each statement in a child process and matches its stderr. The anchors demand
// that the message is the whole output, and the escaped question mark is a literal one.
TEST_F(GlueTest, UnknownSetupResultOrApiEndsTheProgram) {
    EXPECT_EXIT(check_setup_result(5), ::testing::ExitedWithCode(1), "^Unhandled `Prism::Application::SetupResult` \\?\n$");
    EXPECT_EXIT(runtime_api_number(4), ::testing::ExitedWithCode(1), "^Unhandled `Prism::UserConfiguration::GraphicsAPI` \\?\n$");
}

// Three switches read the same text by different rules. Gap filling is turned off by exactly "0",
// so "00" leaves it on. The frame statistics stay off for unset, empty, "0" and "00" but come on
// for "false". The page log comes on for any set value, even an empty one.
TEST_F(GlueTest, SwitchReadings) {
    using Value = std::optional<std::string>;
    const struct {
        Value value;
        bool gapOff, fps, page;
    } cases[] = {{std::nullopt, false, false, false}, {"0", true, false, true}, {"00", false, false, true},
                 {"false", false, true, true},        {"", false, false, true},  {"1", false, true, true}};
    for (const auto& c : cases) {
        // Keeps an unset value apart from an empty string in failure messages.
        SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : "unset");
        EXPECT_EQ(gap_fill_disabled(c.value), c.gapOff);
        EXPECT_EQ(fps_statistics_on(c.value), c.fps);
        EXPECT_EQ(page_log_on(c.value), c.page);
    }
}

// The callback must run before the call returns, since the captured local is checked right after
// and no frame will come to answer it.
TEST_F(GlueTest, CaptureWithoutARendererAnswersAtOnce) {
    bool called = false;
    capture_framebuffer_region(0x80200000, 0, 0, 64, 48, [&](std::vector<uint8_t> pixels, uint32_t w, uint32_t h) {
        called = true;
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
    });
    EXPECT_TRUE(called);
}

// The textures setting is tested before the hooks are asked, and the counter shows which requests
// got as far as hd_art.
TEST_F(GlueTest, TexturesOffReplaceNothing) {
    int asked = 0;
    texture_hooks().hd_art = [&](uint64_t, uint32_t, uint16_t, uint16_t, uint8_t, uint8_t, DynamicReplacement& r) {
        asked++;
        r.width = 4;
        return true;
    };
    DynamicReplacement replacement;
    EXPECT_TRUE(dynamic_texture_replacement(1, 0x1000, 32, 32, 0, 2, replacement));
    settings::graphics().textures = false;
    EXPECT_FALSE(dynamic_texture_replacement(1, 0x1000, 32, 32, 0, 2, replacement));
    EXPECT_EQ(asked, 1);
    // The save pictures are asked first.
    settings::graphics().textures = true;
    // Claims a single address. A true answer ends the search, so the count below stays at 1 even
    // though hd_art would also have accepted.
    texture_hooks().save_picture = [](uint32_t address, uint16_t, uint16_t, uint8_t, uint8_t, DynamicReplacement&) {
        return address == 0x2000;
    };
    EXPECT_TRUE(dynamic_texture_replacement(1, 0x2000, 32, 32, 0, 2, replacement));
    EXPECT_EQ(asked, 1);
}

// ---------------------------------------------------------------- each frame's work

class RecordingPort : public RendererPort {
public:
    // Records the requested state and reports success, so the frame work sees a renderer that
    // accepts every change.
    bool set_vsync(bool on) override {
        vsync.push_back(on);
        return true;
    }
    // Runs the real settings conversion at the moment of the call, so aspects holds the picture
    // shape that a renderer would have received, with the 4:3 override included.
    void apply_settings(bool discard) override {
        applied.push_back(discard);
        User user;
        apply_renderer_settings(user, GraphicsConfig{});
        aspects.push_back(user.aspectRatio);
    }
    void store_horizon_row(int32_t row) override { rows.push_back(row); }
    uint32_t display_refresh_rate() override { return rate; }
    float resolution_scale() override { return 2.0f; }
    uint32_t window_height() override { return 720; }
    double mean_frame_ms() override { return frame_ms; }
    // Keeps each list whole, which lets tests tell an empty load from no load.
    bool load_packs(const std::vector<std::filesystem::path>& packs) override {
        loads.push_back(packs);
        return true;
    }
    std::vector<std::pair<uint32_t, uint32_t>> framebuffer_ranges() override { return {}; }
    // Keeps the display list's address as proof that the frame's task was passed on.
    void process_task(const consoleos::renderer::OSTask& task) override { tasks.push_back(task.data_ptr); }

    std::vector<bool> vsync, applied;
    std::vector<User::AspectRatio> aspects;
    std::vector<int32_t> rows;
    // With 0 as the rate no display line is printed, so tests that compare a frame's output are
    // undisturbed until they set one.
    uint32_t rate = 0;
    double frame_ms = 0.0;
    std::vector<std::vector<std::filesystem::path>> loads;
    std::vector<uint32_t> tasks;
};

// Drives FrameWork one frame at a time against the recording port, with time standing still unless
// a test moves it. SetUp has already run one frame, so the port's task count starts at 1 and the
// first half-second sample is measured from there.
class FrameWorkTest : public GlueTest {
protected:
    void SetUp() override {
        // The base part clears the process-wide state, so it has to run before the search folders
        // are set and the first frame is taken.
        GlueTest::SetUp();
        fs::create_directories(dir_.path() / "exe");
        fs::create_directories(dir_.path() / "settings");
        // The executable's folder comes first and the settings folder second; makePack creates its
        // packs in the second.
        set_pack_search_folders_for_test({dir_.path() / "exe", dir_.path() / "settings"});
        // The clock reads the member on each call, so adding to time is enough to make the next
        // frame later. The unit is nanoseconds.
        work.clock = [this] { return time; };
        frame();   // the first frame's start milestone
    }
    // Runs one frame and returns what it printed. GoogleTest allows one stdout capture at a time,
    // so this must not be called while a test has its own open; a stderr capture around it is
    // fine.
    std::string frame() {
        testing::internal::CaptureStdout();
        consoleos::renderer::OSTask task{};
        task.data_ptr = 0x80100000;
        work.run(task);
        return testing::internal::GetCapturedStdout();
    }
    void makePack(const std::string& name) { fs::create_directories(dir_.path() / "settings" / name); }

    kit::TempDir dir_;
    RecordingPort port;
    // Declared after port because it is built with a reference to it, and so it is also destroyed
    // first.
    FrameWork work{port};
    uint64_t time = 1'000'000'000;
};

// The toggle changes the state and leaves a request; the printing and reloading happen in the next
// frame. Hiding takes velmaran-art out of the loaded list, and hd-ui stays.
TEST_F(FrameWorkTest, F2HidesAndShowsTheRedrawnArt) {
    makePack("hd-ui");
    makePack("velmaran-art");
    settings::graphics().texture_packs = {"hd-ui", "velmaran-art"};
    toggle_redrawn_art();
    EXPECT_EQ(frame(), "Textures: on, redrawn art off\n");
    ASSERT_EQ(port.loads.size(), 1u);
    EXPECT_EQ(port.loads[0], (std::vector<fs::path>{dir_.path() / "settings" / "hd-ui"}));
    // Available means that the pack was found, not that it is shown, so it holds while the art is
    // hidden.
    EXPECT_TRUE(redrawn_art_available());
    EXPECT_EQ(frame(), "");   // the request was taken
    toggle_redrawn_art();
    EXPECT_EQ(frame(), "Textures: on, redrawn art on\n");
    ASSERT_EQ(port.loads.size(), 2u);
    // Both packs are in the second load, since a load replaces the whole list and naming just the
    // returning pack would drop hd-ui.
    EXPECT_EQ(port.loads[1].size(), 2u);

    // Not in the list: only the line, and nothing is reloaded.
    settings::graphics().texture_packs = {"hd-ui"};
    testing::internal::CaptureStdout();
    toggle_redrawn_art();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Redrawn art: velmaran-art isn't in settings.json's texture_packs\n");
    // The refused toggle leaves the switch where it was, so the art doesn't vanish if the pack is
    // listed again later.
    EXPECT_TRUE(redrawn_art_on());
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(port.loads.size(), 2u);
}

TEST_F(FrameWorkTest, TexturesOffLoadAnEmptyList) {
    makePack("velmaran-art");
    settings::graphics().texture_packs = {"velmaran-art"};
    // Building the list also records whether the redrawn art was found, which gives the flag a
    // true value to keep.
    build_texture_pack_list(true, false);
    EXPECT_TRUE(redrawn_art_available());
    settings::graphics().textures = false;
    request_texture_reload();
    EXPECT_EQ(frame(), "Textures: off (the game's own, as on the N64)\n");
    ASSERT_EQ(port.loads.size(), 1u);
    // Turning textures off still makes one load call, with nothing in it, because that is what
    // removes the packs in use.
    EXPECT_TRUE(port.loads[0].empty());
    EXPECT_TRUE(redrawn_art_available());   // keeps its last value
}

TEST_F(FrameWorkTest, AMissingPackIsReportedOnceAtStart) {
    makePack("hd-ui");
    settings::graphics().texture_packs = {"hd-ui", "velmaran"};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The last argument turns the reports on: a found pack is named on stdout, a missing one on
    // stderr with both folders searched. The missing pack is left out of the list, and the rest
    // still loads.
    const std::vector<fs::path> list = build_texture_pack_list(true, true);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(list, (std::vector<fs::path>{dir_.path() / "settings" / "hd-ui"}));
    EXPECT_EQ(out, "Texture pack: " + (dir_.path() / "settings" / "hd-ui").string() + "\n");
    EXPECT_EQ(err, "Texture pack \"velmaran\" not found in " + (dir_.path() / "settings").string() + " or " +
                       (dir_.path() / "exe").string() + " (skipped)\n");
    // Later reloads say nothing about it.
    request_texture_reload();
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A mark switches the picture to 4:3 in the frame that takes it, and each frame without one brings
// the wide picture nearer. The size of applied counts the switches, since the renderer settings
// are applied when the shape changes and not on every frame.
TEST_F(FrameWorkTest, MenusIn43ComeBackWideOnTheTenthFrameWithoutAMark) {
    settings::graphics().menus_4_3 = true;
    // A wide mode of its own is needed here, otherwise 4:3 and the normal picture would be the
    // same and nothing would switch.
    settings::graphics().aspect_mode = 1;
    mark_menu_frame();
    frame();
    ASSERT_EQ(port.applied, std::vector<bool>{true});
    EXPECT_EQ(port.aspects.back(), User::AspectRatio::Original);
    for (int i = 1; i <= 9; i++) frame();
    EXPECT_EQ(port.applied.size(), 1u);   // nine frames without a mark: still 4:3
    frame();
    ASSERT_EQ(port.applied.size(), 2u);
    EXPECT_EQ(port.aspects.back(), User::AspectRatio::Manual);

    // A mark every few frames keeps the 4:3 picture without applying again.
    for (int i = 0; i < 30; i++) {
        // Marks at 0, 4, 8 and so on leave at most three unmarked frames in a row, well short of
        // ten. The one extra apply is the switch to 4:3 at the first mark.
        if (i % 4 == 0) mark_menu_frame();
        frame();
    }
    EXPECT_EQ(port.applied.size(), 3u);
    EXPECT_TRUE(menus_4_3_override());
    // Turning the option off brings the wide picture back at once.
    settings::graphics().menus_4_3 = false;
    // This is just the second frame since the last mark at i = 28, so the return comes from the
    // option and not from the count of ten running out.
    frame();
    ASSERT_EQ(port.applied.size(), 4u);
    EXPECT_EQ(port.aspects.back(), User::AspectRatio::Manual);
    EXPECT_FALSE(menus_4_3_override());

    // With the game's own 4:3 picture nothing switches.
    settings::graphics().menus_4_3 = true;
    // The last apply count stays at 4 because the mark finds a picture that is already 4:3.
    settings::graphics().aspect_mode = 0;
    mark_menu_frame();
    frame();
    EXPECT_EQ(port.applied.size(), 4u);
}

// The rate is compared with the last one seen: 0 prints nothing, a new value prints one line, and
// a repeated value is silent. The second number is the fps_limit setting, not a measurement.
TEST_F(FrameWorkTest, DisplayLineWhenTheRateChanges) {
    settings::graphics().fps_limit = 120;
    port.rate = 0;
    EXPECT_EQ(frame(), "");
    port.rate = 60;
    EXPECT_EQ(frame(), "Display: 60 Hz as Prism reads it; frame rate 120 (0 unlimited)\n");
    EXPECT_EQ(frame(), "");
    port.rate = 144;
    EXPECT_EQ(frame(), "Display: 144 Hz as Prism reads it; frame rate 120 (0 unlimited)\n");
}

// The two requests are used up by the first frame, so the second adds no vsync or settings call,
// while the task is passed on in both.
TEST_F(FrameWorkTest, RequestsRowAndTaskEachFrame) {
    settings::graphics().vsync = false;
    request_vsync_update();
    request_renderer_config();
    // The row is a plain value rather than a request, and the frame hands it to the renderer.
    set_horizon_row(57);
    frame();
    EXPECT_EQ(port.vsync, std::vector<bool>{false});
    // A requested configuration is applied with discard set to true, like the switches to and from
    // the 4:3 menus.
    EXPECT_EQ(port.applied, std::vector<bool>{true});
    EXPECT_EQ(port.rows.back(), 57);
    frame();
    EXPECT_EQ(port.vsync.size(), 1u);
    EXPECT_EQ(port.applied.size(), 1u);
    EXPECT_EQ(port.tasks.size(), 3u);   // the set-up frame's too
    EXPECT_EQ(port.tasks.back(), 0x80100000u);
}

// Samples are at least 500'000'000 ns apart, counted from the frame in SetUp. After 0.4 s the
// value is still 0; 0.1 s more reaches the limit, and a mean of 16 ms gives 1000 / 16 = 62.5.
TEST_F(FrameWorkTest, ShownFrameRateIsSampledEveryHalfSecond) {
    port.frame_ms = 16.0;
    time += 400'000'000;
    frame();
    EXPECT_EQ(shown_fps(), 0.0f);
    time += 100'000'000;
    frame();
    EXPECT_EQ(shown_fps(), 62.5f);
    // A mean of 0 means there is nothing to divide by, so the shown rate must drop to 0 instead of
    // becoming infinite or keeping 62.5.
    port.frame_ms = 0.0;
    time += 500'000'000;
    frame();
    EXPECT_EQ(shown_fps(), 0.0f);
}

}  // namespace
