// A character screen's skill page (on the training screen, kind 5: rows with their pictures,
// names, ranks and level differences) under the party selector (three portraits, the shown
// member's name and its badges), drawn by the built renderer to RAM on the test program's Vulkan
// device (validation layers on), read back, written as a PNG and compared pixel by pixel with a
// model painted from what the widgets recorded: every picture at its place and size cut to its
// clip, and the glyph cells of every text.
#include "character_pages_fixture.h"
#include "drawn_item_screens.h"
#include "gfx/gfx.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"

namespace kittest {
namespace {

constexpr uint32_t kSkillsVtable = 0x800CFF50;

class CharacterPagesPictureTest : public DrawnItemScreens<CharacterPagesTest> {
protected:
    void SetUp() override {
        DrawnItemScreens::SetUp();
        plant_base_slots(kSkillsVtable);
        plant_vtable(kSkillsVtable, {{1, 0x80037880}, {2, kfn::list_panel_kind}, {5, 0x800378E4},
                                     {8, kfn::children_render}, {11, kfn::list_panel_up}, {12, kfn::list_panel_down}});
        size_of(236, 40, 10);
        // Letters only, of the first sixteen: the fixture font has no others.
        kit::write_string(0x800CFE18, "ck");
        kit::write_string(0x800CFE1C, "lo");
        kit::write_string(0x800CFE24, "hi");
        for (uint16_t id : {300 + 0x100, 300 + 0x101, 300 + 0x102}) size_of(id, 40, 40);
        heap_start_ = heap_used();
    }
};

TEST_F(CharacterPagesPictureTest, SkillPageUnderThePartySelector) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const auto m = members(3);
    kit::w8(kShown, 1);
    kit::w8(pg::kind, 5);
    rank_ = {{0x0002, 3}, {0x0005, 1}, {0x0103, 2}};
    level_ = {{0x0002, 5}, {0x0005, 1}, {0x0103, 1}};
    skill_pictures_ = {{2, 410}, {5, 411}};
    hands_pictures_ = {{1, 420}};
    school_pictures_ = {{0, 421}};
    const uint32_t selector = kit::call(game::func_8003AD50, new_widget(200), kit::r32(kParty), 3, 1).u32();
    kit::call(game::func_8003BA60, selector);
    const uint32_t page = kit::call(game::SkillsPanelInit, new_widget(144), 0).u32();
    kit::call(game::WidgetSetPosition, page, 20, 90);
    ASSERT_EQ(rows_of(page).size(), 3u);
    // The list's own layout needs the cartridge's row heights: the rows are placed one under
    // another here and lay their parts out themselves.
    const auto rows = rows_of(page);
    for (uint32_t k = 0; k < rows.size(); k++) {
        kit::call(game::WidgetSetPosition, rows[k], 20, 100 + 14 * k);
        kit::call(game::WidgetSetClip, rows[k], 0, 0, kWidth, kHeight);
        kit::call(kit::r32(kit::r32(rows[k] + game::mem::widget::vtable) + 8 * 5 + 4), rows[k]);
    }
    EXPECT_EQ(pos(kit::r32(rows[0] + 0x84)), (std::pair<int16_t, int16_t>{99, 100}));
    EXPECT_EQ(pos(kit::r32(selector + 0x80 + 4)), (std::pair<int16_t, int16_t>{22, 26}));

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(fn::group_render, selector, end, 0, 0, kWidth, kHeight).u32();
    for (uint32_t r : rows) end = kit::call(fn::render_children, r, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0x00010001);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    model(selector);
    for (uint32_t r : rows) model(r);
    model_.compare(picture);
    destroy_widget(selector);
    destroy_widget(page);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
