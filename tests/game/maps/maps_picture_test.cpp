// The world map's pieces and the HUD minimap drawn through the renderer (rendered to RAM on the
// test program's Vulkan device). Every picture is a solid colour; the expected frame is worked
// out from the places the Parts give: pieces at their table's places under the game's tint,
// the minimap's background, its markers cut to the window's edges, and its translucent frame.
#include <gtest/gtest.h>

#include "game/gfx/image_data.h"
#include "game/hud/field_hud_fixture.h"
#include "game/screen_picture_model.h"
#include "maps/maps.h"
#include "picture.h"
#include "render_to_ram.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

namespace mv = game::mem::map_view;
namespace ws = game::mem::world_map_screen;
constexpr uint32_t kList = 0x80600000, kPixels = 0x80500000, kFrameList = 0x80680000, kTable = 0x80297000;
constexpr uint32_t kWidth = 320, kHeight = 240;

constexpr uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | 1);
}
constexpr uint16_t kCleared = rgba5551(2, 4, 10);

class MapsPictureTest : public FieldHudTest {
protected:
    MapsPictureTest() {
        draw_for_real_ = true;
        double_minimap_ = false;
    }
    void SetUp() override {
        FieldHudTest::SetUp();
        game::hooks::reset();
        gfxtest::plant_image_drawing_data();
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::image_thresholds + 4 * i, 2147483648.0f);
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
    }
    // Picture id i: 20 x 16 for the map pieces (ids below 100), 8 x 8 markers otherwise.
    uint32_t picture(uint32_t id) override { return id < 100 ? solid(20, 16, colour_of(id)) : solid(8, 8, colour_of(id)); }
    static uint16_t colour_of(uint32_t id) { return rgba5551(8 + id % 20, 31 - id % 16, 6 + id % 9); }
    uint32_t solid(uint16_t w, uint16_t h, uint16_t colour) {
        const uint32_t at = next_pixels_;
        next_pixels_ += (2u * w * h + 15u) & ~15u;
        for (uint32_t i = 0; i < uint32_t(w) * h; i++) kit::w16(at + 2 * i, colour);
        return image_item(2, w, h, at);
    }
    static picturetest::Colour texel_of(uint32_t image) {
        return picturetest::colour_of_texel(kit::r16(kit::r32(image + 0x14)));
    }
    uint32_t next_pixels_ = kPixels;
};

TEST_F(MapsPictureTest, WorldMapPiecesAtTheirPlacesUnderTheGamesTint) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint16_t rows[][4] = {{100, 3, 40, 30}, {101, 4, 60, 30}, {102, 5, 40, 46}, {103, 6, 200, 150}};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t k = 0; k < 4; k++) kit::w16(game::mem::piece_table + 8 * i + 2 * k, rows[i][k]);
    kit::w32(game::mem::piece_table + 32, 0);
    kit::w32(game::mem::piece_table + 36, 0);
    flags_[100] = flags_[102] = flags_[103] = true;  // 101 not found yet
    const uint32_t screen = kit::call(game::WidgetGroupInit, kit::alloc(0x94, 8)).u32();
    const uint32_t data = kit::alloc(0x50);
    kit::w32(screen + 0x40, data);
    kit::w32(game::mem::smode_main_window, screen);
    kit::w32(screen + ws::marker, new_image_widget(solid(4, 4, rgba5551(31, 31, 31))));
    kit::w8(screen + ws::blink_step, 1);
    kit::call(game::func_80049080, screen);
    for (int f = 0; f < 51; f++) kit::call(game::func_80049428, screen);

    const uint32_t gfx = kit::call(game::BeginImageDrawing, kList, 6, kWidth, kHeight).u32();
    const uint32_t end = kit::call(game::WidgetRenderChildren, screen, gfx, 0, 0, 320, 240).u32();
    ASSERT_LT(end, kFrameList);
    const testkit::RamPicture shot = picturetest::draw_to_ram(kList, end, (uint32_t(kCleared) << 16) | kCleared);
    picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kCleared), 16.0f);
    for (uint32_t i : {0u, 2u, 3u}) {
        const uint32_t w = kit::r32(kit::r32(screen + ws::pieces) + 8 * i);
        ASSERT_NE(w, 0u);
        model.paint(rows[i][2], rows[i][3], rows[i][2] + 20, rows[i][3] + 16,
                    picturetest::tinted(texel_of(kit::r32(w + 0x6C)), 130, 80, 80), 1.0f);
    }
    model.compare(shot);
}

TEST_F(MapsPictureTest, MinimapBackgroundMarkersCutToTheWindowAndFrame) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t m = game::mem::map_screen;
    for (uint32_t i = 0; i < 0xB0; i += 4) kit::w32(m + i, 0);
    kit::w32(m + mv::shown, 1);
    kit::w32(m + mv::data, kTable);
    kit::w16(m + mv::anchor_x, 237);
    kit::w16(m + mv::anchor_y, 163);
    kit::w16(m + mv::width, 60);
    kit::w16(m + mv::height, 60);
    const std::pair<uint32_t, float> k[] = {{game::mem::k_back_offset, 2.0f}, {game::mem::k_back_width, 4.0f}, {game::mem::k_back_height, 4.0f},
                                            {game::mem::k_frame_width, 0.0f}, {game::mem::k_frame_height, 0.0f}, {game::mem::k_scroll_steps, 1.0f}};
    for (const auto& [a, v] : k) kit::wf32(a, v);
    // Locations of one group: the current one at (40, 40), the others around it, one reaching
    // past the window's right edge.
    const uint16_t rows[][7] = {{1, 1, 3, 1, 120, 40, 40}, {1, 2, 3, 1, 121, 20, 30}, {1, 3, 3, 1, 122, 70, 50},
                                {1, 4, 3, 1, 123, 30, 55}};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t c = 0; c < 7; c++) kit::w16(kTable + 14 * i + 2 * c, rows[i][c]);
    for (uint32_t c = 0; c < 14; c++) kit::w8(kTable + 56 + c, 0);
    // At their drawn sizes, so that each covers whole pixels.
    const uint32_t back = new_image_widget(solid(64, 64, rgba5551(4, 20, 8)));
    const uint32_t frame = new_image_widget(solid(60, 60, rgba5551(31, 31, 0)));
    kit::call(game::WidgetSetColour, back, 255, 255, 255, 255);
    kit::call(game::WidgetSetColour, frame, 255, 255, 255, 96);
    kit::w32(m + mv::frame, back);
    kit::w32(m + mv::map, frame);
    for (uint32_t e : {mv::left, mv::top, mv::right, mv::bottom, mv::scale}) {
        const float v = e == mv::left ? 237 : e == mv::top ? 163 : e == mv::right ? 297 : e == mv::bottom ? 223 : 1;
        kit::wf32(m + e, v);
        kit::wf32(m + e + 4, v);
    }
    kit::call(game::func_8004AF0C, m, 1, 1);
    // Centred: scroll = window centre - entry - half the marker = (267 - 40 - 4, 193 - 40 - 4).
    ASSERT_EQ(kit::rf32(m + mv::scroll), 223.0f);
    ASSERT_EQ(kit::rf32(m + mv::scroll + 4), 149.0f);
    for (int f = 0; f < 30; f++) kit::call(game::func_8004A5A8, m, 0, 0, 0);
    const uint32_t end = kit::call(game::func_8004AD14, m, kList).u32();
    ASSERT_LT(end, kFrameList);
    const testkit::RamPicture shot = picturetest::draw_to_ram(kList, end, (uint32_t(kCleared) << 16) | kCleared);

    picturetest::PictureModel model(kWidth, kHeight, picturetest::colour_of_texel(kCleared), 16.0f);
    // Background: 2 x margin before the window, 4 x margin wider and taller.
    model.paint(235, 161, 235 + 64, 161 + 64, picturetest::colour_of_texel(rgba5551(4, 20, 8)), 1.0f);
    const uint32_t current = kit::r32(m + mv::highlight);
    for (uint32_t marker = kit::r32(m + mv::icons); marker != 0; marker = kit::r32(marker + 0x4C)) {
        const uint32_t i = kit::r8(marker + 0x5C);
        const int x = 223 + rows[i][5], y = 149 + rows[i][6];
        // Settled: the current marker white-grey 155 at full alpha, the others 96 at alpha 128.
        const bool is_current = marker == current;
        EXPECT_EQ(kit::r8(marker + 0x58), is_current ? 155u : 96u);
        EXPECT_EQ(kit::r8(marker + 0x5B), is_current ? 255u : 128u);
        const uint8_t g = is_current ? 155 : 96;
        model.paint(x, y, std::min(x + 8, 297), std::min(y + 8, 223),
                    picturetest::tinted(texel_of(kit::r32(marker + 0x6C)), g, g, g), is_current ? 1.0f : 128.0f / 255.0f);
    }
    model.paint(237, 163, 297, 223, picturetest::colour_of_texel(rgba5551(31, 31, 0)), 96.0f / 255.0f);
    model.compare(shot);
}

}  // namespace
}  // namespace fieldhud
