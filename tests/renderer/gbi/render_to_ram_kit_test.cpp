// The test kit's helper that draws a display list in console memory through the renderer,
// rendered to RAM: a fill and two texture rectangles on whole texels, against what the
// console's rules give for every pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit.h"
#include "picture.h"
#include "raster_model.h"
#include "render_to_ram.h"

namespace {

constexpr uint32_t kColour = 0x80200000, kFrameList = 0x80300000, kList = 0x80310000, kTexture = 0x80320000;
constexpr uint32_t kWidth = 320, kHeight = 240;
// Upper half red (even columns), lower half green (odd columns).
constexpr uint32_t kFillWord = 0xF80107C1u;

// A 16 x 16 RGBA 5551 texture whose texels all differ.
uint16_t kitTexel(uint32_t x, uint32_t y) { return uint16_t(x << 11 | y << 6 | ((x * 3 + y) & 31u) << 1 | 1u); }

struct KitRectangle {
    uint32_t x, y, w, h;  // pixels
    uint32_t s, t;        // first texel
    bool copy;
};
const KitRectangle kKitRectangles[] = {
    {40, 30, 16, 16, 3, 7, true},     // copy mode: the lower-right edge is inclusive
    {201, 150, 20, 12, 5, 2, false},  // one cycle, wrapping past the texture's edge
};

class RenderToRamKitTest : public kit::RdramTest {};

TEST_F(RenderToRamKitTest, AFillAndTextureRectanglesOnWholeTexelsAreWhatTheConsoleDraws) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 16; x++) kit::w16(kTexture + 2 * (y * 16 + x), kitTexel(x, y));
    }
    std::vector<uint32_t> list = {
        0xFD100000, kTexture & 0xFFFFFFu,  // texture image, 16-bit
        0xF5100000, 0x07000000,            // load tile 7 at texture memory 0
        0xF3000000, 0x070FF200,            // load block: 256 texels, 4 words a row
        0xF5100800, 0x00010040,            // tile 0: RGBA 16-bit, 4 words a row, wrap 16 x 16
        0xF2000000, 0x0003C03C,            // tile 0 size 16 x 16
    };
    for (const KitRectangle& r : kKitRectangles) {
        if (r.copy) {
            list.insert(list.end(), {0xE3000A01, 0x00200000});  // copy cycle
        } else {
            list.insert(list.end(), {
                0xE3000A01, 0x00000000,  // one cycle, point sampled
                0xFCFFFFFF, 0xFFFCF279,  // combine: texel 0
                0xE200001C, 0x0F0A4000,  // opaque surface
            });
        }
        const uint32_t lrx = (r.x + r.w - (r.copy ? 1 : 0)) * 4, lry = (r.y + r.h - (r.copy ? 1 : 0)) * 4;
        list.insert(list.end(), {
            0xE4000000u | lrx << 12 | lry, (r.x * 4) << 12 | r.y * 4,
            0xE1000000, (r.s * 32) << 16 | r.t * 32,
            0xF1000000, uint32_t(r.copy ? 4096 : 1024) << 16 | 1024,
        });
    }
    list.insert(list.end(), {0xDF000000, 0});
    for (size_t i = 0; i < list.size(); i++) kit::w32(kList + uint32_t(i) * 4, list[i]);

    testkit::RamFrame frame;
    frame.colourAddress = kColour;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.fillWord = kFillWord;
    frame.frameListAddress = kFrameList;
    const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), kList, frame);
    ASSERT_EQ(picture.words.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 1, true);

    // The model: a fill word is two pixels, its upper half in even columns; pixel (dx, dy) of a
    // rectangle shows the texel of its fixed-point coordinate, wrapped at 16.
    std::vector<uint32_t> model(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) model[y * kWidth + x] = (x & 1u) ? (kFillWord & 0xFFFFu) : (kFillWord >> 16);
    }
    for (const KitRectangle& r : kKitRectangles) {
        rastermodel::TextureRectangle tr;
        tr.s = int16_t(r.s * 32);
        tr.t = int16_t(r.t * 32);
        tr.dsdx = int16_t(r.copy ? 4096 : 1024);
        tr.dtdy = 1024;
        tr.copy = r.copy;
        for (uint32_t dy = 0; dy < r.h; dy++) {
            for (uint32_t dx = 0; dx < r.w; dx++) {
                const rastermodel::TexelCoordinate c = rastermodel::textureRectangleAt(tr, int32_t(dx), int32_t(dy));
                const uint32_t s = uint32_t(std::floor(c.s)) & 15u, t = uint32_t(std::floor(c.t)) & 15u;
                model[(r.y + dy) * kWidth + r.x + dx] = kitTexel(s, t);
            }
        }
    }
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            if (picture.word(x, y) != model[y * kWidth + x] && wrong++ < 8) {
                ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << picture.word(x, y) << " instead of " << model[y * kWidth + x];
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    // The picture's RGBA8: five bits a channel widened by repeating their top bits.
    EXPECT_EQ(picture.rgba[0], 0xFF0000FFu);   // 0xF801: red, alpha bit set
    EXPECT_EQ(picture.rgba[1], 0xFF00FF00u);   // 0x07C1: green
    EXPECT_EQ(testkit::rgba8Of5551(0x8420), 0x00848484u);  // 16 of 31 in each channel, alpha bit clear
}

}  // namespace
