// Every built-in picture drawn by draw_ui_art through the real renderer, in a grid, read back
// and compared with a model: each picture's own pixels at its place, the fill where its
// pixels are clear.
#include "features/overlay/overlay_fixture.h"
#include "picture.h"
#include "render_to_ram.h"

namespace {
using namespace overlaytest;

constexpr uint32_t kWidth = 1000, kHeight = 640;  // the scissor holds widths below 1024
constexpr uint32_t kColour = 0x80100000, kFrameList = 0x80400000, kList = 0x80410000;
constexpr uint16_t kFill = 0x0843;  // a dark grey, opaque

struct Place {
    int index;
    uint32_t x, y;
};

// Shelves of pictures from the left, a row as tall as its tallest picture, 2 pixels apart.
std::vector<Place> grid() {
    std::vector<Place> out;
    uint32_t x = 0, y = 0, shelf = 0;
    for (int i = 0; i < morva::ui_art_count; i++) {
        const morva::UiArt& art = morva::ui_art(i);
        if (x + art.width > kWidth - 8) {  // clear of the image's last column
            x = 0;
            y += shelf + 2;
            shelf = 0;
        }
        out.push_back({i, x, y});
        x += art.width + 2u;
        shelf = std::max<uint32_t>(shelf, art.height);
    }
    return out;
}

class UiArtPictureTest : public OverlayTest {};

TEST_F(UiArtPictureTest, EveryPictureDrawnInAGridMatchesItsPixels) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    morva::reset_ui_art_upload();
    morva::upload_ui_art(kit::rdram());
    const std::vector<Place> places = grid();
    ASSERT_LT(places.back().y + morva::ui_art(places.back().index).height, kHeight);

    uint32_t c = morva::emit_sprite_mode(kit::rdram(), kList, 0xFFFFFFFF);
    // Point sampling, so that each texel lands on its own pixel.
    kit::w32(c - 8 * 5, 0xE3001201);
    kit::w32(c - 8 * 5 + 4, 0);
    for (const Place& p : places)
        c = morva::draw_ui_art(kit::rdram(), c, p.index, static_cast<float>(p.x), static_cast<float>(p.y), 1.0f, 1.0f);
    const testkit::RamPicture picture = testkit::drawListToRam(
        kit::rdram(), kList, c, testkit::filledFrame(kColour, kFrameList, kFill, kWidth, kHeight));
    ASSERT_EQ(picture.width, kWidth);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 1, true);

    // The model: every picture's pixels at its place, the fill elsewhere.
    std::vector<uint16_t> model(std::size_t{kWidth} * kHeight, kFill);
    for (const Place& p : places) {
        const morva::UiArt& art = morva::ui_art(p.index);
        for (uint32_t y = 0; y < art.height; y++)
            for (uint32_t x = 0; x < art.width; x++) {
                const uint16_t texel = art.pixels[y * art.width + x];
                if (texel & 1) model[std::size_t{p.y + y} * kWidth + p.x + x] = texel;
            }
    }
    std::size_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) {
            const uint32_t got = picture.word(x, y), want = model[std::size_t{y} * kWidth + x];
            if (testkit::near5551(got, want)) continue;
            if (wrong++ == 0)
                first = testing::PrintToString(x) + "," + testing::PrintToString(y) + ": " + testing::PrintToString(got) + " for " +
                        testing::PrintToString(want);
        }
    EXPECT_EQ(wrong, 0u) << "first at " << first;
}

}  // namespace
