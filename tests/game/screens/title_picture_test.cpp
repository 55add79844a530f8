// The title's options page and the name entry, each drawn by the built renderer (rendered to
// RAM on the test program's Vulkan device, validation layers on), read back, written as a PNG
// and compared pixel by pixel with a model painted from what the widgets recorded: the
// window frame's pieces and the pictures at their places and sizes (white pictures tinted),
// and the glyph cells of every text (each pixel there either the text's colour or what lies
// beneath, glyphs starting at the text's x).
#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "gfx/gfx.h"
#include "picture.h"
#include "render_to_ram.h"
#include "game/screens/title_fixture.h"
#include "video/video.h"
#include "memory/memory.h"

namespace kittest {
namespace {

constexpr uint32_t kTitlePixels = 0x80500000;
constexpr uint32_t kTitleWidth = 320, kTitleHeight = 240;
constexpr uint16_t kTitleWhite = 0xFFFF;
// A grey background, so that the black frame pieces show: RGBA 5551 (7, 7, 7, 1).
constexpr uint16_t kGrey = (7 << 11) | (7 << 6) | (7 << 1) | 1;
constexpr uint32_t kNameEntryVtable = 0x800CF1F0;

class TitlePictureTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, kTitleWidth);
        kit::w16(game::mem::gfx_height, kTitleHeight);
        // The font's sheet: every cell white and opaque, so a glyph is a solid block; the
        // capitals drawn too.
        const uint32_t sheet = kit::r32(font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, gfxtest::plant_pixels(next_pixels_, kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C), kTitleWhite));
        for (uint32_t c = 'A'; c <= 'Z'; c++) kit::w8(game::mem::char_map + c, static_cast<uint8_t>((c - 'A') % 15));
        // The name entry's class and game data.
        plant_base_slots(kNameEntryVtable);
        plant_vtable(kNameEntryVtable, {{1, 0x8002CE5C}, {2, 0x8002D84C}, {5, 0x8002D7E4}, {8, 0x8002D464}});
        kit::write_string(0x800CF194, "ABCDEFGHIJKLMNOPQRSTUVWXYZ\\");
        kit::write_string(0x800CF1CC, "%c");
        kit::wf32(0x800CF1D0, 225.0f);
        kit::w32(0x800D968C, font_);
        kit::w32(0x800D9558, 0);
        size_of(249, 120, 20);
        size_of(248, 12, 14);
    }
    // Every picture white.
    uint32_t picture(uint16_t id) override {
        const auto it = sizes_.find(id);
        const auto [w, h] = it != sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = image_item(2, w, h, gfxtest::plant_pixels(next_pixels_, w, h, kTitleWhite));
        pictures_[item] = id;
        return item;
    }

    testkit::RamPicture draw(uint32_t widget, uint32_t render) {
        const uint32_t start = 0x80400000;
        uint32_t end = kit::call(game::BeginImageDrawing, start, 6, kTitleWidth, kTitleHeight).u32();
        end = kit::call(render, widget, end, 0, 0, kTitleWidth, kTitleHeight).u32();
        testkit::RamPicture picture = picturetest::draw_to_ram(start, end, (uint32_t(kGrey) << 16) | kGrey);
        EXPECT_EQ(picture.rgba.size(), size_t(kTitleWidth) * kTitleHeight);
        return picture;
    }

    // A white picture tinted by the widget's colour at its alpha.
    void paint(uint32_t w) { model_.paint(kit::widget_tree(w).front(), picturetest::colour_of_texel(kTitleWhite)); }
    // Glyph cells 8 rows high; each character shows at least 20 glyph pixels.
    void text(int x, int y, int width, picturetest::Colour colour, uint32_t characters) {
        model_.text(x, y, x + width, y + 8, colour, 20u * characters);
    }
    void text_widget(uint32_t w) {
        const int width = static_cast<int>(w::call_virtual(kit::rdram(), &kit::last_context(), w, w::slot_get_width) & 0xFFFF);
        const std::string s = kit::read_string(kit::call(game::WidgetGetText, w).u32());
        text(kit::rs16(w + game::mem::widget::x), kit::rs16(w + game::mem::widget::y), width,
             {{float(kit::r8(w + game::mem::widget::red)), float(kit::r8(w + game::mem::widget::green)), float(kit::r8(w + game::mem::widget::blue))}},
             static_cast<uint32_t>(s.size()));
    }

    picturetest::PictureModel model_{kTitleWidth, kTitleHeight, picturetest::colour_of_texel(kGrey)};
    uint32_t next_pixels_ = kTitlePixels;
};

// The options page faded in: its frame (black pieces) and its four rows over it.
TEST_F(TitlePictureTest, OptionsPageInItsFrame) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t s = title();
    kit::call(game::TitleShowOptions, s);
    const uint32_t page = kit::r32(record(s) + 0x0C), rows = rows_of(page);
    const char* texts[] = {"abc", "defg", "hij", "klmno"};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t row = kit::r32(rows + 0x0C + 4 * i);
        kit::call(game::WidgetSetText, row, kit::alloc_string(texts[i]), 1);
        kit::call(game::WidgetSetColour, row, 200, 180, 100, 255);
    }
    kit::call(game::WidgetSetAlphaTree, page, 255);
    kit::w8(s + 0x7F, 0);  // the logo has faded out
    const testkit::RamPicture picture = draw(s, 0x80042AA8);
    const uint32_t frame = kit::r32(s + 0x84);
    EXPECT_EQ(kit::r8(frame + game::mem::widget::alpha), 255) << "the frame takes the page's alpha";
    for (const kit::WidgetNode& n : kit::widget_tree(frame))
        if (n.image != 0) paint(n.address);
    for (uint32_t i = 0; i < 4; i++) text_widget(kit::r32(rows + 0x0C + 4 * i));
    model_.compare(picture);
}

// The name entry: the name line centred on x + 160 (the previewed key in lower case after
// its capital), the banner, the cursor picture under the selected key turned black, and the
// key grid of 13 columns.
TEST_F(TitlePictureTest, NameEntryWindow) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    const uint32_t name = kit::alloc_string("ANNA");
    const uint32_t w = kit::call(game::NameEntryInit, kit::call(game::operator_new, 128).u32(), name).u32();
    kit::call(game::WidgetSetAlphaTree, w, 255);
    const uint32_t data = kit::r32(w + game::mem::widget::class_data), grid = kit::r32(data);
    kit::call(game::WidgetSetColour, grid, 225, 225, 225, 255);
    w::call_virtual(kit::rdram(), &kit::last_context(), grid, w::slot_update);  // keys recoloured, laid out
    for (uint32_t c : {game::mem::widget::red, game::mem::widget::green, game::mem::widget::blue}) kit::w8(w + c, 225);
    const testkit::RamPicture picture = draw(w, 0x8002D464);
    // Drawing order: the name line, then banner, cursor picture and keys.
    const uint32_t edit = kit::r32(data + 0x08);
    EXPECT_EQ(kit::read_string(edit), "ANNAA");
    const int width = static_cast<int32_t>(kit::call(game::FontTextWidthDefault, font_, edit).u32());
    text(160 - width / 2, 85, width, {{225, 225, 225}}, 5);
    std::vector<uint32_t> children;
    for (uint32_t c = kit::r32(w + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next)) children.push_back(c);
    ASSERT_EQ(children.size(), 3u);
    paint(children[0]);
    paint(children[1]);
    const uint32_t gdata = kit::r32(grid + game::mem::widget::class_data);
    for (uint32_t i = 0; i < kit::r16(gdata + 0x0C); i++) {
        const uint32_t key = kit::r32(kit::r32(gdata) + 4 * i);
        if (kit::r16(key + game::mem::widget::half_5e) == '\\') continue;  // no glyph in the test font
        text_widget(key);
    }
    EXPECT_EQ(kit::r8(kit::r32(kit::r32(gdata)) + game::mem::widget::red), 0) << "the selected key is black";
    model_.compare(picture);
}

}  // namespace
}  // namespace kittest
