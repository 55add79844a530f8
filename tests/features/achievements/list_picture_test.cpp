// A page of the achievements list drawn through the real renderer to RAM: its medals (earned,
// locked, a heading row without one) and the progress bar, compared with the layout: pictures
// only inside their boxes, the bar's fill over its share of the track.
#include "ach_fixture.h"
#include "overlay/overlay.h"
#include "picture.h"
#include "render_to_ram.h"

namespace {

using namespace achtest;

constexpr uint32_t kColour = 0x80600000, kFrameList = 0x80500000, kList = 0x80510000;
constexpr uint16_t kFill = 0x0843;
constexpr float kX = 20, kTop = 20;
constexpr float kBarX = 40, kBarY = 200, kBarW = 200, kBarH = 8;

class AchListPicture : public AchTest {};

TEST_F(AchListPicture, MedalsAndBarWhereTheLayoutPutsThem) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::w32(0x800D8068, 320);
    kit::w32(0x800D806C, 240);
    morva::reset_ui_art_upload();
    morva::upload_ui_art(kit::rdram());
    std::vector<ach::AchievementRow> rows;
    const ach::UnlockedMap map = {{"story_spirit", "2026-03-01 18:45"}, {"boss_oblund", "2026-03-02 10:00"}};
    ach::achievement_rows(rows, map, 0);
    // A page of the first six rows: the story heading, story_spirit (earned), four hidden rows.
    uint32_t c = ach::draw_achievement_medal_pass(kit::rdram(), kList, rows, map, 2, 0, 6, kX, kTop, 255);
    c = ach::draw_achievement_bar(kit::rdram(), c, kBarX, kBarY, kBarW, kBarH, 0.5f, 0xFFFFFF, 0x404040, 255);
    const testkit::RamPicture picture =
        testkit::drawListToRam(kit::rdram(), kList, c, testkit::filledFrame(kColour, kFrameList, kFill));
    ASSERT_EQ(picture.width, 320u);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 3, true);

    auto drawn = [&](uint32_t x, uint32_t y) { return (picture.word(x, y) & 0xFFFE) != (kFill & 0xFFFE); };
    auto any_in = [&](float x0, float y0, float x1, float y1) {
        for (uint32_t y = static_cast<uint32_t>(y0); y < static_cast<uint32_t>(y1); y++)
            for (uint32_t x = static_cast<uint32_t>(x0); x < static_cast<uint32_t>(x1); x++)
                if (drawn(x, y)) return true;
        return false;
    };
    // Medal boxes: 9 x 9 pixels at (kX, kTop + 9.6 i - 0.8); row 0 is a heading.
    const float medal = 20 * 0.45f;
    EXPECT_FALSE(any_in(kX, kTop, kX + medal, kTop + 9.6f - 1)) << "the heading row has no medal";
    for (int i = 1; i < 6; i++) {
        const float top = kTop + 9.6f * i - 0.8f;
        EXPECT_TRUE(any_in(kX, top, kX + medal, top + medal)) << "row " << i;
    }
    // Nothing outside the medal column above the bar, nor left of it.
    EXPECT_FALSE(any_in(kX + medal + 2, 0, 320, kBarY - 2));
    EXPECT_FALSE(any_in(0, 0, kX - 1, 240));
    // The bar: the track all along, the fill over the first half, a different colour.
    const uint32_t mid_y = static_cast<uint32_t>(kBarY + kBarH / 2);
    const uint32_t fill_px = picture.word(static_cast<uint32_t>(kBarX + kBarW / 4), mid_y);
    const uint32_t track_px = picture.word(static_cast<uint32_t>(kBarX + 3 * kBarW / 4), mid_y);
    EXPECT_TRUE(drawn(static_cast<uint32_t>(kBarX + 3 * kBarW / 4), mid_y));
    EXPECT_NE(fill_px, track_px);
    EXPECT_FALSE(any_in(kBarX + kBarW + 2, kBarY, 320, kBarY + kBarH));
    EXPECT_FALSE(any_in(0, kBarY + kBarH + 2, 320, 240));
}

}  // namespace
