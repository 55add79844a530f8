// The end credits in the middle of their scroll, drawn through the built renderer (rendered to
// RAM on the test program's Vulkan device, validation layers on), read back, written as a PNG
// and compared pixel by pixel with a model of the recorded glyph cells: every text box of the
// screen at its recorded place, with its colour at its alpha over the cleared frame (the faded
// sections at alpha 0 show nothing), each pixel there either the text's blended colour or the
// frame beneath, and every visible text showing its glyphs from its x.
#include <cmath>
#include <string>

#include "../gfx/image_data.h"
#include "credits_fixture.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "picture.h"
#include "render_to_ram.h"
#include "widget_tree.h"

namespace kittest {
namespace {

constexpr uint32_t kColourImage = 0x80700000, kFrameList = 0x80680000, kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;

class CreditsPictureTest : public CreditsTest {
protected:
    void SetUp() override {
        CreditsTest::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::gfx::width, kWidth);
        kit::w16(game::gfx::height, kHeight);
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
    struct Text {
        int x0, y0, x1, y1;
        float colour[3];
        float alpha;
        uint32_t glyph_pixels = 0;
        int first_x = 1 << 30;
    };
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
    for (int i = 0; i < 4000 && kit::rs16(secs[4] + wf::y) > 180; i++) update(s);
    ASSERT_EQ(kit::rs16(secs[4] + wf::y), 180);
    ASSERT_GT(bottom(secs[3]), 0);
    ASSERT_EQ(state(s), 2);

    const uint32_t start = 0x80400000;
    uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kWidth, kHeight).u32();
    end = kit::call(game::WidgetThunkB, s, end, 0, 0, kWidth, kHeight).u32();
    kit::w32(end, 0xDF000000);
    kit::w32(end + 4, 0);
    testkit::RamFrame ram;
    ram.colourAddress = kColourImage;
    ram.fillWord = 0x00010001;
    ram.frameListAddress = kFrameList;
    const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), start, ram);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);

    // The model: the glyph cells of every text box of the tree, 8 rows high.
    std::vector<Text> texts;
    for (const kit::WidgetNode& n : kit::widget_tree(s)) {
        if (n.address == s) continue;
        const uint32_t w = n.address;
        const int x = kit::rs16(w + wf::x), y = kit::rs16(w + wf::y);
        const int width = static_cast<int>(kit::call(fn::text_box_width, w).u32() & 0xFFFF);
        Text t{x, y, x + width, y + 8, {float(kit::r8(w + wf::red)), float(kit::r8(w + wf::green)), float(kit::r8(w + wf::blue))},
               kit::r8(w + wf::alpha) / 255.0f};
        texts.push_back(t);
    }
    auto near = [](uint32_t got, const float* e) {
        for (int c = 0; c < 3; c++)
            if (std::abs(float((got >> (8 * c)) & 0xFF) - e[c]) > 12.0f) return false;
        return true;
    };
    const float black[3] = {0, 0, 0};
    uint32_t bad = 0;
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) {
            const uint32_t got = picture.rgba[size_t(y) * kWidth + x];
            Text* in = nullptr;
            for (Text& t : texts)
                if (int(x) >= t.x0 && int(x) < t.x1 && int(y) >= t.y0 && int(y) < t.y1) in = &t;
            float blended[3] = {0, 0, 0};
            if (in != nullptr)
                for (int c = 0; c < 3; c++) blended[c] = in->colour[c] * in->alpha;
            if (in != nullptr && in->alpha > 0 && near(got, blended) && !near(got, black)) {
                in->glyph_pixels++;
                in->first_x = std::min(in->first_x, int(x));
            } else if (!near(got, black) && bad++ < 10) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got;
            }
        }
    EXPECT_EQ(bad, 0u) << "pixels off the model";
    int visible = 0;
    for (const Text& t : texts) {
        // Faded, off the screen, or of letters the test font has no glyph for.
        if (t.alpha == 0 || t.y0 >= int(kHeight) || t.y1 <= 0 || t.x1 == t.x0) continue;
        visible++;
        EXPECT_GE(t.glyph_pixels, 20u) << "text at (" << t.x0 << ", " << t.y0 << ") shows its glyphs " << t.x1 << " " << t.alpha;
        EXPECT_EQ(t.first_x, t.x0) << "text at (" << t.x0 << ", " << t.y0 << ") starts at its x";
    }
    EXPECT_GE(visible, 10);
    kit::call(game::func_8002C5A0, s, 3);
}

}  // namespace
}  // namespace kittest
