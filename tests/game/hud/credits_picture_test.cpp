// The end credits in the middle of their scroll, drawn through the built renderer (rendered to
// RAM on the test program's Vulkan device, validation layers on), read back, written as a PNG
// and compared pixel by pixel with a model of the recorded glyph cells: every text box of the
// screen at its recorded place, with its colour at its alpha over the cleared frame (the faded
// sections at alpha 0 show nothing), each pixel there either the text's blended colour or the
// frame beneath, and every visible text showing its glyphs from its x.
#include <string>

#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "credits_fixture.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "picture.h"
#include "render_to_ram.h"
#include "widget_tree.h"
#include "memory/memory.h"

namespace kittest {
namespace {

constexpr uint32_t kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;

class CreditsPictureTest : public CreditsTest {
protected:
    void SetUp() override {
        CreditsTest::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
        // The font's sheet: every cell white and opaque, so a glyph is a solid block.
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        uint32_t next = kPixels;
        kit::w32(sheet + 0x14, gfxtest::plant_pixels(next, kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C), 0xFFFF));
        // Credit lines of small letters, 3 to 9 of them.
        for (uint32_t i = 0; i < 133; i++) {
            std::string t;
            for (uint32_t c = 0; c < 3 + i % 7; c++) t += static_cast<char>('a' + (i + c) % 26);
            const uint32_t a = kit::call(game::operator_new, static_cast<uint32_t>(t.size()) + 1).u32();
            kit::write_string(a, t);
            kit::w32(texts_ + 4 * i, a);
        }
    }
};

TEST_F(CreditsPictureTest, MidScroll) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::wf32(kStepsF, 8.0f);
    kit::wf32(kHold, 0.0f);
    const uint32_t s = make();
    for (int i = 0; i < 200 && state(s) != 2; i++) update(s);
    ASSERT_EQ(state(s), 2);
    // On until the next section has risen 60 pixels while the first scrolling one is still
    // on the screen.
    const auto secs = sections(s);
    for (int i = 0; i < 4000 && kit::rs16(secs[4] + game::mem::widget::y) > 180; i++) update(s);
    ASSERT_EQ(kit::rs16(secs[4] + game::mem::widget::y), 180);
    ASSERT_GT(bottom(secs[3]), 0);
    ASSERT_EQ(state(s), 2);

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(game::WidgetThunkB, s, end, 0, 0, kWidth, kHeight).u32();
    const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0x00010001);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);

    // The model: the glyph cells of every text box of the tree, 8 rows high, at its alpha over
    // the cleared frame. Those faded, off the screen, or of letters the test font has no glyph
    // for show nothing to check.
    picturetest::PictureModel model(kWidth, kHeight, picturetest::kBlack);
    int visible = 0;
    for (const kit::WidgetNode& n : kit::widget_tree(s)) {
        if (n.address == s) continue;
        const int width = static_cast<int>(kit::call(fn::text_box_width, n.address).u32() & 0xFFFF);
        const bool shown = n.alpha != 0 && n.y < int(kHeight) && n.y + 8 > 0 && width != 0;
        visible += shown;
        model.text(n.x, n.y, n.x + width, n.y + 8, {{float(n.red), float(n.green), float(n.blue)}}, 20, n.alpha / 255.0f,
                   shown);
    }
    model.compare(picture);
    EXPECT_GE(visible, 10);
    kit::call(game::func_8002C5A0, s, 3);
}

}  // namespace
}  // namespace kittest
