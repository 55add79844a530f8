// A page message box with three choices and a text pop-up over it, drawn through the window
// list by the built renderer (rendered to RAM on the test program's Vulkan device, validation
// layers on), read back, written as a PNG and compared pixel by pixel with a model painted
// from what the widgets recorded: the box's backdrop picture, the frame pieces of the pop-up
// at their places and sizes (white pictures tinted black), and the glyph cells of every text
// (each pixel there either the text's colour or what lies beneath, glyphs starting at the
// text's x).
#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "picture.h"
#include "render_to_ram.h"
#include "game/screens/screens_kit_fixture.h"
#include "memory/memory.h"

namespace kittest {
namespace {

constexpr uint32_t kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | 1);
}
constexpr uint16_t kBackdrop = rgba5551(28, 26, 20);  // the page's parchment
constexpr uint16_t kWhite = 0xFFFF;

using picturetest::colour_of_texel;

class BoxesPictureTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
        // The font's sheet: every cell white and opaque, so a glyph is a solid block.
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, pixels(kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C), kWhite));
        kit::write_string(game::mem::page_text, "hello");
        size_of(0x3606, kWidth, kHeight);
    }
    uint32_t pixels(uint32_t w, uint32_t h, uint16_t colour) { return gfxtest::plant_pixels(next_pixels_, w, h, colour); }
    // Every picture white but the page's backdrop.
    uint32_t picture(uint16_t id) override {
        const auto it = sizes_.find(id);
        const auto [w, h] = it != sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = image_item(2, w, h, pixels(w, h, id == 0x3606 ? kBackdrop : kWhite));
        pictures_[item] = id;
        return item;
    }
    uint32_t label(const char* text) {
        return kit::call(game::TextLabelInit, new_widget(), kit::alloc_string(text), 16).u32();
    }

    // A text's glyph cells, 8 rows high, in its colour.
    void text(uint32_t w) {
        const int x = kit::rs16(w + game::mem::widget::x), y = kit::rs16(w + game::mem::widget::y);
        const int width = static_cast<int>(w::call_virtual(kit::rdram(), &kit::last_context(), w, w::slot_get_width) & 0xFFFF);
        model_.text(x, y, x + width, y + 8, {{float(kit::r8(w + game::mem::widget::red)), float(kit::r8(w + game::mem::widget::green)), float(kit::r8(w + game::mem::widget::blue))}},
                    60);
    }

    picturetest::PictureModel model_{kWidth, kHeight, picturetest::kBlack};
    uint32_t next_pixels_ = kPixels;
};

TEST_F(BoxesPictureTest, PopupOverAThreeChoiceBox) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t b = box(4);
    kit::call(game::MessageBoxBuildWindow, b, 1);
    const uint32_t window = kit::r32(b + 0x04);
    const uint32_t p = kit::r32(window + game::mem::widget::class_data);
    const uint32_t list = kit::r32(p + 0x28), page_label = kit::r32(p + 0x20);
    std::vector<uint32_t> choices;
    for (const char* t : {"abc", "de", "fghi"}) {
        choices.push_back(label(t));
        kit::call(game::ListAppend, list, choices.back());
    }
    kit::call(game::WidgetListAppend, window_list_, window);
    const uint32_t popup =
        kit::call(game::FinishTextWidget, kit::alloc_string("jklmn"), 60, 10, 255, 255, 255, 255, 0, 0, 0, 255, 1).u32();
    for (int i = 0; i < 6; i++) list_update();
    ASSERT_EQ(kit::r8(popup + game::mem::widget::state), 3);

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(game::WidgetListRender, window_list_, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0x00010001);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);

    // The model from the places the widgets recorded.
    model_.paint(kit::widget_tree(kit::r32(p + 0x0C)).front(), colour_of_texel(kBackdrop));
    text(page_label);
    for (uint32_t c : choices) text(c);
    for (const kit::WidgetNode& n : kit::widget_tree(popup))
        if (n.image != 0) model_.paint(n, colour_of_texel(kWhite));
    text(kit::widget_children(popup).at(1));
    EXPECT_EQ(kit::rs16(choices[1] + game::mem::widget::y), 55 + 8 + 4) << "choices 8 high, 4 apart";
    model_.compare(picture);
    kit::call(game::WidgetListRemove, window_list_, popup);
    kit::call(fn::group_destroy, popup, 3);
    kit::call(game::MessageBoxClose, b);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
