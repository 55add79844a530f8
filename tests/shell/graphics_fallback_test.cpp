/*
 * Checks that a previous run's log which ends in a graphics memory failure lowers the graphics
 * settings by one step at the next start. Each test writes a log with previous_log, calls run to
 * apply the fallback, then looks at the returned step text, the live settings and the files on
 * disk. Settings carry over between calls within a test, so the expected steps depend on their
 * order. A log counts as new by its time stamp, which is why every written log gets a later one.
 */
#include <gtest/gtest.h>

#include "saves/saves.h"
#include "graphics_fallback.h"
#include "settings.h"
#include "kit.h"

namespace {
namespace fs = std::filesystem;
namespace settings = morva::settings;

class GraphicsFallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are process-wide, so they are dropped and loaded again from this test's own
        // empty directory; without that the steps would start from what an earlier test had
        // lowered.
        settings::reset_for_test();
        settings::load(dir.path());
        fs::create_directories(logs());
        morva::show_toast("", 0);
    }
    fs::path logs() const { return dir / "logs"; }
    void previous_log(const std::string& text) {
        kit::write_file(logs() / "previous-run.log", text);
        // A new run's log: make sure its stamp changes even within one clock tick.
        fs::last_write_time(logs() / "previous-run.log", fs::file_time_type::clock::now() + std::chrono::seconds(++tick));
    }
    // Returns the step that was taken, or an empty string when nothing was lowered. Standard
    // output is captured only to keep it out of the test log.
    std::string run() {
        testing::internal::CaptureStdout();
        const std::string text = morva::apply_graphics_fallback(logs());
        testing::internal::GetCapturedStdout();
        return text;
    }
    kit::TempDir dir;
    int tick = 0;
    const std::string oom = "vmaCreateImage failed with error code 0xFFFFFFFE\n";
};

TEST_F(GraphicsFallbackTest, EachRunOutOfMemoryLowersOneMoreStep) {
    const char* steps[] = {"anti-aliasing turned off", "picture now 720 lines", "picture now 480 lines",
                           "new textures turned off", "nothing left to turn down"};
    for (const char* step : steps) {
        previous_log("start\n" + oom);
        EXPECT_EQ(run(), step);
        // Each step is told on the screen for the first 15 seconds of the run.
        const auto notice = morva::current_notice();
        ASSERT_TRUE(notice.has_value()) << step;
        EXPECT_EQ(notice->text, std::string("Graphics memory ran out: ") + step);
        // The window is one second wide because some time passes between raising the notice and
        // reading it.
        EXPECT_GT(notice->ns_left, 14'000'000'000);
        EXPECT_LE(notice->ns_left, 15'000'000'000);
    }
    EXPECT_EQ(settings::graphics().msaa, 0);
    EXPECT_EQ(settings::graphics().supersampling, 1);
    EXPECT_EQ(settings::graphics().render_height, 480);
    EXPECT_FALSE(settings::graphics().textures);
    // The file is checked as well as the live values, since a step that was not saved would be
    // lost at the next start.
    const std::string saved = kit::read_file(dir / "settings.json");
    EXPECT_NE(saved.find("\"render_height\": 480"), std::string::npos);
    EXPECT_NE(saved.find("\"textures\": false"), std::string::npos);
}

TEST_F(GraphicsFallbackTest, TheSameLogIsHandledOnceAndOtherLogsChangeNothing) {
    previous_log(oom);
    EXPECT_EQ(run(), "anti-aliasing turned off");
    EXPECT_EQ(run(), "") << "an unchanged log is not read again";
    previous_log("vmaCreateBuffer failed with error code 0xFFFFFFFE\n");
    // 600 is already below the 720 step, so that step is passed over and the picture goes straight
    // to 480 instead of up.
    settings::graphics().render_height = 600;
    EXPECT_EQ(run(), "picture now 480 lines");
    // The same failure with another error code is not taken for running out of memory.
    previous_log("all fine\nvmaCreateImage failed with error code 0x1\n");
    EXPECT_EQ(run(), "");
    fs::remove(logs() / "previous-run.log");
    EXPECT_EQ(run(), "");
    EXPECT_TRUE(fs::exists(logs() / "graphics-fallback.txt"));
}

}  // namespace
