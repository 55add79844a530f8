// A 16:9 HUD frame drawn through the renderer (rendered to RAM on the test program's Vulkan
// device, validation layers on): pictures drawn with the game's DrawImage, the HUD pieces of
// the right side inside the edge blocks the hooks write, a bar on the left side inside its
// own. The picture is written under the test's name and compared with a model: the right-side
// pieces moved by the wide frame's extra width, the others where the game put them.
#include <cmath>

#include "game/gfx/image_data.h"
#include "fixes_fixture.h"
#include "gfx/gfx.h"
#include "picture.h"
#include "render_to_ram.h"
#include "combat_screens/hooks.h"
#include "hud/hooks.h"

namespace {

using namespace fixtest;

constexpr uint32_t kColourImage = 0x80700000, kFrameList = 0x80680000, kDrawList = 0x80440000,
                   kPicturePixels = 0x80500000;
constexpr uint32_t kWide = 426, kTall = 240;  // 16:9 at 240 lines

constexpr uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | 1);
}
constexpr uint16_t kBackground = rgba5551(2, 4, 10);

struct Piece {
    float x, y;
    uint16_t w, h, colour;
    int shift;  // pixels the model moves it by
};

class EdgesPictureTest : public FixesTest {
protected:
    uint32_t next_pixels_ = kPicturePixels;

    void SetUp() override {
        FixesTest::SetUp();
        gfxtest::plant_image_drawing_data();
        g_settings.aspect_mode = 1;
        g_settings.aspect_ratio = 16.0 / 9.0;
        kit::w32(0x800D8068, kWide);
        kit::w32(0x800D806C, kTall);
    }
    uint32_t image(const Piece& p) {
        const uint32_t item = game_alloc(0x20);
        kit::w16(item + 0x08, 2);  // 16-bit RGBA
        kit::w16(item + 0x0A, p.w);
        kit::w16(item + 0x0C, p.h);
        kit::w32(item + 0x14, gfxtest::plant_pixels(next_pixels_, p.w, p.h, p.colour));
        return item;
    }
    uint32_t draw(uint32_t at, const Piece& p) {
        return kit::call(game::DrawImage, at, image(p), p.x, p.y, 1.0f, 1.0f, 255, 255, 255, 255).u32();
    }
};

TEST_F(EdgesPictureTest, RightSidePiecesMoveToTheRightEdgeOfAWideFrame) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const int extra = static_cast<int>(kWide) - 320;
    const Piece plain{20, 20, 24, 16, rgba5551(31, 8, 8), 0};        // no block: where the game put it
    const Piece compass{270, 30, 32, 32, rgba5551(8, 31, 8), extra};  // the compass: right edge
    const Piece dial{290, 70, 12, 12, rgba5551(31, 31, 8), extra};
    const Piece bar{100, 150, 8, 40, rgba5551(8, 8, 31), 0};          // a bar at x 100: left edge

    uint32_t end = kit::call(game::BeginImageDrawing, kDrawList, 6, 320, 240).u32();
    end = draw(end, plain);
    end = game::hooks::hud::morva_hud_edges_begin(kit::rdram(), &ctx_, end, 1);
    end = draw(end, compass);
    end = draw(end, dial);
    end = game::hooks::hud::morva_hud_edges_end(kit::rdram(), &ctx_, end);
    end = game::hooks::combat_screens::morva_bar_edges_begin(kit::rdram(), &ctx_, end, static_cast<int32_t>(bar.x));
    end = draw(end, bar);
    end = game::hooks::combat_screens::morva_bar_edges_end(kit::rdram(), &ctx_, end);
    kit::w32(end, 0xDF000000);
    kit::w32(end + 4, 0);

    testkit::RamFrame ram;
    ram.colourAddress = kColourImage;
    ram.width = kWide;
    ram.height = kTall;
    ram.fillWord = (uint32_t(kBackground) << 16) | kBackground;
    ram.frameListAddress = kFrameList;
    const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), kDrawList, ram);
    ASSERT_EQ(picture.rgba.size(), size_t(kWide) * kTall);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 1, true);

    // The model, pixel by pixel away from each piece's edges (within a pixel of an edge the
    // rasteriser may go either way).
    const Piece pieces[] = {plain, compass, dial, bar};
    uint32_t bad = 0, inside[4] = {};
    for (uint32_t y = 0; y < kTall; y++)
        for (uint32_t x = 0; x < kWide; x++) {
            uint16_t want = kBackground;
            bool edge = false;
            for (int k = 0; k < 4; k++) {
                const Piece& p = pieces[k];
                const float x0 = p.x + p.shift, x1 = x0 + p.w, y0 = p.y, y1 = p.y + p.h;
                const float fx = float(x), fy = float(y);
                if (fx + 1 <= x0 - 1 || fx >= x1 + 1 || fy + 1 <= y0 - 1 || fy >= y1 + 1) continue;
                if (fx >= x0 + 1 && fx + 1 <= x1 - 1 && fy >= y0 + 1 && fy + 1 <= y1 - 1) {
                    want = p.colour;
                    inside[k]++;
                } else {
                    edge = true;
                }
            }
            if (edge) continue;
            const uint32_t got = picture.rgba[size_t(y) * kWide + x], expect = testkit::rgba8Of5551(want);
            bool near = true;
            for (int c = 0; c < 3; c++)
                if (std::abs(int((got >> (8 * c)) & 0xFF) - int((expect >> (8 * c)) & 0xFF)) > 12) near = false;
            if (!near && bad++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want 0x" << expect;
        }
    EXPECT_EQ(bad, 0u) << "pixels off the model";
    for (int k = 0; k < 4; k++) EXPECT_GT(inside[k], 0u) << "piece " << k << " was checked";
}

}  // namespace
