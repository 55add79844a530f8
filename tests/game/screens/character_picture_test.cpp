// A training page (screen kind 4): the character screen showing the member's skills and the
// training screen with the trainer's skills, its frame pictures and its three lines, drawn by
// the built renderer to RAM on the test program's Vulkan device (validation layers on), read
// back, written as a PNG and compared pixel by pixel with a model painted from what the widgets
// recorded: every picture at its place and size cut to its clip, and the glyph cells of every
// text (each pixel there either the text's colour or what lies beneath, glyphs starting at the
// text's x).
#include "character_screens_fixture.h"
#include "drawn_item_screens.h"
#include "gfx/gfx.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"

namespace kittest {
namespace {


class CharacterPictureTest : public DrawnItemScreens<CharacterScreensTest> {
protected:
    void SetUp() override {
        DrawnItemScreens::SetUp();
        // The frame pictures kept clear of the rows: the glyph check reads texts on black.
        size_of(228, 150, 20);
        size_of(226, 160, 22);
        size_of(239, 60, 12);
        size_of(236, 40, 10);
        heap_start_ = heap_used();
    }

    void model_panel(uint32_t panel);

};

// A panel's own pictures, then its rows (drawn from the row array), then the arrow pair's two.
void CharacterPictureTest::model_panel(uint32_t panel) {
    model(panel);
    for (uint32_t r : rows_of(panel)) model(r);
    const uint32_t pair = kit::r32(panel + 0x84);
    if (pair == 0) return;
    const uint32_t arrows = kit::r32(pair + game::mem::widget::class_data);
    model(kit::r32(arrows + 0));
    model(kit::r32(arrows + 4));
}

TEST_F(CharacterPictureTest, TrainingPageOfSkills) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const auto m = members(1, 900, 500);
    kit::w8(kShown, 0);
    kit::w8(kKind, 4);
    const uint32_t trainer = kit::call(game::operator_new, 16).u32();
    kit::w32(kTrainerSkills, trainer);
    skills_[trainer].rank = {{2, 5}, {7, 3}, {256 + 1, 4}};
    skills_[kit::r32(m[0] + 0x1C)].rank = {{2, 1}, {7, 2}};
    skills_[kit::r32(m[0] + 0x1C)].experience = {{2, 100}, {7, 200}};
    kit::wf32(0x800CFF00, 1.0f);
    kit::w32(kTrainerSpells, 0);
    set_text(494, "cost %d");
    set_text(495, "left %d");
    set_text(520, "gold %d");
    const uint32_t owner = character_screen(4, 1);
    const uint32_t training = kit::call(game::TrainingScreenInit, new_widget(184), owner, 1).u32();
    kit::call(game::TrainingScreenSyncOwner, training);
    for (uint32_t root : {owner, training}) kit::call(kit::r32(kit::r32(root + game::mem::widget::vtable) + 8 * 5 + 4), root);

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(cfn::alt_render, owner, end, 0, 0, kWidth, kHeight).u32();
    end = kit::call(cfn::alt_render, training, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0x00010001);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);

    model_panel(kit::r32(owner + 0x7C + 4));
    for (uint32_t c : kit::widget_children(training)) {
        if (c == kit::r32(training + 0x88) || c == kit::r32(training + 0x8C)) {
            model_panel(c);
        } else {
            model(c);
        }
    }
    EXPECT_EQ(text_of(kit::r32(training + 0xA8)), "cost 100");
    EXPECT_EQ(text_of(kit::r32(training + 0xB0)), "left 900");
    model_.compare(picture);
    kit::call(cfn::tr_destroy, training, 3);
    destroy(owner);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
