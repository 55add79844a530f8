// One field frame's HUD drawn through the renderer (rendered to RAM on the test program's
// Vulkan device): the panel, the portrait bar and the compass as the game's drawing calls put
// them in a display list in console memory. The expected picture is worked out from what was
// planted: each picture a solid colour, placed where its DrawImage call put it, under its tint
// and blended by its alpha over the cleared frame; the picture is written under the test's name.
#include <gtest/gtest.h>

#include <cmath>

#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "game/hud/field_hud_fixture.h"
#include "hud/hud.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

using namespace game::hud;

constexpr uint32_t kList = 0x80600000, kPixels = 0x80500000;
constexpr uint32_t kFrameList = 0x80680000;  // where draw_to_ram writes its frame list
constexpr uint32_t kWidth = 320, kHeight = 240;

constexpr uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | 1);
}
constexpr uint16_t kCleared = rgba5551(2, 4, 10);  // the sky behind the HUD: dark blue

// Each picture's size and colour by its id.
struct Planted {
    uint16_t w, h, colour;
};
Planted planted(uint32_t id) {
    switch (id) {
        case 27: return {40, 24, rgba5551(20, 18, 14)};                  // panel and compass frames
        case 442: return {18, 18, rgba5551(30, 30, 8)};                  // the dial
        case 440: case 435: case 436: case 438: case 439: case 437: return {10, 10, rgba5551(28, 28, 30)};  // moons
        case 443: case 441: return {4, 4, rgba5551(31, 4, 4)};           // dial markers
        case 223: return {34, 34, rgba5551(12, 8, 4)};                   // portrait frame
        case 23: case 24: case 25: case 26: return {6, 6, rgba5551(31, 31, 31)};  // letters
        default: return {22, 22, rgba5551(8, 24, 12)};                   // portraits
    }
}

class HudPictureTest : public FieldHudTest {
protected:
    HudPictureTest() { draw_for_real_ = true; }
    void SetUp() override {
        FieldHudTest::SetUp();
        gfxtest::plant_image_drawing_data();
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::image_thresholds + 4 * i, 2147483648.0f);
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
        // Every scale 1 and whole-pixel places, so that each picture covers whole pixels.
        for (uint32_t a = game::mem::hud_panel_constants; a < game::mem::hud_panel_constants_end; a += 4) kit::wf32(a, 0.0f);
        const std::pair<uint32_t, float> panel[] = {
            {0x800CE494, 255}, {0x800CE49C, 255}, {0x800CE4A4, 255}, {0x800CE4AC, 255}, {0x800CE4B4, 1},
            {0x800CE4B8, 200}, {0x800CE4C0, 200}, {0x800CE4C8, 255}, {0x800CE4D0, 255}, {0x800CE4D8, 1},
            {0x800CE4DC, 60}, {0x800CE4E0, 60}, {0x800CE4E4, 0.00872664626f},
            {0x800CE4E8, 3}, {0x800CE4EC, 9}, {0x800CE4F0, 255}, {0x800CE4F8, 230}, {0x800CE500, 128}, {0x800CE508, 255},
            {0x800CE50C, 11}, {0x800CE510, 1}, {0x800CE514, 60}, {0x800CE51C, 80}, {0x800CE524, 255}, {0x800CE52C, 255},
            {0x800CE530, 3}, {0x800CE56C, 9.5f}, {0x800CE570, 11},
            {0x800CE5AC, 192}, {0x800CE5B4, 1}, {0x800CE5B8, 12}, {0x800CE5BC, 33}, {0x800CE5C0, 183},
            {0x800CE5C4, 2}, {0x800CE5CC, 1}, {0x800CE5D4, 1},
        };
        for (const auto& [a, v] : panel) kit::wf32(a, v);
        const std::pair<uint32_t, float> compass[] = {
            {0x800CE3E4, 255}, {0x800CE3EC, 255}, {0x800CE3F4, 255}, {0x800CE3FC, 160}, {0x800CE404, 1},
            {0x800CE408, 8}, {0x800CE40C, 100}, {0x800CE410, 255}, {0x800CE418, 255}, {0x800CE420, 255},
            {0x800CE428, 155}, {0x800CE42C, 261}, {0x800CE430, 3}, {0x800CE434, 181}, {0x800CE43C, 1},
            {0x800CE440, 155}, {0x800CE444, 261}, {0x800CE448, 181}, {0x800CE44C, 3}, {0x800CE454, 1},
            {0x800CE458, 155}, {0x800CE45C, 261}, {0x800CE460, 181}, {0x800CE464, 3}, {0x800CE46C, 1},
            {0x800CE470, 155}, {0x800CE474, 261}, {0x800CE478, 181}, {0x800CE47C, 3}, {0x800CE484, 1},
        };
        for (const auto& [a, v] : compass) kit::wf32(a, v);
        const uint8_t colours[16] = {255, 255, 255, 255, 255, 200, 200, 255, 200, 255, 200, 255, 200, 200, 255, 255};
        kit::write_bytes(game::mem::hud_roster_colours, colours, 16);
        kit::wf32(game::mem::hud_roster_frame_scale, 1.0f);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::hud_roster_portrait_scales + 4 * i, 1.0f);
    }
    uint32_t picture(uint32_t id) override {
        const Planted p = planted(id);
        const uint32_t at = next_pixels_;
        next_pixels_ += (2u * p.w * p.h + 15u) & ~15u;
        for (uint32_t i = 0; i < uint32_t(p.w) * p.h; i++) kit::w16(at + 2 * i, p.colour);
        return image_item(2, p.w, p.h, at);
    }
    uint32_t next_pixels_ = kPixels;
};

TEST_F(HudPictureTest, AFieldFramesHud) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    kit::call(game::LoadCompassRecord);
    kit::call(game::CreateHudObject);
    kit::call(game::LoadRosterFrame);
    // A party of three, the second without a portrait; the bar shown.
    const uint32_t party = kit::alloc(0x28);
    kit::w32(game::mem::party_record, party);
    for (uint32_t s : {0u, 1u, 3u}) {
        const uint32_t m = kit::alloc(0x48);
        if (s != 1) kit::w32(m + 0x44, picture(1000 + s));
        kit::w32(party + 4 * s, m);
    }
    kit::w16(game::mem::hud_roster_position, 188);
    // Day, moon phase 2 in its second picture; the view faces along x.
    kit::w8(kClock + 3, 2);
    kit::w32(kClock + 0x20, 2 * 36288000);
    time_ = 6.0f;
    const uint32_t facing = kit::alloc(8);
    kit::wf32(facing, 1.0f);

    uint32_t end = kit::call(game::DrawHudPanel, kList).u32();
    end = kit::call(game::DrawRosterBar, end, 1).u32();
    end = kit::call(game::DrawCompass, end, facing).u32();
    ASSERT_LT(end, kFrameList);

    const testkit::RamPicture shot = picturetest::draw_to_ram(kList, end, (uint32_t(kCleared) << 16) | kCleared);
    ASSERT_EQ(shot.words.size(), size_t(kWidth) * kHeight);

    // The model: every recorded picture over the cleared frame, in drawing order.
    const auto drawn = images();
    ASSERT_EQ(drawn.size(), 4u + 4u + 2u + 5u);  // frame, moon, dial, marker; 4 frames, 2 portraits; compass
    // Channels may differ by two 5-bit steps: the image is 5-bit, and where a picture is
    // translucent the blender's alpha dither moves one pixel in four by a step.
    const picturetest::Colour cleared = picturetest::colour_of_texel(kCleared);
    picturetest::PictureModel model(kWidth, kHeight, cleared, 16.0f);
    for (const Image& d : drawn) {
        const uint32_t w = kit::r16(d.image + 0x0A), h = kit::r16(d.image + 0x0C);
        const picturetest::Colour texel = picturetest::colour_of_texel(kit::r16(kit::r32(d.image + 0x14)));
        ASSERT_EQ(d.sx, 1.0f);
        // Whole pixels (a marker's place comes from a sine and may miss one by a rounding).
        ASSERT_NEAR(d.x, std::round(d.x), 1e-3);
        ASSERT_NEAR(d.y, std::round(d.y), 1e-3);
        const int32_t x0 = int32_t(std::round(d.x)), y0 = int32_t(std::round(d.y));
        model.paint(x0, y0, x0 + int32_t(w), y0 + int32_t(h), picturetest::tinted(texel, d.r, d.g, d.b), float(d.a) / 255.0f);
    }
    model.compare(shot);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++)
            if (std::abs(model.at(x, y).c[0] - cleared.c[0]) > 12.0f) covered++;
    EXPECT_GT(covered, 3000u) << "the HUD covers a good part of the frame";
}

}  // namespace
}  // namespace fieldhud
