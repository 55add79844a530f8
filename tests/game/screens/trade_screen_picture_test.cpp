// A container's trade screen (the container's rows on the left, its status line with the gold
// that came with it) with the party's rows beside it and the quantity dialog over both, drawn
// by the built renderer to RAM, read back, written as a PNG and compared pixel by pixel with a
// model painted from what the widgets recorded at the places the screen and the dialog gave
// them.
#include "drawn_item_screens.h"
#include "gfx/gfx.h"
#include "game/screens/item_screens_fixture.h"
#include "picture.h"
#include "render_to_ram.h"

namespace kittest {
namespace {

class TradeScreenPictureTest : public DrawnItemScreens<ItemScreensTest> {
protected:
    TradeScreenPictureTest() { own_order_ = true; }
    void SetUp() override {
        DrawnItemScreens::SetUp();
        size_of(228, 150, 110);
        size_of(226, 160, 112);
        size_of(240, 40, 20);
        item_pictures({{0x0301, 700}, {0x0302, 701}, {0x1001, 702}});
        for (uint32_t t : {0x800D0738u, 0x800D0660u}) {
            plant_base_slots(t);
            plant_vtable(t, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update}, {8, fn::group_render}});
        }
        set_text(530, "gold %u");
        set_text(472, "put one");  // the name (capitals, under the dialog) left out
        set_text(474, "none");
        set_text(478, "%u");
        set_text(480, "all");
        for (uint32_t i = 0; i < 5; i++) kit::w8(0x800D0650 + i, std::array<uint8_t, 5>{5, 0, 0, 0, 0}[i]);
        heap_start_ = heap_used();
    }
    void place(uint32_t panel, int16_t x, int16_t y, int16_t right, int16_t bottom) {
        kit::call(game::WidgetSetPosition, panel, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        kit::w16(panel + game::mem::widget::clip_left, static_cast<uint16_t>(x));
        kit::w16(panel + game::mem::widget::clip_right, static_cast<uint16_t>(right));
        kit::w16(panel + game::mem::widget::clip_top, static_cast<uint16_t>(y - 10));  // rows at the very top edge fade
        kit::w16(panel + game::mem::widget::clip_bottom, static_cast<uint16_t>(bottom));
        for (uint32_t r : rows_of(panel)) kit::call(game::WidgetSetHeight, r, 28);
        kit::call(ifn::list_update, panel);
        kit::call(ifn::list_update, panel);
    }
    void model_panel(uint32_t panel) {
        model(panel);
        for (uint32_t r : rows_of(panel)) model(r);
        const uint32_t arrows = kit::r32(kit::r32(panel + 0x84) + game::mem::widget::class_data);
        model(kit::r32(arrows + 0));
        model(kit::r32(arrows + 4));
    }
};

TEST_F(TradeScreenPictureTest, ContainerRowsStatusLineAndQuantityDialog) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    party(1);
    const uint32_t mine = container({{item(0x1001, "HERB"), 7}});
    kit::w32(kit::r32(kParty) + 0x10, mine);
    const uint32_t chest = container({{item(0x0301, "AXE"), 1}, {item(0x0302, "BOW"), 2}});
    kit::w32(kStock, chest);
    kit::w16(kMerchant, 0xFFFF);
    kit::w32(0x800D9580, 125);
    const uint32_t right = kit::call(game::ItemListPanelInit, kit::call(game::operator_new, 156).u32(), mine, 0).u32();
    const uint32_t screen = kit::call(game::MerchantScreenInit, kit::call(game::operator_new, 0x98).u32(), right, 0xFFFF).u32();
    const uint32_t left = kit::r32(screen + 0x80);
    place(left, 20, 88, 157, 166);
    place(right, 170, 88, 310, 166);
    EXPECT_EQ(text_of(kit::r32(screen + 0x94)), "gold 125") << "the container's status line";
    // The dialog for the party's herb, without a price: none, 5, all (7). It lies over the
    // rows, whose names (capitals) are compared pixel by pixel but not required to show.
    const uint32_t dialog = kit::call(game::func_8003C424, kit::call(game::operator_new, 0x90).u32(), right, 0).u32();
    kit::call(game::WidgetListAppend, window_list_, dialog);
    // A still highlight in the options' own colour, so the model needs no pulse.
    const uint32_t options_data = kit::r32(kit::r32(dialog + 0x84) + game::mem::widget::class_data);
    const uint8_t still[4] = {200, 180, 100, 255};
    for (uint32_t i = 0; i < 4; i++) {
        kit::w8(options_data + game::mem::list_data::pulse_colours + 2 * i, still[i]);
        kit::w8(options_data + game::mem::list_data::pulse_colours + 2 * i + 1, still[i]);
        kit::w8(options_data + game::mem::list_data::highlight_colour + i, still[i]);
    }
    for (int i = 0; i < 6; i++) list_update();
    // The screen and the party's list as the party page shows them once faded in.
    kit::call(game::WidgetSetAlphaTree, screen, 255);
    kit::call(game::WidgetSetAlphaTree, right, 255);
    // No row highlighted: the highlight's pulse is the list panel's own, drawn elsewhere.
    for (uint32_t p : {left, right}) kit::w16(kit::r32(kit::r32(p + 0x80) + game::mem::widget::class_data) + game::mem::list_data::highlight, 0xFFFF);

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(fn::group_render, screen, end, 0, 0, kWidth, kHeight).u32();
    end = kit::call(ifn::list_render, right, end, 0, 0, kWidth, kHeight).u32();
    end = kit::call(game::WidgetListRender, window_list_, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0x00010001);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);

    // The screen's children in order; the left panel's rows and arrows after its own children.
    for (uint32_t c : kit::widget_children(screen)) {
        if (c == left) {
            model_panel(left);
        } else {
            model(c);
        }
    }
    model_panel(right);
    model(dialog);
    // The option list draws its entries from its array.
    const uint32_t data = kit::r32(kit::r32(dialog + 0x84) + game::mem::widget::class_data);
    std::vector<std::string> options;
    for (uint32_t i = 0; i < kit::r16(data + game::mem::list_data::count); i++) {
        const uint32_t o = kit::r32(kit::r32(data + game::mem::list_data::entries) + 4 * i);
        options.push_back(text_of(o));
        model(o);
    }
    EXPECT_EQ(options, (std::vector<std::string>{"none", "5", "all"}));
    model_.compare(picture);
    kit::call(game::WidgetListRemove, window_list_, dialog);
    kit::call(fn::group_destroy, dialog, 3);
    kit::call(fn::group_destroy, screen, 3);
    kit::call(ifn::list_destroy, right, 3);
}

}  // namespace
}  // namespace kittest
