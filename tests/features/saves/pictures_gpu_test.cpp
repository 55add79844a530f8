// A save picture end to end on the Vulkan device: a frame drawn to RAM by the renderer, read
// back as the save picture of the game's small one, kept, and handed back through the shell's
// texture replacement when the small picture is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit.h"
#include "picture.h"
#include "render_to_ram.h"
#include "renderer_requests.h"
#include "saves/saves.h"

namespace {

constexpr uint32_t kColour = 0x80200000, kFrameList = 0x80300000, kList = 0x80310000;
constexpr uint32_t kSmall = 0x80400000, kRecord = 0x80410000;
constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint16_t kBlue = 0x003F, kRed = 0xF801;
// The red rectangle, in fill mode: both edges inclusive.
constexpr uint32_t kLeft = 160, kTop = 40, kRight = 279, kBottom = 199;

std::vector<uint8_t> g_read_back;
void answer_with_read_back(uint32_t, float, float, float, float,
                           std::function<void(std::vector<uint8_t>, uint32_t, uint32_t)> done) {
    done(g_read_back, kWidth, kHeight);
}

class SavePictureGpuTest : public kit::RdramTest {
protected:
    void TearDown() override {
        morva::set_saves_services({});
        morva::reset_save_pictures();
        morva::texture_hooks() = {};
        RdramTest::TearDown();
    }
};

TEST_F(SavePictureGpuTest, DrawnFrameComesBackAsTheSavePictureTexture) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const std::vector<uint32_t> list = {
        0xE3000A01, 0x00300000,                                     // fill cycle
        0xF7000000, uint32_t(kRed) << 16 | kRed,                   // fill colour
        0xF6000000u | (kRight * 4) << 12 | kBottom * 4, (kLeft * 4) << 12 | kTop * 4,
        0xDF000000, 0,
    };
    for (size_t i = 0; i < list.size(); i++) kit::w32(kList + uint32_t(i) * 4, list[i]);
    testkit::RamFrame frame;
    frame.colourAddress = kColour;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.fillWord = uint32_t(kBlue) << 16 | kBlue;
    frame.frameListAddress = kFrameList;
    const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), kList, frame);
    ASSERT_EQ(picture.rgba.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), kWidth, kHeight, 1, true);

    // The model: blue everywhere, red inside the rectangle.
    std::vector<uint32_t> model(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) {
            const bool inside = x >= kLeft && x <= kRight && y >= kTop && y <= kBottom;
            model[size_t(y) * kWidth + x] = testkit::rgba8Of5551(inside ? kRed : kBlue);
        }
    size_t wrong = 0;
    for (size_t i = 0; i < model.size(); i++) wrong += picture.rgba[i] != model[i];
    EXPECT_EQ(wrong, 0u) << "the drawn frame against its model";

    // The game takes its small picture of that frame; the renderer's read-back answers.
    g_read_back.resize(picture.rgba.size() * 4);
    std::memcpy(g_read_back.data(), picture.rgba.data(), g_read_back.size());
    morva::SavesServices services;
    services.renderer.capture_framebuffer_region = answer_with_read_back;
    morva::set_saves_services(services);
    for (uint32_t i = 0; i < 4096; i++) kit::w8(kSmall + i, uint8_t(i * 3));
    kit::w32(0x800DA4F0, kSmall);
    kit::call(morva::morva_save_picture_taken, 0u, 0u, 0u, 0u, 0u, 0u, kWidth, kHeight);

    // The save list draws the small picture; the renderer asks for the texture at its right half.
    kit::w16(kRecord + 8, 2);
    kit::w16(kRecord + 10, 64);
    kit::w16(kRecord + 12, 32);
    kit::w32(kRecord + 0x14, kSmall);
    morva::save_picture_drawn(kit::rdram(), kRecord);
    morva::install_save_picture_texture();
    morva::DynamicReplacement replacement;
    ASSERT_TRUE(morva::dynamic_texture_replacement(0, (kSmall & 0x1FFFFFFF) + 64, 32, 32, 0, 2, replacement));
    ASSERT_EQ(replacement.width, kWidth / 2);
    ASSERT_EQ(replacement.height, kHeight);
    std::vector<uint32_t> half(size_t(replacement.width) * replacement.height);
    std::memcpy(half.data(), replacement.pixels.data(), replacement.pixels.size());
    testkit::writeTestPicture(half.data(), replacement.width, replacement.height, 1, true);
    size_t differ = 0;
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth / 2; x++) differ += half[size_t(y) * (kWidth / 2) + x] != model[size_t(y) * kWidth + kWidth / 2 + x];
    EXPECT_EQ(differ, 0u) << "the right half of the drawn frame";
}

}  // namespace
