// A detail card with three rows and the training stat table drawn through the real renderer to
// RAM with the built-in pictures, compared with a model of the tiles, the marks and the boxes
// at their page positions (texts are left out: no font is planted).
#include <cmath>
#include <vector>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "menus_picture_fixture.h"
#include "overlay/overlay.h"
#include "recorder.h"

namespace card_picture_test {
namespace {

using namespace mhtest;

struct Box {
    float x0, y0, x1, y1;
};

class MenuCardPicture : public MenusPictureTest {
protected:
    void SetUp() override {
        MenusPictureTest::SetUp();
        mh::menu_page() = {0, 0, 1, 1, 255};
        morva::upload_ui_art(kit::rdram());
        morva::front_end::set_ui_art_table(morva::overlay_ui_art_table());
    }
    void TearDown() override {
        morva::front_end::set_ui_art_table({});
        MenusPictureTest::TearDown();
    }
    // A character screen whose attributes list holds six entries, noted as the game builds it.
    void plant_stat_screen() {
        const uint32_t screen = put(0xB0), panel = put(0xA0), list = put(0x50), data = put(0x30), array = put(24);
        kit::w32(screen + 0xA0, panel);
        kit::w32(panel + 0x80, list);
        kit::w32(list + 0x40, data);
        kit::w32(data + 0x18, array);
        kit::w16(data + 0x20, 6);
        for (uint32_t i = 0; i < 6; i++) kit::w32(array + 4 * i, put(0x90));
        recomp_context c{};
        c.gpr[19] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(screen)));
        morva::morva_note_panel_screen(kit::rdram(), &c);
    }
};

TEST_F(MenuCardPicture, TilesMarksAndBoxesWhereThePagePutsThem) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::Recorder rec;
    rec.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
    plant_stat_screen();
    mh::stat_table().active = true;
    mh::stat_table().row = 2;
    mh::menu_detail_lines() = {{"XP cost", "12"}};
    uint32_t c = mh::draw_detail_card(kit::rdram(), &ctx_, kList, "Title", "Sub", "Body", {{"Gold cost", "5"}, {"Stamina", "3"}});
    c = mh::draw_stat_table(kit::rdram(), &ctx_, c, 255);
    const testkit::RamPicture picture = render(c, 3);
    ASSERT_EQ(picture.width, 320u);

    // The model: the card (20,72)-(152,210) of nine tiles; the coin mark of the row at 177 and
    // the experience mark of the row at 195, each (136, y - 3)-(144, y + 5); six boxes from
    // x 161.25 + 22.5 i, y 98.6 to 119.6, corners rounded to pixels.
    std::vector<Box> model = {{20, 72, 152, 210}, {136, 174, 144, 182}, {136, 192, 144, 200}};
    for (int i = 0; i < 6; i++) {
        const float left = std::round(161.25f + 22.5f * static_cast<float>(i));
        model.push_back({left, 99, std::round(183.25f + 22.5f * static_cast<float>(i)), 120});
    }
    auto drawn = [&](uint32_t x, uint32_t y) { return MenusPictureTest::drawn(picture, x, y); };
    auto in_model = [&](uint32_t x, uint32_t y) {
        for (const Box& b : model)
            if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return true;
        return false;
    };
    int outside = 0;
    for (uint32_t y = 0; y < 240; y++)
        for (uint32_t x = 0; x < 320; x++)
            if (drawn(x, y) && !in_model(x, y)) outside++;
    EXPECT_EQ(outside, 0) << "pixels drawn outside the tiles, marks and boxes";
    // Every tile, mark and box shows something.
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t col = 0; col < 3; col++) {
            bool any = false;
            for (uint32_t y = 72 + 46 * r; y < 72 + 46 * (r + 1) && !any; y++)
                for (uint32_t x = 20 + 44 * col; x < 20 + 44 * (col + 1) && !any; x++) any = drawn(x, y);
            EXPECT_TRUE(any) << "tile " << col << "," << r;
        }
    for (std::size_t k = 1; k < model.size(); k++) {
        bool any = false;
        for (uint32_t y = static_cast<uint32_t>(model[k].y0); y < model[k].y1 && !any; y++)
            for (uint32_t x = static_cast<uint32_t>(model[k].x0); x < model[k].x1 && !any; x++) any = drawn(x, y);
        EXPECT_TRUE(any) << "mark or box " << k;
    }
    // No mark beside the middle row (its label is "Stamina").
    bool middle = false;
    for (uint32_t y = 183; y < 191; y++)
        for (uint32_t x = 153; x < 160; x++) middle = middle || drawn(x, y);
    EXPECT_FALSE(middle);
}

}  // namespace
}  // namespace card_picture_test
