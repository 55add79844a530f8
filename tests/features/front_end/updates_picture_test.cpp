// The updates screen while downloading and the title achievements screen, drawn to RAM by the
// test kit's renderer and written as PNGs: the panel's body (planted white), the texts as
// glyph blocks of their colour, the download's bar, compared with a model of panel, lines and
// bar at the screens' positions over a black frame.
#include <cmath>

#include "game/screen_picture_model.h"
#include "achievements/achievements.h"
#include "screen_picture_fixture.h"
#include "overlay/overlay.h"
#include "render_to_ram.h"
#include "updater/updater.h"

namespace fetest {
namespace updates_pictures {

updater::UpdateStatus g_status;

class FrontEndPictureTest : public ScreenPictureTest {
protected:
    picturetest::PictureModel model{320, 240, picturetest::kBlack};

    void SetUp() override {
        ScreenPictureTest::SetUp();
        morva::achievements::reset_achievements();
        g_status = {};
        morva::FrontEndServices s = script_services();
        s.updater.update_status = [](updater::UpdateStatus& out) { out = g_status; };
        morva::set_front_end_services(s);
        g_art["tp_body"] = {0, 32, 32};
        g_art["ver_mark"] = {1, 10, 12};
    }
    void TearDown() override {
        morva::achievements::reset_achievements();
        ScreenPictureTest::TearDown();
    }

    static int advance(float scale) { return std::max(1, static_cast<int>(std::roundf(4.0f * scale + 0.3f))); }
    // A text's glyph blocks as the kit places them: left, right-aligned or centred at x.
    void text(const std::string& s, float x, float y, float scale, uint32_t rgb, char align = 'l') {
        const int adv = advance(scale), n = static_cast<int>(s.size());
        const float width = static_cast<float>(adv * n);
        const float left = align == 'r' ? x - width : align == 'c' ? x - width / 2.0f : x;
        const int x0 = static_cast<int>(std::roundf(left)), y0 = static_cast<int>(std::nearbyintf(y));
        model.text(x0, y0, x0 + adv * (n - 1) + 4, y0 + 6,
                   {{float(rgb >> 16 & 0xFF), float(rgb >> 8 & 0xFF), float(rgb & 0xFF)}}, static_cast<uint32_t>(adv * n * 3));
    }
    // The panel's body from (left, top) to (right, bottom): white, its top edge on a fraction.
    void body(int left, int top, int right, int bottom) {
        model.paint(left, top + 1, right, bottom, {{255, 255, 255}}, 1.0f);
        model.ignore(left, top, right, top + 1);
    }
};

TEST_F(FrontEndPictureTest, UpdatesScreenWhileDownloading) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    g_status.state = updater::downloading;
    g_status.running_version = "1.1.0";
    g_status.new_version = "1.2.0";
    g_status.release_notes = "First note\nSecond note";
    g_status.bytes_done = 1572864;
    g_status.bytes_total = 3145728;
    g_status.files_done = 2;
    g_status.files_total = 5;
    fe::open_title_updates();
    uint32_t end = kStart;
    for (int i = 0; i < 6; i++) end = fe::draw_updates_screen(rdram(), ctx(), kStart);
    ASSERT_EQ(fe::updates_screen().alpha, 255);
    const testkit::RamPicture picture = picturetest::draw_to_ram(kStart, end, 0x00010001);

    body(43, 51, 277, 187);  // (40, 20)-(280, 200) less the rims
    text("Updates", 160, 33, 0.9f, 0xE8C060, 'c');
    text("Downloading 1.2.0: 1.5 MB of 3.0 MB (2 of 5 files)", 54, 54, 0.6f, 0xF2E6C8);
    text("First note", 54, 67, 0.55f, 0xBCB4A0);
    text("Second note", 54, 75.8f, 0.55f, 0xBCB4A0);
    // The bar above the items (items_top 152.2): its ground at 0.8 over the panel, half filled.
    model.paint(54, 143, 266, 147, {{0x3C, 0x34, 0x28}}, 204.0f / 255.0f);
    model.paint(54, 143, 160, 147, {{0xE8, 0xC0, 0x60}}, 1.0f);
    const uint32_t hl = pulse(fe::updates_screen().frame_count);
    text("Stop the download", 54, 152.2f, 0.6f, hl);
    text("Check at start", 54, 161.8f, 0.6f, 0xF2E6C8);
    text("On", 266, 161.8f, 0.6f, 0xF2E6C8, 'r');
    text("Test builds too", 54, 171.4f, 0.6f, 0xF2E6C8);
    text("Off", 266, 171.4f, 0.6f, 0xF2E6C8, 'r');
    text("A: choose   B: back", 160, 190, 0.55f, 0xF2E6C8, 'c');
    model.compare(picture);
}

TEST_F(FrontEndPictureTest, TitleAchievementsVariants) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    g_script.variant = 1;
    fe::open_title_achievements();
    uint32_t end = kStart;
    for (int i = 0; i < 6; i++) end = fe::draw_title_achievements(rdram(), ctx(), kStart);
    ASSERT_EQ(fe::achievements_screen().fade, 255);
    const testkit::RamPicture picture = picturetest::draw_to_ram(kStart, end, 0x00010001);

    body(43, 51, 277, 181);  // (40, 20)-(280, 194) less the rims
    const char* names[] = {"Original", "Morva Patch", "Morva Plus", "Vantor Edition"};
    const uint32_t hl = pulse(fe::achievements_screen().frame);
    for (int i = 0; i < 4; i++) {
        const float y = 59.0f + 27.0f * static_cast<float>(i);
        if (i == 1) model.paint(47, static_cast<int>(y) - 1, 57, static_cast<int>(y) + 11, {{255, 255, 255}}, 1.0f);
        // The bar is the built-in picture's (its placeholder pixels are not the test's).
        model.ignore(61, static_cast<int>(y) + 11, 263, static_cast<int>(y) + 17);
        const std::string name = names[i];
        text(name, 62, y, 0.8f, i == 1 ? hl : 0xF2E6C8);
        if (i == 1) text("playing", 70.0f + static_cast<float>(4 * name.size()), y + 2.0f, 0.5f, 0xE8C060);
        const uint64_t both = morva::achievements::count_achievements({}, static_cast<uint32_t>(i));
        text("0 / " + std::to_string(both >> 32), 262, y, 0.8f, 0xE8C060, 'r');
    }
    text("A: open   B: back", 160, 167, 0.55f, 0xC8BFA8, 'c');
    model.compare(picture);
}

}  // namespace updates_pictures
}  // namespace fetest
