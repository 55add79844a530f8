// An item list panel of three rows with an item details window over it, drawn by the built
// renderer to RAM on the test program's Vulkan device (validation layers on), read back,
// written as a PNG and compared pixel by pixel with a model painted from what the widgets
// recorded: every picture at its place and size cut to its clip (white pictures tinted by the
// widget's colour), and the glyph cells of every text (each pixel there either the text's
// colour or what lies beneath, glyphs starting at the text's x).
#include "gfx/gfx.h"
#include "game/screens/item_screens_fixture.h"
#include "drawn_item_screens.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"

namespace kittest {
namespace {


class ItemScreensPictureTest : public DrawnItemScreens<ItemScreensTest> {
protected:
    void SetUp() override {
        DrawnItemScreens::SetUp();
        size_of(228, 150, 120);
        size_of(226, 160, 124);
        item_pictures({{0x0105, 700}, {0x0106, 701}, {0x0A01, 702}});
        heap_start_ = heap_used();
    }

};

TEST_F(ItemScreensPictureTest, PanelWithADetailsWindowOverIt) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const auto members = party(1);
    carry(members[0], item(0x0105, "abcde"), {}, {item(0x0106, "fgh")});
    blocks_[0xB1FCEC70] = {"ijk lmn"};
    kit::w16(0x800CF7A0, 0x0105);
    const uint32_t panel =
        kit::call(game::ItemListPanelInit, kit::call(game::operator_new, 156).u32(), container({{item(0x0A01, "op"), 3}}), 0).u32();
    kit::call(game::WidgetSetPosition, panel, 175, 120);
    kit::w16(panel + game::mem::widget::clip_left, 170);
    kit::w16(panel + game::mem::widget::clip_right, 315);
    kit::w16(panel + game::mem::widget::clip_top, 110);
    kit::w16(panel + game::mem::widget::clip_bottom, 200);
    // Rows 28 high, the height their clip test takes (the row class's height is the cartridge's).
    for (uint32_t r : rows_of(panel)) kit::call(game::WidgetSetHeight, r, 28);
    kit::call(ifn::list_update, panel);
    kit::call(ifn::list_update, panel);
    kit::call(ifn::list_details, panel);
    ASSERT_EQ(windows().size(), 1u);
    const uint32_t window = windows()[0];
    for (int i = 0; i < 6; i++) list_update();
    ASSERT_EQ(kit::r8(window + game::mem::widget::state), 3);

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(ifn::list_render, panel, end, 0, 0, kWidth, kHeight).u32();
    end = kit::call(game::WidgetListRender, window_list_, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0x00010001);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);

    // The panel's rows are drawn from its row array, after the panel's own children.
    model(panel);
    for (uint32_t r : rows_of(panel)) model(r);
    // The arrow pair draws its two arrows, kept in its class data.
    const uint32_t arrows = kit::r32(kit::r32(panel + 0x84) + game::mem::widget::class_data);
    model(kit::r32(arrows + 0));
    model(kit::r32(arrows + 4));
    ASSERT_EQ(rows_of(panel).size(), 3u);
    model(window);
    EXPECT_EQ(texts_of(window), (std::vector<std::string>{"abcde", "ijk lmn"}));
    model_.compare(picture);
    kit::call(game::WidgetListRemove, window_list_, window);
    kit::call(ifn::details_destroy, window, 3);
    kit::call(ifn::list_destroy, panel, 3);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
